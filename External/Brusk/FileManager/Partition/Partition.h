#pragma once

// The file manager's cached image of one instrument partition: the last
// reported information with its block counters, the files in address order,
// an index by name while names are unique, and the flags the engine keeps.
// The PreExec_ updates show a command's expected result while it runs; the
// PostExec_ updates apply what a command reported back.

#include "External/Brusk/Protocol/FileTransfer/FilePtrList.h"
#include "External/Brusk/Protocol/FileTransfer/PartInfo.h"

#include <wx/string.h>

#include <map>
#include <vector>

namespace Brusk::FileManager
{
class IPostInfoHook;

// GUI thread only. Pointers to its files stay valid until the next update.
class CPartition
{
public:
    using CFile = Protocol::FileTransfer::CFile;
    using CFilePtrList = Protocol::FileTransfer::CFilePtrList;
    using CPartInfo = Protocol::FileTransfer::CPartInfo;
    using CPartProps = Protocol::FileTransfer::CPartProps;
    using SFileSpec = Protocol::FileTransfer::SFileSpec;
    using SDepSpec = Protocol::FileTransfer::SDepSpec;
    using EDepState = Protocol::FileTransfer::EDepState;

    enum ECase : int
    {
        kCase_Sensitive = 0,
        kCase_Insensitive = 1,
    };

    // Where the blocks of a deleted file go.
    enum EBlockMode : int
    {
        kBlockMode_Free = 0,
        kBlockMode_Deleted = 1,
    };

    enum EAddResult : int
    {
        kAdd_Added = 0,
        kAdd_AddressTaken = 1,  // nothing changed; the copy was released
    };

    CPartition() = default;
    // Re-adds every file, so the copy's index follows the same rules.
    CPartition(CPartition const& other);
    CPartition& operator=(CPartition const&) = delete;
    ~CPartition();

    bool IsValid() const { return m_valid; }
    void SetValid(bool valid) { m_valid = valid; }
    bool IsDirty() const { return m_dirty; }
    void SetDirty(bool dirty) { m_dirty = dirty; }
    bool IsInSync() const { return m_inSync; }
    void SetInSync(bool inSync) { m_inSync = inSync; }
    bool IsRegistered() const { return m_registered; }
    void SetRegistered(bool registered) { m_registered = registered; }
    bool IsFullListingForced() const { return m_fullListing; }
    void ForceFullListing()
    {
        m_fullListing = true;
        m_inSync = false;
    }
    void ResetFullListing() { m_fullListing = false; }
    bool HasDedicatedBanks() const { return m_dedicatedBanks; }
    void SetDedicatedBanks(bool dedicated) { m_dedicatedBanks = dedicated; }
    bool IsInvalidateEnabled() const { return m_invalidateEnabled; }
    void SetInvalidateEnabled(bool enabled) { m_invalidateEnabled = enabled; }
    // The last listing of the partition failed: its files are not known,
    // and nothing may be planned on them until a listing succeeds. A
    // listing asked again after the failure is noted, so that it is asked
    // once.
    bool IsListingFailed() const { return m_listingFailed; }
    void SetListingFailed(bool failed)
    {
        m_listingFailed = failed;
        if (!failed)
            m_relistAsked = false;
    }
    bool IsRelistAsked() const { return m_relistAsked; }
    void SetRelistAsked() { m_relistAsked = true; }
    int GetBeginCnt() const { return m_beginCnt; }
    void SetBeginCnt(int cnt) { m_beginCnt = cnt; }
    // A second file of a unique name added ahead of execution replaces the
    // first instead of joining it in the index; what the instrument reports
    // and copies of the image keep both. Never switched off again.
    void EnableOrganizeUniqueNamesHack() { m_organizeUniqueNames = true; }
    bool IsOrganizeUniqueNamesEnabled() const { return m_organizeUniqueNames; }

    // Copies the information and hands it to the post-information hook; the
    // files stay.
    void SetInfo(CPartInfo const& info);
    void SetInfoPostHook(IPostInfoHook const* hook) { m_postInfoHook = hook; }
    IPostInfoHook const* GetInfoPostHook() const { return m_postInfoHook; }
    // Replaces the files with copies of the given ones; the information stays.
    void SetFileList(CFilePtrList const& files);
    void FreeFileList();

    EAddResult AddFile(CFile const& file);
    // 0 removed, 2 no file at the address.
    int RemoveFile(SFileSpec const& spec);
    // 0 found (*out set, else null), 1 not found.
    int GetFile(SFileSpec const& spec, CFile** out) const;
    // 0 found (*out set), 1 not found (*out unchanged). With repeatable names
    // or without regard to case, the first match in address order.
    int GetFile(wxString const& name, CFile** out, ECase matchCase) const;

    CFilePtrList::ConstIterator Begin() const { return m_files.Begin(); }
    CFilePtrList::ConstIterator End() const { return m_files.End(); }
    CFilePtrList::ConstReverseIterator RBegin() const { return m_files.RBegin(); }
    CFilePtrList::ConstReverseIterator REnd() const { return m_files.REnd(); }
    CFilePtrList const& GetFileListConst() const { return m_files; }
    unsigned GetFileCnt() const { return m_files.GetCnt(); }

    CPartInfo const& GetInfo() const { return m_info; }
    CPartProps const& GetProps() const { return m_info.m_props; }
    CPartProps& GetProps() { return m_info.m_props; }
    // The block counters (file count, free, used, deleted) live in the information.
    CPartInfo const& GetState() const { return m_info; }
    CPartInfo& GetState() { return m_info; }
    wxString const& GetName() const { return m_info.m_props.GetName(); }
    bool IsNamesUnique() const { return m_info.m_props.IsNamesUnique(); }

    // Blocks are the partition's allocation units, counted by the callers.
    // The counters change by plain unsigned arithmetic.
    // deletedApart: the file it replaces is deleted by a step of its own
    // (before it, or after it when it is written beside that file), so no
    // other file of its name gives way to it.
    int PreExec_Download(CFile const& file, unsigned blocks, bool deletedApart = false);
    int PreExec_DeleteQueued(SFileSpec const& spec, unsigned blocks);
    int PreExec_Delete(SFileSpec const& spec, unsigned blocks);
    int PreExec_Delete(SFileSpec const& spec, unsigned blocks, EBlockMode mode);
    int PreExec_Erase(unsigned blocks);
    int PostExec_Erase(unsigned blocks);
    // 1 when no file is at "from" or another file holds "to".
    int PreExec_Move(SFileSpec const& from, SFileSpec const& to);
    // With one of the places empty the other's file moves there; 1 when both are empty.
    int PreExec_Swap(SFileSpec const& a, SFileSpec const& b);
    int PreExec_SetName(SFileSpec const& spec, wxString const& name);
    int PreExec_SetCategory(SFileSpec const& spec, unsigned category);
    int PostExec_SetFileInfo(CFile const& file, bool keep);
    int PostExec_SetDeps(SFileSpec const& spec, EDepState state, std::vector<SDepSpec> const& deps);

private:
    // AddFile, with the names organized or not.
    EAddResult Insert(CFile const& file, bool organize);
    int RemoveFileCounted(SFileSpec const& spec, unsigned blocks, unsigned* freeTarget);
    void Unindex(wxString const& name, CFile const* file);

    bool m_valid = false;
    bool m_dirty = false;
    bool m_inSync = false;
    bool m_registered = false;
    bool m_fullListing = false;
    bool m_dedicatedBanks = false;
    bool m_invalidateEnabled = false;
    bool m_listingFailed = false;
    bool m_relistAsked = false;
    CPartInfo m_info;
    CFilePtrList m_files;
    // Every file under its name; a name that repeats (a copy made on the
    // instrument) holds each of its files, and a look-up takes the first in
    // address order.
    std::multimap<wxString, CFile*> m_index;
    int m_beginCnt = 0;
    bool m_organizeUniqueNames = false;
    IPostInfoHook const* m_postInfoHook = nullptr;
};
}  // namespace Brusk::FileManager
