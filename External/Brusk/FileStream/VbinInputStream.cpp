/*
 * Opens a container, exposes its payload as a stream of its own and checks the payload against the
 * stored checksums. The constructor reads the header, fills the caller's metadata and leaves the
 * stream at the first payload byte. Checksums can be tested while opening, on demand through the
 * metadata hook, or while the payload is being read; these paths share m_state, so a pass found by
 * one is known to the others. Positioned reads bypass the stream position, which lets pieces be
 * read side by side.
 */
#include "External/Brusk/FileStream/VbinInputStream.h"

#include "External/Brusk/FileStream/InstrumentName.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "instrument-protocol/CRC/CRC.h"

#include <wx/filename.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace Brusk::FileStream
{
RUZUFileInputStream::RUZUFileInputStream(wxString const& path, CMetaData& meta, EVerify verify)
    : CTavloFileInputStreamBase(path, meta)
{
    // The base version is called on purpose: this class's own GetSize gives the payload size,
    // which depends on a header not read yet. m_length is the whole file, trailer included.
    m_length = CTavloFileInputStreamBase::GetSize();
    if (!CTavloFileInputStreamBase::IsOk())
    {
        SetResult(kResult_File);
        return;
    }
    const EResult header = m_header.Read(GetStream());
    if (header != kResult_Success)
    {
        SetResult(header);
        return;
    }
    // Version 1 has its payload CRC in the header. For version 0 it takes a pass over the file, so
    // this stream is registered as the hook that computes it later.
    if (m_header.GetVersion() == 1)
        meta.SetCRC(m_header.GetPayloadCRC());
    else
        meta.SetLazyCRC(this);

    if (verify == kVerify_Check && !VerifyCRC())
    {
        SetResult(kResult_Checksum);
        return;
    }
    if (!CTavloFileInputStreamBase::IsOk())
    {
        SetResult(GetLastError());
        return;
    }

    const wxFileName name(path, wxPATH_NATIVE);
    meta.SetName(NameFromFileName(name.GetName()));
    meta.SetDate(Brusk::FileSystem::Fix_GetModificationTime(name.GetFullPath()));
    m_header.ToMetaData(m_length, meta);

    // m_pos counts from the start of the file, so payload position 0 is 24 or 44 here. Reading the
    // header moved the stream, hence the seek.
    m_pos = m_header.GetSize();
    CTavloFileInputStreamBase::SetPos(m_pos);
    if (!CTavloFileInputStreamBase::IsOk())
        SetResult(kResult_Stream);
}

RUZUFileInputStream::~RUZUFileInputStream()
{
    // The record outlives this stream; it must never call back into it.
    GetMetaData().SetLazyCRC(nullptr);
}

bool RUZUFileInputStream::S_IsBIN(CTavloFileInputStreamBase& probe)
{
    RUZUHeader header;
    // This leaves the probe's stream moved, so a caller that reads on from it must seek first.
    const EResult result = header.Read(probe.GetStream());
    return result == kResult_Success || result == kResult_Version;
}

long long RUZUFileInputStream::PayloadEnd() const
{
    return m_length - m_header.GetCutAtEnd();
}

bool RUZUFileInputStream::IsOk() const
{
    return CTavloFileInputStreamBase::IsOk();
}

Brusk::Stream::IInput& RUZUFileInputStream::Read(void* buffer, size_t count)
{
    m_lastRead = 0;
    // A container that failed to open has no payload to offer.
    if (GetResult() != kResult_Success)
        return *this;
    const long long left = PayloadEnd() - m_pos;
    if (left <= 0 || count == 0)
        return *this;
    // left is positive here, so the unsigned comparison is exact, and a count too large for long
    // long cannot turn negative and slip past the limit.
    if (static_cast<unsigned long long>(count) > static_cast<unsigned long long>(left))
        count = size_t(left);
    CTavloFileInputStreamBase::Read(buffer, count);
    m_lastRead = CTavloFileInputStreamBase::LastRead();
    m_pos += (long long)m_lastRead;
    return *this;
}

size_t RUZUFileInputStream::LastRead() const
{
    return m_lastRead;
}

long long RUZUFileInputStream::SetPos(long long position)
{
    // The position just past the last byte is refused too, so an empty payload accepts none. In a
    // version-0 file, position 10 becomes file offset 34.
    if (position < 0 || position >= GetSize())
        return -1;
    const long long pos = CTavloFileInputStreamBase::SetPos(m_header.GetSize() + position);
    if (pos < 0)
        return -1;
    m_pos = pos;
    return pos;
}

long long RUZUFileInputStream::GetPos() const
{
    return m_pos - m_header.GetSize();
}

long long RUZUFileInputStream::GetSize() const
{
    return m_header.GetPayloadSize(m_length);
}

template <class F> bool RUZUFileInputStream::WithFileOpen(F&& pass)
{
    // A file found closed is closed again after the pass, so that a checksum asked for later does
    // not leave a handle open.
    const bool wasClosed = !IsOpen();
    if (wasClosed && Open() != kResult_Success)
        return false;
    const bool ok = pass();
    if (wasClosed)
        Close();
    return ok;
}

bool RUZUFileInputStream::VerifyCRC()
{
    // Only a pass is remembered here; after a failure the file is read again.
    if (m_state == kState_Passed)
        return true;
    bool ok = false;
    const bool reached = WithFileOpen([&] {
        if (m_header.GetVersion() == 1)
        {
            unsigned int crc32 = 0;
            ok = S_CalcCRC(GetStream(), RUZUHeader::s_kSizeV1, 0, nullptr, &crc32) == kResult_Success &&
                 crc32 == m_header.GetPayloadCRC();
        }
        else
        {
            unsigned short crc16 = 0;
            unsigned int crc32 = 0;
            // One pass yields both sums: the CRC-16 runs from byte 0, header included, to compare
            // with the trailer, and the CRC-32 covers the payload alone, to be published in the
            // metadata.
            if (S_CalcCRC(GetStream(), RUZUHeader::s_kSizeV0, RUZUHeader::s_kTrailerSize, &crc16, &crc32) ==
                kResult_Success)
            {
                RUZUFooter footer;
                ok = footer.Read(GetStream()) == kResult_Success && footer.GetCRC() == crc16;
                // A damaged file gets no CRC: it would vouch for contents that failed the check.
                if (ok)
                {
                    m_payloadCRC = crc32;
                    GetMetaData().SetCRC(crc32);
                }
            }
        }
        return true;
    });
    // A file that cannot be re-opened has not been checked: the state stays.
    if (!reached)
        return false;
    m_state = ok ? kState_Passed : kState_Failed;
    return ok;
}

template <class F>
bool RUZUFileInputStream::CheckPayload(size_t size, F&& next)
{
    if (m_state != kState_Unverified)
        return m_state == kState_Passed;
    if (GetResult() != kResult_Success || (long long)size != GetSize())
        return false;
    // The trailer's CRC-16 also covers the header, which next never hands out, so the sum starts
    // with those 24 bytes.
    Pellix::CRC::CCRC16 c16(m_header.GetBytes(), RUZUHeader::s_kSizeV0);
    Pellix::CRC::CCRC32X c32;
    const bool v1 = m_header.GetVersion() == 1;
    for (size_t done = 0; done < size;)
    {
        // A payload of 600 KiB goes through as 256, 256 and 88 KiB.
        const unsigned step = unsigned(std::min<size_t>(size - done, kPayloadPiece));
        const uint8_t* piece = next(done, step);
        // A piece that could not be had says nothing about the contents, so m_state stays
        // unverified and a later check can still decide.
        if (!piece)
            return false;
        if (!v1)
            c16.CalcBuffer(piece, step);
        c32.CalcBuffer(piece, step);
        done += step;
    }
    bool ok = false;
    if (v1)
        ok = c32.Get() == m_header.GetPayloadCRC();
    else
    {
        RUZUFooter footer;
        if (!WithFileOpen([&] { return footer.Read(GetStream()) == kResult_Success; }))
            return false;
        ok = footer.GetCRC() == c16.Get();
        if (ok)
        {
            m_payloadCRC = c32.Get();
            GetMetaData().SetCRC(m_payloadCRC);
        }
    }
    m_state = ok ? kState_Passed : kState_Failed;
    return ok;
}

bool RUZUFileInputStream::ReadVerifiedPayload(uint8_t* dst, size_t size)
{
    // Without a destination each piece passes through one buffer of its size.
    std::vector<uint8_t> through(dst ? 0 : std::min(size, kPayloadPiece));
    // Reading goes on from the current position, so the stream must stand at payload position 0 or
    // the sums cover the wrong bytes. The shared buffer is large enough because step never exceeds
    // the smaller of size and kPayloadPiece.
    return CheckPayload(size, [this, dst, &through](size_t done, unsigned step) -> const uint8_t* {
        uint8_t* at = dst ? dst + done : through.data();
        return Read(at, step).LastRead() == step ? at : nullptr;
    });
}

bool RUZUFileInputStream::ReadVerifiedPayload(uint8_t* dst, size_t size, const FShare& share,
                                              const std::function<void(size_t, size_t)>& prepare)
{
    // 3 MiB gives 6 pieces and 100 MiB is held to 16. Below 1 MiB the division gives 0 or 1, and
    // the payload is read whole.
    const unsigned pieces = unsigned(std::min<size_t>(kSharedPieces, size / kSharedPieceMin));
    // Only version 1 can be split: its check needs just the CRC-32, whose partial sums are joined
    // below, while version 0 also needs a CRC-16 run in order. The file must be open because the
    // pieces read through its descriptor.
    if (m_state != kState_Unverified || m_header.GetVersion() != 1 || pieces < 2 || !share || !IsOpen() ||
        GetResult() != kResult_Success || (long long)size != GetSize())
    {
        if (prepare)
            prepare(0, size);
        return ReadVerifiedPayload(dst, size);
    }
    // Each piece is read straight from its place in the file, so that the
    // pieces need no shared position, and checked on its own while it is
    // still in its processor's cache; their checksums then join in order.
    const int fd = fileno(GetStream().GetFile()->fp());
    const long long start = m_header.GetSize();
    // Rounding down leaves neither gap nor overlap, since each piece ends where the next begins:
    // 1572865 bytes in 3 pieces start at 0, 524288 and 1048576, and the last one is a byte longer.
    auto begin = [&](unsigned i) { return size * i / pieces; };
    std::vector<Pellix::CRC::CCRC32X> crcs(pieces);
    // One char per piece, not vector<bool>, whose packed bits would have several threads writing
    // to the same memory.
    std::vector<char> complete(pieces, 0);
    share(pieces, [&](unsigned i) {
        const size_t from = begin(i);
        const size_t length = begin(i + 1) - from;
        if (prepare)
            prepare(from, length);
        if (dst)
        {
            // Returning early leaves this piece's flag at 0, which is how the failure reaches the
            // calling thread.
            if (S_ReadAt(fd, dst + from, length, start + (long long)from) != length)
                return;
            for (size_t at = 0; at < length; at += kPayloadPiece)
                crcs[i].CalcBuffer(dst + from + at, unsigned(std::min(kPayloadPiece, length - at)));
        }
        else
        {
            // Checked only: the piece passes through a buffer of its own, a part at a time.
            std::vector<uint8_t> through(std::min(kPayloadPiece, length));
            for (size_t at = 0; at < length; at += kPayloadPiece)
            {
                const size_t part = std::min(kPayloadPiece, length - at);
                if (S_ReadAt(fd, through.data(), part, start + (long long)(from + at)) != part)
                    return;
                crcs[i].CalcBuffer(through.data(), unsigned(part));
            }
        }
        complete[i] = 1;
    });
    Pellix::CRC::CCRC32X whole;
    // Runs after share has returned, so the sums are final. They must be joined in file order,
    // each with its own length; a missing piece ends the check with m_state unchanged.
    for (unsigned i = 0; i < pieces; ++i)
    {
        if (!complete[i])
            return false;
        whole.Append(crcs[i], begin(i + 1) - begin(i));
    }
    const bool ok = whole.Get() == m_header.GetPayloadCRC();
    m_state = ok ? kState_Passed : kState_Failed;
    return ok;
}

size_t RUZUFileInputStream::ReadPayloadAt(long long position, void* buffer, size_t count)
{
    if (GetResult() != kResult_Success || !IsOpen() || position < 0)
        return 0;
    // The offset comes from the caller's position and the header size, not from m_pos, so
    // concurrent calls do not disturb each other or a sequential Read.
    const long long from = m_header.GetSize() + position;
    const long long left = PayloadEnd() - from;
    if (left <= 0)
        return 0;
    if (static_cast<unsigned long long>(count) > static_cast<unsigned long long>(left))
        count = size_t(left);
    return S_ReadAt(fileno(GetStream().GetFile()->fp()), buffer, count, from);
}

EResult RUZUFileInputStream::LazyCRC_GetCRC(unsigned int* crc)
{
    // After an earlier pass the CRC is computed from the file again instead of returning the
    // stored value, so it describes the contents as they are now.
    if (m_state == kState_Passed)
    {
        unsigned int fresh = 0;
        if (WithFileOpen([&] {
                return S_CalcCRC(GetStream(), m_header.GetSize(), m_header.GetCutAtEnd(), nullptr, &fresh) ==
                       kResult_Success;
            }))
        {
            *crc = fresh;
            return kResult_Success;
        }
        *crc = CMetaData::s_kNone;
        return kResult_StreamRead;
    }
    if (VerifyCRC())
    {
        // Taken without asking the hook again: this stream is that hook.
        *crc = m_header.GetVersion() == 1 ? m_header.GetPayloadCRC() : m_payloadCRC;
        return kResult_Success;
    }
    *crc = CMetaData::s_kNone;
    return kResult_Checksum;
}

bool RUZUFileInputStream::VerifyTotalCRC()
{
    unsigned short crc16 = 0;
    unsigned int crc32 = 0;
    // Uses the version-0 layout, with the CRC-16 from byte 0 up to the trailer. Unlike VerifyCRC
    // it works on the stream as it stands, without re-opening a closed file, and leaves m_state
    // alone.
    if (S_CalcCRC(GetStream(), RUZUHeader::s_kSizeV0, RUZUHeader::s_kTrailerSize, &crc16, &crc32) != kResult_Success)
        return false;
    GetMetaData().SetCRC(crc32);
    RUZUFooter footer;
    return footer.Read(GetStream()) == kResult_Success && footer.GetCRC() == crc16;
}

bool RUZUFileInputStream::VerifyBinCRC()
{
    const unsigned int expected = m_header.GetVersion() == 1 ? m_header.GetPayloadCRC() : 0;
    return CalcBinCRC() == expected;
}

unsigned int RUZUFileInputStream::CalcBinCRC()
{
    unsigned int crc32 = 0;
    // Header and trailer stay out of the sum: in a 100-byte version-0 file it covers bytes 24 to
    // 97, in version 1 bytes 44 to 99.
    S_CalcCRC(GetStream(), m_header.GetSize(), m_header.GetCutAtEnd(), nullptr, &crc32);
    return crc32;
}
}  // namespace Brusk::FileStream
