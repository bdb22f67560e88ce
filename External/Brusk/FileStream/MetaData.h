#pragma once

#include "External/Brusk/FileStream/Result.h"
#include "External/Brusk/FileSystem/FileType.h"

#include <wx/datetime.h>
#include <wx/string.h>

namespace Brusk::FileStream
{
// What is known of an instrument file: its place on the instrument, name,
// CRC, size, kind, date, content version and category. 0xFFFFFFFF marks an
// unknown bank, entry, CRC or category.
class CMetaData
{
public:
    // Computes the CRC when it is first wanted (reading a whole file is slow).
    class ILazyCRC
    {
    public:
        virtual EResult LazyCRC_GetCRC(unsigned int* crc) = 0;
        virtual ~ILazyCRC() = default;
    };

    static constexpr unsigned int s_kNone = 0xFFFFFFFF;

    CMetaData();
    CMetaData(unsigned int bank, unsigned int entry, wxString const& name, unsigned int crc, unsigned int size,
              Brusk::FileSystem::CFileType const& type, wxDateTime const& date, unsigned int version,
              unsigned int category);
    CMetaData(CMetaData const& other) = default;
    CMetaData& operator=(CMetaData const& other) = default;

    void Init();

    unsigned int GetBank() const { return m_bank; }
    void SetBank(unsigned int bank) { m_bank = bank; }
    unsigned int GetEntry() const { return m_entry; }
    void SetEntry(unsigned int entry) { m_entry = entry; }
    wxString const& GetName() const { return m_name; }
    void SetName(wxString const& name) { m_name = name; }
    unsigned int GetSize() const { return m_size; }
    void SetSize(unsigned int size) { m_size = size; }
    Brusk::FileSystem::CFileType const& GetFileType() const { return m_type; }
    void SetFileType(Brusk::FileSystem::CFileType const& type) { m_type = type; }
    wxDateTime const& GetDate() const { return m_date; }
    void SetDate(wxDateTime const& date) { m_date = date; }
    unsigned int GetVersion() const { return m_version; }
    void SetVersion(unsigned int version) { m_version = version; }
    unsigned int GetCategory() const { return m_category; }
    void SetCategory(unsigned int category) { m_category = category; }

    void SetCRC(unsigned int crc) { m_crc = crc; }
    // The cached CRC, else the hook's answer (cached once it is known).
    unsigned int GetCRC() const;

    // Begins reading the place and size, for a loop over many records that
    // reads them a few records later.
    void ReadAheadPlaceAndSize() const
    {
        __builtin_prefetch(&m_bank);
        __builtin_prefetch(&m_size);
    }

    void SetLazyCRC(ILazyCRC* hook) { m_hook = hook; }
    ILazyCRC* GetLazyCRC() const;

private:
    // The numbers first, side by side: a loop over many records that reads
    // their places and sizes then reads one line of each.
    unsigned int m_bank;
    unsigned int m_entry;
    mutable unsigned int m_crc;
    unsigned int m_size;
    wxString m_name;
    Brusk::FileSystem::CFileType m_type;
    wxDateTime m_date;
    unsigned int m_version;
    unsigned int m_category;
    ILazyCRC* m_hook;
};

// The hook of a record whose CRC nobody can compute.
class CDummyHook : public CMetaData::ILazyCRC
{
public:
    constexpr CDummyHook() = default;
    EResult LazyCRC_GetCRC(unsigned int* crc) override;
};

extern CDummyHook s_defaultHook;
}  // namespace Brusk::FileStream
