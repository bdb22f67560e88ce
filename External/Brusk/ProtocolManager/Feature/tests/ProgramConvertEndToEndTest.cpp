// Old programs converted in place on the simulated instrument through the
// connection: what qualifies, the warning about sounds at empty locations,
// the focus, and the answers to a second start and to an empty list.
#include "External/Brusk/ProtocolManager/Feature/tests/FeatureFixture.h"
#include "External/Brusk/ProtocolManager/Feature/tests/ReplaceDialogs.h"

#include "External/Brusk/FileManager/Feature/Feature.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/ProtocolManager/Feature/EnabledFeatures.h"
#include "tests/SimInstrument/Plug/BundlePersona.h"

#include <wx/msgdlg.h>

namespace FeatureEndToEndTests::ProgramConvert
{
using Brusk::ProtocolManager::eFeature_ProgramConvert;
namespace SimFT = Pellix::Protocol::FileTransfer;
using Brusk::FileManager::Feature::CFeatureBase;
using UsbTestSupport::RunUntil;

constexpr unsigned kProgram = 0, kPiano = 1, kSynth = 3;
constexpr uint32_t kLinkVersion = 6;
const std::string kCompleted = "Conversion completed sucessfully.";

class ProgramConvertEndToEnd : public CConnectedTest
{
protected:
    void TearDown() override
    {
        for (auto& [partition, version] : m_savedLinks)
            Described(partition).m_convertBelowVersion = version;
        CConnectedTest::TearDown();
    }

    // Connected, with the model's and the instrument's link version set for
    // the program and synth partitions; fill puts the programs.
    void Connect(const std::function<void(SimInstrument::CSimFileTransfer&)>& fill,
                 uint32_t synthLinkVersion = kLinkVersion)
    {
        Plug(SimInstrument::MakeVorta4Persona(0), eFeature_ProgramConvert, [&](SimInstrument::CSimFileTransfer& fs) {
            fs.Partition(kProgram).linkVersion = kLinkVersion;
            fs.Partition(kSynth).linkVersion = kLinkVersion;
            fill(fs);
        });
        SetModelLink(kProgram, kLinkVersion);
        SetModelLink(kSynth, synthLinkVersion);
        CFeatureBase::S_SetModalHookForTests([this](CFeatureBase&, wxDialog& dialog) {
            if (auto* box = dynamic_cast<wxMessageDialog*>(&dialog))
                warnings.push_back(box->GetMessage().ToStdString());
            return answer;
        });
    }

    void Unplug()
    {
        manager.reset();
        instrument.reset();
        window.log.clear();
        window.statuses.clear();
        window.focus.clear();
        warnings.clear();
    }

    static Brusk::Product::SPartition& Described(unsigned partition)
    {
        return const_cast<Brusk::Product::SPartition&>(*Brusk::Product::Get()->GetPartition(partition));
    }
    void SetModelLink(unsigned partition, uint32_t version)
    {
        if (!m_savedLinks.count(partition))
            m_savedLinks[partition] = Described(partition).m_convertBelowVersion;
        Described(partition).m_convertBelowVersion = version;
    }

    static SimInstrument::SSimFile& Program(SimInstrument::CSimFileTransfer& fs, unsigned partition, unsigned location,
                                            uint32_t version)
    {
        SimInstrument::SSimFile& file =
            fs.PutFile(partition, 0, location, "Prog" + std::to_string(location), std::vector<uint8_t>(64, 1));
        file.version = version;
        return file;
    }

    bool Converted(unsigned partition, unsigned location) const
    {
        const SimInstrument::SSimFile* file = instrument->FileSystem()->FindFile(partition, 0, location);
        return file && file->version == kLinkVersion;
    }
    int ConvertRequests() const
    {
        const auto ids = instrument->FileSystem()->GetLogIds();
        return int(std::count(ids.begin(), ids.end(), SimFT::eReqFileConvert));
    }
    bool Ends(const std::string& status)
    {
        return RunUntil([&] { return window.HasStatus(status); });
    }

    std::vector<std::string> warnings;
    int answer = wxID_YES;
    std::map<unsigned, unsigned> m_savedLinks;
};

TEST_F(ProgramConvertEndToEnd, OldProgramsOfTwoPartitionsAreConvertedInPlace)
{
    Connect([](SimInstrument::CSimFileTransfer& fs) {
        fs.PutFile(kPiano, 0, 4, "Grand", std::vector<uint8_t>(64, 2), 0x54504E4F);
        Program(fs, kProgram, 0, 2).deps = {SimInstrument::DepByLocation(kPiano, 0, 4)};
        Program(fs, kProgram, 1, 5);
        Program(fs, kProgram, 2, kLinkVersion);
        Program(fs, kSynth, 0, 1);
    });
    ASSERT_EQ(manager->Hack_ProgramConvert({kProgram, kSynth}), 0);
    ASSERT_TRUE(Ends(kCompleted));

    EXPECT_TRUE(Converted(kProgram, 0));
    EXPECT_TRUE(Converted(kProgram, 1));
    EXPECT_TRUE(Converted(kSynth, 0));
    EXPECT_EQ(ConvertRequests(), 3);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(window.focus.size(), 3u);
    // The program that named its piano by location now links it by name.
    const SimInstrument::SSimFile* linked = instrument->FileSystem()->FindFile(kProgram, 0, 0);
    ASSERT_EQ(linked->deps.size(), 1u);
    EXPECT_EQ(linked->deps[0].refKind, uint32_t(SimFT::SDepSpec::eRefByName));
    EXPECT_STREQ(linked->deps[0].name, "Grand");
}

TEST_F(ProgramConvertEndToEnd, WhatQualifiesAndWhatIsFocused)
{
    struct SCase
    {
        const char* name;
        unsigned old;        // old programs of the program partition, one more in the synth partition
        bool busy;           // one more old program, with a non-zero status
        uint32_t synthLink;  // the model's link version of the synth partition
        int converts;
        size_t focused;
    };
    const std::vector<SCase> cases = {
        {"nineteen are focused", 18, false, kLinkVersion, 19, 19},
        {"twenty are not", 19, false, kLinkVersion, 20, 0},
        {"a program with a status and a partition without links are left", 2, true, 0, 2, 2},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Connect(
            [&](SimInstrument::CSimFileTransfer& fs) {
                for (unsigned i = 0; i < c.old; ++i)
                    Program(fs, kProgram, i, 1);
                if (c.busy)
                    Program(fs, kProgram, c.old, 1).status = SimFT::EFileStatus(1);
                Program(fs, kSynth, 0, 1);
            },
            c.synthLink);
        ASSERT_EQ(manager->Hack_ProgramConvert({kProgram, kSynth}), 0);
        ASSERT_TRUE(Ends(kCompleted));
        EXPECT_EQ(ConvertRequests(), c.converts);
        EXPECT_EQ(window.focus.size(), c.focused);
        EXPECT_TRUE(Converted(kProgram, 0));
        if (c.busy)
            EXPECT_FALSE(Converted(kProgram, c.old));
        EXPECT_EQ(Converted(kSynth, 0), c.synthLink != 0);
        Unplug();
    }
}

TEST_F(ProgramConvertEndToEnd, OneWarningWithTheTotalAndNoConvertsNothing)
{
    Connect([](SimInstrument::CSimFileTransfer& fs) {
        Program(fs, kProgram, 0, 1).deps = {SimInstrument::DepByLocation(kPiano, 0, 7, false)};
        Program(fs, kSynth, 0, 1).deps = {SimInstrument::DepByLocation(kPiano, 0, 8, false)};
    });
    answer = wxID_NO;
    ASSERT_EQ(manager->Hack_ProgramConvert({kProgram, kSynth}), 0);
    ASSERT_TRUE(Ends("Conversion cancelled."));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("2 of the programs to be converted cannot find their used pianos / samples.", 0), 0u)
        << warnings[0];
    EXPECT_EQ(ConvertRequests(), 0);
    EXPECT_FALSE(Converted(kProgram, 0));
}

// A program whose information the feature's re-read could not get is skipped,
// and the conversion ends as failed, naming it; the others are converted.
TEST_F(ProgramConvertEndToEnd, AProgramThatCouldNotBeReadFailsTheConversion)
{
    Connect([](SimInstrument::CSimFileTransfer& fs) {
        Program(fs, kProgram, 0, 1);
        Program(fs, kProgram, 1, 1);
    });
    // The re-read asks the program partition's files first: the second is
    // refused, and again when the partition is read once more for it.
    for (int listing = 0; listing < 2; ++listing)
        instrument->FileSystem()->AddFault(SimFT::eQryFileInfo,
                                           {SimInstrument::EFault::eRefuse, SimFT::eInternalError, 0, 0, 1, 1});
    ASSERT_EQ(manager->Hack_ProgramConvert({kProgram}), 0);
    ASSERT_TRUE(RunUntil([&] { return window.Count("dialog Conversion Failed") == 1; }))
        << ::testing::PrintToString(window.statuses);
    EXPECT_FALSE(window.HasStatus(kCompleted));
    EXPECT_TRUE(window.HasStatus("Conversion failed: not every program could be read."))
        << ::testing::PrintToString(window.statuses);
    ASSERT_EQ(window.errors.size(), 1u);
    EXPECT_NE(window.errors[0].find("at 1:2 of the Program partition could not be read"), std::string::npos)
        << window.errors[0];
    EXPECT_TRUE(Converted(kProgram, 0));
    EXPECT_FALSE(Converted(kProgram, 1));
}

TEST_F(ProgramConvertEndToEnd, BusyEmptyAndNothingToConvert)
{
    Connect([](SimInstrument::CSimFileTransfer& fs) { Program(fs, kProgram, 0, kLinkVersion); });
    EXPECT_EQ(manager->Hack_ProgramConvert({}), 3);
    ASSERT_EQ(manager->Hack_ProgramConvert({kProgram}), 0);
    EXPECT_EQ(manager->Hack_ProgramConvert({kProgram}), 2);
    // No program qualifies: the conversion ends at once instead of waiting for ever.
    ASSERT_TRUE(Ends(kCompleted));
    EXPECT_EQ(ConvertRequests(), 0);
}
}  // namespace FeatureEndToEndTests::ProgramConvert

namespace FeatureEndToEndTests::ProgramConvert
{
// Work the conversion did not start comes in while its warning is shown and the
// queue holds its converts: a save on the instrument's panel, or a dropped
// sound. The save is read and the drop written once the conversion has ended;
// the drop is never taken into the held converts, where a No would drop it
// unseen; the conversion runs once, as the user answered.
TEST_F(ProgramConvertEndToEnd, WorkOfOthersDuringTheWarningWaitsOrIsRefused)
{
    constexpr unsigned kSampLib = 2, kNone = 0xFFFFFFFF;
    for (const int given : {int(wxID_YES), int(wxID_NO)})
        for (const bool drop : {false, true})
        {
            SCOPED_TRACE(std::string(given == wxID_YES ? "Yes" : "No") + (drop ? ", a drop" : ", a save on the panel"));
            Connect([](SimInstrument::CSimFileTransfer& fs) {
                Program(fs, kProgram, 0, 1).deps = {SimInstrument::DepByLocation(kPiano, 0, 7, false)};
            });
            const wxString dropped = WriteSample(m_dir.GetDir(), "Dropped", 400)->GetFullPath();
            Brusk::FileManager::ICommand::EResult dropResult = Brusk::FileManager::ICommand::kResult_Success;
            wxString dropDetail;
            CFeatureBase::S_SetModalHookForTests([&](CFeatureBase&, wxDialog& dialog) {
                if (auto* box = dynamic_cast<wxMessageDialog*>(&dialog))
                    warnings.push_back(box->GetMessage().ToStdString());
                if (drop)
                {
                    Brusk::FileManager::CLocalFileCollection files;
                    files.Add(dropped);
                    dropResult = manager->DownloadAsyncEx({kSampLib, kNone, kNone, 0}, files,
                                                          Brusk::FileManager::ICommand::kReplaceAlways);
                    dropDetail = manager->GetDetailedErrorString();
                }
                else
                {
                    instrument->FileSystem()->PanelPutFile(kProgram, 0, 5, "Saved On Panel", std::vector<uint8_t>(64, 3));
                    EXPECT_TRUE(RunUntil([&] { return manager->GetInvalidate().IsPending(); }));
                    manager->GetInvalidate().Send();
                }
                EXPECT_TRUE(RunUntil([&] { return manager->IsIdle() && manager->GetFileManager()->IsReady(); }));
                return given;
            });
            ASSERT_EQ(manager->Hack_ProgramConvert({kProgram}), 0);
            EXPECT_TRUE(Ends(given == wxID_YES ? kCompleted : "Conversion cancelled."));
            EXPECT_EQ(warnings.size(), 1u);
            EXPECT_EQ(ConvertRequests(), given == wxID_YES ? 1 : 0);
            EXPECT_EQ(Converted(kProgram, 0), given == wxID_YES);
            // The drop waited for the answer, outside the held converts, and is written once the conversion has ended.
            if (drop)
            {
                EXPECT_EQ(dropResult, Brusk::FileManager::ICommand::kResult_Success) << dropDetail;
                EXPECT_TRUE(RunUntil([&] {
                    return manager->IsIdle() && !manager->HasHeldWork() &&
                           HoldsFile(*instrument->FileSystem(), kSampLib, "Dropped");
                }));
            }
            else
                EXPECT_NE(instrument->FileSystem()->FindFile(kProgram, 0, 5), nullptr);
            EXPECT_TRUE(RunUntil([&] { return manager->IsIdle() && !manager->GetInvalidate().IsPending(); }));
            EXPECT_EQ(ImageDifferences(*manager, *instrument->FileSystem()), std::vector<std::string>());
            Unplug();
        }
}
}  // namespace FeatureEndToEndTests::ProgramConvert
