// Librarian panes over a file manager fed by the simulated instrument
// through a loop port: a Program, a Piano and a Samp Lib partition, a
// recording status receiver and a Sound Library category source.
#pragma once

#include "External/Brusk/FileManager/Command/Notifyer.h"
#include "External/Brusk/FileManager/Engine/tests/EngineFixture.h"
#include "External/Brusk/FileManager/View/LibrarianCtrl.h"
#include "External/Brusk/FileManager/View/SoundLibraryLink.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/ProtocolManager/Progress.h"
#include "External/Brusk/USB/tests/EventLoop.h"
#include "tests/support/ModalHook.h"

#include <wx/app.h>
#include <wx/frame.h>

#include <map>

namespace Brusk::FileManager::View::PaneTest
{
using namespace EngineFixture;

// Answers one modal dialog of type T through a function that may look at it.
template <class T>
class CAnswer : public wxExpectModalBase<T>
{
public:
    explicit CAnswer(std::function<int(T*)> answer) : m_answer(std::move(answer)) {}

protected:
    int OnInvoked(T* dialog) const override { return m_answer(dialog); }

private:
    std::function<int(T*)> m_answer;
};
namespace PM = Brusk::ProtocolManager;

constexpr unsigned kProgram = 0, kPiano = 1, kSampLib = 2;

class CRecordingProgress final : public PM::IProgress
{
public:
    void OnStatusLabel(const wxString& text) override { status.push_back(text); }
    void OnErrorDialog(const wxString& message, const wxString& title) override { errors.push_back(title + ": " + message); }
    void OnCancelEnable(bool enable) override { cancel.push_back(enable); }
    void OnSetFocus(const std::vector<SFileSpec>&) override {}
    void OnSetView(unsigned, unsigned) override {}
    int OnProgress(const SProgress& p) override
    {
        percents.push_back(p.percent);
        return 0;
    }
    wxString Last() const { return status.empty() ? wxString("<none>") : status.back(); }

    std::vector<wxString> status, errors;
    std::vector<double> percents;
    std::vector<bool> cancel;
};

class CCategories final : public ICategorySource
{
public:
    CCategories() { S_Set(this); }
    ~CCategories() { S_Set(nullptr); }
    void GetCategories(const wxString& soundType, std::vector<SCategory>& out) const override
    {
        if (auto it = byType.find(soundType); it != byType.end())
            out.insert(out.end(), it->second.begin(), it->second.end());
    }
    std::map<wxString, std::vector<SCategory>> byType;
};

inline SDepSpec Dep(unsigned partition, const char* name, uint32_t status = 0)
{
    SDepSpec dep;
    dep.valid = true;
    dep.status = status;
    dep.refKind = SDepSpec::eRefByName;
    dep.partition = partition;
    std::snprintf(dep.name, sizeof dep.name, "%s", name);
    return dep;
}

// Listeners register with the notifier in front of it, as they do with the connection.
class CFannedFileManager final : public CFileManager
{
public:
    using CFileManager::CFileManager;
    EResult RegisterCallback(unsigned partition, ICallback* callback) override
    {
        return notifier.RegisterCallback(partition, callback);
    }
    // What the connection's command face does with plain files: the planner's target, files in location order.
    EResult DownloadAsyncEx(SDownloadSpec const& spec, CLocalFileCollection const& files, EReplace replace) override
    {
        const SFileSpec target = PreDownload_GetSpec(spec);
        CLocalFileCollection sorted = files;
        sorted.Sort(CLocalFileCollection::kSort_Location);
        return DownloadAsyncStrict({target.partition, target.bank, target.location, spec.allowOtherBank}, sorted,
                                   replace);
    }
    CNotifyer notifier;
};

class CPaneTest : public CEngineTest
{
protected:
    void SetUp() override
    {
        CEngineTest::SetUp();
        ASSERT_EQ(Product::Set(Product::SCaps{39, 120, 400, 9, 1}), 0);
        frame = new wxFrame(nullptr, wxID_ANY, "Panes", wxPoint(20, 20), wxSize(1000, 600));
        frame->Bind(wxEventTypeTag<wxCommandEvent>(EVT_LIBRARIANCTRL_SELECTION_LOST_PERHAPS),
                    [this](wxCommandEvent& e) { lost.push_back(e.GetId()); });
    }
    void TearDown() override
    {
        // Gone before the file manager it shows: a paint on a loaded machine
        // may come late, and Destroy alone waits for an idle turn.
        frame->Destroy();
        wxTheApp->ProcessIdle();
        UsbTestSupport::RunFor(20);
        s_selectedItemDeps.clear();
        CDroppedFilesStorage::S_Get().Reset();
        CEngineTest::TearDown();
    }

    // Program: banks A (16) and B (16); Piano and Samp Lib: one bank of 16.
    void Partitions(unsigned pianoBanks = 1)
    {
        for (const char* name : {"Program", "Piano", "Samp Lib"})
        {
            const unsigned p = sim->AddPartition(name, 4096, 4096);
            sim->Partition(p).info.depsSupported = p == kProgram;
            if (p == kProgram)
                sim->AddBank(p, "A", 16);
            for (unsigned b = 0; b < (p == kPiano ? pianoBanks : 1); ++b)
                sim->AddBank(p, p == kProgram ? "B" : std::string(1, char('P' + b)), 16);
        }
    }
    void Start(std::vector<unsigned> registered = {kProgram, kPiano, kSampLib})
    {
        port = std::make_unique<CLoopPort>(*sim);
        auto* fanned = new CFannedFileManager(port.get(), config, cache);
        fm.reset(fanned);
        fm->SetOwnerHooks(&owner);
        fm->SetProtocolVersion(int(PFT::eVersionMax));
        port->Connect();
        for (unsigned p : registered)
            ASSERT_EQ(fanned->CFileManager::RegisterCallback(p, &fanned->notifier), ICommand::kResult_Success);
        StartUp(registered);
    }

    // A shown pane of that partition, wired as the partition panel wires it, after its first report.
    CLibrarianCtrl* Pane(unsigned partition, SConfig config = {}, int id = 20264)
    {
        auto* pane = new CLibrarianCtrl(frame, id);
        pane->SetSize(0, 0, 900, 500);
        pane->SetPartition(partition);
        EXPECT_EQ(pane->ConnectFileManagerCommand(fm.get()), ICommand::kResult_Success);
        pane->Hack_ConnectCommandEx(fm.get());
        pane->ConnectProgress(&progress);
        pane->SetConfig(config);
        frame->Show();
        Report(partition);
        return pane;
    }
    void Report(unsigned partition)
    {
        ASSERT_EQ(fm->GetPartitionStateAndFileListAsync(partition), ICommand::kResult_Success);
        ASSERT_TRUE(WaitReady());
    }
    void ReadDeps(std::vector<SFileSpec> files)
    {
        ASSERT_EQ(fm->GetDependencyAsync(files), ICommand::kResult_Success);
        ASSERT_TRUE(WaitReady());
    }
    // The list row holding that address, or null.
    static CItem* Row(CLibrarianCtrl* pane, const SFileSpec& at)
    {
        CItem* row = nullptr;
        return pane->GetList()->GetItem(at, &row) ? row : nullptr;
    }
    static wxString Info(CLibrarianCtrl* pane, const SFileSpec& at)
    {
        CItem* row = Row(pane, at);
        return row ? pane->GetList()->FormatInfo(row) : wxString("<no row>");
    }
    static std::vector<SFileSpec> Selected(CLibrarianCtrl* pane)
    {
        std::vector<SFileSpec> out;
        pane->GetSelectedEntries(out);
        return out;
    }
    // The requests that change files, in order: D delete, M move, S swap, K copy, N rename, C create (a
    // download), F focus; each with its bank,location and the second address or the name.
    std::string Changes() const
    {
        std::string out;
        for (const auto& r : sim->GetLog())
        {
            const std::string at = std::to_string(r.bank) + "," + std::to_string(r.location);
            const std::string to = ">" + std::to_string(r.bank2) + "," + std::to_string(r.location2);
            std::string line;
            switch (r.id)
            {
            case PFT::eReqFileDelete: line = "D" + at; break;
            case PFT::eReqFileMove: line = "M" + at + to; break;
            case PFT::eReqFileSwap: line = "S" + at + to; break;
            case PFT::eReqFileCopy: line = "K" + at + to; break;
            case PFT::eReqFileRename: line = "N" + at + "=" + r.name; break;
            case PFT::eReqFileCreate: line = "C" + at; break;
            case PFT::eReqFileSetFocus: line = "F" + at; break;
            default: continue;
            }
            out += (out.empty() ? "" : " ") + line;
        }
        return out;
    }
    static void HandleSelection(CLibrarianCtrl* pane, std::vector<SFileSpec> specs)
    {
        pane->GetList()->SelectNone();
        pane->GetList()->SelectEntries(specs);
        wxCommandEvent handle(EVT_FILELISTCTRL_HANDLE_SELECTION);
        pane->GetEventHandler()->ProcessEvent(handle);
    }

    wxFrame* frame = nullptr;
    CRecordingProgress progress;
    std::vector<int> lost;  // ids of the selection-lost events that reached the frame
};
}  // namespace Brusk::FileManager::View::PaneTest
