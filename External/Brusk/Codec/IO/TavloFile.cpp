#include "External/Brusk/Codec/IO/TavloFile.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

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
    return S_ReadPayload(path, out, {});
}

bool RUzuInputTavloFile::S_ReadPayload(const wxString& path, RUzuStreamMemory* out, const RUZUFileInputStream::FShare& share)
{
    CMetaData meta;
    RUZUFileInputStream stream(path, meta, kVerify_Skip);
    if (!stream.IsOk() || stream.GetResult() != kResult_Success)
        return false;
    const long long length = stream.GetSize();
    const uint64_t size = length > 0 ? uint64_t(length) : 0;
    // Every byte is read into the block: its memory is made present as the
    // pieces are read, each on the thread that reads it.
    CMemoryBlock block;
    try
    {
        block = CMemoryBlock(size_t(size) + 1, false, true);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    const bool populate = size + 1 >= CMemoryBlock::kPopulateMin;
    const auto prepare = [&block, populate](size_t offset, size_t bytes) {
        if (populate)
            block.MakePresent(offset, bytes);
    };
    if (!stream.ReadVerifiedPayload(block.Get(), size_t(size), share, prepare))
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

namespace
{
// Stages of the files being written, kept for the next file once one is
// done: the system then copies from memory it has already copied from,
// which on a virtual machine costs a fraction of copying from memory new to it.
class CStagePool
{
public:
    static CStagePool& Get()
    {
        // Never destroyed: a file may still be written while the program ends.
        static CStagePool* pool = new CStagePool;
        return *pool;
    }

    std::unique_ptr<uint8_t[]> Take()
    {
        {
            std::lock_guard hold(m_lock);
            if (!m_free.empty())
            {
                std::unique_ptr<uint8_t[]> stage = std::move(m_free.back());
                m_free.pop_back();
                return stage;
            }
        }
        return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[RUzuOutputTavloFile::kStageSize]);
    }

    void Give(std::unique_ptr<uint8_t[]> stage)
    {
        std::lock_guard hold(m_lock);
        if (stage && m_free.size() < kKept)
            m_free.push_back(std::move(stage));
    }

private:
    // At most this many stages wait for a file; more are freed.
    static constexpr size_t kKept = 4;

    std::mutex m_lock;
    std::vector<std::unique_ptr<uint8_t[]>> m_free;
};
}  // namespace

RUzuOutputTavloFile::RUzuOutputTavloFile(const wxString& path, const Brusk::FileSystem::CFileType& type, unsigned version, unsigned category)
    : m_version(version), m_category(category), m_meta(std::make_unique<CMetaData>())
{
    m_meta->SetFileType(type);
    m_meta->SetBank(CMetaData::s_kNone);
    m_meta->SetEntry(CMetaData::s_kNone);
    m_meta->SetCategory(category);
    m_meta->SetVersion(version);
    m_stream = std::make_unique<RUZUFileOutputStream>(path, *m_meta, RUZUFileOutputStream::kVersion_1);
    if (IsOpened())
        m_stage = CStagePool::Get().Take();
}

RUzuOutputTavloFile::~RUzuOutputTavloFile()
{
    Close();
    CStagePool::Get().Give(std::move(m_stage));
    m_stream.reset();
    m_meta.reset();
}

bool RUzuOutputTavloFile::IsOpened() const { return m_stream && m_stream->IsOk() && m_stream->GetResult() == kResult_Success; }

bool RUzuOutputTavloFile::Close()
{
    if (!IsOpened())
        return false;
    FlushDirty();
    FlushStage();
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
    return std::max(size > 0 ? uint64_t(size) : 0, m_stageStart + m_stageFill);
}

void RUzuOutputTavloFile::WriteBuffer(const uint8_t* data, int len, uint64_t pos)
{
    if (len <= 0)
        return;
    // The bytes go to the stage when they lie in it or follow everything
    // written so far; anything else (bytes that already went to the file, or
    // a gap) goes to the file at once, after the stage.
    const uint64_t staged = m_stageStart + m_stageFill;
    if (m_stage && !(pos >= m_stageStart && pos <= staged))
    {
        if (pos != std::max(m_end, staged))
        {
            FlushStage();
            WriteThrough(data, len, pos);
            return;
        }
        FlushStage();
        m_stageStart = pos;
    }
    if (!m_stage)
    {
        WriteThrough(data, len, pos);
        return;
    }
    size_t left = size_t(len);
    while (left > 0)
    {
        const size_t at = size_t(pos - m_stageStart);
        const size_t n = std::min(left, kStageSize - at);
        std::memcpy(m_stage.get() + at, data, n);
        m_stageFill = std::max(m_stageFill, at + n);
        data += n;
        pos += n;
        left -= n;
        if (m_stageFill == kStageSize)
            FlushStage();
    }
}

void RUzuOutputTavloFile::FlushStage()
{
    if (m_stageFill == 0)
        return;
    WriteThrough(m_stage.get(), int(m_stageFill), m_stageStart);
    m_stageStart += m_stageFill;
    m_stageFill = 0;
}

void RUzuOutputTavloFile::WriteThrough(const uint8_t* data, int len, uint64_t pos)
{
    if (m_crcInOrder && pos < m_crcEnd)
        PatchChecksum(data, len, pos);
    if (!IsOpened() || m_stream->SetPos((long long)pos) != (long long)pos ||
        m_stream->Write(data, size_t(len)).LastWrite() != size_t(len))
        m_writeFailed = true;
    const uint64_t end = pos + uint64_t(len);
    if (m_crcInOrder && pos <= m_crcEnd && end > m_crcEnd)
    {
        m_crc.CalcBuffer(data + (m_crcEnd - pos), unsigned(end - m_crcEnd));
        m_crcEnd = end;
    }
    else if (pos > m_crcEnd)
        m_crcInOrder = false;
    m_end = std::max(m_end, end);
}

void RUzuOutputTavloFile::PatchChecksum(const uint8_t* data, int len, uint64_t pos)
{
    // Bytes already counted are written again (a size filled in once its
    // section is complete): the checksum takes the change, so that closing
    // need not read the whole file again. The bytes they replace are read
    // back from the file before it is written.
    const size_t counted = size_t(std::min<uint64_t>(m_crcEnd - pos, uint64_t(len)));
    uint8_t before[kPatchMax];
    if (counted > sizeof before || !m_stream || m_stream->ReadBack(before, counted, (long long)pos) != counted)
    {
        m_crcInOrder = false;
        return;
    }
    m_crc.Patch(before, data, unsigned(counted), m_crcEnd - pos - counted);
}
}  // namespace Brusk::Codec::Util
