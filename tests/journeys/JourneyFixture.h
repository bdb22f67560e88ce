// A musician at the real main window: a simulated instrument of one model
// family plugged in, the partition views the program builds for it, and the
// ways a user reaches them (menu commands, drops on a list, dialogs answered).
#pragma once

#include "Src/tests/MainWindowFixture.h"

#include "External/Brusk/FileManager/BankDialog/DlgBankDownload.h"
#include "External/Brusk/FileManager/Feature/Feature.h"
#include "External/Brusk/FileManager/ReplaceDialog/ReplaceDialog.h"
#include "External/Brusk/FileManager/View/FileListCtrl.h"
#include "External/Brusk/FileManager/View/Item.h"
#include "External/Brusk/FileManager/View/PartitionCtrl.h"
#include "External/Brusk/FileStream/VbinFile.h"
#include "External/Brusk/FileStream/VbinOutputStream.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/ProtocolManager/Feature/tests/WorkFolder.h"
#include "tests/SimInstrument/Plug/FamilyPersonas.h"
#include "tests/SimInstrument/Plug/Scramble.h"
#include "tests/support/ModalHook.h"
#include "External/Brusk/Widget/ModalDepth.h"

#include <wx/button.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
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
// What a dialog shows: its kind, its title and, for a message box, its text.
inline std::string Describe(wxDialog& dialog)
{
    std::string text =
        wxString(dialog.GetClassInfo()->GetClassName()).utf8_string() + " " + dialog.GetTitle().utf8_string();
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(&dialog))
        text += ": " + box->GetMessage().utf8_string();
    return text;
}

// Stands in for the loop of every dialog the program shows while it lives:
// the answer runs the event loop as the dialog's own loop would, so what
// happens meanwhile (an unplug, a change on the instrument's panel) is
// handled inside it, with the dialog's caller still waiting below. A named
// loop is entered as a nested loop of its own, under the dialog's kind and
// title, so that the loop table acts there.
class CDialogLoop : public wxModalDialogHook
{
public:
    enum EEntry
    {
        kUnnamed,
        kNamed
    };
    explicit CDialogLoop(std::function<int(wxDialog&)> answer, EEntry entry = kUnnamed)
        : m_answer(std::move(answer)), m_entry(entry)
    {
        Register();
    }
    ~CDialogLoop() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        const Brusk::Widget::CModalDepth::CScope loop;
        if (m_entry == kNamed)
            Brusk::Widget::CModalDepth::Entering("dialog " + Brusk::Widget::CModalDepth::Describe(*dialog));
        return m_answer(*dialog);
    }
    void Exit(wxDialog*) override {}

private:
    std::function<int(wxDialog&)> m_answer;
    EEntry m_entry;
};
// A journey on a Vorta 4 whose partitions hold a few files of the kinds the
// model gives them, with the dialogs the program installs when it starts, and
// a folder of its own for the computer's files the user drops.
class CVorta4Journey : public CJourney
{
protected:
    explicit CVorta4Journey(const char* sources) : source(FeatureTestSupport::WorkFolder(sources)) {}
    void SetUp() override
    {
        CJourney::SetUp();
        Feature::InstallReplaceDialogs();
        Feature::InstallBankDialog();
        ASSERT_TRUE(wxFileName::Mkdir(source, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    }
    void TearDown() override
    {
        CJourney::TearDown();
        Feature::SetReplaceDialogMaker(nullptr);
        Feature::SetBankDialogMaker(nullptr);
        Brusk::Product::SetAllFileVersionsAllowed(false);
        wxFileName::Rmdir(source, wxPATH_RMDIR_RECURSIVE);
    }

    // Files of that size: a big one takes many requests to transfer.
    static SimInstrument::SInstrumentPersona Vorta4Persona(uint32_t fileSize)
    {
        SimInstrument::SInstrumentPersona made = SimInstrument::MakeVorta4Persona(6);
        std::erase_if(made.files.partitions, [](const auto& p) { return p.name == "Piano"; });
        for (SimInstrument::SPersonaPartition& partition : made.files.partitions)
        {
            partition.compareByDate = true;
            partition.fileSize = fileSize;
            partition.fileType = partition.name == "Program"    ? Brusk::FileSystem::CFileType(wxS("tv4p")).GetType()
                                 : partition.name == "Samp Lib" ? Brusk::FileSystem::CFileType::s_kTSMP.GetType()
                                                                : Brusk::FileSystem::CFileType(wxS("tv4y")).GetType();
            // The model files a sample without a category in the last of the 26 sample banks.
            while (partition.name == "Samp Lib" && partition.banks.size() < 26)
                partition.banks.push_back({partition.namePrefix + " " + std::to_string(partition.banks.size() + 1), 100});
        }
        return made;
    }
    static constexpr size_t kPages = 3, kOlderPages = 4;

    // A persona of another model shows its own number of pages, which the replug expects again.
    void Connect(const SimInstrument::SInstrumentPersona& made, size_t expectedPages = kPages)
    {
        pages = expectedPages;
        ASSERT_TRUE(CJourney::Connect(made));
        ASSERT_EQ(frame->GetNotebook()->GetPageCount(), pages);
        // The window sets this from its command line; the simulated programs are bytes of no
        // real kind, so only their type is checked.
        Brusk::Product::SetAllFileVersionsAllowed(true);
        frame->GetConnection()->SetWorkingDir(work);
    }
    SimInstrument::CSimFileTransfer& Files() { return *instrument->FileSystem(); }
    bool OnInstrument(unsigned partition, const std::string& name) { return Stored(partition, name).found; }
    // The connection rests with the menus enabled.
    bool Idle()
    {
        return frame && frame->IsConnected() && frame->GetConnection()->GetState() == PM::CManager::eState_Idle &&
               frame->GetMenuHandler()->IsMenusEnabled();
    }

    // A program on the computer written by the product's own writer.
    wxString Program(const wxString& name, size_t size,
                     const Brusk::FileSystem::CFileType& type = Brusk::FileSystem::CFileType(wxS("tv4p")))
    {
        const wxString path = source + "/" + name + ".tv4p";
        std::vector<uint8_t> data(size);
        for (size_t i = 0; i < size; ++i)
            data[i] = uint8_t(i * 13 + 5);
        Brusk::FileStream::CMetaData meta(0xFFFFFFFF, 0xFFFFFFFF, name, 0xFFFFFFFF, unsigned(size), type,
                                          wxDateTime::Now(), 1, 0);
        Brusk::FileStream::RUZUFileOutputStream writer(path, meta, Brusk::FileStream::RUZUFileOutputStream::kVersion_1);
        writer.Write(data.data(), data.size());
        EXPECT_TRUE(writer.Close());
        return path;
    }
    // Selects the partition's first row.
    void SelectFirst(unsigned partition)
    {
        View::CLibrarianCtrl* pane = Show(partition);
        ASSERT_NE(pane, nullptr);
        pane->GetList()->SelectIndices({0}, true);
    }
    // Where the first program's bundle goes.
    wxString Bundle()
    {
        return work + "/First." + Brusk::Product::Get()->GetPartition(0)->GetBundleExt().GetString();
    }
    // The first program uploaded as a bundle, its chooser answered with Bundle().
    void UploadBundle()
    {
        SelectFirst(0);
        chosen = Bundle();
        wxCommandEvent event(View::EVT_FILELISTCTRL_BUNDLE_UPLOAD_SELECTION);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    // The older model's program partition.
    unsigned OlderProgram() { return SimInstrument::FamilyPartitionIndex(persona, "Program"); }
    // The Convert button of the program page's warning about old programs.
    void PressConvert()
    {
        ASSERT_NE(Show(OlderProgram()), nullptr);
        auto* button = dynamic_cast<wxButton*>(frame->GetPartition()->FindWindow(View::CPartitionCtrl::kButton1Id));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->IsShownOnScreen());
        ASSERT_EQ(button->GetLabel(), "Convert");
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    }

    const wxString source;  // the computer's files the user drops
    size_t pages = kPages;
    wxString chosen;  // the path a file chooser is answered with; empty: cancelled
};
}  // namespace JourneyTests
