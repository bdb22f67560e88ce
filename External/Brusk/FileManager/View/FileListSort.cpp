/*
 * Orders the rows of a file list by a chosen column and direction. Sort picks a static comparator
 * for the column, and comparators reach the settings of a list through the row's sort helper. Most
 * ties are settled by bank and entry, with banks optionally mapped through a translation table.
 * m_addresses runs parallel to m_rows and must be rebuilt or permuted whenever the rows change
 * order. The info column takes a separate path that sorts precomputed keys. Category weights live
 * in one table shared by the helpers and counted by reference.
 */
#include "External/Brusk/FileManager/View/FileListSort.h"

#include "instrument-protocol/TavloSmp/Category.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Brusk::FileManager::View
{
// Created with the first CFileListSort and deleted with the last one.
CCatSort* s_catSort = nullptr;
unsigned s_catSortRefCnt = 0;

CCatSort::CCatSort()
{
    using namespace Pellix::TavloSmp;
    // The width of the table must be final before it is allocated, so the pairs are walked once
    // for the size and again for the weights.
    for (unsigned main = 0; main < kMainCnt; ++main)
        m_columns = std::max(m_columns, GetSubCategoryCnt(EMainCat(main)));
    // A pair of the order whose sub number lies past the largest count still gets its cell.
    for (CCatIterator it(CCatIterator::Begin()), end(CCatIterator::End()); it != end; ++it)
        if ((*it).main < kMainCnt)
            m_columns = std::max(m_columns, unsigned((*it).sub) + 1);
    // Stored flat, row by row: with 10 columns, main 2 and sub 3 land at index 23. Cells that the
    // iterator does not visit keep weight 0.
    m_weights.assign(kMainCnt * m_columns, 0);
    for (CCatIterator it(CCatIterator::Begin()), end(CCatIterator::End()); it != end; ++it)
    {
        const SCatPair pair = *it;
        if (pair.main < kMainCnt)
            m_weights[pair.main * m_columns + pair.sub] = it.GetPos();
    }
}

// Out-of-range pairs weigh 0, the same as cells without a position.
unsigned CCatSort::GetWeight(unsigned main, unsigned sub) const
{
    if (main >= kMainCnt || sub >= m_columns)
        return 0;
    return m_weights[main * m_columns + sub];
}

// Banks past the table map to themselves: with the table {2, 0, 1}, bank 0 sorts as 2 and bank 5
// stays 5.
unsigned ListSortFunction_GetSortedBank(unsigned bank, const unsigned* table, unsigned count)
{
    return bank < count ? table[bank] : bank;
}

// The entry matters only within one bank, so (1, 9) comes before (2, 0). Equal addresses give
// false, as std::sort requires.
bool ListSortFunction_CompareBankEntry(unsigned bankA, unsigned entryA, unsigned bankB, unsigned entryB)
{
    return bankA < bankB || (bankA == bankB && entryA < entryB);
}

CFileListSort::CFileListSort() : m_tableInUse(m_table)
{
    if (s_catSortRefCnt++ == 0)
        s_catSort = new CCatSort();
}

CFileListSort::~CFileListSort()
{
    if (--s_catSortRefCnt == 0)
    {
        delete s_catSort;
        s_catSort = nullptr;
    }
}

// Choosing the current column again flips the direction; a new column keeps the direction in
// force. This does not reorder the rows, so Sort has to follow.
void CFileListSort::SetSortToggleCol(EColumn column)
{
    if (column == m_column)
    {
        if (m_dir == kSortAscending)
            m_dir = kSortDescending;
        else if (m_dir == kSortDescending)
            m_dir = kSortAscending;
    }
    m_column = column;
    SetSortInit();
}

// Turning bank translation on or off takes effect here, not in Hack_SetBankTranslation.
void CFileListSort::SetSortInit()
{
    m_translationInUse = m_translationEnabled;
    m_tableInUse = m_table;
    m_lengthInUse = kTableLen;
}

// Copies the pointers, not the rows, so the rows must stay alive while this object uses them.
void CFileListSort::Set(const std::vector<CItem*>& rows)
{
    m_rows = rows;
    NoteAddresses();
}

// Keeps m_addresses[i] describing m_rows[i], and has to run again after the rows are replaced or
// reordered.
void CFileListSort::NoteAddresses()
{
    m_addresses.resize(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
    {
        // Fetches a row some steps ahead so that it is in the cache when the loop gets there; the
        // bound keeps the index inside the vector.
        if (i + Util::kReadAhead < m_rows.size())
            __builtin_prefetch(m_rows[i + Util::kReadAhead]);
        m_addresses[i] = {m_rows[i]->GetBank(), m_rows[i]->GetEntry()};
    }
}

// A linear search by pointer, with -1 for a row that is not in the list.
int CFileListSort::GetIndex(const CItem* row) const
{
    auto it = std::find(m_rows.begin(), m_rows.end(), row);
    return it == m_rows.end() ? -1 : int(it - m_rows.begin());
}

// A null table or a zero count turns translation off. The values are copied, at most kTableLen of
// them, so the caller's table need not outlive the call.
void CFileListSort::Hack_SetBankTranslation(const unsigned* table, unsigned count)
{
    m_translationEnabled = table && count;
    if (m_translationEnabled)
        std::copy(table, table + std::min(count, kTableLen), m_table);
}

unsigned CFileListSort::SortedBank(const CItem* row) const
{
    const unsigned bank = row->GetBank();
    return m_translationInUse ? ListSortFunction_GetSortedBank(bank, m_tableInUse, m_lengthInUse) : bank;
}

// The helper of the first row supplies the translation and the direction for both. Sort produces
// descending order by sorting the reversed range, so swapping the operands here cancels that for
// ties: two rows with equal names in banks 1 and 3 show bank 1 first in either direction.
bool CFileListSort::CmpBankEntry(CItem* a, CItem* b, ECmpOrder order)
{
    const CFileListSort* s = a->GetSortHelper();
    const unsigned bankA = s ? s->SortedBank(a) : a->GetBank();
    const unsigned bankB = s ? s->SortedBank(b) : b->GetBank();
    if (order == kCmpFollowDir && s && s->m_dir == kSortDescending)
        return ListSortFunction_CompareBankEntry(bankB, b->GetEntry(), bankA, a->GetEntry());
    return ListSortFunction_CompareBankEntry(bankA, a->GetEntry(), bankB, b->GetEntry());
}

bool CFileListSort::CmpInt(int x, int y, CItem* a, CItem* b)
{
    if (x != y)
        return x < y;
    return CmpBankEntry(a, b, kCmpFollowDir);
}

// Ignores the direction, unlike the tie-break, so that a descending bank column really runs
// backwards.
bool CFileListSort::CmpBank(CItem* a, CItem* b)
{
    const CFileListSort* s = a->GetSortHelper();
    const unsigned bankA = s ? s->SortedBank(a) : a->GetBank();
    const unsigned bankB = s ? s->SortedBank(b) : b->GetBank();
    return ListSortFunction_CompareBankEntry(bankA, a->GetEntry(), bankB, b->GetEntry());
}

bool CFileListSort::CmpEntry(CItem* a, CItem* b)
{
    return CmpBank(a, b);
}

namespace
{
// -1, 0 or 1, or the tie-break on 0.
bool ByText(int cmp, CItem* a, CItem* b)
{
    if (cmp != 0)
        return cmp < 0;
    return CFileListSort::CmpBankEntry(a, b, CFileListSort::kCmpFollowDir);
}

// Takes the text after the last underscore: "a_b_c" gives "c", a name without one is used whole,
// and a trailing one gives an empty text.
wxString ExtraOf(const wxString& name)
{
    const int pos = name.Find('_', true);
    return pos == wxNOT_FOUND ? name : name.Mid(size_t(pos) + 1);
}

// Empty rows and invalid dates count as 0, which puts them together in the order.
long long TimeOf(const CItem* row)
{
    if (row->IsEmpty() || !row->GetDate().IsValid())
        return 0;
    return row->GetDate().GetValue().GetValue();
}

// The value 0xFFFFFFFF is not decoded and weighs 0, like a category without a position.
unsigned WeightOf(unsigned category)
{
    if (category == 0xFFFFFFFF || !s_catSort)
        return 0;
    Pellix::TavloSmp::EMainCat main;
    unsigned char sub;
    Pellix::TavloSmp::DecodeCategory(category, &main, &sub);
    return s_catSort->GetWeight(unsigned(main), sub);
}

// Uses the row's stored text if it is valid; otherwise the list control formats it, and a row
// without a control has an empty text.
wxString InfoOf(CItem* row)
{
    if (row->IsInfoValid())
        return row->GetInfo();
    return row->GetListCtrl() ? row->GetListCtrl()->FormatInfo(row) : wxString();
}
}  // namespace

bool CFileListSort::CmpName(CItem* a, CItem* b)
{
    return ByText(a->GetName().CmpNoCase(b->GetName()), a, b);
}

bool CFileListSort::CmpExtra(CItem* a, CItem* b)
{
    return ByText(ExtraOf(a->GetName()).CmpNoCase(ExtraOf(b->GetName())), a, b);
}

bool CFileListSort::CmpVer(CItem* a, CItem* b)
{
    return CmpInt(int(a->GetVersion()), int(b->GetVersion()), a, b);
}

bool CFileListSort::CmpCategory(CItem* a, CItem* b)
{
    return CmpInt(int(a->GetCategory()), int(b->GetCategory()), a, b);
}

// Follows the position in the category order rather than the raw category number.
bool CFileListSort::CmpCategorySamplib(CItem* a, CItem* b)
{
    return CmpInt(int(WeightOf(a->GetCategory())), int(WeightOf(b->GetCategory())), a, b);
}

bool CFileListSort::CmpSize(CItem* a, CItem* b)
{
    return CmpInt(int(a->GetSize()), int(b->GetSize()), a, b);
}

// Compares the 64-bit times directly, because CmpInt would cut them down to int.
bool CFileListSort::CmpDate(CItem* a, CItem* b)
{
    const long long ta = TimeOf(a), tb = TimeOf(b);
    if (ta != tb)
        return ta < tb;
    return CmpBankEntry(a, b, kCmpFollowDir);
}

// Status decides first, then the text without regard to case, then the flag, then the address.
// SortByInfo repeats this order on its keys, so a change here is needed there too.
bool CFileListSort::CmpInfo(CItem* a, CItem* b)
{
    if (a->GetStatus() != b->GetStatus())
        return int(a->GetStatus()) < int(b->GetStatus());
    const int cmp = InfoOf(a).CmpNoCase(InfoOf(b));
    if (cmp != 0)
        return cmp < 0;
    return CmpInt(int(a->GetFlag()), int(b->GetFlag()), a, b);
}

bool CFileListSort::CmpDownloadState(CItem* a, CItem* b)
{
    // Most rows of a queue share a flag: left unordered, the list would read as scrambled.
    if (a->GetFlag() != b->GetFlag())
        return int(a->GetFlag()) > int(b->GetFlag());
    return CmpBankEntry(a, b, kCmpFollowDir);
}

void CFileListSort::Sort()
{
    bool (*cmp)(CItem*, CItem*) = nullptr;
    switch (m_column)
    {
    case kColBank: cmp = CmpBank; break;
    case kColEntry: cmp = CmpEntry; break;
    case kColName: cmp = CmpName; break;
    case kColExtra: cmp = CmpExtra; break;
    case kColVersion: cmp = CmpVer; break;
    case kColCategory: cmp = m_sampleCategories ? CmpCategorySamplib : CmpCategory; break;
    case kColSize: cmp = CmpSize; break;
    case kColDate: cmp = CmpDate; break;
    case kColInfo: cmp = m_downloading ? CmpDownloadState : CmpInfo; break;
    case kColDownloadState: cmp = CmpDownloadState; break;
    default: return;
    }
    // SortByInfo reorders m_addresses itself, so the refresh at the end is not needed on this
    // path.
    if (cmp == CmpInfo)
        return SortByInfo();
    // Sorting through reverse iterators gives descending order with the same strict comparator.
    // Negating the comparator would make equal rows each precede the other, which std::sort does
    // not allow.
    if (m_dir == kSortAscending)
        std::sort(m_rows.begin(), m_rows.end(), cmp);
    else
        std::sort(m_rows.rbegin(), m_rows.rend(), cmp);
    NoteAddresses();
}

void CFileListSort::SortByInfo()
{
    // CmpInfo's order on keys read once per row: each row's text folded once
    // and ranked among the distinct texts, so that the sort compares numbers
    // held side by side rather than texts behind every row.
    struct SKeyed
    {
        int status;
        // Holds an index into folded at first, and the alphabetical rank once the texts are
        // sorted.
        uint32_t text;
        int flag;
        unsigned bank, entry;
        uint32_t from;    // the row's position before the sort
        bool descending;  // the row's own helper breaks ties the other way round
    };
    std::vector<SKeyed> keyed;
    keyed.reserve(m_rows.size());
    // Most rows share a few texts: a text is read in place and folded once,
    // however many rows show it.
    std::deque<wxString> made;  // the texts no row holds
    // The keys are views into texts held by the rows or by made. A deque does not move its strings
    // as it grows, so the views stay valid.
    std::unordered_map<std::wstring_view, uint32_t> byText;
    std::unordered_map<std::wstring, uint32_t> byFolded;
    // Leads from a text's number to the number of its folded form, so "Pad" and "pad" end up
    // sharing one.
    std::vector<uint32_t> foldedOf;
    std::vector<const std::wstring*> folded;
    ForEachRow(m_rows, [&](CItem* row) {
        const wxString& info = row->IsInfoValid() ? row->GetInfo() : made.emplace_back(InfoOf(row));
        const auto [text, isNew] = byText.try_emplace(std::wstring_view(info.wx_str(), info.length()), uint32_t(foldedOf.size()));
        if (isNew)
        {
            const auto [it, isNewFolded] = byFolded.try_emplace(info.Lower().ToStdWstring(), uint32_t(folded.size()));
            // Map nodes stay put on a rehash, so the address of the key can be kept.
            if (isNewFolded)
                folded.push_back(&it->first);
            foldedOf.push_back(it->second);
        }
        const CFileListSort* s = row->GetSortHelper();
        // The count of keys so far serves as the row's position, which relies on the rows being
        // visited in the order of m_rows.
        keyed.push_back({int(row->GetStatus()), foldedOf[text->second], int(row->GetFlag()),
                         s ? s->SortedBank(row) : row->GetBank(), row->GetEntry(), uint32_t(keyed.size()),
                         s && s->m_dir == kSortDescending});
    });
    std::vector<uint32_t> order(folded.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return *folded[a] < *folded[b]; });
    // Inverts the sorted order. For the texts pad, bass, lead the order is {1, 2, 0} and the rank
    // becomes {2, 0, 1}, so comparing ranks equals comparing texts.
    std::vector<uint32_t> rank(folded.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        rank[order[i]] = i;
    for (SKeyed& k : keyed)
        k.text = rank[k.text];
    const auto less = [](const SKeyed& a, const SKeyed& b) {
        if (a.status != b.status)
            return a.status < b.status;
        if (a.text != b.text)
            return a.text < b.text;
        if (a.flag != b.flag)
            return a.flag < b.flag;
        // Reads the flag from the first operand, as CmpBankEntry does with the first row's helper.
        if (a.descending)
            return ListSortFunction_CompareBankEntry(b.bank, b.entry, a.bank, a.entry);
        return ListSortFunction_CompareBankEntry(a.bank, a.entry, b.bank, b.entry);
    };
    if (m_dir == kSortAscending)
        std::sort(keyed.begin(), keyed.end(), less);
    else
        std::sort(keyed.rbegin(), keyed.rend(), less);
    // The positions refer to the old order, so both vectors are built aside and swapped in when
    // complete. Moving the addresses along with the rows avoids reading every row again.
    std::vector<CItem*> rows(keyed.size());
    std::vector<SRowAddress> addresses(keyed.size());
    for (size_t i = 0; i < keyed.size(); ++i)
    {
        rows[i] = m_rows[keyed[i].from];
        addresses[i] = m_addresses[keyed[i].from];
    }
    m_rows.swap(rows);
    m_addresses.swap(addresses);
}
}  // namespace Brusk::FileManager::View
