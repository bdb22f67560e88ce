#include "External/Brusk/FileSystem/TempFolder.h"

#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileSystem/StdPaths.h"

#include <wx/app.h>
#include <wx/filename.h>

namespace Brusk::FileSystem
{
namespace TempFolderDetail
{
wxString NamePrefix()
{
    wxAppConsole* const instance = wxAppConsole::GetInstance();
    wxString app = instance ? instance->GetAppName() : wxString();
    app.MakeLower();
    app.Replace(wxS("/"), wxS("_"));
    return app.empty() ? wxString(wxS("tmp")) : app;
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
    const wxString prefix = temp + wxFileName::GetPathSeparator() + NamePrefix() + wxS("-");
    const wxString made = Platform::MakePrivateUniqueFolder(prefix);
    if (made.empty())
    {
        // Keeps a path (that does not exist) so callers fail when they write.
        m_folder = prefix + wxS("XXXXXX");
        m_owned = false;
        return false;
    }
    m_folder = made;
    m_made.path = m_folder;
    m_owned = Platform::GetFolderId(m_folder, &m_made.id);
    return m_owned;
}

// Re-creates the folder under its own name; that fails when anything holds
// the name, so success means the folder is ours.
bool CTempFolder::MakeAgain()
{
    if (!Platform::MakePrivateFolder(m_folder))
        return false;
    m_made.path = m_folder;
    m_owned = Platform::GetFolderId(m_folder, &m_made.id);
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
    // What could not be removed stays behind; a fresh folder takes its place.
    if (Exists())
        S_RemoveMade(m_made);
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
    Platform::SFolderId now;
    return Platform::GetFolderId(made.path, &now) && now == made.id;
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
