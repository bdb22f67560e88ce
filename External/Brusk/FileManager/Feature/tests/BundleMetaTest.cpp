/*
 * Checks a bundle's XML description in both directions: CMetaOut must produce one exact text, and
 * CMetaIn must read the same values back. The refusal cases take away one required part or let a
 * path leave the bundle, and Load must then return false. The optional attributes are tested for
 * their defaults and for how number text is read. The document tests share the one file at Path(),
 * which each case overwrites before a new CMetaIn loads it. The last test needs no file and runs
 * the separator conversion there and back.
 */
#include "External/Brusk/FileManager/Feature/BundleMeta.h"

#include "External/Brusk/FileManager/Feature/tests/MetaFileFixture.h"

#include <string>

using namespace Brusk::FileManager::Feature;

namespace BundleMetaTests
{
class BundleMeta : public FeatureTestSupport::CMetaFileTest
{
protected:
    BundleMeta() : CMetaFileTest(kNameMetaFile) {}

    // A document with the required root attributes around the given children.
    void WriteBundle(const std::string& rootAttributes, const std::string& children) const
    {
        // Both strings go in as they are, without escaping, so the caller supplies valid XML. The
        // root is always named bundle and always closed, which is why documents with a wrong or
        // unclosed root go through Write instead.
        Write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<bundle " + rootAttributes + ">" + children + "</bundle>\n");
    }
};

// Exactly the three root attributes whose absence makes Load fail. The optional ones stay out so
// that a test can append its own.
const std::string kRequired = "version=\"1\" product=\"46\" source=\"3\"";
// The smallest child that loads, so a refusal in a case using it comes from the root.
const std::string kOneFile = "<file name=\"Program/P.vp4\" depCnt=\"0\"/>";
}  // namespace BundleMetaTests

using BundleMetaTests::BundleMeta;

TEST_F(BundleMeta, WrittenDocumentIsExactAndReadsBack)
{
    CMetaOut out(Path());
    out.SetBundleVersion(1);
    out.SetProductId(46);
    out.SetProductVersion(301);
    // Numbers are written as signed 32-bit text, so all ones appears as "-1" and must come back as
    // 0xFFFFFFFF.
    out.SetContentVersion(0xFFFFFFFF);
    out.SetSrc(0xFFFFFFFF);
    out.SetIsConverted();
    out.SetConversionCount(2);
    // Only the top bit is set, the lowest signed 32-bit value: it is written as -2147483648 and
    // must read back as 0x80000000.
    out.SetIssueCount(0x80000000);
    wxArrayString deps;
    deps.Add("Piano/Grand 1.0.tpno");
    deps.Add("Samp Lib/Strings.tsmp");
    out.AddDep("Program/P1.vp4", deps);
    // An empty list still has to write depCnt="0", because the reader refuses a file element
    // without that attribute.
    out.AddDep("Program/P2.vp4", wxArrayString());
    ASSERT_TRUE(out.Save());
    // The whole text is compared, so attribute order, the two-blank indent and the final newline
    // are all fixed by this test.
    EXPECT_EQ(ReadBack(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<bundle version=\"1\" product=\"46\" product_version=\"301\" content_version=\"-1\" source=\"-1\" "
              "isConverted=\"1\" conversionCount=\"2\" issueCount=\"-2147483648\">\n"
              "  <file name=\"Program/P1.vp4\" depCnt=\"2\" dep0=\"Piano/Grand 1.0.tpno\" "
              "dep1=\"Samp Lib/Strings.tsmp\"/>\n"
              "  <file name=\"Program/P2.vp4\" depCnt=\"0\"/>\n"
              "</bundle>\n");

    CMetaIn in(Path());
    ASSERT_TRUE(in.Load());
    EXPECT_EQ(in.GetBundleVersion(), 1u);
    EXPECT_EQ(in.GetProductId(), 46u);
    EXPECT_EQ(in.GetProductVersion(), 301u);
    EXPECT_EQ(in.GetContentVersion(), 0xFFFFFFFFu);
    EXPECT_EQ(in.GetSrc(), 0xFFFFFFFFu);
    EXPECT_TRUE(in.GetIsConverted());
    EXPECT_EQ(in.GetConversionCount(), 2u);
    EXPECT_EQ(in.GetIssueCount(), 0x80000000u);
    ASSERT_EQ(in.GetDeps().size(), 2u);
    EXPECT_EQ(in.GetDeps()[0].m_file, "Program/P1.vp4");
    EXPECT_EQ(in.GetDeps()[0].m_deps, deps);
    EXPECT_EQ(in.GetDeps()[1].m_file, "Program/P2.vp4");
    EXPECT_TRUE(in.GetDeps()[1].m_deps.empty());

    // A second load starts the entries afresh.
    ASSERT_TRUE(in.Load());
    EXPECT_EQ(in.GetDeps().size(), 2u);
}

TEST_F(BundleMeta, RefusedDocuments)
{
    using BundleMetaTests::kOneFile;
    using BundleMetaTests::kRequired;
    struct SCase
    {
        const char* name;
        std::string root;  // root attributes
        std::string children;
    };
    // Each case breaks a single rule and is valid otherwise, so a document that loads points at
    // the rule that failed. Paths are refused both as file names and as dependencies, and a
    // backslash counts as a separator in the check even though the documents use slashes.
    const SCase cases[] = {
        {"no file child", kRequired, ""},
        {"version missing", "product=\"46\" source=\"3\"", kOneFile},
        {"product missing", "version=\"1\" source=\"3\"", kOneFile},
        {"source missing", "version=\"1\" product=\"46\"", kOneFile},
        {"child not named file", kRequired, "<File name=\"Program/P.vp4\" depCnt=\"0\"/>"},
        {"file without name", kRequired, "<file depCnt=\"0\"/>"},
        {"file without depCnt", kRequired, "<file name=\"Program/P.vp4\"/>"},
        {"depCnt 2 with only dep0", kRequired, "<file name=\"Program/P.vp4\" depCnt=\"2\" dep0=\"Piano/A.tpno\"/>"},
        {"depCnt -1", kRequired, "<file name=\"Program/P.vp4\" depCnt=\"-1\" dep0=\"Piano/A.tpno\"/>"},
        {"name climbing out", kRequired, "<file name=\"Program/../../evil.vp4\" depCnt=\"0\"/>"},
        {"name of only ..", kRequired, "<file name=\"..\" depCnt=\"0\"/>"},
        {"name climbing with a backslash", kRequired, "<file name=\"..\\evil.vp4\" depCnt=\"0\"/>"},
        {"absolute name", kRequired, "<file name=\"/etc/evil.vp4\" depCnt=\"0\"/>"},
        {"absolute dep", kRequired, "<file name=\"Program/P.vp4\" depCnt=\"1\" dep0=\"/tmp/A.tpno\"/>"},
        {"dep climbing out", kRequired, "<file name=\"Program/P.vp4\" depCnt=\"1\" dep0=\"Piano/../../A.tpno\"/>"},
    };
    for (const SCase& c : cases)
    {
        WriteBundle(c.root, c.children);
        // A new reader for every case, so nothing from an earlier document can influence the
        // result.
        EXPECT_FALSE(CMetaIn(Path()).Load()) << c.name;
    }
    // These need control of the whole text: a root that differs only in case, a root that is never
    // closed, and no text at all.
    const std::pair<const char*, std::string> documents[] = {
        {"root named Bundle", "<?xml version=\"1.0\"?><Bundle " + kRequired + ">" + kOneFile + "</Bundle>"},
        {"not well-formed", "<?xml version=\"1.0\"?><bundle " + kRequired + ">" + kOneFile},
        {"empty file", ""},
    };
    for (const auto& [name, text] : documents)
    {
        Write(text);
        EXPECT_FALSE(CMetaIn(Path()).Load()) << name;
    }
    EXPECT_FALSE(CMetaIn(Path() + ".missing").Load());
}

TEST_F(BundleMeta, OptionalAttributesAndNumbers)
{
    struct SCase
    {
        const char* name;
        std::string extra;  // added to the required root attributes
        // The values expected after loading; isConverted holds 0 or 1 and is compared as a bool.
        unsigned productVersion, contentVersion, isConverted, conversionCount, issueCount;
    };
    const unsigned all = 0xFFFFFFFF;
    // An absent version reads as all ones, while an absent count or flag reads as 0. Number text
    // is read up to the first character that does not fit: "12abc" gives 12, "3.9" gives 3 and
    // "none" gives 0. " -2" wraps to 0xFFFFFFFE, and 4294967297, which is 2^32 + 1, keeps its low
    // 32 bits and gives 1.
    const SCase cases[] = {
        {"all absent", "", all, all, 0, 0, 0},
        {"all present", " product_version=\"301\" content_version=\"7\" isConverted=\"1\" conversionCount=\"4\" "
                        "issueCount=\"2\"", 301, 7, 1, 4, 2},
        {"leading blanks and sign", " product_version=\"  +12\" content_version=\" -2\"", 12, all - 1, 0, 0, 0},
        {"digits end at the first other character", " conversionCount=\"12abc\" issueCount=\"3.9\"", all, all, 0, 12, 3},
        {"text without digits is 0", " product_version=\"none\" isConverted=\"yes\"", 0, all, 0, 0, 0},
        {"low 32 bits of a larger number", " conversionCount=\"4294967297\"", all, all, 0, 1, 0},
    };
    for (const SCase& c : cases)
    {
        // The unknown attribute on the child must be ignored, not cause a refusal.
        WriteBundle(BundleMetaTests::kRequired + c.extra, "<file name=\"Program/P.vp4\" depCnt=\"0\" unknown=\"x\"/>");
        CMetaIn in(Path());
        ASSERT_TRUE(in.Load()) << c.name;
        EXPECT_EQ(in.GetProductVersion(), c.productVersion) << c.name;
        EXPECT_EQ(in.GetContentVersion(), c.contentVersion) << c.name;
        EXPECT_EQ(in.GetIsConverted(), c.isConverted != 0) << c.name;
        EXPECT_EQ(in.GetConversionCount(), c.conversionCount) << c.name;
        EXPECT_EQ(in.GetIssueCount(), c.issueCount) << c.name;
        EXPECT_EQ(in.GetSrc(), 3u) << c.name;
        ASSERT_EQ(in.GetDeps().size(), 1u) << c.name;
        EXPECT_TRUE(in.GetDeps()[0].m_deps.empty()) << c.name;
    }
    // The reader is never loaded here, so this is the starting value: all ones, not 0.
    EXPECT_EQ(CMetaIn(Path()).GetSrc(), 0xFFFFFFFFu) << "source before any load";
}

TEST(BundleMetaPaths, SeparatorsConvertOnlyWhereTheNativeOneDiffers)
{
    struct SCase
    {
        const char* name;
        wxString native;
        wxString host;
        wxString file;
    };
    const SCase cases[] = {
        {"slash platform", "/", "Program/Bank 1/P.vp4", "Program/Bank 1/P.vp4"},
        {"backslash platform", "\\", "Program\\Bank 1\\P.vp4", "Program/Bank 1/P.vp4"},
    };
    for (const SCase& c : cases)
    {
        wxString path = c.host;
        PathConvert_Host2File(path, c.native);
        EXPECT_EQ(path, c.file) << c.name;
        // Works on the result of the first conversion, so host to file and back must end at the
        // starting path. With "/" as the native separator both steps leave the path alone.
        PathConvert_File2Host(path, c.native);
        EXPECT_EQ(path, c.host) << c.name;
    }
    // Ties this test to a build whose native separator is the slash.
    EXPECT_EQ(s_kNativePathSep, "/");
}
