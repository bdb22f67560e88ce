// The download log over a small catalogue and the partition images of a
// connected instrument: replacing, clearing, following files on the
// instrument, and logging files dropped from the computer.
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileManager/Rules/tests/FakeInstrument.h"
#include "External/Brusk/FileStream/tests/FileStreamFixtures.h"
#include "External/Brusk/SoundLibrary/tests/SoundLibraryFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace SoundLibraryTests
{
using namespace Brusk::SoundLibrary;
using testing::ElementsAre;

// The display names in the tests come from here: "Zq Grand" with size description "Sml" becomes
// "Zq Grand Sml", while the pad has no description and stays "Zq Pad". The library type and the
// bank name become the type and category of a log entry.
char const* const kLogCatalogue = R"(<veldra><sound_libraries>
  <lib name="Pianos" type="piano"><bank name="Grand" category="1,2">
    <instrument name="Zq Grand"><item version="5.1">
      <file url="https://h/p/Zq_Grand_Sml_5.1.tpno" size_description="Sml" size_kb="2"/></item></instrument>
  </bank></lib>
  <lib name="Samples" type="sample"><bank name="Pads" category="5,0">
    <instrument name="Zq Pad"><item version="2.0"><file url="https://h/s/Zq_Pad.tsmp4" size_kb="4"/></item></instrument>
  </bank></lib>
</sound_libraries></veldra>)";

// Accepts files only for the partitions it is told.
class CPlacingCommand : public RulesTests::CFakeCommand
{
public:
    // Looks at the partition number alone and ignores the files, so a test decides the placing
    // completely through the set below.
    bool PreDownload_IsExtsOk(unsigned partition, Brusk::FileManager::CLocalFileCollection const&,
                              wxString&) const override
    {
        return accepting.count(partition) != 0;
    }
    // Empty at first, so no partition accepts files until a test fills it.
    std::set<unsigned> accepting;
};

// Connects the library to a fake instrument with three partitions. Tests address these by number,
// and the numbers follow from the order in which SetUp() adds them.
class CLog : public CSoundLibraryFixture
{
protected:
    void SetUp() override
    {
        CSoundLibraryFixture::SetUp();
        // Has to come before the first Library() call, which reads the file.
        WriteCatalogue(kLogCatalogue);
        RulesTests::UseKaldo5();
        // The order gives the numbers used below: 0 is Piano, 1 is Samp Lib, 2 is Program.
        m_command.AddImage(wxS("Piano"));
        m_command.AddImage(wxS("Samp Lib"));
        m_command.AddImage(wxS("Program"));
        m_command.Connect();
        // The library receives the address of m_command and a function bound to this fixture, so
        // both are valid only as long as the fixture lives.
        Library().SetProtocolManager(&m_command, [this] { return m_folder + wxS("/Cache"); });
    }
    // Not a pure look at the log: GetDownloadLog() first brings queued entries in line with the
    // instrument, so a "Queued" entry can come back with another status.
    std::vector<wxString> Entries()
    {
        std::vector<SoundTaskData> log;
        Library().GetDownloadLog(log);
        std::vector<wxString> out;
        for (SoundTaskData const& entry : log)
            out.push_back(entry.name + wxS(": ") + SoundTaskStatusToString(entry.status));
        return out;
    }
    // A program file of the computer with a readable header.
    Brusk::FileManager::CLocalFilePtr ProgramFile(wxString const& fullName, uint32_t category)
    {
        FileStreamFixtures::SVbin v;
        // Goes into the header of the file, from where the log later has to take the category.
        v.category = category;
        auto const bytes = FileStreamFixtures::MakeVbin(v);
        // Built from a pair of iterators because the bytes may contain zeros, at which a plain C
        // string would end.
        WriteFile(m_folder + wxS("/") + fullName, std::string(bytes.begin(), bytes.end()));
        return Brusk::FileManager::CLocalFile::S_GetPtr(m_folder + wxS("/") + fullName);
    }

    CPlacingCommand m_command;
};

TEST_F(CLog, TextsAndFlags)
{
    EXPECT_EQ(SoundTaskStatusToString(kWaitingForDownload), "Waiting For Download");
    EXPECT_EQ(SoundTaskStatusToString(kAborted), "Aborted");
    EXPECT_EQ(SoundTaskStatusToString(kNotSentInstrumentChanged), "Not Sent: Instrument Changed");
    EXPECT_EQ(SoundTaskStatusToString(kNotSentSoundChanged), "Not Sent: Sound Changed");
    // The valid values run from 0 to 11, so -1 and 12 are the nearest ones outside on either side.
    for (int unknown : {-1, 12, 1000})
        EXPECT_EQ(SoundTaskStatusToString(SoundTaskStatus(unknown)), "Unknown Status") << unknown;
    // A set drops duplicates, so 12 entries for 12 values mean that no two statuses share a text.
    // The check after it makes sure that none of them fell back to the text for unknown values.
    std::set<wxString> texts;
    for (int status = kWaitingForDownload; status <= kNotSentSoundChanged; ++status)
        texts.insert(SoundTaskStatusToString(SoundTaskStatus(status)));
    EXPECT_EQ(texts.size(), 12u) << "every status has a text of its own";
    EXPECT_FALSE(texts.count("Unknown Status"));
    struct SCase
    {
        unsigned flag;
        SoundTaskStatus status;
    };
    // Flags 0 and 4 both count as complete. From 5 on the result is an error, up to the largest
    // unsigned value, so a flag that isn't known cannot pass for a finished transfer.
    for (SCase const& row : {SCase{0, kTransferComplete}, {1, kQueued}, {2, kErasing}, {3, kTransferToInstrument},
                             {4, kTransferComplete}, {5, kTransferError}, {0xFFFFFFFF, kTransferError}})
        EXPECT_EQ(FileFlagToTaskStatus(row.flag), row.status) << row.flag;
}

TEST_F(CLog, AddReplacesUpdateFollowsClearKeepsUnfinished)
{
    CSoundLibrary& library = Library();
    wxString const grand = wxS("https://h/p/Zq_Grand_Sml_5.1.tpno");
    wxString const pad = wxS("https://h/s/Zq_Pad.tsmp4");
    library.AddToDownloadLog(grand, kDownloadDone, 2000);
    library.AddToDownloadLog(pad, kDownloading, 4000);
    // The second entry for the grand removes the first and goes to the end, which is why the pad
    // now leads although it was added later.
    library.AddToDownloadLog(grand, kWaitingForDownload, 2000);
    EXPECT_THAT(Entries(), ElementsAre("Zq Pad: Downloading", "Zq Grand Sml: Waiting For Download"))
        << "the same display name replaces the old entry at the end";

    library.UpdateDownloadLog(pad, kDownloading, 1500);
    // -1 stands for "no byte count given": the status changes and the 1500 bytes from the line
    // before stay.
    library.UpdateDownloadLog(pad, kDownloadDone, -1);
    // An address that is not in the log gets an entry of its own. It isn't in the catalogue
    // either, so the name is the file name, and size and transferred bytes stay at -1.
    library.UpdateDownloadLog(wxS("https://h/s/Other.tsmp4"), kDownloadFailed, -1);
    std::vector<SoundTaskData> log;
    library.GetDownloadLog(log);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].status, kDownloadDone);
    EXPECT_EQ(log[0].transferred, 1500) << "bytes not given leave the count";
    EXPECT_EQ(log[0].type, "sample");
    EXPECT_EQ(log[0].category, "Pads");
    EXPECT_EQ(log[2].name, "Other.tsmp4");
    EXPECT_EQ(log[2].size, -1);
    EXPECT_EQ(log[2].transferred, -1);

    library.ClearDownloadLog(kClearAll);
    // Each entry has its own address and name, so none replaces another. Clearing the finished
    // ones removes 3, 9, 10 and 11. It keeps 0, 1 and 4, which are still under way, and also 12,
    // since an unknown status does not count as finished.
    for (int status : {0, 1, 3, 4, 9, 10, 11, 12})
        library.AddToDownloadLog(SoundTaskData{wxString::Format(wxS("u%d"), status),
                                               wxString::Format(wxS("n%d"), status), wxString(), wxString(),
                                               SoundTaskStatus(status), 1, 0});
    library.ClearDownloadLog(kClearFinished);
    // The "Queued" entry has no file on the instrument and turns into an error on this refresh.
    EXPECT_THAT(Entries(), ElementsAre("n0: Waiting For Download", "n1: Downloading", "n4: Transfer Error",
                                       "n12: Unknown Status"));
    library.ClearDownloadLog(ClearOperation(7));
    EXPECT_EQ(Entries().size(), 4u) << "an unknown operation does nothing";
    // Takes the unfinished entries and the unknown one as well.
    library.ClearDownloadLog(kClearAll);
    EXPECT_TRUE(Entries().empty());
}

TEST_F(CLog, QueuedEntriesFollowTheInstrumentFile)
{
    CSoundLibrary& library = Library();
    wxString const pad = wxS("https://h/s/Zq_Pad.tsmp4");
    wxString const grand = wxS("https://h/p/Zq_Grand_Sml_5.1.tpno");
    library.AddToDownloadLog(pad, kQueued, 4000);
    library.AddToDownloadLog(grand, kQueued, 2000);
    // The entry is matched by file name: "Zq_Pad" is the last part of the address without its
    // extension.
    auto file = RulesTests::CFakeCommand::File(1, 0, 0, wxS("Zq_Pad"));
    // Flag 3 is the one FileFlagToTaskStatus() turns into kTransferToInstrument.
    file.SetFlag(Brusk::Protocol::FileTransfer::EFlag(3));
    // Read as a percentage of the size in the log: 25 % of 4000 gives the 1000 transferred bytes
    // expected below.
    file.SetUserData(25);
    m_command.GetPartition(1)->AddFile(file);
    std::vector<SoundTaskData> log;
    // This call does the matching; nothing else has to be told that the file has appeared.
    library.GetDownloadLog(log);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].status, kTransferToInstrument);
    EXPECT_EQ(log[0].transferred, 1000);
    EXPECT_EQ(log[1].status, kTransferError) << "its file is not on the instrument";
}

TEST_F(CLog, DroppedFiles)
{
    CSoundLibrary& library = Library();
    // Partition 0 is hidden and yet accepts files, so a search that ignored the hidden mark would
    // stop there and never reach partition 2.
    m_command.GetPartition(0)->GetProps().m_hidden = true;
    m_command.accepting = {0, 2};
    wxString const samples = m_folder + wxS("/Zq_Pad.tsmp4");
    // The 300 bytes differ from the 4 KB in the catalogue, so the size check below shows that the
    // log takes the size of the file itself.
    WriteFile(samples, std::string(300, 's'));
    Brusk::FileManager::CLocalFileCollection files;
    files.Add(samples);
    auto const& categories = Brusk::Product::Get()->GetPartition(2)->m_categoryNames;
    // rbegin() of an empty container must not be dereferenced, so the test ends here if the
    // product has no categories.
    ASSERT_FALSE(categories.empty());
    files.Add(ProgramFile(wxS("Evening.tpip"), categories.rbegin()->first));
    library.AddDroppedFilesToDownloadLog(files);
    std::vector<SoundTaskData> log;
    library.GetDownloadLog(log);
    ASSERT_EQ(log.size(), 2u);
    // A dropped file has no address, so the marker prefix and the file name take its place.
    // fileNameFromUrl() must still get the plain name out of it.
    EXPECT_EQ(log[0].url, wxString(dropMarkerPrefix) + wxS("Zq_Pad.tsmp4"));
    EXPECT_EQ(fileNameFromUrl(log[0].url), "Zq_Pad.tsmp4");
    // The file name is found in the catalogue, which supplies name, type and category. The fake
    // would place the pad in partition 2 as readily as any file, but the catalogue goes first.
    EXPECT_EQ(log[0].name, "Zq Pad");
    EXPECT_EQ(log[0].type, "sample");
    EXPECT_EQ(log[0].category, "Pads");
    EXPECT_EQ(log[0].size, 300);

    auto* meta = files.Get(1)->GetMetaData();
    ASSERT_NE(meta, nullptr);
    // A file unknown to the catalogue is named by its own header, not by its file name.
    EXPECT_EQ(log[1].name, meta->GetName());
    EXPECT_EQ(log[1].type, "Program") << "the hidden partition that accepts it is skipped";
    EXPECT_EQ(log[1].category, categories.rbegin()->second);
    EXPECT_EQ(CSoundLibrary::GetPartitionFromFileName(m_command, wxS("Other.tpip")), 2u)
        << "the extension now maps to that partition";
    EXPECT_EQ(library.AddBundleFilesToDownloadLog(), 0) << "no connection to take bundle files from";
}

TEST_F(CLog, DroppedFilesCountOnlyTheEntriesTheyAdd)
{
    CSoundLibrary& library = Library();
    // Puts the pad into the log under its catalogue address, so that the drop meets an existing
    // entry.
    library.AddToDownloadLog(wxS("https://h/s/Zq_Pad.tsmp4"), kQueued, 4000);
    Brusk::FileManager::CLocalFileCollection files;
    for (char const* name : {"Zq_Pad.tsmp4", "Loose.tsmp4"})
    {
        wxString const path = m_folder + wxS("/") + name;
        WriteFile(path, std::string(300, 's'));
        files.Add(path);
    }
    // Two files are dropped and only "Loose" is new, so the result is 1 and not the number of
    // files.
    EXPECT_EQ(library.AddDroppedFilesToDownloadLog(files), 1u) << "the pad takes the place of its catalogue entry";
    EXPECT_EQ(library.AddDroppedFilesToDownloadLog(files), 0u) << "both are logged already";
    // The replaced entries have not left copies behind: one for the pad and one for the other
    // file.
    EXPECT_EQ(Entries().size(), 2u);
    EXPECT_EQ(library.AddDroppedFilesToDownloadLog(Brusk::FileManager::CLocalFileCollection()), 0u);
}
}  // namespace SoundLibraryTests
