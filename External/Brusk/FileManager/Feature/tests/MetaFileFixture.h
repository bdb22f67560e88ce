// A description document alone in a temporary folder: tests write it with the
// writer or by hand and read it back as text.
#pragma once

#include "External/Brusk/FileSystem/TempFolder.h"

#include <gtest/gtest.h>
#include <wx/ffile.h>

#include <string>

namespace FeatureTestSupport
{
class CMetaFileTest : public ::testing::Test
{
protected:
    explicit CMetaFileTest(const wxString& name) : m_name(name) {}

    wxString Path() const { return m_folder.GetDir() + "/" + m_name; }
    std::string ReadBack() const
    {
        wxFFile file(Path(), "rb");
        wxString text;
        file.ReadAll(&text, wxConvUTF8);
        return text.utf8_string();
    }
    void Write(const std::string& text) const
    {
        wxFFile file(Path(), "wb");
        file.Write(text.data(), text.size());
    }

    Brusk::FileSystem::CTempFolder m_folder{Brusk::FileSystem::CTempFolder::kLifeSpan_Object};

private:
    wxString m_name;
};
}  // namespace FeatureTestSupport
