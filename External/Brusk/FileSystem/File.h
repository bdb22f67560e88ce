#pragma once

#include "External/Brusk/FileSystem/FileType.h"

#include <wx/filename.h>
#include <wx/string.h>

namespace Brusk::FileSystem
{
// A file on the computer. Subclasses (the file manager's local files) add
// meta data and reference counting.
class CFile
{
public:
    CFile() = default;
    explicit CFile(wxString const& path) : m_name(path, wxPATH_NATIVE) {}
    CFile(CFile const& other) = default;
    CFile& operator=(CFile const& other) = default;
    virtual ~CFile() = default;

    wxString GetFullPath() const { return m_name.GetFullPath(); }
    wxString GetFullName() const { return m_name.GetFullName(); }
    wxString GetName() const { return m_name.GetName(); }
    CFileExtension GetExtension() const { return CFileExtension(m_name.GetExt()); }
    wxULongLong GetSizeBytes() const;

    static void SplitPath(wxString const& full, wxString* path, wxString* name, wxString* ext);

    bool DoesExist() const;
    virtual bool Remove();

protected:
    wxFileName m_name;
};

// A folder on the computer; the path is kept exactly as given.
class CFolder
{
public:
    CFolder() = default;
    CFolder(wxString const& path) : m_path(path) {}
    CFolder(char const* path) : m_path(path) {}

    wxString const& GetFullPath() const { return m_path; }
    bool DoesExist() const;
    bool Create() const;

private:
    wxString m_path;
};
}  // namespace Brusk::FileSystem
