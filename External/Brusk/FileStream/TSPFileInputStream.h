#pragma once

#include "External/Brusk/FileStream/TavloFileStream.h"

#include <cstdint>

namespace Brusk::FileStream
{
// Reads a sound pack or piano file that starts with the big-endian VTSP
// header. The stream reads the whole file; the probes work on any input
// stream (also on a VBIN container's payload) and leave its position alone.
class CTSPFileInputStream : public CTavloFileInputStreamBase
{
public:
    static constexpr unsigned s_kFirstHeaderSize = 22;
    static constexpr unsigned s_kSecondHeaderSize = 103;  // offsets 22 .. 124
    static constexpr unsigned s_kHeaderSize = s_kFirstHeaderSize + s_kSecondHeaderSize;

    CTSPFileInputStream(wxString const& path, CMetaData& meta, EVerify verify);

    // Both headers, as far as the bytes read reached.
    struct SHeaders
    {
        uint8_t first[s_kFirstHeaderSize];
        uint8_t second[s_kSecondHeaderSize];
        bool firstRead;
        bool secondRead;
    };
    // The headers from the first count bytes of a file or payload.
    static void S_SplitHeaders(uint8_t const* bytes, size_t count, SHeaders* headers);

    static bool S_IsTSP(CTavloFileInputStreamBase& stream);
    static bool S_IsTSP(SHeaders const& headers);
    static EResult S_GetMainType(CTavloFileInputStreamBase& stream, int* mainType);
    static EResult S_GetMainType(SHeaders const& headers, int* mainType);
    static EResult S_GetVersion(CTavloFileInputStreamBase& stream, unsigned int* version);
    static EResult S_GetVersion(SHeaders const& headers, unsigned int* version);
    // Size, bank (main type), entry, category, version and kind of a sound
    // pack of this length whose headers passed the check.
    static void S_ToMetaData(SHeaders const& headers, long long length, CMetaData& meta);
    // 0, 7 (magic or short first header) or 8 (versions; short second header).
    static EResult S_Check(SHeaders const& headers);
    // Both headers at the stream's offsets 0 and 22, restoring the position.
    static void S_ReadHeaders(Brusk::Stream::IInput& stream, SHeaders* headers);

    static bool S_IsFirstVersionAccepted(unsigned int version);
    static bool S_IsSecondVersionAccepted(unsigned int version);

    EResult VerifyChecksum(unsigned int expected);
    EStreamType GetStreamType() const override { return kStreamType_TSP; }

private:
    EResult SumFrom22(unsigned int* sum);
    EResult PopulateMetaData();

    long long m_length = 0;
};
}  // namespace Brusk::FileStream
