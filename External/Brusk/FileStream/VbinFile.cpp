/*
 * Parses and builds the container header, reads the two-byte trailer and computes checksums over
 * the file. Header numbers are kept as raw little-endian bytes in one array and shifted in and
 * out, so the machine's byte order does not matter. Read fetches the first bytes and hands them to
 * Parse, which decides the result; header size, trailer length and metadata then follow from the
 * stored version. The checksum pass and the trailer read put the stream position back, but reading
 * the header moves it.
 */
#include "External/Brusk/FileStream/VbinFile.h"

#include "instrument-protocol/CRC/CRC.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace Brusk::FileStream
{
namespace VbinFileDetail
{
constexpr size_t kChunk = 0x80000;
}

RUZUHeader::RUZUHeader()
{
    std::memset(m_bytes, 0, sizeof(m_bytes));
}

unsigned int RUZUHeader::Get32(unsigned offset) const
{
    // Each byte is widened to unsigned first; as a promoted int, a top byte of 0x80 or more
    // shifted by 24 would reach the sign bit. Bytes 01 02 00 00 give 0x0201.
    return unsigned(m_bytes[offset]) | (unsigned(m_bytes[offset + 1]) << 8) | (unsigned(m_bytes[offset + 2]) << 16) |
           (unsigned(m_bytes[offset + 3]) << 24);
}

void RUZUHeader::Set32(unsigned offset, unsigned int value)
{
    for (unsigned i = 0; i < 4; ++i)
        m_bytes[offset + i] = uint8_t(value >> (8 * i));
}

void RUZUHeader::Set16(unsigned offset, uint16_t value)
{
    m_bytes[offset] = uint8_t(value);
    m_bytes[offset + 1] = uint8_t(value >> 8);
}

void RUZUHeader::SetTypeCode(char const* code)
{
    std::memcpy(m_bytes + 8, code, 4);
}

void RUZUHeader::SetMagic()
{
    std::memcpy(m_bytes, "VBIN", 4);
}

// The field has 16 bits; 0xFFFF is what "no bank" (0xFFFFFFFF) becomes when
// written, so it reads back as no bank.
unsigned int RUZUHeader::GetBank() const
{
    const unsigned bank = unsigned(m_bytes[12]) | (unsigned(m_bytes[13]) << 8);
    return bank == 0xFFFF ? 0xFFFFFFFFu : bank;
}

unsigned int RUZUHeader::GetEntry() const
{
    // The step through int16_t extends the sign: a stored 0xFFFE reads back as 0xFFFFFFFE, while
    // 0x0005 stays 5.
    const auto entry = int16_t(uint16_t(unsigned(m_bytes[14]) | (unsigned(m_bytes[15]) << 8)));
    return unsigned(int(entry));
}

EResult RUZUHeader::Read(wxFFileInputStream& stream)
{
    const wxFileOffset length = stream.GetLength();
    if (length == wxInvalidOffset || length <= 25)
        return m_result = kResult_TooSmall;
    if (stream.SeekI(0, wxFromStart) == wxInvalidOffset)
        return m_result = kResult_StreamSeek;
    // Never past the end, so that the stream stays usable.
    uint8_t bytes[s_kSizeV1];
    const size_t got = stream.Read(bytes, size_t(std::min<wxFileOffset>(length, s_kSizeV1))).LastRead();
    return Parse(bytes, got, length);
}

EResult RUZUHeader::Parse(uint8_t const* bytes, size_t count, long long length)
{
    if (length <= 25)
        return m_result = kResult_TooSmall;
    // Version 0 fills just 24 bytes; the clearing leaves the rest zero, so GetPayloadCRC gives 0
    // for it.
    std::memset(m_bytes, 0, sizeof(m_bytes));
    if (count < s_kSizeV0)
        return m_result = kResult_StreamRead;
    std::memcpy(m_bytes, bytes, s_kSizeV0);
    // The version decides how many bytes are needed, so it is looked at before the magic: a
    // 30-byte file with 1 in that field is too small, whatever its first four bytes are.
    if (GetVersion() == 1)
    {
        if (length < (long long)s_kSizeV1)
            return m_result = kResult_TooSmall;
        if (count < s_kSizeV1)
            return m_result = kResult_StreamRead;
        std::memcpy(m_bytes, bytes, s_kSizeV1);
    }
    if (std::memcmp(m_bytes, "VBIN", 4) != 0)
        return m_result = kResult_Tag;
    if (GetVersion() >= 2)
        return m_result = kResult_Version;
    return m_result = kResult_Success;
}

long long RUZUHeader::GetPayloadSize(long long length) const
{
    // For 100 bytes, version 0 gives 100 - 2 - 24 = 74 and version 1 gives 100 - 0 - 44 = 56.
    const long long size = length - GetCutAtEnd() - GetSize();
    return size < 0 ? 0 : size;
}

void RUZUHeader::ToMetaData(long long length, CMetaData& meta) const
{
    // Version 0 stores no CRC-32, so the CRC already in meta is left alone.
    if (GetVersion() == 1)
        meta.SetCRC(GetPayloadCRC());
    meta.SetSize(unsigned(GetPayloadSize(length)));
    meta.SetBank(GetBank());
    meta.SetEntry(GetEntry());
    meta.SetCategory(GetCategory());
    meta.SetVersion(GetContentVersion());
    meta.SetFileType(Brusk::FileSystem::CFileType(Brusk::FileSystem::CFileType::Ext2Type(GetTypeCode())));
}

EResult RUZUFooter::Read(wxFFileInputStream& stream)
{
    const wxFileOffset length = stream.GetLength();
    if (length == wxInvalidOffset || length < 2)
        return m_result = kResult_TooSmall;
    const wxFileOffset saved = stream.TellI();
    if (stream.SeekI(length - 2, wxFromStart) == wxInvalidOffset)
        return m_result = kResult_StreamSeek;
    uint8_t bytes[2] = {0, 0};
    const size_t got = stream.Read(bytes, 2).LastRead();
    // Done before the count is tested, so that a short read restores the position too.
    stream.SeekI(saved == wxInvalidOffset ? 0 : saved, wxFromStart);
    if (got != 2)
        return m_result = kResult_StreamRead;
    m_crc = uint16_t(bytes[0] | (bytes[1] << 8));
    return m_result = kResult_Success;
}

EResult S_CalcCRC(wxFFileInputStream& stream, unsigned int start, unsigned int cutAtEnd, unsigned short* crc16,
                  unsigned int* crc32)
{
    Pellix::CRC::CCRC16 c16;
    Pellix::CRC::CCRC32X c32;
    EResult result = kResult_Success;

    const wxFileOffset saved = stream.TellI();
    const wxFileOffset length = stream.GetLength();
    // A cut longer than the file gives 0: nothing is read, and the result is success with the
    // checksums of no bytes.
    const wxFileOffset end = (length == wxInvalidOffset || length < wxFileOffset(cutAtEnd)) ? 0 : length - cutAtEnd;
    if (end > 0)
    {
        if (stream.SeekI(0, wxFromStart) == wxInvalidOffset)
            result = kResult_StreamRead;
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[VbinFileDetail::kChunk]);
        wxFileOffset pos = 0;
        // Bytes still to keep out of the CRC-32 (those before start).
        wxFileOffset skip = start;
        while (result == kResult_Success && pos < end)
        {
            // No more is asked for than lies before end, so a smaller count is a read failure, not
            // the normal end of the file.
            const size_t want = size_t(std::min<wxFileOffset>(end - pos, wxFileOffset(VbinFileDetail::kChunk)));
            const size_t got = stream.Read(buffer.get(), want).LastRead();
            if (got != want)
            {
                result = kResult_StreamRead;
                break;
            }
            if (crc16)
                c16.CalcBuffer(buffer.get(), unsigned(got));
            if (crc32)
            {
                // With start 24, a full first chunk of 524288 bytes gives the CRC-32 its last
                // 524264, and skip drops to 0 for later chunks.
                const size_t skipped = size_t(std::min<wxFileOffset>(skip, wxFileOffset(got)));
                skip -= wxFileOffset(skipped);
                c32.CalcBuffer(buffer.get() + skipped, unsigned(got - skipped));
            }
            pos += wxFileOffset(got);
        }
    }
    stream.SeekI(saved == wxInvalidOffset ? 0 : saved, wxFromStart);
    if (crc16)
        *crc16 = c16.Get();
    if (crc32)
        *crc32 = c32.Get();
    return result;
}

size_t S_ReadAt(int fd, void* buffer, size_t count, long long offset)
{
    auto* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count)
    {
        // pread may return less than asked, so the loop goes on from done. End of file or an error
        // other than an interruption stops it, and callers must compare the result with count.
        const ssize_t n = ::pread(fd, bytes + done, count - done, off_t(offset + (long long)done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done;
}
}  // namespace Brusk::FileStream
