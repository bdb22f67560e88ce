#include "External/Brusk/Product/AcceptedFileKind.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Brusk::Product;
using Brusk::FileSystem::CFileExtension;
using Brusk::FileSystem::CFileType;

namespace FileSpecTests
{
const CFileType kTPNO = CFileType::s_kTPNO;
const CFileType kTSMP = CFileType::s_kTSMP;
const CFileType kAll = CFileType::S_GetAllTypes();
// Used in two roles: as a bound it means no limit, as a version it means that the file has none.
constexpr unsigned kNone = 0xFFFFFFFF;

// Returns the base class pointer, so IsVerOk and Clone are called the same way for both classes.
std::unique_ptr<CFileSpec> Spec(wxString const& ext, CFileType const& type, unsigned min, unsigned max,
                                bool sampLib = false)
{
    if (sampLib)
        return std::make_unique<CFileSpecSampLib>(CFileExtension(ext), type, min, max, wxS("x"));
    return std::make_unique<CFileSpec>(CFileExtension(ext), type, min, max, wxS("x"));
}
}  // namespace FileSpecTests

using namespace FileSpecTests;

TEST(FileSpec, IsVerOkTable)
{
    struct Row
    {
        const char* name;
        unsigned min, max;
        bool sampLib;
        unsigned version;
        bool ok;
    };
    // Both ends of a range belong to it: 500 to 599 takes 500 and 599 but refuses 499 and 600. A
    // missing minimum has to be handled apart, since compared as a number 0xFFFFFFFF would refuse
    // 0. The sample kind makes an exception for a missing version only; 200 is still outside 0 to
    // 199.
    const Row rows[] = {
        {"no range takes 0", kNone, kNone, false, 0, true},
        {"no range takes 0xFFFFFFFE", kNone, kNone, false, 0xFFFFFFFE, true},
        {"no range takes no version", kNone, kNone, false, kNone, true},
        {"below the range", 500, 599, false, 499, false},
        {"range start", 500, 599, false, 500, true},
        {"range end", 500, 599, false, 599, true},
        {"above the range", 500, 599, false, 600, false},
        {"no minimum takes up to the maximum", kNone, 299, false, 0, true},
        {"no minimum still has its maximum", kNone, 299, false, 300, false},
        {"plain kind refuses a missing version", 0, 199, false, kNone, false},
        {"sample kind takes a missing version", 0, 199, true, kNone, true},
        {"sample kind keeps its range", 0, 199, true, 200, false},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto spec = Spec(wxS("tsmp"), kTSMP, row.min, row.max, row.sampLib);
        EXPECT_EQ(spec->IsVerOk(row.version), row.ok);
        // A clone reduced to the base class would refuse the missing version that the sample kind
        // takes.
        std::unique_ptr<CFileSpec> clone(spec->Clone());
        EXPECT_EQ(clone->IsVerOk(row.version), row.ok) << "the clone keeps its class";
    }
}

// A kind built from a type alone has no version range and no version text.
TEST(FileSpec, KindFromTypeTakesItsTextAsExtension)
{
    const CFileSpec spec(kTPNO);
    EXPECT_EQ(spec.GetExt(), CFileExtension(wxS("tpno")));
    EXPECT_TRUE(spec.IsVerOk(0));
    EXPECT_EQ(spec.GetVersionInfo(), wxString());
}

TEST(FileSpecList, GetSupportedTable)
{
    CFileSpecList pianos;
    pianos.Add(CFileSpec(CFileExtension(wxS("tpno")), kTPNO, 500, 599, wxS("5.x")));
    pianos.Add(CFileSpec(CFileExtension(wxS("tpno")), kTPNO, 600, 699, wxS("6.x")));
    CFileSpecList native;
    native.Add(CFileSpec(CFileExtension::S_GetAllExtensions(), kAll));
    CFileSpecList empty;

    struct Row
    {
        const char* name;
        CFileSpecList const* list;
        int byExt;  // -1: not asked
        const wchar_t* ext;
        CFileType type;
        unsigned version;
        int byType;
        int byTypeVersion;
    };
    // Version 650 misses the first piano range but falls in the second, so it gets 0; 700 misses
    // both and gets 3. The wildcard works one way only: asking for it matches the piano kinds, but
    // a stored wildcard does not match a real type and gives 2.
    const Row rows[] = {
        {"second range takes 650", &pianos, 0, L"tpno", kTPNO, 650, 0, 0},
        {"no range takes 700", &pianos, 0, L"tpno", kTPNO, 700, 0, 3},
        {"first range takes 500", &pianos, 0, L"tpno", kTPNO, 500, 0, 0},
        {"upper case extension", &pianos, 0, L"TPNO", kTPNO, 500, 0, 0},
        {"other type", &pianos, 1, L"tsmp", kTSMP, 500, 2, 2},
        {"wildcard query takes any kind", &pianos, 0, L"*", kAll, 500, 0, 0},
        {"stored wildcard refuses a real type", &native, 1, L"tsmp", kTSMP, 100, 2, 2},
        {"stored wildcard answers the wildcard", &native, 0, L"*", kAll, 100, 0, 0},
        {"empty list", &empty, 1, L"tpno", kTPNO, 500, 2, 2},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.list->GetSupported(CFileExtension(row.ext)), row.byExt);
        // Without a version the ranges play no part, so the row with 700 gets 0 here and 3 in the
        // next call.
        EXPECT_EQ(row.list->GetSupported(row.type), row.byType);
        EXPECT_EQ(row.list->GetSupported(row.type, row.version), row.byTypeVersion);
    }
}

TEST(FileSpecList, CreateFileExtensionPrefersTheVersionThenTheType)
{
    CFileSpecList samples;
    samples.Add(CFileSpec(CFileExtension(wxS("tsmp3")), kTSMP, 300, 399, wxS("3.x")));
    samples.Add(CFileSpec(CFileExtension(wxS("tsmp4")), kTSMP, 400, 499, wxS("4.x")));
    // Version 410 lies in 400 to 499 and gives tsmp4. No range takes 900, so the first kind of the
    // right type decides, and for a type the list lacks, its first kind does. An empty list falls
    // back to the type's own text.
    EXPECT_EQ(samples.GetCreateFileExtension(kTSMP, 410).GetString(), wxS("tsmp4"));
    EXPECT_EQ(samples.GetCreateFileExtension(kTSMP, 310).GetString(), wxS("tsmp3"));
    EXPECT_EQ(samples.GetCreateFileExtension(kTSMP, 900).GetString(), wxS("tsmp3"));
    EXPECT_EQ(samples.GetCreateFileExtension(kTPNO, 500).GetString(), wxS("tsmp3")) << "first kind of the list";

    CFileSpecList empty;
    EXPECT_EQ(empty.GetCreateFileExtension(kTPNO, 500).GetString(), wxS("tpno"));

    // A list of one kind that takes every file (a native or generic
    // partition) saves a file under its own type, never as "name.*".
    CFileSpecList native;
    native.Add(CFileSpec(CFileExtension::S_GetAllExtensions(), CFileType::S_GetAllTypes()));
    EXPECT_EQ(native.GetCreateFileExtension(kTSMP, 410).GetString(), wxS("tsmp"));
    EXPECT_EQ(native.GetCreateFileExtension(CFileType(wxString(wxS("dat"))), 1).GetString(), wxS("dat"));
}

TEST(FileSpecList, UnknownTypeGivesTheDummyKind)
{
    CFileSpecList samples;
    samples.Add(CFileSpec(CFileExtension(wxS("tsmp3")), kTSMP, 300, 399, wxS("3.x")));
    EXPECT_EQ(samples.GetFileSpec(kTSMP).GetExt().GetString(), wxS("tsmp3"));
    CFileSpec const& dummy = samples.GetFileSpec(kTPNO);
    EXPECT_EQ(dummy.GetExt().GetString(), wxS("xxxx"));
    EXPECT_TRUE(dummy.IsVerOk(12345));
}
