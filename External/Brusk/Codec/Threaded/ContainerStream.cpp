#include "External/Brusk/Codec/Threaded/ContainerStream.h"

#include <new>

namespace Brusk::Codec::Util
{
RUzuStreamContainer::RUzuStreamContainer(const wxString& path)
    : m_file(std::make_unique<Brusk::FileStream::RUZUFileInputStream>(path, m_meta, Brusk::FileStream::kVerify_Skip))
{
}

RUzuStreamContainer::~RUzuStreamContainer() = default;

bool RUzuStreamContainer::IsOpened() const
{
    return m_file && m_file->IsOk() && m_file->GetResult() == Brusk::FileStream::kResult_Success;
}

uint64_t RUzuStreamContainer::GetSize() const
{
    if (!IsOpened())
        return 0;
    const long long size = m_file->GetSize();
    return size > 0 ? uint64_t(size) : 0;
}

int RUzuStreamContainer::ReadBuffer(uint64_t pos, int len, uint8_t* dst) const
{
    const uint64_t size = GetSize();
    if (len <= 0 || pos >= size)
        return 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(len), size - pos);
    if (m_file->SetPos((long long)pos) < 0)
        return 0;
    m_file->Read(dst, size_t(n));
    return int(m_file->LastRead());
}

RUzuStreamContainerOut::RUzuStreamContainerOut(const wxString& path, const Brusk::FileSystem::CFileType& type, unsigned version,
                                               unsigned category)
{
    m_meta.SetFileType(type);
    m_meta.SetBank(0xFFFFFFFFu);
    m_meta.SetEntry(0xFFFFFFFFu);
    m_meta.SetCategory(category);
    m_meta.SetVersion(version);
    m_file = std::make_unique<Brusk::FileStream::RUZUFileOutputStream>(path, m_meta, Brusk::FileStream::RUZUFileOutputStream::kVersion_1);
}

RUzuStreamContainerOut::~RUzuStreamContainerOut()
{
    Close();
}

bool RUzuStreamContainerOut::IsOpened() const
{
    return m_file && m_file->IsOk() && m_file->GetResult() == Brusk::FileStream::kResult_Success;
}

bool RUzuStreamContainerOut::Close()
{
    if (!IsOpened())
        return false;
    FlushDirty();
    if (m_writeFailed)
    {
        m_file.reset();
        return false;
    }
    const bool closed = m_file->Close();
    m_file.reset();
    return closed;
}

uint64_t RUzuStreamContainerOut::GetSize() const
{
    if (!IsOpened())
        return 0;
    const long long size = m_file->GetSize();
    return size > 0 ? uint64_t(size) : 0;
}

void RUzuStreamContainerOut::WriteBuffer(const uint8_t* data, int len, uint64_t pos)
{
    if (!IsOpened() || len <= 0)
        return;
    if (m_file->SetPos((long long)pos) < 0)
    {
        m_writeFailed = true;
        return;
    }
    m_file->Write(data, size_t(len));
    if (m_file->LastWrite() != size_t(len))
        m_writeFailed = true;
}

bool ReadPayload(const wxString& path, RUzuStreamMemory* out)
{
    Brusk::FileStream::CMetaData meta;
    Brusk::FileStream::RUZUFileInputStream file(path, meta, Brusk::FileStream::kVerify_Check);
    if (!file.IsOk() || file.GetResult() != Brusk::FileStream::kResult_Success)
        return false;
    const long long size = file.GetSize();
    if (size < 0)
        return false;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size_t(size) + 1]);
    if (!block)
        return false;
    if (size > 0)
    {
        if (file.SetPos(0) < 0)
            return false;
        file.Read(block.get(), size_t(size));
        if ((long long)file.LastRead() != size)
            return false;
    }
    out->Assign(std::move(block), uint64_t(size));
    return true;
}
}  // namespace Brusk::Codec::Util
