/*
 * Fills, resets and lazily completes the record of an instrument file. While the CRC is s_kNone,
 * the record asks its hook for it; new and reset records share s_defaultHook, which answers
 * s_kNone again.
 */
#include "External/Brusk/FileStream/MetaData.h"

namespace Brusk::FileStream
{
// Constant-initialised: records built by static initialisers elsewhere may point at it.
CDummyHook s_defaultHook;

EResult CDummyHook::LazyCRC_GetCRC(unsigned int* crc)
{
    if (crc)
        *crc = CMetaData::s_kNone;
    return kResult_Success;
}

CMetaData::CMetaData()
    : m_bank(s_kNone), m_entry(s_kNone), m_crc(s_kNone), m_size(s_kNone), m_version(s_kNone), m_category(s_kNone),
      m_hook(&s_defaultHook)
{
}

CMetaData::CMetaData(unsigned int bank, unsigned int entry, wxString const& name, unsigned int crc, unsigned int size,
                     Brusk::FileSystem::CFileType const& type, wxDateTime const& date, unsigned int version,
                     unsigned int category)
    : m_bank(bank), m_entry(entry), m_crc(crc), m_size(size), m_name(name), m_type(type), m_date(date),
      m_version(version), m_category(category), m_hook(&s_defaultHook)
{
}

// Resets all but the bank and entry. The date becomes the valid time 0, whereas a
// default-constructed record has an invalid date.
void CMetaData::Init()
{
    m_name.clear();
    m_crc = s_kNone;
    m_size = s_kNone;
    m_version = s_kNone;
    m_category = s_kNone;
    m_type.Init();
    m_date = wxDateTime(time_t(0));
    m_hook = &s_defaultHook;
}

unsigned int CMetaData::GetCRC() const
{
    if (m_crc != s_kNone || !m_hook)
        return m_crc;
    // Writes straight into the mutable cache; after an answer of s_kNone the next call asks again.
    m_hook->LazyCRC_GetCRC(&m_crc);
    return m_crc;
}

CMetaData::ILazyCRC* CMetaData::GetLazyCRC() const
{
    return m_hook ? m_hook : &s_defaultHook;
}
}  // namespace Brusk::FileStream
