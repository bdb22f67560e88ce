#pragma once

#include "instrument-protocol/Protocol/FileTransfer/Types.h"

#include <wx/string.h>

#include <cstdint>

namespace Brusk::Protocol::FileTransfer
{
// One bank of a partition.
class CBankProps
{
public:
    unsigned GetEntryCnt() const { return m_entryCnt; }
    void SetEntryCnt(unsigned cnt) { m_entryCnt = cnt; }

    // Sets the display name and derives the file-system name from it.
    void SetBankName(const wxString& name);
    void SetBankName_UI(const wxString& name) { m_nameUI = name; }
    wxString GetBankName_UI() const { return m_nameUI; }
    wxString GetBankName_FS() const { return m_nameFS; }

    // Makes a bank name usable as one folder or file name: bank names come
    // from the instrument and become folder names in backups, so separators,
    // NUL and control characters are replaced and "." and ".." never survive.
    static void S_MakeNameFS(wxString& name);

private:
    unsigned m_entryCnt = 0;
    wxString m_nameFS = "Undefined";
    wxString m_nameUI = "Undefined";
};

// The properties of one partition as the partition list and the bank lists
// report them. Only the first m_bankCnt banks are valid.
class CPartProps
{
public:
    // The flags by the role the file manager gives them. Only these are read
    // outside the client, so the wire names stay in one place.
    const wxString& GetName() const { return m_name; }
    bool IsHidden() const { return m_hidden; }
    bool IsNamesUnique() const { return !m_namesMayRepeat; }
    bool IsEraseSupported() const { return m_eraseSupported; }
    bool IsDepsSupported() const { return m_depsSupported; }
    // The listing carries each file's CRC (otherwise 0xFFFFFFFF).
    bool IsCRCListed() const { return m_crcSupported; }
    // Files may be kept in the local file cache.
    bool IsCacheable() const { return m_flag1; }
    // Downloaded file names lose the characters the instrument refuses.
    bool IsStripIllegalChars() const { return m_renameSupported; }
    // The file comparison: dates, or checksums, decide whether files match.
    bool IsCompareByDate() const { return m_flag8; }
    bool IsCompareByCRC() const { return m_usageUnknown; }
    // The byte count of the estimate of missing bytes.
    unsigned GetDeficitByteCnt() const { return m_writeAlignment; }
    // The roles the views read. The partition list carries no flag for
    // delete, dates, hidden sizes, flat ids, download, move and swap, so
    // those are fixed: supported, dates and sizes shown, addressed by location.
    bool IsCopySupported() const { return m_flag3; }
    bool IsRenameSupported() const { return m_renameSupported; }
    // Usage is counted in entries (locations) instead of blocks.
    bool IsEntryUsage() const { return m_usageUnknown; }
    static constexpr bool IsDeleteSupported() { return true; }
    static constexpr bool IsDateSupported() { return true; }
    static constexpr bool IsSizeHidden() { return false; }
    static constexpr bool IsFfsid() { return false; }
    static constexpr bool IsDownloadSupported() { return true; }
    static constexpr bool IsMoveSupported() { return true; }
    static constexpr bool IsSwapSupported() { return true; }

    unsigned m_bankCnt = 0;
    unsigned m_blockSize = 0;
    unsigned m_fileOverhead = 0;
    unsigned m_writeAlignment = 0;
    unsigned m_nameLimit = 0;
    bool m_hidden = false;
    bool m_flag1 = false;
    bool m_flag2 = false;
    bool m_flag3 = false;
    bool m_flag4 = false;
    bool m_flag5 = false;
    bool m_renameSupported = false;
    bool m_namesMayRepeat = false;
    bool m_flagUnused = false;  // the partition list does not fill it
    bool m_flag8 = false;
    bool m_eraseSupported = false;
    bool m_depsSupported = false;
    bool m_crcSupported = false;
    bool m_usageUnknown = false;
    wxString m_name = "Undefined";
    CBankProps m_banks[Pellix::Protocol::FileTransfer::kMaxBanks];
};

// One partition of the instrument: its number, properties and state.
class CPartInfo
{
public:
    unsigned m_partition = Pellix::Protocol::FileTransfer::kNone;
    CPartProps m_props;
    unsigned m_fileCnt = 0;
    unsigned m_freeBlocks = 0;
    unsigned m_usedBlocks = 0;
    unsigned m_deletedBlocks = 0;
    unsigned m_value5 = 0;  // counted among the blocks a format erases
};
}  // namespace Brusk::Protocol::FileTransfer
