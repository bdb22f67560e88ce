#include "External/Brusk/Codec/IO/TavloFile.h"

#include <algorithm>
#include <new>

namespace Brusk::Codec::Util
{
using namespace Brusk::FileStream;

RUzuInputTavloFile::~RUzuInputTavloFile()
{
    m_stream.reset();
    m_meta.reset();
}

bool RUzuInputTavloFile::Open(const wxString& path)
{
    m_stream.reset();
    m_meta = std::make_unique<CMetaData>();
    m_stream = std::make_unique<RUZUFileInputStream>(path, *m_meta, kVerify_Check);
    return IsOpened();
}

bool RUzuInputTavloFile::S_ReadPayload(const wxString& path, RUzuStreamMemory* out)
{
    CMetaData meta;
    RUZUFileInputStream stream(path, meta, kVerify_Skip);
    if (!stream.IsOk() || stream.GetResult() != kResult_Success)
        return false;
    const long long length = stream.GetSize();
    const uint64_t size = length > 0 ? uint64_t(length) : 0;
    // Every byte is read into the block: its memory is made present at once.
    CMemoryBlock block;
    try
    {
        block = CMemoryBlock(size_t(size) + 1, true);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    if (!stream.ReadVerifiedPayload(block.Get(), size_t(size)))
        return false;
    out->Assign(std::move(block), size);
    return true;
}

bool RUzuInputTavloFile::IsOpened() const { return m_stream && m_stream->IsOk() && m_stream->GetResult() == kResult_Success; }

int RUzuInputTavloFile::Get(uint8_t* dst, int len) const
{
    if (!IsOpened() || len <= 0)
        return 0;
    m_stream->Read(dst, size_t(len));
    return int(m_stream->LastRead());
}

uint64_t RUzuInputTavloFile::GetSize() const
{
    if (!IsOpened())
        return 0;
    const long long size = m_stream->GetSize();
    return size > 0 ? uint64_t(size) : 0;
}

RUzuOutputTavloFile::RUzuOutputTavloFile(const wxString& path, const Brusk::FileSystem::CFileType& type, unsigned version, unsigned category)
    : m_version(version), m_category(category), m_meta(std::make_unique<CMetaData>())
{
    m_meta->SetFileType(type);
    m_meta->SetBank(CMetaData::s_kNone);
    m_meta->SetEntry(CMetaData::s_kNone);
    m_meta->SetCategory(category);
    m_meta->SetVersion(version);
    m_stream = std::make_unique<RUZUFileOutputStream>(path, *m_meta, RUZUFileOutputStream::kVersion_1);
}

RUzuOutputTavloFile::~RUzuOutputTavloFile()
{
    Close();
    m_stream.reset();
    m_meta.reset();
}

bool RUzuOutputTavloFile::IsOpened() const { return m_stream && m_stream->IsOk() && m_stream->GetResult() == kResult_Success; }

bool RUzuOutputTavloFile::Close()
{
    if (!IsOpened())
        return false;
    FlushDirty();
    if (m_crcInOrder && m_crcEnd == m_end)
        m_meta->SetCRC(m_crc.Get());
    const bool closed = m_stream->Close();
    return closed && !m_writeFailed;
}

uint64_t RUzuOutputTavloFile::GetSize() const
{
    if (!m_stream)
        return 0;
    const long long size = m_stream->GetSize();
    return size > 0 ? uint64_t(size) : 0;
}

void RUzuOutputTavloFile::WriteBuffer(const uint8_t* data, int len, uint64_t pos)
{
    if (len <= 0)
        return;
    if (!IsOpened() || m_stream->SetPos((long long)pos) != (long long)pos ||
        m_stream->Write(data, size_t(len)).LastWrite() != size_t(len))
        m_writeFailed = true;
    if (pos == m_crcEnd && m_crcInOrder)
    {
        m_crc.CalcBuffer(data, unsigned(len));
        m_crcEnd += uint64_t(len);
    }
    else
        m_crcInOrder = false;
    m_end = std::max(m_end, pos + uint64_t(len));
}
}  // namespace Brusk::Codec::Util
