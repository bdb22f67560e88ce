/*
 * Tests the ready-made partition kinds: the text their columns show, the defaults each kind is
 * built with, and one check that opens the file. The formatting tests work on strings and category
 * codes alone. The table of kinds builds one object per row and reads its names, flags, number of
 * checks and answer for one file type and version. The last test writes real files to a temporary
 * directory, because the check under test reads the file's header itself.
 */
#include "External/Brusk/Product/PartitionKinds.h"
#include "External/Brusk/Codec/Threaded/tests/DriverFixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Brusk::Product;
using Brusk::FileSystem::CFileExtension;
using Brusk::FileSystem::CFileType;

namespace PartitionKindsTests
{
// Both sample files of the last test are written with this codec, so they differ in their factory
// flag and not in their format.
const Brusk::Codec::SCodec kGen3{Pellix::TavloSmp::kFormat_3, Pellix::TavloSmp::kSubFormat_Normal, Pellix::TavloSmp::kMetric_Sharc, 0};
}  // namespace PartitionKindsTests

using namespace PartitionKindsTests;

TEST(PartitionKinds, NameFormatting)
{
    struct Row
    {
        const char* name;
        enum
        {
            eStrip,
            eName,
            eExtra
        } op;
        // Not used by eStrip, whose rows carry eNameFmt_V1 as a filler.
        ENameFmt fmt;
        const wchar_t* in;
        const wchar_t* out;
    };
    // Stripping removes a digit, a dot and the digits after it at the end of the name, and leaves
    // the space before them: "Bright 5.12" becomes "Bright ". Only plain 0 to 9 count as digits.
    // The first generation joins two parts into the name, so "Strings_Ensemble_Amp" has the extra
    // "Amp", and a third part such as "v2" is dropped as a version. The third generation ends the
    // name at the underscore and shows the rest as the extra. Its name also loses the space before
    // a version tag, while the extra keeps it, as in "Soft ".
    const Row rows[] = {
        {"strip one digit", Row::eStrip, eNameFmt_V1, L"Bright 5.1", L"Bright "},
        {"strip two digits", Row::eStrip, eNameFmt_V1, L"Bright 5.12", L"Bright "},
        {"keep a letter after the digit", Row::eStrip, eNameFmt_V1, L"Bright 5.1x", L"Bright 5.1x"},
        {"keep a trailing dot", Row::eStrip, eNameFmt_V1, L"Bright 5.", L"Bright 5."},
        {"keep a name without dot", Row::eStrip, eNameFmt_V1, L"Bright", L"Bright"},
        {"keep a dot at the start", Row::eStrip, eNameFmt_V1, L".5", L".5"},
        {"keep a wide digit", Row::eStrip, eNameFmt_V1, L"Bright \x0665.1", L"Bright \x0665.1"},
        {"first generation one underscore", Row::eName, eNameFmt_V1, L"Strings_Ensemble", L"Strings Ensemble"},
        {"first generation version suffix", Row::eName, eNameFmt_V1, L"Strings_Ensemble_v2", L"Strings Ensemble"},
        {"first generation plain", Row::eName, eNameFmt_V1, L"Cello Solo 3.1", L"Cello Solo 3.1"},
        {"third generation underscore", Row::eName, eNameFmt_V3, L"Strings_Ensemble", L"Strings"},
        {"third generation version tag", Row::eName, eNameFmt_V3, L"Cello Solo 3.1", L"Cello Solo"},
        {"third generation two dots", Row::eName, eNameFmt_V3, L"Cello Solo 3.1.2", L"Cello Solo 3.1.2"},
        {"third generation not a number", Row::eName, eNameFmt_V3, L"Cello Solo v3.1", L"Cello Solo v3.1"},
        {"trailing underscore dropped", Row::eName, eNameFmt_V3, L"Strings__x", L"Strings"},
        {"extra first generation", Row::eExtra, eNameFmt_V1, L"Strings_Ensemble_Amp", L"Amp"},
        {"extra first generation version", Row::eExtra, eNameFmt_V1, L"Strings_Ensemble_v2", L""},
        {"extra first generation one underscore", Row::eExtra, eNameFmt_V1, L"Strings_Ensemble", L""},
        {"extra third generation", Row::eExtra, eNameFmt_V3, L"Strings_Ensemble", L"Ensemble"},
        {"extra third generation none", Row::eExtra, eNameFmt_V3, L"Strings", L""},
        {"extra with a version tag", Row::eExtra, eNameFmt_V3, L"Piano_Soft 2.1", L"Soft "},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        wxString text = row.in;
        switch (row.op)
        {
        case Row::eStrip:
            // Changes the string in place, while the other two functions return a new one.
            Format_StripNewVersionTag(text);
            break;
        case Row::eName:
            text = S_FormatSampleName(text, row.fmt);
            break;
        case Row::eExtra:
            text = S_FormatSampleExtra(text, row.fmt);
            break;
        }
        EXPECT_EQ(text, wxString(row.out));
    }
}

TEST(PartitionKinds, ColumnFormattersOfSoundKinds)
{
    const SPartitionPianoV6 piano;
    // The piano column only strips the version tag, so the space before it stays.
    EXPECT_EQ(piano.FormatName(wxS("Grand 6.1")), wxS("Grand "));
    const SPartitionSampLibV2 v2;
    const SPartitionSampLibV3 v3;
    // The same stored name reads differently by generation: V2 uses the first generation's format,
    // V3 its own.
    EXPECT_EQ(v2.FormatName(wxS("Strings_Ensemble")), wxS("Strings Ensemble"));
    EXPECT_EQ(v3.FormatName(wxS("Strings_Ensemble")), wxS("Strings"));
    EXPECT_EQ(v3.FormatExtra(wxS("Strings_Ensemble")), wxS("Ensemble"));

    struct Row
    {
        const char* name;
        unsigned code;
        const wchar_t* text;
    };
    // The code holds the main category in its upper 16 bits and the sub category in the lower 16.
    // 0x90002 is main 9, Strings, with sub 2, Ensemble, and the sub is shown first: "Ensemble
    // Strings". With sub 0 the main stands alone. 0x130000 is main 19, beyond the table, and gives
    // an empty text instead of reading past its end.
    const Row rows[] = {
        {"none", 0, L""},
        {"main without sub", 0x10000, L"Bass"},
        {"strings ensemble", 0x90002, L"Ensemble Strings"},
        {"brass solo", 0xC0001, L"Solo Brass"},
        {"sub 0 shows the main", 0x90000, L"Strings"},
        {"main past the table", 0x130000, L""},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Unlike the names, categories read the same in both generations, so each code is put to
        // both.
        EXPECT_EQ(v2.FormatCategory(row.code), wxString(row.text));
        EXPECT_EQ(v3.FormatCategory(row.code), wxString(row.text));
    }
}

TEST(PartitionKinds, KindsAndTheirFirstFileKinds)
{
    struct Row
    {
        const char* name;
        std::unique_ptr<SPartition> p;
        EPartitionType type;
        const wchar_t* partitionName;
        const wchar_t* entity;
        CFileType fileType;
        unsigned version;
        // 0 is accepted and 3 is a known type with a version outside its ranges. The native
        // partition answers 4 for a real type, where a bare list holding just the wildcard answers
        // 2.
        int answer;
        // Compares only how many checks the kind starts with, not which ones.
        unsigned checks;
        // Two separate flags: the settings partition is hidden and still part of a backup.
        bool backup, hidden;
    };
    // The piano rows probe the edge between generations: V6 takes both 500 and 699, while V5
    // refuses 600. The sample rows show that a file without a version, given as 0xFFFFFFFF, is
    // taken by V1 but refused by V3.
    Row rows[] = {
        {"piano V6 takes 5.x", std::make_unique<SPartitionPianoV6>(), kPartitionTypePiano, L"Piano", L"piano",
         CFileType::s_kTPNO, 500, 0, 1, true, false},
        {"piano V6 takes 6.x", std::make_unique<SPartitionPianoV6>(), kPartitionTypePiano, L"Piano", L"piano",
         CFileType::s_kTPNO, 699, 0, 1, true, false},
        {"piano V5 refuses 6.x", std::make_unique<SPartitionPianoV5>(), kPartitionTypePiano, L"Piano", L"piano",
         CFileType::s_kTPNO, 600, 3, 1, true, false},
        {"samples V1 take no version", std::make_unique<SPartitionSampLibV1>(), kPartitionTypeSampLib, L"Samp Lib",
         L"sample", CFileType::s_kTSMP, 0xFFFFFFFF, 0, 1, true, false},
        {"samples V2 take 2.x", std::make_unique<SPartitionSampLibV2>(), kPartitionTypeSampLib, L"Samp Lib",
         L"sample", CFileType::s_kTSMP, 250, 0, 1, true, false},
        {"samples V3 refuse no version", std::make_unique<SPartitionSampLibV3>(), kPartitionTypeSampLib,
         L"Samp Lib", L"sample", CFileType::s_kTSMP, 0xFFFFFFFF, 3, 1, true, false},
        {"samples V4 refuse 3.x", std::make_unique<SPartitionSampLibV4>(), kPartitionTypeSampLib, L"Samp Lib",
         L"sample", CFileType::s_kTSMP, 350, 3, 1, true, false},
        {"pedal", std::make_unique<SPartitionPedal>(), kPartitionTypePedal, L"Piano Pedal", L"file",
         CFileType::s_kTPDL, 1, 0, 2, false, true},
        {"native refuses a real type", std::make_unique<SPartitionNative>(wxS("Flash")), kPartitionTypeNative,
         L"Flash", L"file", CFileType::s_kTPDL, 1, 4, 0, false, true},
        {"settings", std::make_unique<SPartitionSettings>(wxS("Settings"), CFileSpec(CFileType::s_kTPIP)),
         kPartitionTypeSettings, L"Settings", L"file", CFileType::s_kTPIP, 7, 0, 0, true, true},
        {"ROM flash", std::make_unique<SPartitionROMFlash>(kPartitionTypeROMFlash, wxS("ROM"), wxS("image"),
                                                           CFileSpec(CFileType::s_kTSP)),
         kPartitionTypeROMFlash, L"ROM", L"image", CFileType::s_kTSP, 7, 0, 2, false, true},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.p->GetType(), row.type);
        EXPECT_EQ(row.p->GetName(), wxString(row.partitionName));
        EXPECT_EQ(row.p->GetEntityName(), wxString(row.entity));
        EXPECT_EQ(row.p->GetFileTypeSupported(row.fileType, row.version), row.answer);
        EXPECT_EQ(row.p->m_checks.GetCnt(), row.checks);
        EXPECT_EQ(row.p->m_backup, row.backup);
        EXPECT_EQ(row.p->m_hidden, row.hidden);
    }
    const SPartitionPianoV6 piano;
    // Versions 5.x and 6.x are two kinds with the same extension, so the extension alone cannot
    // tell which range a piano file belongs to.
    EXPECT_EQ(piano.m_fileSpecs.GetCnt(), 2u);
    for (CFileSpec const* spec : piano.m_fileSpecs)
        EXPECT_EQ(spec->GetExt().GetString(), wxS("tpno"));
    const SPartitionNative native(wxS("Flash"));
    // The flag is set although a real type gets 4 in the table above, so the type answer alone
    // does not tell what this partition takes.
    EXPECT_TRUE(native.m_acceptAnyFile);
    EXPECT_EQ(native.GetFileExtensionSupported(CFileExtension(wxS("*"))), 0);
}

// The factory flag comes from the file's own header sections.
TEST(PartitionKinds, FourthGenerationRefusesThirdGenerationFactoryLibraries)
{
    DriverFixture::STempDir dir;
    const wxString factory = dir.File(wxS("Choir.tsmp3"));
    DriverFixture::WriteSampleFile(factory, kGen3, 1, {}, true);
    const wxString user = dir.File(wxS("Voice.tsmp3"));
    DriverFixture::WriteSampleFile(user, kGen3, 1, {}, false);
    const wxString garbage = dir.File(wxS("Noise.tsmp3"));
    {
        // The inner block closes the file, which writes out its buffer, before the check opens it.
        // 17 is the length of the text without its end mark.
        wxFFile file(garbage, "wb");
        file.Write("not a sample file", 17);
    }
    SPartitionSampLibV4_NotV3Factory samples;
    Brusk::FileStream::CMetaData meta;
    struct Row
    {
        const char* name;
        wxString path;
        unsigned version;
        int result;
    };
    // The version comes from the metadata, not from the file, so the same factory file can be
    // tried at several versions. From 300 to 399 the header decides: the factory file gets 3 at
    // 350 and at 399, the user file 0. At 299 and 450 the factory flag has no effect. A header
    // that cannot be read counts as no factory library, so the garbage file and the missing file
    // get 0 as well; this answer does not show that the file exists.
    const Row rows[] = {
        {"factory library of the third generation", factory, 350, 3},
        {"factory library at the range end", factory, 399, 3},
        {"user library of the third generation", user, 350, 0},
        {"unreadable header", garbage, 350, 0},
        {"missing file", dir.File(wxS("Missing.tsmp3")), 350, 0},
        {"fourth generation is not peeked", factory, 450, 0},
        {"below the third generation", factory, 299, 0},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        // One metadata object serves all rows, so its version must be set before each call.
        meta.SetVersion(row.version);
        // Declared inside the loop, so that the text of a refused row cannot reach the next one
        // and spoil its check for an empty error.
        wxString error;
        EXPECT_EQ(samples.IsFileSupportedEx(meta, Brusk::FileSystem::CFile(row.path), &error), row.result);
        // The text must be filled on a refusal and left empty otherwise.
        EXPECT_EQ(error.empty(), row.result == 0);
    }
}
