/*
 * Opens and probes files that start with VTSP. The probes gather the headers in an SHeaders, test
 * them and take single bytes from fixed offsets. The constructor first sums everything behind the
 * first header and compares that with the stored sum, unless told to skip it, and only then fills
 * the caller's record. The probes that read from a stream put its position back.
 */
#include "External/Brusk/FileStream/TSPFileInputStream.h"

#include "External/Brusk/FileStream/InstrumentName.h"
#include "External/Brusk/FileStream/PianoVersion.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "instrument-protocol/CRC/Checksum.h"

#include <wx/filename.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace Brusk::FileStream
{
namespace TSPDetail
{
constexpr size_t kSumChunk = 0x10000;
constexpr unsigned kSecondVersionOffset = 0;  // within the second header
constexpr unsigned kMainTypeOffset = 2;
constexpr unsigned kMinorOffset = 4;
constexpr unsigned kEntryOffset = 102;

unsigned Be16(uint8_t const* p)
{
    return (unsigned(p[0]) << 8) | p[1];
}

unsigned Be32(uint8_t const* p)
{
    return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | p[3];
}

// Succeeds only when all size bytes arrive. The position is left moved, so callers save and
// restore it.
bool ReadAt(Brusk::Stream::IInput& stream, long long offset, uint8_t* out, size_t size)
{
    if (stream.SetPos(offset) < 0)
        return false;
    return stream.Read(out, size).LastRead() == size;
}
}  // namespace TSPDetail

using namespace TSPDetail;

bool CTSPFileInputStream::S_IsFirstVersionAccepted(unsigned int version)
{
    // Compared as stored, in BCD: above the range 0x423 to 0x430 only three single versions pass.
    return (version >= 0x423 && version <= 0x430) || version == 0x440 || version == 0x450 || version == 0x464;
}

bool CTSPFileInputStream::S_IsSecondVersionAccepted(unsigned int version)
{
    // The range starts lower than for the first header: 0x407 passes here but not there.
    return (version >= 0x407 && version <= 0x430) || version == 0x440 || version == 0x450 || version == 0x464;
}

void CTSPFileInputStream::S_ReadHeaders(Brusk::Stream::IInput& stream, SHeaders* headers)
{
    std::memset(headers, 0, sizeof(*headers));
    const long long saved = stream.GetPos();
    headers->firstRead = ReadAt(stream, 0, headers->first, s_kFirstHeaderSize);
    headers->secondRead =
        headers->firstRead && ReadAt(stream, s_kFirstHeaderSize, headers->second, s_kSecondHeaderSize);
    // A negative saved position means GetPos failed; the stream then goes back to its start.
    stream.SetPos(saved < 0 ? 0 : saved);
}

void CTSPFileInputStream::S_SplitHeaders(uint8_t const* bytes, size_t count, SHeaders* headers)
{
    std::memset(headers, 0, sizeof(*headers));
    headers->firstRead = count >= s_kFirstHeaderSize;
    // The second header counts only when it is whole: with 124 bytes firstRead is true, secondRead
    // is false and the second header stays zero.
    headers->secondRead = count >= s_kHeaderSize;
    std::memcpy(headers->first, bytes, std::min<size_t>(count, s_kFirstHeaderSize));
    if (headers->secondRead)
        std::memcpy(headers->second, bytes + s_kFirstHeaderSize, s_kSecondHeaderSize);
}

// A file too short for the headers is taken as no sound pack (first header)
// or as a header this reader cannot use (second header).
EResult CTSPFileInputStream::S_Check(SHeaders const& headers)
{
    // The magic is tested before any version, so a foreign file gives kResult_Tag and never
    // kResult_Version.
    if (!headers.firstRead || std::memcmp(headers.first, "VTSP", 4) != 0)
        return kResult_Tag;
    if (!S_IsFirstVersionAccepted(Be16(headers.first + 4)))
        return kResult_Version;
    if (!headers.secondRead || !S_IsSecondVersionAccepted(Be16(headers.second + kSecondVersionOffset)))
        return kResult_Version;
    return kResult_Success;
}

bool CTSPFileInputStream::S_IsTSP(CTavloFileInputStreamBase& stream)
{
    SHeaders headers;
    const long long saved = stream.GetPos();
    // Only the first header is read. The rest of the struct stays unset, so the overload called
    // below must look at nothing but the first header.
    headers.firstRead = ReadAt(stream, 0, headers.first, s_kFirstHeaderSize);
    stream.SetPos(saved < 0 ? 0 : saved);
    return S_IsTSP(headers);
}

bool CTSPFileInputStream::S_IsTSP(SHeaders const& headers)
{
    return headers.firstRead && std::memcmp(headers.first, "VTSP", 4) == 0 &&
           S_IsFirstVersionAccepted(Be16(headers.first + 4));
}

EResult CTSPFileInputStream::S_GetMainType(CTavloFileInputStreamBase& stream, int* mainType)
{
    SHeaders headers;
    S_ReadHeaders(stream, &headers);
    return S_GetMainType(headers, mainType);
}

EResult CTSPFileInputStream::S_GetMainType(SHeaders const& headers, int* mainType)
{
    const EResult result = S_Check(headers);
    // *mainType is written on success only; on failure the caller's value stays.
    if (result == kResult_Success)
        *mainType = headers.second[kMainTypeOffset];
    return result;
}

EResult CTSPFileInputStream::S_GetVersion(CTavloFileInputStreamBase& stream, unsigned int* version)
{
    SHeaders headers;
    S_ReadHeaders(stream, &headers);
    return S_GetVersion(headers, version);
}

EResult CTSPFileInputStream::S_GetVersion(SHeaders const& headers, unsigned int* version)
{
    const EResult result = S_Check(headers);
    if (result != kResult_Success)
        return result;
    unsigned int format = 0;
    // For 0x464 the format is 6, and a minor byte of 3 makes the version 6 * 100 + 3 * 10 = 630. A
    // version such as 0x423 passes S_Check but has no format, so it ends as kResult_Version.
    if (!Pellix::Piano::GetFormat(Pellix::Piano::Version2BCD(Be16(headers.first + 4)), &format))
        return kResult_Version;
    *version = format * 100 + unsigned(headers.second[kMinorOffset]) * 10;
    return kResult_Success;
}

CTSPFileInputStream::CTSPFileInputStream(wxString const& path, CMetaData& meta, EVerify verify)
    : CTavloFileInputStreamBase(path, meta)
{
    // Must come before the sum and the record, which both use this length.
    m_length = CTavloFileInputStreamBase::GetSize();
    if (verify == kVerify_Check)
    {
        uint8_t first[s_kFirstHeaderSize] = {};
        const long long saved = GetPos();
        // The first header holds the expected sum at offset 6, outside the summed bytes.
        const bool haveFirst = ReadAt(*this, 0, first, s_kFirstHeaderSize);
        SetPos(saved < 0 ? 0 : saved);
        unsigned int sum = 0;
        const EResult summed = SumFrom22(&sum);
        // A file too short for its first header is left to the header check.
        if (haveFirst && (summed != kResult_Success || sum != Be32(first + 6)))
            SetResult(kResult_Checksum);
    }
    if (GetResult() == kResult_Success && !IsOk())
        SetResult(GetLastError());
    SetPos(0);
    // PopulateMetaData hands an earlier error back unchanged, so a checksum failure survives this
    // assignment and the record is not filled.
    SetResult(PopulateMetaData());
    if (GetResult() == kResult_Success && !IsOk())
        SetResult(kResult_Stream);
}

// Sums from offset 22 to the end of the file, passing each partial sum into the next call. A file
// of 22 bytes or fewer has the sum 0 and counts as success.
EResult CTSPFileInputStream::SumFrom22(unsigned int* sum)
{
    *sum = 0;
    if (m_length <= s_kFirstHeaderSize)
        return kResult_Success;
    const long long saved = GetPos();
    EResult result = kResult_Success;
    if (SetPos(s_kFirstHeaderSize) < 0)
        result = kResult_StreamSeek;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kSumChunk]);
    long long left = m_length - s_kFirstHeaderSize;
    while (result == kResult_Success && left > 0)
    {
        // A file of 70022 bytes leaves 70000 to sum: one chunk of 65536 and one of 4464.
        const size_t want = size_t(std::min<long long>(left, (long long)kSumChunk));
        const size_t got = Read(buffer.get(), want).LastRead();
        *sum = Pellix::Checksum::Get32(buffer.get(), unsigned(got), *sum);
        // Ends the loop; without it a read that delivers nothing would repeat forever.
        if (got != want)
            result = kResult_StreamRead;
        left -= (long long)got;
    }
    SetPos(saved < 0 ? 0 : saved);
    return result;
}

EResult CTSPFileInputStream::PopulateMetaData()
{
    if (GetResult() != kResult_Success)
        return GetResult();
    SHeaders headers;
    S_ReadHeaders(*this, &headers);
    // Wrong magic and refused versions alike become kResult_Header here, unlike in the static
    // probes.
    if (S_Check(headers) != kResult_Success)
        return kResult_Header;

    CMetaData& meta = GetMetaData();
    const wxFileName name(GetFileName(), wxPATH_NATIVE);
    meta.SetName(NameFromFileName(name.GetName()));
    meta.SetDate(Brusk::FileSystem::Fix_GetModificationTime(name.GetFullPath()));
    S_ToMetaData(headers, m_length, meta);
    SetPos(0);
    return kResult_Success;
}

void CTSPFileInputStream::S_ToMetaData(SHeaders const& headers, long long length, CMetaData& meta)
{
    meta.SetSize(unsigned(length));
    meta.SetBank(headers.second[kMainTypeOffset]);
    // The byte holds the entry plus one: 1 means entry 0, and 0 means that the file names no
    // entry.
    const unsigned entryPlusOne = headers.second[kEntryOffset];
    meta.SetEntry(entryPlusOne == 0 ? CMetaData::s_kNone : entryPlusOne - 1);
    meta.SetCategory(CMetaData::s_kNone);
    // Stays in BCD, so 0x464 is stored as 1124. S_GetVersion gives a different number, built from
    // the format and the minor byte.
    meta.SetVersion(Be16(headers.first + 4));
    meta.SetFileType(Brusk::FileSystem::CFileType::s_kTSP);
}

EResult CTSPFileInputStream::VerifyChecksum(unsigned int expected)
{
    unsigned int sum = 0;
    // A failed seek or read is also reported as a checksum error.
    if (SumFrom22(&sum) != kResult_Success)
        return kResult_Checksum;
    return sum == expected ? kResult_Success : kResult_Checksum;
}
}  // namespace Brusk::FileStream
