#pragma once

// What the features ask of the Sound Library, behind one process-wide
// accessor, so they build and run without it. Until the Sound Library
// registers itself every question is answered "unknown".

#include "External/Brusk/FileManager/Rules/ChosenSound.h"
#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <wx/string.h>

#include <cstdint>

namespace Brusk::FileManager
{
class ICommandEx;
}

namespace Brusk::FileManager::Feature
{
// What a transfer that waits for its download was chosen for: the instrument
// connected then, by its product id and serial number, and the sound then at
// the transfer's address (none for an empty slot or an open address).
struct SChosenTarget
{
    int64_t product = -1;  // -1: no instrument was connected
    wxString serial;
    Util::SChosenSound sound;

    // Whether the instrument of that product id and serial number is the one chosen. Ids are
    // compared as they are: -1 ("none connected") matches only a choice made while none was.
    bool IsInstrument(int64_t connectedProduct, wxString const& connectedSerial) const
    {
        return product == connectedProduct && serial == connectedSerial;
    }
};

class ISoundLibraryQuery
{
public:
    // Empty when the name is unknown.
    virtual wxString GetFileUrlFromName(wxString const& name) = 0;
    virtual wxString GetFileUrlFromNameLibrary(wxString const& name) = 0;
    virtual bool FileExistsOnKeyboard(wxString const& url) = 0;

    // The calls below answer "unknown" or refuse unless a Sound Library overrides them.
    virtual int64_t GetFileSizeFromLibrary(wxString const& url) { return 0; }
    // The partition a sound file of that name belongs to by its extension, or -1.
    virtual int PartitionOfFileName(const ICommandEx* command, wxString const& name) { return -1; }
    virtual bool FileExistsInCache(wxString const& url) { return false; }
    // Ends with a separator.
    virtual wxString GetCacheDir() { return wxString(); }
    // Queues a download of the cached file to the instrument; the unset address
    // lets the file name pick the partition. False when not accepted.
    virtual bool RequestTransferToKeyboard(wxString const& url, Pellix::Protocol::FileTransfer::SFileSpec target)
    {
        return false;
    }
    // Why the last transfer asked for was refused, or nothing when it was accepted.
    virtual wxString GetTransferRefusal() { return wxString(); }
    // The text, followed by the last transfer's refusal when there is one.
    wxString WithTransferRefusal(wxString const& text)
    {
        wxString const reason = GetTransferRefusal();
        return reason.empty() ? text : text + wxS(": ") + reason;
    }
    // The file cache's result: 0 cached, 4 broken checksum, other values other failures.
    virtual int AddFileToFileCache(wxString const& path) { return 1; }
    // The connected instrument and the sound now at target, kept by work that waits.
    virtual SChosenTarget ChooseTarget(Pellix::Protocol::FileTransfer::SFileSpec const& target) { return {}; }
    // Whether the connected instrument and the sound at target are still those the
    // work ("Substitute", "Transfer", "Repair") on the file of url was chosen for.
    // When not, the download log and the status line say that it was not carried out, and why.
    virtual bool IsStillChosen(wxString const& work, wxString const& url,
                               Pellix::Protocol::FileTransfer::SFileSpec const& target, SChosenTarget const& chosen)
    {
        return false;
    }
    // Whether the fetched file of url that the work waited for is still in the local file cache. When
    // the cache has let it go since (a lower maximum size trims it), the download log and the status
    // line say that the work was not carried out, and why.
    virtual bool IsStillCached(wxString const& work, wxString const& url) { return false; }
    // The work on the file of url waited for its download, and its owner went away: it is
    // not carried out, and the download log and the status line say so once the file is
    // fetched (at once when it is already). A download that fails says so itself.
    virtual void DropChosenWork(wxString const& work, wxString const& url) {}

protected:
    ~ISoundLibraryQuery() = default;
};

// GUI thread only. Never null.
ISoundLibraryQuery& GetSoundLibraryQuery();
// Null goes back to the answers "unknown". The query must outlive its registration.
void SetSoundLibraryQuery(ISoundLibraryQuery* query);
}  // namespace Brusk::FileManager::Feature
