// A file manager wired to the simulated instrument through a loop port, an
// owner that writes down every report and hook call, and an event loop that
// runs the client's timers while the port is pumped.
#pragma once

#include "External/Brusk/FileManager/Engine/FileManager.h"
#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Queue/Entry.h"
#include "External/Brusk/FileManager/Queue/Queue.h"
#include "External/Brusk/FileStream/VbinOutputStream.h"
#include "External/Brusk/FileSystem/FileType.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/Port/TimeoutHandler.h"
#include "External/Brusk/Protocol/FileTransfer/FilePtrList.h"
#include "External/Brusk/Protocol/FileTransfer/PartInfo.h"
#include "tests/SimInstrument/FileSystem/LoopPort.h"
#include "tests/SimInstrument/FileSystem/Persona.h"

#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/stopwatch.h>
#include <wx/testing.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace EngineFixture
{
using namespace Brusk::FileManager;
using namespace SimInstrument;
namespace PFT = Pellix::Protocol::FileTransfer;
using EResult = ICommand::EResult;
constexpr unsigned kNone = 0xFFFFFFFF;

inline std::string Addr(SFileSpec const& s)
{
    auto n = [](uint32_t v) { return v == 0xFFFFFFFF ? std::string("-") : std::to_string(v); };
    return n(s.partition) + "," + n(s.bank) + "," + n(s.location);
}

// An instrument file on the computer at folder/name.ext, written by the
// product's own writer; bank and entry go into its header.
inline CLocalFilePtr WriteLocalFile(wxString const& folder, wxString const& name, std::vector<uint8_t> const& data,
                                    unsigned bank = 0xFFFFFFFF, unsigned entry = 0xFFFFFFFF,
                                    wxString const& ext = wxS("tpip"),
                                    Brusk::FileSystem::CFileType const& type = Brusk::FileSystem::CFileType::s_kTPIP)
{
    const wxString path = folder + "/" + name + "." + ext;
    Brusk::FileStream::CMetaData meta(bank, entry, name, 0xFFFFFFFF, unsigned(data.size()), type, wxDateTime::Now(), 1,
                                      0);
    Brusk::FileStream::RUZUFileOutputStream writer(path, meta, Brusk::FileStream::RUZUFileOutputStream::kVersion_1);
    writer.Write(data.data(), data.size());
    EXPECT_TRUE(writer.Close());
    return CLocalFile::S_GetPtr(path);
}

// Writes every report of the file manager and every owner hook as one line.
class COwner : public ICallback, public Hack_IFileManager
{
public:
    std::vector<std::string> events;
    std::vector<ICallback::SInfo> progress;
    std::vector<int> progressCommands;  // the command of each progress report
    std::string lastDetail;     // of the last completion that is not a frame step
    int cancelAtProgress = -1;  // the progress report (0-based) answered with cancel
    int partitionLists = 0;
    unsigned contentVersion = 0xFFFFFFFF;
    // Called with the text of every command start, after it is written down.
    std::function<void(std::string const&)> onStarted;

    void OnState(unsigned partition, EState state, wxString const& text) override
    {
        events.push_back("State " + std::to_string(int(state)) + " " + text.ToStdString());
    }
    void OnCommandStarted(unsigned partition, ECommand command, wxString const& text) override
    {
        events.push_back("Started " + std::to_string(partition) + " " + text.ToStdString());
        if (onStarted)
            onStarted(text.ToStdString());
    }
    bool OnCommandProgress(unsigned partition, ECommand command, SInfo const& info) override
    {
        const int call = int(progress.size());
        progress.push_back(info);
        progressCommands.push_back(int(command));
        return call == cancelAtProgress;
    }
    void OnCommandCompleted(SCmdInfo const& info) override
    {
        if (info.command > ICallback::kCommand_End)
            lastDetail = info.detail.ToStdString();
        events.push_back("Completed " + std::to_string(int(info.command)) + " " + std::to_string(int(info.result)) +
                         " @" + Addr(info.spec) + " " + info.text.ToStdString());
    }
    void OnPartitionState(unsigned partition, EResult result, Brusk::Protocol::FileTransfer::CPartInfo const& info,
                          Brusk::Protocol::FileTransfer::CFilePtrList const& files, wxString const& text,
                          bool ownChange) override
    {
        events.push_back("Partition " + std::to_string(partition) + " " + std::to_string(int(result)) + " n" +
                         std::to_string(files.GetCnt()) + (ownChange ? " own " : " ") + text.ToStdString());
    }
    void OnFileState(unsigned partition, Brusk::Protocol::FileTransfer::CFile const& file) override
    {
        events.push_back("FileState " + std::to_string(partition) + " f" + std::to_string(int(file.GetFlag())) +
                         " u" + std::to_string(file.GetUserData()));
    }

    void OnPartitionListCompleted() override
    {
        ++partitionLists;
        events.push_back("ListCompleted");
    }
    void OnInvalidate(unsigned partition) override { events.push_back("Invalidate " + std::to_string(partition)); }
    void OnInvalidate(SFileSpec const& spec) override { events.push_back("InvalidateFile " + Addr(spec)); }
    void OnContentVersion(unsigned version) override { contentVersion = version; }

    bool Has(std::string const& line) const
    {
        for (auto const& e : events)
            if (e == line)
                return true;
        return false;
    }
    // The events that start with prefix, in order.
    std::vector<std::string> With(std::string const& prefix) const
    {
        std::vector<std::string> out;
        for (auto const& e : events)
            if (e.rfind(prefix, 0) == 0)
                out.push_back(e);
        return out;
    }
    std::string Last() const { return events.empty() ? std::string() : events.back(); }
};

// A question box answered with the given button.
class CAnswerBox : public wxExpectModalBase<wxMessageDialog, CAnswerBox>
{
public:
    explicit CAnswerBox(int id = wxID_YES) : m_id(id) {}

protected:
    int OnInvoked(wxMessageDialog*) const override { return m_id; }

private:
    int m_id;
};

class CEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(0, 0);
        sim = std::make_unique<CSimFileTransfer>(PFT::eVersionMax);
    }
    void TearDown() override
    {
        fm.reset();
        port.reset();
        sim.reset();
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(0, 0);
    }

    // A fresh instrument of the given protocol version and a fresh owner,
    // for each row of a table.
    void Restart(unsigned version = PFT::eVersionMax)
    {
        TearDown();
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(0, 0);
        sim = std::make_unique<CSimFileTransfer>(version);
        owner = COwner();
    }

    // Started up over the populated instrument, with an empty log and no reports yet.
    void ReadyToGo()
    {
        Populate();
        Connect();
        StartUp();
    }

    // Four partitions; partition 1 holds a 10000-byte file at (1,0,3).
    void Populate()
    {
        for (const char* name : {"Program", "Piano", "Samp Lib", "Style"})
        {
            const unsigned p = sim->AddPartition(name, 4096, 4096);
            sim->Partition(p).info.fileOverhead = 16;
            sim->AddBank(p, "A", 16);
            sim->AddBank(p, "B", 16);
        }
        sim->PutFile(1, 0, 3, "Grand", std::vector<uint8_t>(10000, 7));
        sim->PutFile(1, 0, 4, "Upright", std::vector<uint8_t>(100, 8));
        sim->PutFile(2, 1, 0, "Strings", std::vector<uint8_t>(300, 9));
    }

    void Connect(int version = int(PFT::eVersionMax))
    {
        port = std::make_unique<CLoopPort>(*sim);
        fm = std::make_unique<CFileManager>(port.get(), config, cache);
        fm->SetOwnerHooks(&owner);
        fm->SetProtocolVersion(version);
        port->Connect();
    }

    // Content version, partition list, every partition registered, change
    // reports on: the start-up the connection runs.
    void StartUp(std::vector<unsigned> registered = {0, 1, 2, 3})
    {
        if (fm->Init_GetContentVersionAsync() == ICommand::kResult_Success)
        {
            ASSERT_TRUE(RunUntil([&] { return fm->IsReady(); }));
        }
        ASSERT_EQ(fm->Init_GetPartitionListAsync(), ICommand::kResult_Success);
        ASSERT_TRUE(RunUntil([&] { return owner.partitionLists > 0; }));
        for (unsigned p : registered)
            ASSERT_EQ(fm->RegisterCallback(p, &owner), ICommand::kResult_Success);
        ASSERT_EQ(fm->Init_InvalidateEnableAsync(), ICommand::kResult_Success);
        ASSERT_TRUE(WaitReady());
        ASSERT_EQ(fm->GetPartitionStatesAndFileListsAsync(), ICommand::kResult_Success);
        ASSERT_TRUE(WaitReady());
        owner.events.clear();
        owner.progress.clear();
        owner.progressCommands.clear();
        sim->ClearLog();
    }

    bool RunUntil(std::function<bool()> const& done, long timeoutMs = 20000)
    {
        return PumpUntil(*port, done, timeoutMs);
    }
    // Until the engine is idle and has said so.
    bool WaitReady(long timeoutMs = 20000)
    {
        return RunUntil([&] { return fm->IsReady() && owner.Last() == "State 0 Ready"; }, timeoutMs);
    }
    // A few rounds more, for checks that nothing else happens.
    void Settle(long ms = 50)
    {
        wxStopWatch clock;
        RunUntil([&] { return clock.Time() > ms; });
    }

    // The frame and file requests the instrument received: B<p> (Begin),
    // E (End), S<p> (partition state), D<b,l> (delete), C<b,l> (convert),
    // I<b,l> (file information, also asked by every listing), N<p>=<on> (change reports), F<b,l> (set
    // focus), G<p> (get focus), R (reset), L (partition list), V (content version).
    std::string Requests(bool withFileInfo = false) const
    {
        std::string out;
        auto add = [&](std::string const& s) { out += (out.empty() ? "" : " ") + s; };
        for (auto const& r : sim->GetLog())
        {
            const std::string at = std::to_string(r.bank) + "," + std::to_string(r.location);
            switch (r.id)
            {
            case PFT::eReqBegin: add("B" + std::to_string(r.partition)); break;
            case PFT::eReqEnd: add("E"); break;
            case PFT::eQryPartState: add("S" + std::to_string(r.partition)); break;
            case PFT::eReqFileDelete: add("D" + at); break;
            case PFT::eReqFileConvert: add("C" + at); break;
            case PFT::eQryFileInfo:
                if (withFileInfo)
                    add("I" + at);
                break;
            case PFT::eReqInvalidateEnable: add("N" + std::to_string(r.partition) + "=" + std::to_string(r.value)); break;
            case PFT::eReqFileSetFocus: add("F" + at); break;
            case PFT::eQryFileGetFocus: add("G"); break;
            case PFT::eReqReset: add("R"); break;
            case PFT::eQryPartList: add("L"); break;
            case PFT::eQryContentVersion: add("V"); break;
            default: break;
            }
        }
        return out;
    }

    // The steps the instrument received: deletes, erases with their blocks,
    // downloads and moves with their places.
    std::string Steps() const
    {
        std::string out;
        for (auto const& r : sim->GetLog())
        {
            const std::string at = std::to_string(r.bank) + "," + std::to_string(r.location);
            std::string step;
            if (r.id == PFT::eReqFileDelete)
                step = "Delete(" + at + ")";
            else if (r.id == PFT::eReqEraseBlock)
                step = "Erase(" + std::to_string(r.value) + ")";
            else if (r.id == PFT::eReqFileCreate)
                step = "Download(" + at + ")";
            else if (r.id == PFT::eReqFileMove)
                step = "Move(" + at + "->" + std::to_string(r.bank2) + "," + std::to_string(r.location2) + ")";
            if (!step.empty())
                out += (out.empty() ? "" : " ") + step;
        }
        return out;
    }

    // Plans downloads as the download commands do, without their checks.
    void PlanDownloads(std::vector<std::pair<SFileSpec, unsigned>> const& targets, CFileManager::EQueueMode mode)
    {
        Brusk::FileManager::Queue::CQueue steps;
        unsigned i = 0;
        for (auto const& [at, size] : targets)
        {
            const wxString name = "Piece" + std::to_string(i++);
            steps.Enqueue(new Brusk::FileManager::Queue::CDownload(
                at, WriteLocalFile(m_dir.GetDir(), name, std::vector<uint8_t>(size, 0x5A), 0, 0), 1));
        }
        steps.SetDownloading(true);
        fm->PartitionCache_Update_PreExec(steps);
        fm->Queue_Start(steps, mode);
    }

    // The files of a partition as "bank,location name size category", one
    // per line in address order, then the block counters: as the instrument
    // holds them, and as the file manager's image shows them.
    std::string SimContents(unsigned p) const
    {
        std::string out;
        std::lock_guard<std::mutex> lock(sim->Lock());
        SSimPartition const& part = sim->Partition(p);
        for (unsigned b = 0; b < part.banks.size(); ++b)
            for (auto const& [l, f] : part.banks[b].files)
                out += std::to_string(b) + "," + std::to_string(l) + " " + f.name + " " + std::to_string(f.size) +
                       " " + std::to_string(f.category) + "\n";
        return out;
    }
    std::string ImageContents(unsigned p) const
    {
        std::string out;
        CPartition const* image = fm->GetPartitionConst(p);
        for (auto it = image->Begin(); it != image->End(); ++it)
            out += std::to_string(it->first.bank) + "," + std::to_string(it->first.location) + " " +
                   it->second->GetName().ToStdString() + " " + std::to_string(it->second->GetSize()) + " " +
                   std::to_string(it->second->GetCategory()) + "\n";
        return out;
    }
    // A partition's files as "bank,location name" lines, as the image holds
    // them and as the instrument does.
    std::string ImageFiles(unsigned partition) const
    {
        std::string out;
        auto const* image = fm->GetPartitionConst(partition);
        auto const& files = image->GetFileListConst();
        for (auto it = files.Begin(); it != files.End(); ++it)
            out += std::to_string(it->first.bank) + "," + std::to_string(it->first.location) + " " +
                   it->second->GetName().utf8_string() + "\n";
        return out;
    }
    std::string InstrumentFiles(unsigned partition) const
    {
        std::string out;
        std::lock_guard lock(sim->Lock());
        auto const& banks = sim->Partition(partition).banks;
        for (unsigned bank = 0; bank < banks.size(); ++bank)
            for (auto const& [location, file] : banks[bank].files)
                out += std::to_string(bank) + "," + std::to_string(location) + " " + file.name + "\n";
        return out;
    }

    CFileManager::CFile* FileAt(SFileSpec const& at) const
    {
        CFileManager::CFile* file = nullptr;
        return fm->GetPartitionConst(at.partition)->GetFile(at, &file) == 0 ? file : nullptr;
    }

    SConfig config;
    CFileCache* cache = nullptr;  // not owned
    Brusk::FileSystem::CTempFolder m_dir{Brusk::FileSystem::CTempFolder::kLifeSpan_Object};
    COwner owner;
    std::unique_ptr<CSimFileTransfer> sim;
    std::unique_ptr<CLoopPort> port;
    std::unique_ptr<CFileManager> fm;
};
}  // namespace EngineFixture
