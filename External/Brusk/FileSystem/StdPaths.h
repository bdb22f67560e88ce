#pragma once

#include "External/Brusk/FileSystem/File.h"

class wxStandardPaths;

namespace Brusk::FileSystem
{
// The user's standard folders and the program's own folders.
class CStdPaths
{
public:
    static CStdPaths& S_Get();

    CFolder GetFolder_UserData() const;
    CFolder GetFolder_UserLocalData() const;
    CFolder GetFolder_Temp() const;
    CFolder GetFolder_Documents() const;
    // The executable's folder, without a trailing separator.
    CFolder GetFolder_Exec() const;
    // The program's resources folder with a trailing separator, or the empty
    // folder when none is found.
    CFolder GetFolder_AppResources() const;

private:
    CStdPaths();
    CStdPaths(CStdPaths const&) = delete;
    CStdPaths& operator=(CStdPaths const&) = delete;

    wxStandardPaths& m_paths;
};

// Platform side of CStdPaths (one implementation per platform, in its own file).
namespace StdPathsPlatform
{
// Chooses the folder layout the platform expects.
void Prepare(wxStandardPaths& paths);
// Resources folder for the executable at exePath; empty when none exists.
wxString FindResources(wxStandardPaths const& paths, wxString const& exePath);
}  // namespace StdPathsPlatform
}  // namespace Brusk::FileSystem
