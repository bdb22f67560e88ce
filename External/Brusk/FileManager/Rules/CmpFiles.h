#pragma once

// Whether a partition already holds a local file, and what a download does
// with it: download it new, replace the instrument's file (asking first when
// told to), or leave it out.

#include "External/Brusk/FileManager/Command/Command.h"

#include <wx/string.h>

#include <cstdint>

namespace Brusk::FileManager
{
class CLocalFileCollection;
class CLocalFilePtr;
class CPartition;
}  // namespace Brusk::FileManager

namespace Brusk::Protocol::FileTransfer
{
class CFile;
}

namespace Brusk::FileManager::Util
{
struct SCmpFileResult
{
    enum EFlags : uint32_t
    {
        kFlag_Match = 1,
        kFlag_ContentDiffers = 2,
        kFlag_Older = 4,
        kFlag_Newer = 8,
        kFlag_Differs = kFlag_ContentDiffers | kFlag_Older | kFlag_Newer,
    };
    uint32_t flags = 0;
    SFileSpec address;
    wxString text;
};

struct SDownloadActionResult
{
    enum EAction : uint32_t
    {
        kAction_Replace = 1,
        kAction_Download = 2,
    };
    uint32_t action = 0;
    SCmpFileResult cmp;
};

struct SCmpRes
{
    wxString text;
    bool dialogShown = false;
};

enum EDate : int
{
    kDate_Equal = 0,
    kDate_Newer = 1,
    kDate_Older = 2,
};

// Which matched instrument files take part in a comparison.
class ICmpFilesEx
{
public:
    virtual bool IsCmpFile(SFileSpec const& address) const = 0;

protected:
    ~ICmpFilesEx() = default;
};

// Replace questions shown during the current comparison run.
extern int s_hackDlgCnt;

// 0 compared, 1 no local file, 2 the local file cannot be read (result->text).
int CmpFile(CPartition const& partition, CLocalFilePtr const& file, SCmpFileResult* result);
bool IsDateEqual(Protocol::FileTransfer::CFile const& instrumentFile, CLocalFilePtr const& file,
                 EDate* date = nullptr);
// Equal up to whole hours within a day: time-zone and daylight-saving shifts.
bool IsDateEqual_TZ_DST_Hack(Protocol::FileTransfer::CFile const& instrumentFile, CLocalFilePtr const& file);
bool IsDateComparable(unsigned partition);

ICommand::EResult GetDownloadAction(CPartition const& partition, CLocalFilePtr const& file, wxString const& caption,
                                    ICommand::EReplace replace, SDownloadActionResult* result);
// Yes: download and replace, 0; No: 2; otherwise 3.
ICommand::EResult GetDownloadAction_ReplaceDlg_(wxString const& text, wxString const& caption, uint32_t* action);

ICommand::EResult CmpFilesEx(ICmpFilesEx const& filter, CPartition const& partition,
                             CLocalFileCollection const& files, CLocalFileCollection& download,
                             CLocalFileCollection& differing, ICommand::EReplace replace, SCmpRes* result);
ICommand::EResult CmpFiles(CPartition const& partition, CLocalFileCollection const& files,
                           CLocalFileCollection& download, CLocalFileCollection& differing, ICommand::EReplace replace,
                           SCmpRes* result);
}  // namespace Brusk::FileManager::Util
