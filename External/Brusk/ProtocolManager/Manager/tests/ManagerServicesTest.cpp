// The connection's small services: the supported-product list, the
// file-cache settings, the instrument chooser and instrument-control sends.
#include "External/Brusk/FileCache/FileCache.h"
#include "External/Brusk/ProtocolManager/Manager/tests/ConnectionFixture.h"

#include <wx/file.h>
#include <wx/filename.h>

#include <regex>

namespace ManagerTests
{
using SCacheInfo = Brusk::FileManager::CFileManager::SCacheInfo;

// Each row's whole text must match its pattern, so an extra line, such as one for the id without a
// model, fails the test as surely as a missing one.
TEST_F(Connection, AboutTextListsTheFilterProducts)
{
    // The filter holds the Vorta 4 (minimum 0.90, recommended 1.00), the
    // Kaldo 5 and an id without a model.
    Start();
    const std::vector<Pellix::EInstrumentId> leaveOutKaldo{Pellix::EInstrumentId(39)};
    struct SCase
    {
        const char* name;
        CManager::EAbout mode;
        const std::vector<Pellix::EInstrumentId>* leaveOut;
        const char* pattern;
    };
    // The Vorta's versions are spelled out, while the Kaldo's minimum is matched by its shape
    // only. In the second row the Kaldo line must vanish altogether, and the heading and column
    // titles change with the mode.
    const SCase cases[] = {
        {"minimum", CManager::eAbout_Minimum, nullptr,
         "Supported Products \\(OS Versions\\):\n\nProduct\t\t\t\tMininum\n"
         " Tavlo Vorta 4\t{2,5} v0\\.90\n"
         " Tavlo Kaldo 5\t{2,5} v[0-9]\\.[0-9]{2}\n"},
        {"minimum and recommended, one left out", CManager::eAbout_MinimumAndRecommended, &leaveOutKaldo,
         "Supported Products \\(and OS Versions\\):\n\nProduct\t\t\t\tMininum\tRecommended\n"
         " Tavlo Vorta 4\t{2,5} v0\\.90\t v1\\.00\n"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string text = manager->GetAboutString(c.mode, c.leaveOut).ToStdString();
        EXPECT_TRUE(std::regex_match(text, std::regex(c.pattern))) << text;
    }
}

// With nothing plugged in, the settings are read from and written to the connection's own file
// cache and configuration.
TEST_F(Connection, CacheSettingsWithoutAnInstrument)
{
    Start();
    Brusk::FileManager::CFileCache& cache = manager->GetFileCache();
    SCacheInfo info;
    manager->GetCacheInfo(&info);
    EXPECT_EQ(info.folder, cache.GetLocation().GetFullPath());
    EXPECT_EQ(info.maxSize, 2048u);
    EXPECT_EQ(info.currentSize, cache.GetCurrentSize());
    EXPECT_FALSE(info.enabled);

    struct SCase
    {
        const char* name;
        uint32_t asked;
        bool applied;
        uint32_t stored;     // in the settings of the next file manager
        uint32_t cacheSize;  // the cache keeps its own limits
    };
    // The rows share one cache, so their order matters. 500 is stored as 1024 while the cache
    // stays at its initial 2048; 4096 reaches both; 200000 is stored as 102400 while the cache
    // keeps the 4096 of the row before.
    const SCase cases[] = {
        {"below the range", 500, false, 1024, 2048},
        {"inside the range", 4096, true, 4096, 4096},
        {"above the range", 200000, false, 102400, 4096},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SCacheInfo asked;
        // The folder stays the current one, so a false result can only come from the size.
        asked.folder = info.folder;
        asked.enabled = true;
        asked.maxSize = c.asked;
        EXPECT_EQ(manager->SetCacheInfo(asked), c.applied);
        // A refused size still changes the settings: it is stored clamped to the range, and the
        // enabled flag is stored with it.
        EXPECT_EQ(manager->GetConfig().cacheSize, c.stored);
        EXPECT_TRUE(manager->GetConfig().useFileCacheOnUpload);
        EXPECT_EQ(cache.GetMaxSize(), c.cacheSize);
        SCacheInfo now;
        manager->GetCacheInfo(&now);
        EXPECT_TRUE(now.enabled);
        // The size reported back is the live cache's, not the stored one: after the first row
        // 2048, not 1024.
        EXPECT_EQ(now.maxSize, c.cacheSize);
    }
}

TEST_F(Connection, AFailedCacheMoveKeepsTheOldFolderInTheSettings)
{
    // A regular file where the new folder's data folder belongs stops the move.
    Start();
    const Brusk::FileSystem::CTempFolder dir(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    const wxString blocked = dir.GetDir() + wxS("/NewCache");
    ASSERT_TRUE(wxFileName::Mkdir(blocked));
    // The temporary wxFile closes at the end of the statement, so the blocking file stays on disk
    // with no handle open.
    ASSERT_TRUE(wxFile().Create(blocked + wxS("/Data")));
    const wxString before = manager->GetConfig().cacheFolder;
    SCacheInfo asked;
    // Starting from the current settings leaves the folder as the only difference.
    manager->GetCacheInfo(&asked);
    asked.folder = blocked;
    EXPECT_FALSE(manager->SetCacheInfo(asked));
    EXPECT_EQ(manager->GetFileCache().GetLocation().GetFullPath(), before);
    EXPECT_EQ(manager->GetConfig().cacheFolder, before);
}

TEST_F(Connection, ChooserButtonsOnlyInTheSeveralInstrumentsMode)
{
    for (const EPortMode mode : {ePortMode_Single, ePortMode_Multi})
    {
        SCOPED_TRACE(mode);
        manager.reset();
        instrument.reset();
        // A fresh window drops the "ready 0" of the previous mode, which would otherwise end the
        // wait below before the new instrument is up.
        window = CWindow();
        Start(CProtocolSpec::eFileTransfer | CProtocolSpec::eDisplay, mode);
        Plug(SimInstrument::MakeVorta4Persona(2));
        ASSERT_TRUE(RunUntil([&] { return window.Heard("ready 0"); })) << Trace();
        manager->Select_Disconnect();
        if (mode == ePortMode_Multi)
            EXPECT_TRUE(RunUntil([&] { return window.Heard("closed"); })) << Trace();
        // In single mode there is no event to wait for, so this gives an unwanted close time to
        // show itself.
        RunFor(50);
        EXPECT_EQ(window.Heard("closed"), mode == ePortMode_Multi);
        EXPECT_EQ(manager->IsPortConnected(), mode == ePortMode_Single);
    }
}

TEST_F(Connection, InstrumentControlSendsOnlyWhenEnabledAndIdle)
{
    struct SCase
    {
        const char* name;
        bool inProtocolSet;
        bool busy;
        bool sent;
    };
    const SCase cases[] = {
        {"enabled and idle", true, false, true},
        {"enabled and busy", true, true, false},
        {"not in the protocol set", false, false, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart(CProtocolSpec::eFileTransfer | CProtocolSpec::eDisplay | (c.inProtocolSet ? uint32_t(CProtocolSpec::eInstrCtrl) : 0u));
        SimInstrument::SPersonaOptions options;
        // The instrument offers instrument control in every row, so in the last row only the
        // connection's own protocol set can hold the send back.
        options.instrCtrl = true;
        SimInstrument::CPluggedInstrument& plugged = Plug(SimInstrument::MakeVorta4Persona(2, options));
        ASSERT_TRUE(RunUntil([&] { return window.Heard("ready 0"); })) << Trace();
        // From here on the log holds only what follows the start-up.
        plugged.InstrCtrl()->ClearLog();
        if (c.busy)
        {
            // The listing is only started here. No events are run before the send below, so the
            // send meets a file manager still at work.
            ASSERT_EQ(manager->GetPartitionStatesAndFileListsAsync(), ICommand::kResult_Success);
        }
        manager->InstrCtrl_SendLevel(60, 100);
        auto sent = [&] {
            const auto log = plugged.InstrCtrl()->GetLog();
            // A prefix test: the entry must begin with the request's name and 60; the 100 is not
            // compared.
            return std::any_of(log.begin(), log.end(),
                               [](const std::string& e) { return e.rfind("ReqSetNoteParam 60", 0) == 0; });
        };
        if (c.sent)
        {
            EXPECT_TRUE(RunUntil(sent)) << ::testing::PrintToString(plugged.InstrCtrl()->GetLog());
        }
        else
        {
            // A send that must not happen cannot be waited for, so the loop runs for a while
            // before the log is checked.
            RunFor(100);
            EXPECT_FALSE(sent());
        }
        // The busy row's listing must end before the next row restarts the connection.
        ASSERT_TRUE(RunUntil([&] { return manager->IsIdle(); }));
    }
}
}  // namespace ManagerTests
