#pragma once

#include "External/Brusk/Application/Application.h"
#include "Src/CmdLine.h"

class CFrmMain;

class CApp : public Brusk::CApplication
{
public:
    enum ERegBool
    {
        eRegBool_ShowInspector = 2,
        eRegBool_EnableFileCache = 3,
    };
    enum ERegString
    {
        eRegString_WorkingDir = 0,
        eRegString_FileCacheDir = 1,
    };
    enum ERegLong
    {
        eRegLong_FileCacheMaxSize = 0,
        eRegLong_LatestInstrumentID = 1,
    };

    CApp();

    bool OnInit() override;
    int OnExit() override;
    // What start-up does once the command line is read: resources, dialogs and the main window.
    void Start(const CCmdLine::SConfig& config);
    void MainFrame_Init(const CCmdLine::SConfig& config);
    void MainFrame_Run();
    CFrmMain* GetMainFrame() const { return m_frame; }

    // The named settings, kept beside the window state in "/Window".
    static long Load(ERegLong key);
    static bool Load(ERegBool key);
    static wxString Load(ERegString key);
    static void Save(ERegLong key, long value);
    static void Save(ERegBool key, bool value);
    static void Save(ERegString key, const wxString& value);

private:
    CFrmMain* m_frame = nullptr;
};

// Puts the embedded GUI resource document into the memory file system and loads it.
bool TavloFileManagerInitXML();
