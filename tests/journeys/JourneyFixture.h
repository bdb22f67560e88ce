// A musician at the real main window: a simulated instrument of one model
// family plugged in, the partition views the program builds for it, and the
// ways a user reaches them (menu commands, drops on a list, dialogs answered).
#pragma once

#include "Src/tests/MainWindowFixture.h"

#include "External/Brusk/FileManager/Feature/Feature.h"
#include "External/Brusk/FileManager/View/FileListCtrl.h"
#include "External/Brusk/FileManager/View/Item.h"
#include "External/Brusk/FileManager/View/PartitionCtrl.h"
#include "External/Brusk/FileStream/VbinFile.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/ProtocolManager/Feature/tests/WorkFolder.h"
#include "tests/SimInstrument/Plug/Scramble.h"
#include "tests/support/ModalHook.h"

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filedlg.h>
#include <wx/stopwatch.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace JourneyTests
{
using namespace FrmMainTests;
namespace View = Brusk::FileManager::View;
namespace Feature = Brusk::FileManager::Feature;
using SFileSpec = Pellix::Protocol::FileTransfer::SFileSpec;
using Bytes = std::vector<uint8_t>;

// Gives a file chooser the path a user picks; the toolkit's chooser takes it asynchronously.
inline void PickPath(wxFileDialog& chooser, const wxString& path)
{
    chooser.SetPath(path);
    for (wxStopWatch watch; chooser.GetPath() != path && watch.Time() < 20000;)
        wxYield();
}

inline Bytes ReadBytes(const wxString& path)
{
    wxFFile file(path, "rb");
    Bytes bytes(file.IsOpened() ? size_t(file.Length()) : 0);
    if (!bytes.empty() && file.Read(bytes.data(), bytes.size()) != bytes.size())
        bytes.clear();
    return bytes;
}

inline bool WriteBytes(const wxString& path, const Bytes& bytes)
{
    wxFFile file(path, "wb");
    return file.IsOpened() && file.Write(bytes.data(), bytes.size()) == bytes.size() && file.Close();
}

// What the instrument holds of a file kept on the computer: the payload of its
// container, or the whole file when it has no container header.
inline Bytes InstrumentBytes(const Bytes& local)
{
    Brusk::FileStream::RUZUHeader header;
    if (header.Parse(local.data(), local.size(), (long long)local.size()) != 0)
        return local;
    const auto begin = local.begin() + header.GetSize();
    return Bytes(begin, begin + header.GetPayloadSize((long long)local.size()));
}

// Every file below the folder by its path inside it.
inline std::map<std::string, Bytes> FilesBelow(const wxString& folder)
{
    std::map<std::string, Bytes> files;
    wxArrayString paths;
    if (wxDirExists(folder))
        wxDir::GetAllFiles(folder, &paths, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    for (const wxString& path : paths)
        files[path.Mid(folder.length() + 1).utf8_string()] = ReadBytes(path);
    return files;
}

// Where a file lies on the simulated instrument.
struct SStored
{
    bool found = false;
    unsigned bank = 0, location = 0;
    SimInstrument::SSimFile file;
};

// The partition's first file by bank and location, or null.
inline const SimInstrument::SSimFile* FirstFile(SimInstrument::CSimFileTransfer& storage, unsigned partition)
{
    std::lock_guard lock(storage.Lock());
    for (const SimInstrument::SSimBank& bank : storage.Partition(partition).banks)
        if (!bank.files.empty())
            return &bank.files.begin()->second;
    return nullptr;
}

class CJourney : public MainWindow
{
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        wxFileName::Mkdir(work, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        Feature::CFeatureBase::S_SetModalHookForTests([this](Feature::CFeatureBase&, wxDialog& dialog) {
            featureDialogs.push_back(wxString(dialog.GetClassInfo()->GetClassName()).utf8_string() + " " +
                                     dialog.GetTitle().utf8_string());
            return answerFeature ? answerFeature(dialog) : int(wxID_OK);
        });
    }
    void TearDown() override
    {
        Feature::CFeatureBase::S_SetModalHookForTests({});
        // The window lets go of the Sound Library while the library is still there to let go of.
        if (frame)
        {
            frame->Destroy();
            RunUntil(
                [&] {
                    wxTheApp->ProcessIdle();
                    return !frame;
                },
                2000);
        }
        MainWindow::TearDown();
        wxFileName::Rmdir(work, wxPATH_RMDIR_RECURSIVE);
    }

    // Starts the window with the command-line switches and plugs the persona
    // in; true once the connection is Ready with its partitions shown.
    bool Connect(const SimInstrument::SInstrumentPersona& persona, std::vector<const char*> switches = {})
    {
        Start(std::move(switches));
        if (!frame)
            return false;
        this->persona = persona;
        instrument = SimInstrument::PlugPersona(*bus, persona);
        return WaitReady(20000) && frame->GetNotebook()->GetPageCount() > 0;
    }
    // Until the connection has no request left and the menus are back.
    bool WaitReady(int ms = 30000)
    {
        return RunUntil(
            [&] {
                PM::CManager* connection = frame->GetConnection();
                return frame->IsConnected() && connection->IsIdle() && frame->GetMenuHandler()->IsMenusEnabled();
            },
            ms);
    }

    // The partition's page made current, and its (left) file pane.
    View::CLibrarianCtrl* Show(unsigned partition)
    {
        const wxString name = Brusk::Product::Get()->GetPartition(partition)->GetName();
        frame->SelectNotebookTab(frame->GetTabButtonIndex(SimName(partition)));
        RunUntil([&] { return frame->GetPartition() && frame->GetPartition()->GetPartition() == partition; });
        View::CPartitionCtrl* page = frame->GetPartition();
        return page && page->GetPartition() == partition ? page->GetLeft() : nullptr;
    }
    // The partition's name on the instrument.
    std::string SimName(unsigned partition)
    {
        std::lock_guard lock(instrument->FileSystem()->Lock());
        return instrument->FileSystem()->Partition(partition).info.name;
    }
    // The names in the pane's list, as its rows show them.
    static std::vector<std::string> ListNames(View::CLibrarianCtrl& pane)
    {
        std::vector<std::string> names;
        View::CFileListCtrl* list = pane.GetList();
        for (long row = 0; row < long(list->GetRowCount()); ++row)
            if (View::CItem* item = list->GetItemData(row); item && !item->IsEmpty())
                names.push_back(item->GetName().utf8_string());
        return names;
    }
    // Drops computer files where the list has no row, as a drop from the file browser arrives.
    wxDragResult DropFiles(View::CLibrarianCtrl& pane, const std::vector<wxString>& paths)
    {
        wxFileDataObject data;
        for (const wxString& path : paths)
            data.AddFile(path);
        View::CFileListCtrl* list = pane.GetList();
        const wxDragResult result = list->OnFilesDropped(1, list->GetClientSize().y - 3, &data, wxDragCopy);
        RunFor(View::CLibrarianCtrl::kDropDelayMs + 50);
        RunUntil([&] { return !pane.IsDropPending(); });
        return result;
    }
    // Selects the rows of these files in the pane.
    static void Select(View::CLibrarianCtrl& pane, const std::vector<SFileSpec>& files)
    {
        pane.GetList()->SelectNone();
        pane.GetList()->SelectEntries(files);
    }

    // The first file of that name on the instrument.
    SStored Stored(unsigned partition, const std::string& name)
    {
        std::lock_guard lock(instrument->FileSystem()->Lock());
        const SimInstrument::SSimPartition& p = instrument->FileSystem()->Partition(partition);
        for (unsigned bank = 0; bank < p.banks.size(); ++bank)
            for (const auto& [location, file] : p.banks[bank].files)
                if (file.name == name)
                    return {true, bank, location, file};
        return {};
    }
    // Every partition's files by bank and location.
    std::vector<SimInstrument::CSnapshot> Snapshots()
    {
        std::vector<SimInstrument::CSnapshot> all;
        for (unsigned p = 0; p < persona.files.partitions.size(); ++p)
            all.push_back(SimInstrument::TakeSnapshot(*instrument->FileSystem(), p));
        return all;
    }

    const wxString work = FeatureTestSupport::WorkFolder("korvalo-journey");
    SimInstrument::SInstrumentPersona persona;
    // Titles of the feature dialogs shown, and how they are answered (OK when unset).
    std::vector<std::string> featureDialogs;
    std::function<int(wxDialog&)> answerFeature;
};
}  // namespace JourneyTests
