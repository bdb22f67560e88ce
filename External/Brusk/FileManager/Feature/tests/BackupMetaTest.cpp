/*
 * Round-trips a backup description through an XML file and checks which documents the reader
 * refuses. The fixture supplies one path that the writer, the hand-written texts and the readers
 * share, so each load sees what was last written there. Reading through the product models needs a
 * reader function plugged in first.
 */
#include "External/Brusk/FileManager/Feature/BackupMeta.h"

#include "External/Brusk/FileManager/Feature/tests/MetaFileFixture.h"
#include "External/Brusk/Product/BackupMeta.h"

#include <string>

using Brusk::FileManager::Feature::s_kMetaName;
namespace BackupMetaTests
{
namespace BM = Brusk::FileManager::Feature::Backup;
using BM::EField;
}  // namespace BackupMetaTests

namespace BackupMetaTests
{
class BackupMeta : public FeatureTestSupport::CMetaFileTest
{
protected:
    BackupMeta() : CMetaFileTest(s_kMetaName) {}
};

const char* const kAll = "file_version=\"1\" backup_format_version=\"1\" product_id=\"46\" product_version=\"301\" "
                         "product_build=\"12\" product_content_version=\"2\" manager_version=\"150\" "
                         "manager_build=\"7\"";
}  // namespace BackupMetaTests

using namespace BackupMetaTests;

TEST_F(BackupMeta, WrittenInTableOrderAndReadBack)
{
    BM::CMetaOut out(Path());
    // Values for eProductId onward, in field order. All ones in the content version is written as
    // "-1", so the signed text form is checked on the way out and back in.
    const unsigned values[] = {46, 301, 12, 0xFFFFFFFF, 150, 7};
    out.Set(BM::eBackupFormatVersion, 1);
    // Subtracting eProductId pairs 46 with the first product field; the array must hold one value
    // for each field up to eFieldCnt.
    for (unsigned field = BM::eProductId; field < BM::eFieldCnt; ++field)
        out.Set(EField(field), values[field - BM::eProductId]);
    ASSERT_TRUE(out.Save());
    EXPECT_NE(ReadBack().find("<backup file_version=\"1\" backup_format_version=\"1\" product_id=\"46\" "
                              "product_version=\"301\" product_build=\"12\" product_content_version=\"-1\" "
                              "manager_version=\"150\" manager_build=\"7\"/>"),
              std::string::npos)
        << ReadBack();

    BM::CMetaIn in(Path());
    ASSERT_TRUE(in.Load());
    EXPECT_EQ(in.Get(BM::eProductContentVersion), 0xFFFFFFFFu) << "minus one reads back as all ones";
    EXPECT_EQ(in.Get(BM::eManagerBuild), 7u);

    // The models read the description through the plugged reader.
    Brusk::Product::SetBackupMetaReader(&BM::ReadBackupMeta);
    Brusk::Product::SBackupMeta meta;
    ASSERT_TRUE(Brusk::Product::ReadBackupMeta(Path(), &meta));
    EXPECT_EQ(meta.Get(Brusk::Product::SBackupMeta::eProductVersion), 301u);
    EXPECT_EQ(meta.Get(Brusk::Product::SBackupMeta::eProductBuild), 12u);
    // The plugged reader stays set after this test, so it is cleared for the tests that follow.
    Brusk::Product::SetBackupMetaReader(nullptr);
}

TEST_F(BackupMeta, RefusedDocuments)
{
    struct SCase
    {
        const char* name;
        std::string text;
        bool loads;
    };
    const std::string all = kAll;
    // The build is the last attribute, so cutting at the space before it leaves the rest well
    // formed.
    std::string noBuild = all.substr(0, all.find(" manager_build"));
    std::string version2 = all;
    // 16 is the length of the text searched for, quotes included, so only the digit changes.
    version2.replace(version2.find("file_version=\"1\""), 16, "file_version=\"2\"");
    const SCase cases[] = {
        {"complete", "<backup " + all + "/>", true},
        {"one attribute missing", "<backup " + noBuild + "/>", false},
        {"root named Backup", "<Backup " + all + "/>", false},
        {"file_version 2", "<backup " + version2 + "/>", false},
        {"not XML", "backup", false},
    };
    for (const SCase& c : cases)
    {
        Write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + c.text + "\n");
        BM::CMetaIn in(Path());
        EXPECT_EQ(in.Load(), c.loads) << c.name;
    }
    std::remove(Path().utf8_str());
    EXPECT_FALSE(BM::CMetaIn(Path()).Load()) << "a missing file";
}
