/*
 * Turns a partition's files into the rows of a list and keeps the marks that say which cached cell
 * texts still hold. BuildRows first copies each file into a row, with its spacers behind it, and
 * then lets MergeFreeLocations fill the gaps. That order matters, since a spacer must already hold
 * its location when the gaps are sought. The cache drops its texts by moving to a new generation
 * and not by touching its rows.
 */
#include "External/Brusk/FileManager/View/Item.h"

#include "External/Brusk/Protocol/FileTransfer/FilePtrList.h"

namespace Brusk::FileManager::View
{
CItem::CItem() = default;

CItem::CItem(const SFileSpec& spec, CFileListSort* sortHelper, IItemInfo* listCtrl)
    : CFile(spec), m_sortHelper(sortHelper), m_listCtrl(listCtrl)
{
}

CItem::CItem(const CFile& file, CFileListSort* sortHelper, IItemInfo* listCtrl)
    : CFile(file), m_empty(false), m_sortHelper(sortHelper), m_listCtrl(listCtrl)
{
}

CItem::CItem(const CItem& other)
    : CFile(other),
      m_empty(other.m_empty),
      m_isSpacer(other.m_isSpacer),
      m_hasSpacers(other.m_hasSpacers),
      m_spacerBaseBank(other.m_spacerBaseBank),
      m_spacerBaseEntry(other.m_spacerBaseEntry),
      m_sortHelper(other.m_sortHelper),
      m_listCtrl(other.m_listCtrl)
{
}

namespace
{
// A clavinet file takes its own location and the three after it.
constexpr unsigned kClavinetAttr = 4;
constexpr unsigned kSpacerCount = 3;

// Strictly after: a row at the location itself gives false.
bool After(const CItem* row, unsigned bank, unsigned entry)
{
    return row->GetBank() > bank || (row->GetBank() == bank && row->GetEntry() > entry);
}

// With rows at entries 0 and 2 of a bank of four, entry 1 is inserted before 2 and entry 3 is
// appended, which gives 0, 1, 2, 3.
void MergeFreeLocations(const SRowRules& rules, CFileListSort* sortHelper, IItemInfo* listCtrl,
                        std::vector<CItem*>& rows)
{
    // Only moves forward, so the banks must come in the same ascending order as the rows. Each
    // search resumes where the last one ended.
    size_t start = 0;
    for (const SListBank& bank : *rules.banks)
    {
        for (unsigned entry = 0; entry < bank.entryCount; ++entry)
        {
            // The rows are in address order, so the first row not before the
            // location is either its own row or the place to insert it.
            size_t pos = start;
            while (pos < rows.size() && !After(rows[pos], bank.bank, entry) &&
                   !(rows[pos]->GetBank() == bank.bank && rows[pos]->GetEntry() == entry))
                ++pos;
            if (pos < rows.size() && rows[pos]->GetBank() == bank.bank && rows[pos]->GetEntry() == entry)
            {
                start = pos;
                continue;
            }
            CItem* free = new CItem(CItem::SFileSpec(rules.partition, bank.bank, entry), sortHelper, listCtrl);
            if (pos < rows.size())
            {
                rows.insert(rows.begin() + std::ptrdiff_t(pos), free);
                start = pos;
            }
            else
                rows.push_back(free);
        }
    }
}
}  // namespace

void BuildRows(const Protocol::FileTransfer::CFilePtrList& files, const SRowRules& rules, CFileListSort* sortHelper,
               IItemInfo* listCtrl, std::vector<CItem*>& rows)
{
    rows.reserve(rows.size() + files.GetCnt());
    for (auto it = files.Begin(); it != files.End(); ++it)
    {
        CItem* row = new CItem(*it->second, sortHelper, listCtrl);
        rows.push_back(row);
        if (!rules.clavinetHack || row->GetAttrUser() != kClavinetAttr)
            continue;
        row->SetHasSpacers(true);
        for (unsigned k = 1; k <= kSpacerCount; ++k)
        {
            CItem* spacer = new CItem(*row);
            // The copy was made after the flag was set on the file's row, so it has to be cleared
            // here.
            spacer->SetHasSpacers(false);
            // A file at entry 8 gets spacers at 9, 10 and 11, each with 8 as its base entry.
            spacer->SetEntry(row->GetEntry() + k);
            spacer->SetIsSpacer(true);
            spacer->SetSpacerBaseBank(row->GetBank());
            spacer->SetSpacerBaseEntry(row->GetEntry());
            // Keeps a spacer from passing the clavinet test itself.
            spacer->SetAttrUser(0);
            rows.push_back(spacer);
        }
    }
    if (rules.organize && !rules.searching && rules.banks)
        MergeFreeLocations(rules, sortHelper, listCtrl, rows);
}

void CItemCache::Create(unsigned n)
{
    // Fresh rows hold generation 0, which the cache's own counter never keeps, so none of them is
    // valid.
    m_rows.assign(n, SCacheRow());
}

void CItemCache::Dispose()
{
    m_rows.clear();
    // Clearing alone would keep the memory reserved.
    m_rows.shrink_to_fit();
}

void CItemCache::ReInit(unsigned n)
{
    if (n > m_rows.size())
        Create(n);
    // Needed even when no row was added, since the kept rows still hold the texts of the previous
    // list.
    Invalidate();
}

void CItemCache::Invalidate()
{
    // Zero stays reserved for rows never written. Without the reset below, a row last filled in
    // generation 5 would count as valid again once the counter came back to 5.
    if (++m_generation != 0)
        return;
    // Once in four billion: the generations start again from a cache with no mark set.
    for (SCacheRow& row : m_rows)
    {
        row.textValid.fill(false);
        row.generation = 0;
    }
    m_generation = 1;
}
}  // namespace Brusk::FileManager::View
