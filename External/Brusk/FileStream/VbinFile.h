#pragma once

#include "External/Brusk/FileStream/MetaData.h"
#include "External/Brusk/FileStream/Result.h"

#include <wx/wfstream.h>

#include <cstdint>

namespace Brusk::FileStream
{
// The VBIN container header (little-endian). Version 0 uses the first 24
// bytes and is followed by payload and a CRC-16 trailer; version 1 is 44
// bytes with the payload's CRC-32 and no trailer.
class RUZUHeader
{
public:
    static constexpr unsigned s_kSizeV0 = 24;
    static constexpr unsigned s_kSizeV1 = 44;
    static constexpr unsigned s_kTrailerSize = 2;

    RUZUHeader();

    // Reads from the start of the stream: 0, 7, 8, 11, 13 or 17.
    EResult Read(wxFFileInputStream& stream);
    // The header in the first count bytes of a file of this length, with
    // the results of Read.
    EResult Parse(uint8_t const* bytes, size_t count, long long length);
    // The payload's size in a file of this length.
    long long GetPayloadSize(long long length) const;
    // Payload size, bank, entry, category, content version, kind and the
    // CRC that version 1 carries, into meta.
    void ToMetaData(long long length, CMetaData& meta) const;
    EResult GetResult() const { return m_result; }

    unsigned int GetVersion() const { return Get32(4); }
    void SetVersion(unsigned int version) { Set32(4, version); }
    // 24 or 44, by header version.
    unsigned int GetSize() const { return GetVersion() == 1 ? s_kSizeV1 : s_kSizeV0; }
    // Bytes after the payload: the trailer of version 0.
    unsigned int GetCutAtEnd() const { return GetVersion() == 1 ? 0 : s_kTrailerSize; }

    char const* GetTypeCode() const { return reinterpret_cast<char const*>(m_bytes + 8); }
    void SetTypeCode(char const* code);
    unsigned int GetBank() const;
    void SetBank(unsigned int bank) { Set16(12, uint16_t(bank)); }
    unsigned int GetEntry() const;
    void SetEntry(unsigned int entry) { Set16(14, uint16_t(entry)); }
    unsigned int GetCategory() const { return Get32(16); }
    void SetCategory(unsigned int category) { Set32(16, category); }
    unsigned int GetContentVersion() const { return Get32(20); }
    void SetContentVersion(unsigned int version) { Set32(20, version); }
    unsigned int GetPayloadCRC() const { return Get32(24); }
    void SetPayloadCRC(unsigned int crc) { Set32(24, crc); }
    void SetMagic();

    uint8_t const* GetBytes() const { return m_bytes; }

private:
    unsigned int Get32(unsigned offset) const;
    void Set32(unsigned offset, unsigned int value);
    void Set16(unsigned offset, uint16_t value);

    uint8_t m_bytes[s_kSizeV1];
    EResult m_result = kResult_Success;
};

// The 2-byte CRC-16 trailer of a version-0 container.
class RUZUFooter
{
public:
    // Reads the last 2 bytes and puts the position back: 0, 11, 13 or 17.
    EResult Read(wxFFileInputStream& stream);
    EResult GetResult() const { return m_result; }
    uint16_t GetCRC() const { return m_crc; }

private:
    uint16_t m_crc = 0;
    EResult m_result = kResult_Success;
};

// One pass over the file: CRC-16 of bytes 0 .. length - cutAtEnd, CRC-32 of
// bytes start .. length - cutAtEnd; either may be left out (null). The
// stream position is put back. 0, or 11 when a read comes up short.
EResult S_CalcCRC(wxFFileInputStream& stream, unsigned int start, unsigned int cutAtEnd, unsigned short* crc16,
                  unsigned int* crc32);
// Reads count bytes of the open file fd from the given offset, without
// moving its position; returns how many could be read.
size_t S_ReadAt(int fd, void* buffer, size_t count, long long offset);
}  // namespace Brusk::FileStream
