// The fault table's row for the Sound Library's transfer of a cached sound to
// the instrument (FaultTable.h holds the runner). The transfer tells its end
// in the library's log, which the row reads into the window.
#include "External/Brusk/ProtocolManager/Feature/tests/FaultTable.h"

#include "External/Brusk/FileStream/tests/FileStreamFixtures.h"
#include "External/Brusk/SoundLibrary/SoundLibrary.h"

#include <wx/ffile.h>
#include <wx/filename.h>

namespace FaultTableTests
{
using Brusk::SoundLibrary::CSoundLibrary;

class SoundLibraryFaultTable : public FaultTable
{
protected:
    void SetUp() override
    {
        FaultTable::SetUp();
        config.cacheFolder = folder + "/Cache";
        config.cacheSize = 2048;
        ASSERT_TRUE(wxFileName::Mkdir(folder + "/Cache/Data", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        ASSERT_TRUE(wxFileName::Mkdir(folder + "/Library", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        // A sample whose header names the bank it goes to.
        FileStreamFixtures::SVbin sound;
        sound.type = "tsmp";
        sound.bank = 0;
        sound.payload = {1, 2, 3, 4, 5, 6, 7, 8};
        sound.contentVersion = 400;
        const std::vector<uint8_t> bytes = FileStreamFixtures::MakeVbin(sound);
        wxFFile file(folder + "/Cache/Data/" + kName, "wb");
        ASSERT_TRUE(file.Write(bytes.data(), bytes.size()) == bytes.size());
        file.Close();

        CSoundLibrary::STestConfig library;
        library.dataFolder = folder + "/Library";
        library.worker = false;
        library.catalogUrl = wxS("https://127.0.0.1:9/catalogue.xml");  // nothing listens there
        CSoundLibrary::S_SetTestConfig(library);
        CSoundLibrary::S_SetMessageReporter([this](const wxString& text, const wxString& caption) {
            window.log.push_back("dialog " + caption.utf8_string() + ": " + text.utf8_string());
        });
        CSoundLibrary::SoundLibraryJob refresh;
        CSoundLibrary::S_Get()->DequeueJob(refresh);
    }
    void TearDown() override
    {
        CSoundLibrary::S_DestroyForTests();
        CSoundLibrary::S_SetMessageReporter(nullptr);
        CSoundLibrary::S_SetTestConfig({});
        FaultTable::TearDown();
    }
    void Unplug() override
    {
        CSoundLibrary::S_Get()->SetProtocolManager(static_cast<Brusk::ProtocolManager::CManager*>(nullptr));
        FaultTable::Unplug();
    }

    static constexpr const char* kName = "Strings.tsmp4";
    const wxString url = wxString("https://library.test/files/") + kName;

    // The transfer, whose end shows in the library's log.
    SFeature Transfer()
    {
        CSoundLibrary& library = *CSoundLibrary::S_Get();
        return {"Sound Library transfer", [] {},
                [this, &library] {
                    library.SetProtocolManager(manager.get());
                    library.ClearDownloadLog(Brusk::SoundLibrary::kClearAll);
                    return library.RequestTransferToKeyboard(url, Pellix::Protocol::FileTransfer::SFileSpec());
                },
                {}, "Transfer Complete",
                [this, &library] {
                    std::vector<Brusk::SoundLibrary::SoundTaskData> log;
                    library.GetDownloadLog(log);
                    for (const auto& entry : log)
                        window.log.push_back(Brusk::SoundLibrary::SoundTaskStatusToString(entry.status).utf8_string());
                    return std::string();
                },
                [this] { ASSERT_NO_FATAL_FAILURE(Plug(SimInstrument::MakeVorta4Persona(1), 0)); }, "Transfer Error"};
    }
};

TEST_F(SoundLibraryFaultTable, Transfer)
{
    Table({Transfer()}, "Sound Library transfer");
}

// The instrument creates the file but its reply never comes: the transfer
// failed even though a file of that name is there after the clean-up.
TEST_F(SoundLibraryFaultTable, CreateWithoutReplyIsATransferError)
{
    const SimInstrument::SRequestLog create(SimFT::eReqFileCreate);
    const SOutcome outcome = Run(Transfer(), &create, 0, EFault::eSilent);
    ASSERT_TRUE(outcome.ended) << outcome.log;
    EXPECT_TRUE(outcome.connected) << outcome.log;
    EXPECT_TRUE(window.Has("Transfer Error")) << outcome.log;
    EXPECT_FALSE(outcome.success) << outcome.log;
}
}  // namespace FaultTableTests
