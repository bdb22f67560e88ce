// What the shell's tests share: the resource document and handlers, a settings
// store in memory, the event loop and reading pixels of a painted control.
#pragma once

#include "External/Brusk/Application/tests/KeepInstance.h"
#include "External/Brusk/SoundLibrary/SoundLibrary.h"
#include "External/Brusk/USB/tests/EventLoop.h"
#include "Src/App.h"

#include <gtest/gtest.h>
#include <wx/cshelp.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/utils.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xrc/xmlres.h>

namespace ShellTests
{
using Brusk::AppTest::CKeepInstance;
using UsbTestSupport::RunFor;
using UsbTestSupport::RunUntil;

// Loads the resource document once and gives every test an empty store.
class CShellEnvironment
{
public:
    CShellEnvironment()
    {
        static bool s_loaded = false;
        if (!s_loaded)
        {
            // Logged errors are printed: a log box would wait for a click that never comes.
            delete wxLog::SetActiveTarget(new wxLogStderr);
            wxXmlResource::Get()->InitAllHandlers();
            if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
                wxImage::AddHandler(new wxPNGHandler);
            if (!wxHelpProvider::Get())
                wxHelpProvider::Set(new wxSimpleHelpProvider);
            s_loaded = TavloFileManagerInitXML();
        }
        wxMemoryInputStream empty("", 0);
        store = new wxFileConfig(empty);
        delete wxConfigBase::Set(store);
        // The Sound Library keeps its catalogue in a folder of the test's own, runs no
        // jobs, and would look for its catalogue where nothing listens.
        wxRemoveFile(libraryFolder);
        wxFileName::Mkdir(libraryFolder);
        Brusk::SoundLibrary::CSoundLibrary::STestConfig library;
        library.dataFolder = libraryFolder;
        library.catalogUrl = "https://127.0.0.1:9/veldra_sound_libraries.xml";
        library.worker = false;
        Brusk::SoundLibrary::CSoundLibrary::S_SetTestConfig(library);
        Brusk::SoundLibrary::CSoundLibrary::S_SetMessageReporter(
            [](const wxString& text, const wxString& caption) { wxLogMessage("%s: %s", caption, text); });
    }
    ~CShellEnvironment()
    {
        Brusk::SoundLibrary::CSoundLibrary::S_DestroyForTests();
        Brusk::SoundLibrary::CSoundLibrary::S_SetMessageReporter(nullptr);
        Brusk::SoundLibrary::CSoundLibrary::S_SetTestConfig({});
        wxFileName::Rmdir(libraryFolder, wxPATH_RMDIR_RECURSIVE);
        delete wxConfigBase::Set(nullptr);
    }

    wxFileConfig* store;
    const wxString libraryFolder = wxFileName::CreateTempFileName("korvalo-library");
};

// A home folder of the test's own while it lives; the user's comes back after.
class CTempHome
{
public:
    CTempHome() : path(wxFileName::CreateTempFileName("korvalo-home"))
    {
        wxRemoveFile(path);
        wxFileName::Mkdir(path);
        wxGetEnv("HOME", &m_old);
        wxSetEnv("HOME", path);
    }
    ~CTempHome()
    {
        wxSetEnv("HOME", m_old);
        wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE);
    }

    const wxString path;

private:
    wxString m_old;
};

// "r,g,b" of a pixel or a colour, so that failures print it.
inline std::string Rgb(const wxColour& c)
{
    return std::to_string(c.Red()) + "," + std::to_string(c.Green()) + "," + std::to_string(c.Blue());
}
inline std::string PixelAt(const wxImage& image, int x, int y)
{
    return Rgb(wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)));
}
}  // namespace ShellTests

#include <wx/msgdlg.h>
#include <wx/testing.h>

namespace ShellTests
{
// Answers a message box and keeps its text (or "title: text" after
// WithTitle()); a copy made by Optional() is of this class too, so an
// optional box is noted as well.
class CExpectBox : public wxExpectModalBase<wxMessageDialog, CExpectBox>
{
public:
    explicit CExpectBox(std::vector<std::string>* seen, int id = wxID_OK) : m_seen(seen), m_id(id) {}

    CExpectBox WithTitle() const
    {
        CExpectBox noting(*this);
        noting.m_withTitle = true;
        return noting;
    }

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        const std::string text = dialog->GetMessage().utf8_string();
        m_seen->push_back(m_withTitle ? dialog->GetTitle().utf8_string() + ": " + text : text);
        return m_id;
    }

private:
    std::vector<std::string>* m_seen;
    int m_id;
    bool m_withTitle = false;
};
}  // namespace ShellTests
