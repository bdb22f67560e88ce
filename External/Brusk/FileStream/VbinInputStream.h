#pragma once

#include "External/Brusk/FileStream/TavloFileStream.h"
#include "External/Brusk/FileStream/VbinFile.h"

#include <functional>

namespace Brusk::FileStream
{
// Reads the payload of a VBIN container; positions and sizes are those of
// the payload. Opening checks the header (and, when asked, the checksum) and
// fills the caller's meta data.
class RUZUFileInputStream : public CTavloFileInputStreamBase, public CMetaData::ILazyCRC
{
public:
    RUZUFileInputStream(wxString const& path, CMetaData& meta, EVerify verify);
    ~RUZUFileInputStream() override;

    // True for a container, also one of a version this reader refuses.
    static bool S_IsBIN(CTavloFileInputStreamBase& probe);

    bool IsOk() const override;
    IInput& Read(void* buffer, size_t count) override;
    size_t LastRead() const override;
    long long SetPos(long long position) override;
    long long GetPos() const override;
    long long GetSize() const override;
    EStreamType GetStreamType() const override { return kStreamType_VBIN; }
    EResult LazyCRC_GetCRC(unsigned int* crc) override;

    // Reads the whole payload (GetSize() bytes, from position 0) into dst and
    // tests its checksums as it goes, a piece at a time while the piece is
    // still in the processor's cache; false when the read falls short or a
    // checksum fails. The result is kept as by the check when opening. A
    // null dst only checks the payload, holding a piece of it at a time.
    bool ReadVerifiedPayload(uint8_t* dst, size_t size);
    // Runs work(0) .. work(pieces - 1), each once, perhaps several at once,
    // and returns when all have run.
    using FShare = std::function<void(unsigned pieces, const std::function<void(unsigned)>& work)>;
    // The same, with the payload of a version-1 container read and checked
    // in pieces that share runs; prepare(offset, length) readies each
    // piece's part of dst on the piece's own thread before it is read.
    // Other containers, and small payloads, are read as one piece.
    bool ReadVerifiedPayload(uint8_t* dst, size_t size, const FShare& share, const std::function<void(size_t, size_t)>& prepare);
    // Reads up to count bytes of the payload from position on straight from
    // the open file, without moving this stream's position, so that several
    // threads may read at once; returns how many were read.
    size_t ReadPayloadAt(long long position, void* buffer, size_t count);
    bool VerifyTotalCRC();
    bool VerifyBinCRC();
    unsigned int CalcBinCRC();

    RUZUHeader const& GetHeader() const { return m_header; }

private:
    // The payload is checked in pieces of this size, small enough to stay
    // in the processor's cache between reading and checking.
    static constexpr size_t kPayloadPiece = 256 * 1024;
    // A payload read in shared pieces has pieces of at least this size, and
    // at most kSharedPieces of them.
    static constexpr size_t kSharedPieceMin = 512 * 1024;
    static constexpr unsigned kSharedPieces = 16;

    enum EState
    {
        kState_Unverified = 0,
        kState_Passed = 1,
        kState_Failed = 2,
    };

    bool VerifyCRC();
    // The payload checksum test over the pieces that next(piece, size)
    // hands out in order (a null piece: the payload could not be had).
    template <class F> bool CheckPayload(size_t size, F&& next);
    long long PayloadEnd() const;
    // Runs a checksum pass, opening the file for it when it was closed.
    template <class F> bool WithFileOpen(F&& pass);

    long long m_length = 0;
    RUZUHeader m_header;
    EState m_state = kState_Unverified;
    long long m_pos = 0;
    size_t m_lastRead = 0;
    unsigned int m_payloadCRC = CMetaData::s_kNone;
};
}  // namespace Brusk::FileStream
