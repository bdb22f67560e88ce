#include "External/Brusk/FileSystem/TempFolder.h"

#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileSystem/StdPaths.h"

#include <wx/app.h>
#include <wx/filename.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace Brusk::FileSystem
{
namespace TempFolderDetail
{
wxString NamePrefix()
{
    wxAppConsole* const app0 = wxAppConsole::GetInstance();
    wxString app = app0 ? app0->GetAppName() : wxString();
    app.MakeLower();
    app.Replace(wxS("/"), wxS("_"));
    return app.empty() ? wxString(wxS("tmp")) : app;
}

bool Identify(wxString const& path, dev_t* dev, ino_t* ino)
{
    struct stat st;
    if (::lstat(path.fn_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    *dev = st.st_dev;
    *ino = st.st_ino;
    return true;
}
}  // namespace TempFolderDetail

using namespace TempFolderDetail;

wxArrayString CExitHook::s_appLifeSpanFolderNames;

CTempFolder::CTempFolder(ELifeSpan span) : m_span(span)
{
    if (!MakeUnique())
        MakeUnique();
    Registered();
}

CTempFolder::~CTempFolder()
{
    if (m_span == kLifeSpan_Object && m_owned)
        S_RemoveMade(m_made);
}

bool CTempFolder::MakeUnique()
{
    wxString temp = CStdPaths::S_Get().GetFolder_Temp().GetFullPath();
    while (temp.length() > 1 && temp.EndsWith(wxFileName::GetPathSeparator()))
        temp.RemoveLast();
    const wxString templ = temp + wxFileName::GetPathSeparator() + NamePrefix() + wxS("-XXXXXX");
    const wxCharBuffer bytes = templ.fn_str();
    std::vector<char> buffer(bytes.data(), bytes.data() + bytes.length() + 1);
    if (::mkdtemp(buffer.data()) == nullptr)
    {
        // Keeps a path (that does not exist) so callers fail when they write.
        m_folder = templ;
        m_owned = false;
        return false;
    }
    m_folder = wxString(buffer.data(), *wxConvFileName);
    m_owned = Identify(m_folder, &m_made.dev, &m_made.ino);
    m_made.path = m_folder;
    return m_owned;
}

// Re-creates the folder under its own name; mkdir never follows a link and
// fails when anything holds the name, so success means the folder is ours.
bool CTempFolder::MakeAgain()
{
    if (m_folder.empty() || ::mkdir(m_folder.fn_str(), 0700) != 0)
        return false;
    m_owned = Identify(m_folder, &m_made.dev, &m_made.ino);
    m_made.path = m_folder;
    return m_owned;
}

void CTempFolder::Registered()
{
    if (m_span == kLifeSpan_App && m_owned)
        CExitHook::S_Add(m_made);
}

bool CTempFolder::Exists() const
{
    return m_owned && S_IsSameFolder(m_made);
}

int CTempFolder::Clear()
{
    if (Exists() && !S_RemoveMade(m_made))
        return 1;
    m_owned = false;
    if (MakeAgain() || MakeUnique())
    {
        Registered();
        return 0;
    }
    return 1;
}

int CTempFolder::Create()
{
    if (Exists())
        return 0;
    m_owned = false;
    if (MakeAgain() || MakeUnique())
    {
        Registered();
        return 0;
    }
    return 1;
}

int CTempFolder::Remove()
{
    if (!Exists())
        return 0;
    return S_RemoveMade(m_made) ? 0 : 1;
}

bool CTempFolder::S_IsTempFolder(wxString const& path)
{
    const wxString temp = CStdPaths::S_Get().GetFolder_Temp().GetFullPath();
    return !temp.empty() && path.Contains(temp);
}

bool CTempFolder::S_IsSameFolder(SMade const& made)
{
    dev_t dev;
    ino_t ino;
    return Identify(made.path, &dev, &ino) && dev == made.dev && ino == made.ino;
}

bool CTempFolder::S_RemoveMade(SMade const& made)
{
    if (!S_IsSameFolder(made))
        return true;
    return Fix_RemoveDirRecursive(made.path);
}

void CExitHook::OnAppExit()
{
    for (const CTempFolder::SMade& made : S_Made())
        CTempFolder::S_RemoveMade(made);
}

std::vector<CTempFolder::SMade>& CExitHook::S_Made()
{
    static std::vector<CTempFolder::SMade> s_made;
    return s_made;
}

void CExitHook::S_Add(CTempFolder::SMade const& made)
{
    static CExitHook s_hook;
    S_Made().push_back(made);
    s_appLifeSpanFolderNames.Add(made.path);
}
}  // namespace Brusk::FileSystem
