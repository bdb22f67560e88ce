#include "External/Brusk/Zip/EntryCheck.h"

#include <sys/stat.h>

namespace EntryCheckDetail
{
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr unsigned kMadeByUnix = 3;

uint16_t Get16(std::string_view s, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

uint32_t Get32(std::string_view s, size_t at)
{
    return Get16(s, at) | static_cast<uint32_t>(Get16(s, at + 2)) << 16;
}

// The last end record whose comment reaches exactly to the end of the file.
size_t FindEnd(std::string_view tail)
{
    if (tail.size() < kEndSize)
        return std::string_view::npos;
    for (size_t at = tail.size() - kEndSize + 1; at-- > 0;)
        if (Get32(tail, at) == kEndSignature && at + kEndSize + Get16(tail, at + 20) == tail.size())
            return at;
    return std::string_view::npos;
}
}  // namespace EntryCheckDetail

namespace Brusk::Zip
{
bool IsSafeStoredName(std::string_view name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\')
        return false;
    if (name.size() >= 2 && name[1] == ':')  // a drive letter
        return false;
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i)
    {
        if (i < name.size() && name[i] != '/' && name[i] != '\\')
            continue;
        if (name.substr(start, i - start) == "..")
            return false;
        start = i + 1;
    }
    return true;
}

uint64_t DirectoryTailSize(std::string_view tail)
{
    using namespace EntryCheckDetail;
    const size_t end = FindEnd(tail);
    if (end == std::string_view::npos)
        return 0;
    return static_cast<uint64_t>(Get32(tail, end + 12)) + (tail.size() - end);
}

bool AreEntriesSafe(std::string_view tail)
{
    using namespace EntryCheckDetail;
    const size_t end = FindEnd(tail);
    if (end == std::string_view::npos)
        return false;

    const uint16_t count = Get16(tail, end + 10);
    const uint32_t size = Get32(tail, end + 12);
    // Large-archive markers: the real directory is elsewhere and beyond the sizes handled.
    if (count == 0xFFFF || size == 0xFFFFFFFF || Get32(tail, end + 16) == 0xFFFFFFFF)
        return false;
    if (size > end)
        return false;

    // Measured back from the end record, so archives with data in front still work.
    std::string_view dir = tail.substr(end - size, size);
    size_t at = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        if (dir.size() - at < kCentralSize || Get32(dir, at) != kCentralSignature)
            return false;
        const unsigned madeBy = Get16(dir, at + 4) >> 8;
        const size_t nameLen = Get16(dir, at + 28);
        const size_t extraLen = Get16(dir, at + 30);
        const size_t commentLen = Get16(dir, at + 32);
        const uint32_t attributes = Get32(dir, at + 38);
        const size_t record = kCentralSize + nameLen + extraLen + commentLen;
        if (dir.size() - at < record)
            return false;
        if (!IsSafeStoredName(dir.substr(at + kCentralSize, nameLen)))
            return false;
        if (madeBy == kMadeByUnix && ((attributes >> 16) & S_IFMT) == S_IFLNK)
            return false;
        at += record;
    }
    return true;
}
}  // namespace Brusk::Zip
