#pragma once

// A Sound Library over the local HTTPS server with a connection to the simulated
// instrument: the catalogue and sound files the test serves, the download log,
// and the instrument's files.
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileStream/tests/FileStreamFixtures.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/ProtocolManager/Manager/tests/ConnectionFixture.h"
#include "External/Brusk/SoundLibrary/tests/HttpsFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace SoundLibraryTests
{
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using Bytes = std::vector<uint8_t>;
using SFileSpec = Pellix::Protocol::FileTransfer::SFileSpec;
constexpr size_t kHeaderSize = 44;  // of a version 1 container

// Every result a requester hears, as "url:result".
class CListener : public ISoundLibraryListener
{
public:
    void OnSoundLibraryUpdated() override {}
    void OnDownloadResult(wxString const& url, DownloadResult result) override
    {
        std::lock_guard lock(m_lock);
        m_heard.push_back(wxString::Format(wxS("%s:%d"), url, int(result)));
    }
    std::vector<wxString> Heard()
    {
        std::lock_guard lock(m_lock);
        return m_heard;
    }

private:
    std::mutex m_lock;
    std::vector<wxString> m_heard;
};

class CJobs : public CHttps
{
protected:
    void SetUp() override
    {
        CHttps::SetUp();
        Brusk::USB::CUSBMan::S_SetBackendFactory([this] { return m_bus; });
        Brusk::USB::CUSBMan::S_SetScanDelayForTests(1);
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(ManagerTests::kReplyTimeoutMs, 0);
        Brusk::ProtocolManager::CInvalidate::S_SetIntervalsForTests(50, 40);
        Brusk::FileManager::SConfig config;
        config.cacheFolder = m_folder + wxS("/Cache");
        config.cacheSize = 2048;
        const Brusk::USB::CDeviceSpec filter(std::vector<Pellix::EInstrumentId>{Pellix::EInstrumentId(46)},
                                             Pellix::USB::eInterfaceType_Any);
        m_manager = std::make_unique<Brusk::ProtocolManager::CManager>(
            filter, Brusk::ProtocolManager::CProtocolSpec(), Brusk::ProtocolManager::CFeatureSpec(m_features),
            m_window, m_window, config, Brusk::ProtocolManager::ePortMode_Single);
        m_window.manager = m_manager.get();
    }
    void TearDown() override
    {
        CSoundLibrary::S_DestroyForTests();
        m_manager.reset();
        m_instrument.reset();
        Brusk::USB::CUSBMan::S_SetBackendFactory(nullptr);
        Brusk::USB::CUSBMan::S_SetScanDelayForTests(Brusk::USB::CUSBMan::s_kScanDelayMs);
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(0, 0);
        Brusk::ProtocolManager::CInvalidate::S_SetIntervalsForTests(0, 0);
        CHttps::TearDown();
    }

    // A catalogue of these served files; piano files (tpno) in one bank, the others in another.
    void Catalogue(std::vector<std::string> const& files)
    {
        std::string pianos;
        std::string samples;
        for (std::string const& file : files)
        {
            std::string const name = file.substr(0, file.find('.'));
            (file.ends_with(".tpno") ? pianos : samples) +=
                "<instrument name=\"" + name + "\"><item version=\"1.0\"><file url=\"" +
                Url("files/" + file).utf8_string() + "\" size_kb=\"1\"/></item></instrument>";
        }
        WriteCatalogue("<veldra><sound_libraries><lib name=\"Pianos\" type=\"piano\"><bank name=\"Grand\" "
                       "category=\"1,2\">" +
                       pianos +
                       "</bank></lib><lib name=\"Samples\" type=\"sample\"><bank name=\"Pads\" category=\"5,0\">" +
                       samples + "</bank></lib></sound_libraries></veldra>");
    }
    // A sound file whose header names this bank (models with dedicated banks take it only there).
    static Bytes Sound(char const* type, uint8_t seed, uint16_t bank = 3)
    {
        FileStreamFixtures::SVbin v;
        v.type = type;
        v.bank = bank;
        v.payload = Bytes{seed, 2, 3, 4, 5, 6, 7, 8};
        v.contentVersion = 400;  // sound kinds the simulated instrument's OS loads
        if (std::string(type) == "tpno")  // a piano carries a sound pack
        {
            FileStreamFixtures::SVtsp pack;
            pack.extra = seed;
            v.contentVersion = 610;
            v.payload = FileStreamFixtures::MakeVtsp(pack);
        }
        return FileStreamFixtures::MakeVbin(v);
    }
    void Serve(wxString const& name, Bytes const& bytes)
    {
        WriteFile(Served(name), std::string(bytes.begin(), bytes.end()));
    }
    // The library with its start-up refresh taken away and its batch count at 0.
    CSoundLibrary& Idle()
    {
        CSoundLibrary& library = Library();
        CSoundLibrary::SoundLibraryJob job;
        EXPECT_TRUE(library.DequeueJob(job));
        EXPECT_FALSE(library.DequeueJob(job));
        library.SetStatusBar(&m_status);
        library.SetProgressCallback(&m_progress);
        library.SetProtocolManager(m_manager.get());
        return library;
    }
    wxString CacheData(wxString const& name) const { return m_folder + wxS("/Cache/Data/") + name; }
    std::vector<wxString> Log(CSoundLibrary& library)
    {
        std::vector<SoundTaskData> log;
        library.GetDownloadLog(log);
        std::vector<wxString> out;
        for (SoundTaskData const& entry : log)
            out.push_back(entry.name + wxS(": ") + SoundTaskStatusToString(entry.status));
        return out;
    }
    std::vector<wxString> FilesIn(wxString const& folder)
    {
        std::vector<wxString> names;
        for (auto const& entry : std::filesystem::directory_iterator(folder.utf8_string()))
            names.push_back(wxString::FromUTF8(entry.path().filename().string()));
        return names;
    }

    std::shared_ptr<SimInstrument::CSimBackend> m_bus = std::make_shared<SimInstrument::CSimBackend>();
    std::unique_ptr<SimInstrument::CPluggedInstrument> m_instrument;
    ManagerTests::CWindow m_window;
    std::unique_ptr<Brusk::ProtocolManager::CManager> m_manager;
    uint32_t m_features = 0;
    CStatus m_status;
    CProgress m_progress;
    CListener m_listener;
};

// With the substitute feature, and those a test adds before its set-up; plugs a Vorta 4 on demand.
class CToInstrument : public CJobs
{
protected:
    void SetUp() override
    {
        m_features |= Brusk::ProtocolManager::eFeature_Replace;
        CJobs::SetUp();
    }
    bool ConnectInstrument(SimInstrument::SInstrumentPersona const& persona = SimInstrument::MakeVorta4Persona(1))
    {
        m_instrument = SimInstrument::PlugPersona(*m_bus, persona);
        return UsbTestSupport::RunUntil([&] { return m_window.Heard("ready 0"); }, 15000);
    }
    // The instrument file of that name in the partition, or null.
    SimInstrument::SSimFile const* OnInstrument(unsigned partition, std::string const& name)
    {
        std::lock_guard lock(m_instrument->FileSystem()->Lock());
        for (auto const& bank : m_instrument->FileSystem()->Partition(partition).banks)
            for (auto const& [location, file] : bank.files)
                if (file.name == name && file.complete)
                    return &file;
        return nullptr;
    }
    // Each status the entry of that name went through, once.
    void Watch(CSoundLibrary& library)
    {
        std::vector<SoundTaskData> log;
        library.GetDownloadLog(log);
        for (SoundTaskData const& entry : log)
        {
            auto& seen = m_seen[entry.name];
            wxString const text = SoundTaskStatusToString(entry.status);
            if (seen.empty() || seen.back() != text)
                seen.push_back(text);
        }
    }
    // The road without the instrument's passing states, whose sighting depends on timing.
    std::vector<wxString> Road(wxString const& name)
    {
        std::vector<wxString> road;
        for (wxString const& text : m_seen[name])
            if (text != wxS("Erasing...") && text != wxS("Transfer To Instrument"))
                road.push_back(text);
        return road;
    }

    std::map<wxString, std::vector<wxString>> m_seen;
};

// Looks at the log on every progress report of the transfer.
class CWatchingProgress : public ISoundLibraryProgress
{
public:
    explicit CWatchingProgress(std::function<void()> watch) : m_watch(std::move(watch)) {}
    void OnSoundLibraryProgress(double, double) override { m_watch(); }

private:
    std::function<void()> m_watch;
};
}  // namespace SoundLibraryTests
