/*
 * Serves byte ranges of a file's payload without loading it, and can tell whether the file was
 * written to since its checksums were tested. Reads go through GetSize, which gives 0 for a file
 * that did not open, so they then return nothing. CheckPayload leaves a stamp behind that
 * UnchangedSinceCheck compares with a fresh one.
 */
#include "External/Brusk/Codec/Threaded/ContainerStream.h"

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>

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
    // A negative size would turn into a huge unsigned one and defeat the limit in ReadBuffer.
    return size > 0 ? uint64_t(size) : 0;
}

int RUzuStreamContainer::ReadBuffer(uint64_t pos, int len, uint8_t* dst) const
{
    const uint64_t size = GetSize();
    if (len <= 0 || pos >= size)
        return 0;
    // The tests above keep both operands from wrapping. With 100 bytes, 20 asked for at 90 are cut
    // to 10.
    const uint64_t n = std::min<uint64_t>(uint64_t(len), size - pos);
    return int(m_file->ReadPayloadAt((long long)pos, dst, size_t(n)));
}

RUzuStreamContainer::SStamp RUzuStreamContainer::Stamp() const
{
    // Asks the open descriptor, not the path, so a new file under the same name is not mistaken
    // for this one. On failure both fields are -1.
    struct stat state{};
    if (!m_file->IsOpen() || fstat(fileno(m_file->GetStream().GetFile()->fp()), &state) != 0)
        return {};
    return {(long long)state.st_size, (long long)state.st_mtim.tv_sec * 1000000000LL + state.st_mtim.tv_nsec};
}

bool RUzuStreamContainer::CheckPayload(const Brusk::FileStream::RUZUFileInputStream::FShare& share)
{
    if (!IsOpened())
        return false;
    // Taken first, so that a write during the test is seen too.
    m_checked = Stamp();
    return m_file->ReadVerifiedPayload(nullptr, size_t(GetSize()), share, {}) && UnchangedSinceCheck();
}

bool RUzuStreamContainer::UnchangedSinceCheck() const
{
    // Two failed stamps are equal, and so is one to the state before any check; the size test
    // keeps either from passing as unchanged.
    return m_checked.size >= 0 && Stamp() == m_checked;
}
}  // namespace Brusk::Codec::Util
