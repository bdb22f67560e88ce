#pragma once

// One row of a file list (an instrument file, a free location or a clavinet
// spacer) and the cache of the list's cell texts.

#include "External/Brusk/FileManager/Rules/ReadAhead.h"
#include "External/Brusk/Protocol/FileTransfer/File.h"

#include <wx/string.h>

#include <array>
#include <cstdint>
#include <vector>

namespace Brusk::Protocol::FileTransfer
{
class CFilePtrList;
}

namespace Brusk::FileManager::View
{
class CFileListSort;
class CItem;

// The column index of a file list, its cell cache and its sorter.
enum EColumn : uint32_t
{
    kColBank = 0,
    kColEntry = 1,
    kColName = 2,
    kColExtra = 3,
    kColVersion = 4,
    kColCategory = 5,
    kColSize = 6,
    kColDate = 7,
    kColInfo = 8,
    kColDownloadState = 9,
    kColCount = 10
};

// What a row asks of the list that owns it: its Info text.
class IItemInfo
{
public:
    virtual wxString FormatInfo(CItem* row) = 0;

protected:
    ~IItemInfo() = default;
};

class CItem : public Protocol::FileTransfer::CFile
{
public:
    using CFile = Protocol::FileTransfer::CFile;
    using SFileSpec = Protocol::FileTransfer::SFileSpec;

    CItem();
    // A free location.
    CItem(const SFileSpec& spec, CFileListSort* sortHelper, IItemInfo* listCtrl);
    // A file.
    CItem(const CFile& file, CFileListSort* sortHelper, IItemInfo* listCtrl);
    // The copy starts without a cached Info text.
    CItem(const CItem& other);
    CItem& operator=(const CItem&) = delete;

    void SetEmpty(bool empty) { m_empty = empty; }
    bool IsEmpty() const { return m_empty; }
    void SetIsSpacer(bool spacer) { m_isSpacer = spacer; }
    bool IsSpacer() const { return m_isSpacer; }
    void SetHasSpacers(bool has) { m_hasSpacers = has; }
    bool HasSpacers() const { return m_hasSpacers; }
    void SetSpacerBaseBank(unsigned bank) { m_spacerBaseBank = bank; }
    unsigned GetSpacerBaseBank() const { return m_spacerBaseBank; }
    void SetSpacerBaseEntry(unsigned entry) { m_spacerBaseEntry = entry; }
    unsigned GetSpacerBaseEntry() const { return m_spacerBaseEntry; }

    CFileListSort* GetSortHelper() const { return m_sortHelper; }
    IItemInfo* GetListCtrl() const { return m_listCtrl; }

    void SetInfo(const wxString& info)
    {
        m_info = info;
        m_infoValid = true;
    }
    const wxString& GetInfo() const { return m_info; }
    // Begins reading what the tests of a selection read: the place, size and
    // kind of the row.
    void ReadAheadPlaceSizeAndKind() const
    {
        ReadAheadPlaceAndSize();
        __builtin_prefetch(&m_empty);
    }
    bool IsInfoValid() const { return m_infoValid; }
    void InvalidateInfo() { m_infoValid = false; }

private:
    bool m_empty = true;
    bool m_isSpacer = false;
    bool m_hasSpacers = false;
    unsigned m_spacerBaseBank = 0xFFFFFFFF;
    unsigned m_spacerBaseEntry = 0xFFFFFFFF;
    CFileListSort* m_sortHelper = nullptr;
    IItemInfo* m_listCtrl = nullptr;
    wxString m_info;
    bool m_infoValid = false;
};

// A bank whose locations organize mode lists.
struct SListBank
{
    unsigned bank = 0;
    unsigned entryCount = 0;
};

// Calls step(row) for every row in turn. A row, then its name and Info
// text, are begun a few rows ahead, so that over many rows, which lie apart
// in memory, the step does not wait on each one.
template <typename TStep>
void ForEachRow(const std::vector<CItem*>& rows, TStep&& step)
{
    using Util::kReadAhead;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (i + 2 * kReadAhead < rows.size())
            Util::ReadAhead(rows[i + 2 * kReadAhead], sizeof(CItem));
        if (i + kReadAhead < rows.size())
        {
            const wxString& info = rows[i + kReadAhead]->GetInfo();
            __builtin_prefetch(rows[i + kReadAhead]->GetName().wx_str());
            Util::ReadAhead(info.wx_str(), info.length() * sizeof(wxChar));
        }
        step(rows[i]);
    }
}

// How a list turns a partition's files into rows.
struct SRowRules
{
    unsigned partition = 0;
    bool clavinetHack = false;
    bool organize = false;
    bool searching = false;
    std::vector<SListBank> const* banks = nullptr;
};

// Appends the rows of files to rows (owned by the caller): file rows in address
// order, three spacer rows behind each clavinet file and, in organize mode
// without a search, a free-location row for every missing location of the banks.
void BuildRows(const Protocol::FileTransfer::CFilePtrList& files, const SRowRules& rules, CFileListSort* sortHelper,
               IItemInfo* listCtrl, std::vector<CItem*>& rows);

// The texts of the visible cells, by display position. It only grows.
class CItemCache
{
public:
    struct SCacheRow
    {
        uint32_t generation = 0;  // textValid holds for this generation of the cache only
        std::array<bool, kColCount> textValid{};
        std::array<wxString, kColCount> text;
    };

    CItemCache() = default;

    void Create(unsigned n);
    void Dispose();
    void ReInit(unsigned n);
    unsigned GetRowCount() const { return unsigned(m_rows.size()); }

    bool IsValid(unsigned row, unsigned col) const
    {
        return m_rows[row].generation == m_generation && m_rows[row].textValid[col];
    }
    wxString const& Get(unsigned row, unsigned col) const { return m_rows[row].text[col]; }
    void Set(unsigned row, unsigned col, const wxString& text)
    {
        SCacheRow& cached = m_rows[row];
        if (cached.generation != m_generation)
        {
            cached.textValid.fill(false);
            cached.generation = m_generation;
        }
        cached.text[col] = text;
        cached.textValid[col] = true;
    }
    // Every text, at once however many rows: a row's marks of an older
    // generation count as unset.
    void Invalidate();
    void Invalidate(unsigned row) { m_rows[row].textValid.fill(false); }

private:
    std::vector<SCacheRow> m_rows;
    uint32_t m_generation = 1;  // new rows hold generation 0: nothing valid
};
}  // namespace Brusk::FileManager::View
