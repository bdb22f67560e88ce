#pragma once

// A Sound Library of its own per test: a scratch data folder, the worker off
// unless a test turns it on, and the message boxes collected instead of shown.

#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "External/Brusk/SoundLibrary/SoundLibrary.h"

#include <wx/ffile.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace SoundLibraryTests
{
// Collects status texts as "field:text".
class CStatus : public Brusk::SoundLibrary::IStatusBarDispatcher
{
public:
    void SetStatusText(wxString const& text, int field) override
    {
        std::lock_guard lock(m_lock);
        m_texts.push_back(wxString::Format(wxS("%d:%s"), field, text));
    }
    std::vector<wxString> Texts()
    {
        std::lock_guard lock(m_lock);
        return m_texts;
    }

private:
    std::mutex m_lock;
    std::vector<wxString> m_texts;
};

class CSoundLibraryFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string folder = (std::filesystem::temp_directory_path() / "korvalo-soundlib-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(folder.data()));
        m_folder = wxString::FromUTF8(folder);
        m_config.dataFolder = m_folder;
        m_config.worker = false;
        Brusk::SoundLibrary::s_abortCurlTransfer = false;
        // Nothing listens there: a refresh fails at once and never leaves the machine.
        m_config.catalogUrl = wxS("https://127.0.0.1:9/veldra_sound_libraries.xml");
        Brusk::CInstrumentList::S_SetFileNameForTests(m_folder + wxS("/sniffed_names.xml"));
        Brusk::SoundLibrary::CSoundLibrary::S_SetMessageReporter([this](wxString const& text, wxString const& caption) {
            std::lock_guard lock(m_messageLock);
            m_messages.push_back(caption + wxS(": ") + text);
        });
    }

    void TearDown() override
    {
        Brusk::SoundLibrary::CSoundLibrary::S_DestroyForTests();
        Brusk::SoundLibrary::CSoundLibrary::S_SetMessageReporter(nullptr);
        Brusk::SoundLibrary::CSoundLibrary::S_SetTestConfig({});
        Brusk::CAppExit::S_OnAppExit();  // releases the sound-name catalogue
        Brusk::CInstrumentList::S_SetFileNameForTests(wxString());
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(m_folder.utf8_string()), ignored);
    }

    // Builds the library with the configuration on its first call.
    Brusk::SoundLibrary::CSoundLibrary& Library()
    {
        Brusk::SoundLibrary::CSoundLibrary::S_SetTestConfig(m_config);
        return *Brusk::SoundLibrary::CSoundLibrary::S_Get();
    }

    void WriteFile(wxString const& path, std::string const& content)
    {
        wxFFile file(path, wxS("wb"));
        ASSERT_TRUE(file.IsOpened());
        ASSERT_TRUE(file.Write(content.data(), content.size()) == content.size());
    }
    void WriteCatalogue(std::string const& xml) { WriteFile(m_folder + wxS("/veldra.xml"), xml); }
    std::vector<wxString> Messages()
    {
        std::lock_guard lock(m_messageLock);
        return m_messages;
    }

    wxString m_folder;
    Brusk::SoundLibrary::CSoundLibrary::STestConfig m_config;
    std::mutex m_messageLock;
    std::vector<wxString> m_messages;
};
}  // namespace SoundLibraryTests
