/*
 * Brings the program up in one pass: OnInit turns away a second instance, reads the command line
 * and hands the result to Start, which loads the resources, installs the dialogs and then creates
 * and shows the main frame. The order matters, because dialogs are later built from the resource
 * document and MainFrame_Run uses the frame MainFrame_Init made. The static Load and Save pairs
 * stand apart from this and reach the same configuration store through Store and KeyOf.
 */
#include "Src/App.h"

#include "External/Brusk/FileManager/BankDialog/DlgBankDownload.h"
#include "External/Brusk/FileManager/ReplaceDialog/ReplaceDialog.h"
#include "External/Brusk/FileManager/View/RepairSteps.h"
#include "Src/FrmMain.h"
#include "Src/ToolImages.h"

#include <wx/cshelp.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/fs_mem.h>
#include <wx/msgdlg.h>
#include <wx/xrc/xmlres.h>

#include <cstring>
#include <vector>

namespace
{
struct SRegRow
{
    int value;
    const char* key;
};
const SRegRow s_kRegBool[] = {{CApp::eRegBool_ShowInspector, "ShowInspector"},
                              {CApp::eRegBool_EnableFileCache, "EnableFileCache"}};
const SRegRow s_kRegString[] = {{CApp::eRegString_WorkingDir, "WorkingDir"},
                                {CApp::eRegString_FileCacheDir, "FileCacheDir"}};
const SRegRow s_kRegLong[] = {{CApp::eRegLong_FileCacheMaxSize, "FileCacheMaxSize"},
                              {CApp::eRegLong_LatestInstrumentID, "LatestInstrumentID"}};

// Each settings type has its own table because the enum numbers overlap: 0 is WorkingDir among the
// strings but FileCacheMaxSize among the longs. A value without a row ends up at the shared
// "/Unknown" key.
template <size_t N>
wxString KeyOf(const SRegRow (&table)[N], int value)
{
    for (const SRegRow& row : table)
        if (row.value == value)
            return wxString(Brusk::CApplication::s_kWinRegPath) + "/" + row.key;
    return wxString(Brusk::CApplication::s_kWinRegPath) + "/Unknown";
}

wxConfigBase* Store()
{
    // Without an application object or its config this falls back to wxWidgets' global config,
    // created on demand, so the settings work before start-up is complete.
    Brusk::CApplication* app = Brusk::CApplication::S_Get();
    wxConfigBase* config = app ? app->GetConfig() : nullptr;
    return config ? config : wxConfigBase::Get(true);
}

const char* const kXrcMemoryName = "XRC_resource/TavloFileManager_xrc.cpp$Resources_TavloFileManager.xrc";
}  // namespace

CApp::CApp() : CApplication("Korvalo", 914, "1418") {}

long CApp::Load(ERegLong key)
{
    return Store()->ReadLong(KeyOf(s_kRegLong, key), 0);
}

bool CApp::Load(ERegBool key)
{
    // Booleans are stored as 0 or 1; a missing, zero or negative entry reads as false.
    return Store()->ReadLong(KeyOf(s_kRegBool, key), 0) > 0;
}

wxString CApp::Load(ERegString key)
{
    return Store()->Read(KeyOf(s_kRegString, key), wxString());
}

void CApp::Save(ERegLong key, long value)
{
    Store()->Write(KeyOf(s_kRegLong, key), value);
}

void CApp::Save(ERegBool key, bool value)
{
    Store()->Write(KeyOf(s_kRegBool, key), long(value ? 1 : 0));
}

void CApp::Save(ERegString key, const wxString& value)
{
    Store()->Write(KeyOf(s_kRegString, key), value);
}

bool TavloFileManagerInitXML()
{
    // wxWidgets can't be asked directly whether a memory handler is registered, so a dummy file is
    // stored and opened through the "memory:" scheme. Opening fails only when no handler serves
    // it, and then one is added; wxFileSystem owns it from there on.
    wxMemoryFSHandler::AddFile("XRC_resource/dummy_file", wxString("dummy one"));
    bool probed = false;
    {
        wxFileSystem fs;
        std::unique_ptr<wxFSFile> file(fs.OpenFile("memory:XRC_resource/dummy_file"));
        probed = file != nullptr;
    }
    wxMemoryFSHandler::RemoveFile("XRC_resource/dummy_file");
    if (!probed)
        wxFileSystem::AddHandler(new wxMemoryFSHandler);
    // Replacing a document left from an earlier load keeps a second load harmless.
    static bool s_added = false;
    if (s_added)
        wxMemoryFSHandler::RemoveFile(kXrcMemoryName);
    s_added = true;
    wxMemoryFSHandler::AddFileWithMimeType(kXrcMemoryName, g_kTavloFileManagerXrc,
                                           std::strlen(g_kTavloFileManagerXrc), "text/xml");
    return wxXmlResource::Get()->Load(wxString("memory:") + kXrcMemoryName);
}

bool CApp::OnInit()
{
    CApplication::OnInit();
    if (IsAlreadyRunning())
    {
        wxMessageBox("Korvalo is already running.", "Korvalo", wxOK | wxICON_INFORMATION, nullptr);
        // wxWidgets doesn't call OnExit when OnInit returns false, so the clean-up is called here.
        OnExit();
        return false;
    }
    CCmdLine::SConfig config;
    // `args` points into these buffers, so they must live until Parse has returned.
    std::vector<wxCharBuffer> buffers;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i)
        buffers.push_back(argv[i].utf8_str());
    for (wxCharBuffer& buffer : buffers)
        args.push_back(buffer.data());
    // Ends the array with a null as C's argv does; argc doesn't count it.
    args.push_back(nullptr);
    CCmdLine(argc, args.data()).Parse(&config);
    Start(config);
    return true;
}

void CApp::Start(const CCmdLine::SConfig& config)
{
    if (!wxHelpProvider::Get())
        wxHelpProvider::Set(new wxSimpleHelpProvider);
    wxFileSystem::AddHandler(new wxArchiveFSHandler);
    TavloFileManagerInitXML();
    Brusk::FileManager::Feature::InstallReplaceDialogs();
    Brusk::FileManager::Feature::InstallBankDialog();
    Brusk::FileManager::View::RegisterRepairSteps();
    MainFrame_Init(config);
    MainFrame_Run();
}

int CApp::OnExit()
{
    return CApplication::OnExit();
}

void CApp::MainFrame_Init(const CCmdLine::SConfig& config)
{
    // With the flags "agr" the title becomes the application name followed by " [-agr]".
    wxString title = GetName();
    if (!config.flags.empty())
        title += wxString::Format(" [-%s]", config.flags);
    m_frame = new CFrmMain(nullptr, 10000, title, wxDefaultPosition, wxDefaultSize, 0);
    m_frame->SetConfig(config);
    m_frame->SetTitle(title);
    m_frame->PreRun();
    SetTopWindow(m_frame);
    SetDefaultSize(wxSize(1200, 700));
    SetDefaultPosition(wxPoint(100, 100));
}

void CApp::MainFrame_Run()
{
    wxPoint pos;
    wxSize size;
    LoadWindowState(pos, size, nullptr);
    m_frame->Run(size, pos);
    m_frame->Show();
    BringToFront(m_frame);
}
