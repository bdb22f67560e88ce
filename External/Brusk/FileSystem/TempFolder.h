#pragma once

#include "External/Brusk/Application/AppExit.h"
#include "External/Brusk/FileSystem/FileSystemPlatform.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <vector>

namespace Brusk::FileSystem
{
// A uniquely named folder under the temporary-files folder, created private
// to the user (mode 0700) in one step, so no other account can plant files or
// links in it. It removes itself with its object, or when the program ends.
// Only a folder this class created is ever removed: removal checks that the
// path still names that very folder.
class CTempFolder
{
public:
    enum ELifeSpan
    {
        kLifeSpan_Object = 0,  // removed with the object
        kLifeSpan_App = 1,     // removed when the application exits
    };

    explicit CTempFolder(ELifeSpan span);
    virtual ~CTempFolder();

    CTempFolder(CTempFolder const&) = delete;
    CTempFolder& operator=(CTempFolder const&) = delete;

    // Full path, without a trailing separator.
    wxString const& GetDir() const { return m_folder; }

    // Empties the folder (re-creating it when needed); 0 ok, 1 failed. The
    // old contents are moved aside at once and removed by a worker thread, so
    // a folder of many files does not hold up the caller.
    int Clear();
    // Makes sure the folder exists; 0 ok, 1 failed.
    int Create();
    // 1 when the folder exists and cannot be removed completely, else 0.
    int Remove();

    static bool S_IsTempFolder(wxString const& path);

    // Identity of a folder this class made: the path and the file-system
    // object it named at creation.
    struct SMade
    {
        wxString path;
        Platform::SFolderId id;
    };
    // True when made.path still names the folder that was made.
    static bool S_IsSameFolder(SMade const& made);
    // Removes the folder with its contents when it is still the one made.
    // True when it is gone afterwards (or was no longer ours).
    static bool S_RemoveMade(SMade const& made);
    // Returns when every removal that Clear left to the worker is done.
    static void S_WaitForRemovals();
    // While held, the worker starts no removal (so tests can see what waits).
    static void S_HoldRemovals(bool hold);

private:
    // Moves the folder into a new private folder of its own and leaves that
    // to the worker; false when it could not be moved.
    bool RemoveLater();
    bool MakeUnique();
    bool MakeAgain();
    bool Exists() const;
    void Registered();

    ELifeSpan m_span;
    wxString m_folder;
    SMade m_made;
    bool m_owned = false;
};

// Removes the folders of life span kLifeSpan_App when the application exits.
class CExitHook : public Brusk::CAppExit
{
public:
    ~CExitHook() override = default;
    void OnAppExit() override;

    // Every folder made with life span kLifeSpan_App, in order of creation.
    static wxArrayString s_appLifeSpanFolderNames;

    // Creates the one hook on first use and records the folder.
    static void S_Add(CTempFolder::SMade const& made);

private:
    static std::vector<CTempFolder::SMade>& S_Made();
};
}  // namespace Brusk::FileSystem
