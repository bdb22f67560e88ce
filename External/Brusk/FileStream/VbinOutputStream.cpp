/*
 * Payload bytes go straight to their place behind a header area that stays unwritten until Close,
 * so the container is complete only once Close has succeeded. The constructor fixes the header
 * version and with it the header size, which Write and ReadBack add to the payload position. The
 * meta data is held by reference and must live until Close. Version 1 puts a CRC-32 of the payload
 * in the header; version 0 has its trailer appended after the file is closed and reopened.
 */
#include "External/Brusk/FileStream/VbinOutputStream.h"

#include "External/Brusk/FileSystem/FileOps.h"
#include "instrument-protocol/CRC/CRC.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace Brusk::FileStream
{
RUZUFileOutputStream::RUZUFileOutputStream(wxString const& path, CMetaData const& meta, EVersion version)
    : CTavloFileStreamBase(path), m_file(new CIOFileStream(path, wxS("w+b"))), m_meta(meta)
{
    // The version has to be set before GetSize is asked, because the header size depends on it and
    // the payload offsets build on that size.
    m_header.SetVersion(version == kVersion_1 ? 1 : 0);
    m_headerSize = m_header.GetSize();
    if (m_file->IsOk())
    {
        SetPos(0);
        SetResult(kResult_Success);
    }
    else
        SetResult(kResult_File);
}

RUZUFileOutputStream::~RUZUFileOutputStream() = default;

bool RUZUFileOutputStream::IsOk() const
{
    return !m_closed && m_file->IsOk();
}

Brusk::Stream::IOutput& RUZUFileOutputStream::Write(void const* buffer, size_t count)
{
    m_lastWrite = 0;
    if (!IsOk())
        return *this;
    // The payload goes to its place in one call, without moving a shared
    // file offset or passing through the stdio buffer: a writer that patches
    // a few bytes further back costs no flush and no seek.
    const int fd = fileno(m_file->GetFFile().fp());
    const auto* bytes = static_cast<const char*>(buffer);
    while (m_lastWrite < count)
    {
        // A short write is continued where it stopped: with a 44-byte header, m_pos 10 and 3 of 8
        // bytes taken, the next round writes 5 bytes at 57. An error or a zero return ends the
        // loop and leaves LastWrite below count.
        const ssize_t n = ::pwrite(fd, bytes + m_lastWrite, count - m_lastWrite, off_t(m_headerSize + m_pos + m_lastWrite));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        m_lastWrite += size_t(n);
    }
    m_pos += (long long)m_lastWrite;
    return *this;
}

size_t RUZUFileOutputStream::ReadBack(void* buffer, size_t count, long long position) const
{
    if (!IsOk() || position < 0)
        return 0;
    return S_ReadAt(fileno(m_file->GetFFile().fp()), buffer, count, m_headerSize + position);
}

long long RUZUFileOutputStream::SetPos(long long position)
{
    if (!IsOk() || position < 0)
        return -1;
    m_pos = position;
    return position;
}

long long RUZUFileOutputStream::GetPos() const
{
    if (!IsOk())
        return -1;
    return m_pos;
}

long long RUZUFileOutputStream::GetSize() const
{
    if (!IsOk())
        return 0;
    return m_file->GetLength();
}

EResult RUZUFileOutputStream::WriteHeader()
{
    char code[4] = {0, 0, 0, 0};
    std::memcpy(code, m_meta.GetFileType().GetCode(), 4);
    m_header.SetTypeCode(code);
    m_header.SetContentVersion(m_meta.GetVersion());
    if (m_header.GetVersion() == 1)
    {
        const unsigned int known = m_meta.GetCRC();
        if (known != CMetaData::s_kNone)
            m_header.SetPayloadCRC(known);
        else if (UpdateHeaderBinCRC() != kResult_Success)
            return kResult_Stream;
    }
    m_header.SetBank(m_meta.GetBank());
    m_header.SetEntry(m_meta.GetEntry());
    m_header.SetCategory(m_meta.GetCategory());
    m_header.SetMagic();

    // The checksum pass may have read through this stream, and C stdio wants a reposition between
    // reading and writing; the header also has to start at byte 0.
    if (m_file->SeekO(0, wxFromStart) == wxInvalidOffset)
        return kResult_StreamSeek;
    if (m_file->Write(m_header.GetBytes(), m_headerSize).LastWrite() != m_headerSize)
        return kResult_Undefined;
    return kResult_Success;
}

EResult RUZUFileOutputStream::UpdateHeaderBinCRC()
{
    unsigned int crc32 = 0;
    if (S_CalcCRC(*m_file, RUZUHeader::s_kSizeV1, 0, nullptr, &crc32) != kResult_Success)
        return kResult_Stream;
    m_header.SetPayloadCRC(crc32);
    return kResult_Success;
}

EResult RUZUFileOutputStream::UpdateTotalCRC()
{
    // Append mode lets the file be read from the start while the trailer lands at the end. m_file
    // must be closed first, since the header may still sit in its stdio buffer. The low byte goes
    // first: 0x1234 is stored as 34 12.
    CIOFileStream file(GetFileName(), wxS("a+b"));
    if (!file.IsOk())
        return kResult_Stream;
    unsigned short crc16 = 0;
    if (S_CalcCRC(file, 0, 0, &crc16, nullptr) != kResult_Success)
        return kResult_StreamRead;
    const uint8_t trailer[2] = {uint8_t(crc16), uint8_t(crc16 >> 8)};
    if (file.Write(trailer, 2).LastWrite() != 2)
        return kResult_Undefined;
    return file.Close() ? kResult_Success : kResult_StreamClose;
}

void RUZUFileOutputStream::PreserveFileDate()
{
    const wxDateTime& date = m_meta.GetDate();
    if (date.IsValid())
        Brusk::FileSystem::Fix_SetFileTimes(GetFileName(), &date, &date, &date);
}

bool RUZUFileOutputStream::Close()
{
    // A repeated call reports the first outcome and must not append a second trailer.
    if (m_closed)
        return GetResult() == kResult_Success;
    if (!m_file->IsOk())
        return false;
    const EResult header = WriteHeader();
    if (header != kResult_Success)
    {
        // m_closed stays false here, so Close can be called again.
        SetResult(header);
        return false;
    }
    m_closed = true;
    if (!m_file->Close())
        SetResult(kResult_StreamClose);
    else if (m_header.GetVersion() != 1)
        SetResult(UpdateTotalCRC());
    else
        SetResult(kResult_Success);
    // The dates are set last because the header and trailer writes would change them again.
    PreserveFileDate();
    return GetResult() == kResult_Success;
}

EResult RUZUFileOutputStream::PostClose()
{
    return m_header.GetVersion() == 1 ? kResult_Success : UpdateTotalCRC();
}
}  // namespace Brusk::FileStream
