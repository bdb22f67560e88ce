#pragma once

// The sort order of a file list: column, direction, the switches that change
// how rows compare, and the musical order of the sample categories.

#include "External/Brusk/FileManager/View/Item.h"

#include <vector>

namespace Brusk::FileManager::View
{
// The weight of each sample category pair in the category model's order.
class CCatSort
{
public:
    CCatSort();
    // 0 for a pair the table does not hold.
    unsigned GetWeight(unsigned main, unsigned sub) const;

private:
    static constexpr unsigned kMainCnt = 19;
    unsigned m_columns = 0;
    std::vector<unsigned> m_weights;  // kMainCnt rows of m_columns
};

extern CCatSort* s_catSort;
extern unsigned s_catSortRefCnt;

unsigned ListSortFunction_GetSortedBank(unsigned bank, const unsigned* table, unsigned count);
bool ListSortFunction_CompareBankEntry(unsigned bankA, unsigned entryA, unsigned bankB, unsigned entryB);

class CFileListSort
{
public:
    enum ESortDir : uint32_t
    {
        kSortAscending = 0,
        kSortDescending = 1
    };
    enum ECmpOrder : uint32_t
    {
        kCmpPlain = 0,
        kCmpFollowDir = 1
    };

    CFileListSort();
    ~CFileListSort();
    CFileListSort(const CFileListSort&) = delete;
    CFileListSort& operator=(const CFileListSort&) = delete;

    void SetSort(EColumn column, ESortDir dir)
    {
        m_column = column;
        m_dir = dir;
    }
    void SetSortToggleCol(EColumn column);
    void SetSortInit();
    EColumn GetSortCol() const { return m_column; }
    ESortDir GetSortDir() const { return m_dir; }
    void SetSamplibCategories(bool on) { m_sampleCategories = on; }
    void SetIsDownloading(bool on) { m_downloading = on; }

    // A row's bank and location, kept beside the rows so that the addresses
    // of many rows are read without reading the rows. A row keeps its
    // address for as long as it is listed.
    struct SRowAddress
    {
        unsigned bank, entry;
    };

    void Set(const std::vector<CItem*>& rows);
    void Clear()
    {
        m_rows.clear();
        m_addresses.clear();
    }
    unsigned GetCnt() const { return unsigned(m_rows.size()); }
    CItem* GetItem(unsigned index) const { return m_rows[index]; }
    const SRowAddress& GetAddress(unsigned index) const { return m_addresses[index]; }
    int GetIndex(const CItem* row) const;
    std::vector<CItem*> const& GetRows() const { return m_rows; }

    void Sort();

    void Hack_SetBankTranslation(const unsigned* table, unsigned count);
    bool Hack_IsBankTranslationEnabled() const { return m_translationEnabled; }
    unsigned Hack_GetTranslatedBank(unsigned bank) const { return bank < kTableLen ? m_table[bank] : bank; }

    static bool CmpBank(CItem* a, CItem* b);
    static bool CmpEntry(CItem* a, CItem* b);
    static bool CmpName(CItem* a, CItem* b);
    static bool CmpExtra(CItem* a, CItem* b);
    static bool CmpVer(CItem* a, CItem* b);
    static bool CmpCategory(CItem* a, CItem* b);
    static bool CmpCategorySamplib(CItem* a, CItem* b);
    static bool CmpSize(CItem* a, CItem* b);
    static bool CmpDate(CItem* a, CItem* b);
    static bool CmpInfo(CItem* a, CItem* b);
    static bool CmpDownloadState(CItem* a, CItem* b);
    static bool CmpBankEntry(CItem* a, CItem* b, ECmpOrder order);
    static bool CmpInt(int x, int y, CItem* a, CItem* b);

private:
    static constexpr unsigned kTableLen = 6;

    unsigned SortedBank(const CItem* row) const;
    void SortByInfo();
    void NoteAddresses();

    EColumn m_column = kColBank;
    ESortDir m_dir = kSortAscending;
    bool m_translationInUse = false;
    const unsigned* m_tableInUse;
    unsigned m_lengthInUse = kTableLen;
    std::vector<CItem*> m_rows;
    std::vector<SRowAddress> m_addresses;  // by display position, as m_rows
    bool m_translationEnabled = false;
    unsigned m_table[kTableLen] = {0, 1, 2, 3, 4, 5};
    bool m_sampleCategories = false;
    bool m_downloading = false;
};
}  // namespace Brusk::FileManager::View
