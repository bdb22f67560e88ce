#include "External/Brusk/Codec/Threaded/ContainerStream.h"

#include <algorithm>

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
    return int(m_file->ReadPayloadAt((long long)pos, dst, size_t(n)));
}

bool RUzuStreamContainer::CheckPayload(const Brusk::FileStream::RUZUFileInputStream::FShare& share) const
{
    return IsOpened() && m_file->ReadVerifiedPayload(nullptr, size_t(GetSize()), share, {});
}
}  // namespace Brusk::Codec::Util
