#include "External/Brusk/Zip/EntryCheck.h"

#include <sys/stat.h>

namespace EntryCheckDetail
{
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
constexpr uint32_t kLocator64Signature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr size_t kEndSize = 22;
constexpr size_t kLocator64Size = 20;
constexpr size_t kEnd64Size = 56;
constexpr size_t kCentralSize = 46;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr unsigned kMadeByUnix = 3;

uint16_t Get16(std::string_view s, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

uint32_t Get32(std::string_view s, size_t at)
{
    return Get16(s, at) | static_cast<uint32_t>(Get16(s, at + 2)) << 16;
}

uint64_t Get64(std::string_view s, size_t at)
{
    return Get32(s, at) | static_cast<uint64_t>(Get32(s, at + 4)) << 32;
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

// Where the central directory lies, measured back from the end of the tail,
// and how many entries it holds. It may begin before the tail does.
struct SDirectory
{
    bool found = false;
    uint64_t fromEnd = 0;  // bytes from its start to the end of the tail
    uint64_t size = 0;
    uint64_t count = 0;
};

// Everything is measured back from the end record, so archives with data in
// front still work. A large archive keeps its counts in a ZIP64 end record
// just before the locator that precedes the end record.
SDirectory FindDirectory(std::string_view tail)
{
    SDirectory dir;
    const size_t end = FindEnd(tail);
    if (end == std::string_view::npos)
        return dir;
    uint64_t count = Get16(tail, end + 10);
    uint64_t size = Get32(tail, end + 12);
    size_t dirEnd = end;

    const bool large = count == 0xFFFF || size == 0xFFFFFFFF || Get32(tail, end + 16) == 0xFFFFFFFF;
    if (large)
    {
        if (end < kLocator64Size + kEnd64Size || Get32(tail, end - kLocator64Size) != kLocator64Signature)
            return dir;
        const size_t locator = end - kLocator64Size;
        // The record's own length field says where it starts; only the form without
        // extensible data is read.
        const size_t record = locator - kEnd64Size;
        if (Get32(tail, record) != kEnd64Signature || Get64(tail, record + 4) != kEnd64Size - 12)
            return dir;
        count = Get64(tail, record + 32);
        size = Get64(tail, record + 40);
        dirEnd = record;
    }
    const uint64_t after = tail.size() - dirEnd;
    if (size > UINT64_MAX - after)
        return dir;
    dir.found = true;
    dir.fromEnd = after + size;
    dir.size = size;
    dir.count = count;
    return dir;
}

// A central record whose sizes or offset are saturated must carry them in a
// ZIP64 extra field long enough for each saturated one.
bool IsZip64ExtraSound(std::string_view record, std::string_view extra)
{
    size_t needed = 0;
    needed += Get32(record, 24) == 0xFFFFFFFF ? 8 : 0;  // size
    needed += Get32(record, 20) == 0xFFFFFFFF ? 8 : 0;  // compressed size
    needed += Get32(record, 42) == 0xFFFFFFFF ? 8 : 0;  // local header offset
    needed += Get16(record, 34) == 0xFFFF ? 4 : 0;      // disk
    if (needed == 0)
        return true;
    for (size_t at = 0; extra.size() - at >= 4;)
    {
        const uint16_t id = Get16(extra, at);
        const size_t length = Get16(extra, at + 2);
        if (extra.size() - at - 4 < length)
            return false;
        if (id == kZip64ExtraId)
            return length >= needed;
        at += 4 + length;
    }
    return false;
}
// Calls visit(fixed 46 bytes, stored name, extra field) for each central
// record; false when the directory is malformed or visit answers false.
template <typename Visit>
bool WalkDirectory(std::string_view tail, Visit visit)
{
    const SDirectory found = FindDirectory(tail);
    if (!found.found || found.fromEnd > tail.size())
        return false;
    // Every record takes at least kCentralSize bytes, so the loop ends with the directory.
    const size_t start = static_cast<size_t>(tail.size() - found.fromEnd);
    std::string_view dir = tail.substr(start, static_cast<size_t>(found.size));
    size_t at = 0;
    for (uint64_t i = 0; i < found.count; ++i)
    {
        if (dir.size() - at < kCentralSize || Get32(dir, at) != kCentralSignature)
            return false;
        const size_t nameLen = Get16(dir, at + 28);
        const size_t extraLen = Get16(dir, at + 30);
        const size_t commentLen = Get16(dir, at + 32);
        const size_t record = kCentralSize + nameLen + extraLen + commentLen;
        if (dir.size() - at < record)
            return false;
        if (!visit(dir.substr(at, kCentralSize), dir.substr(at + kCentralSize, nameLen),
                   dir.substr(at + kCentralSize + nameLen, extraLen)))
            return false;
        at += record;
    }
    return true;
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
    const EntryCheckDetail::SDirectory dir = EntryCheckDetail::FindDirectory(tail);
    return dir.found ? dir.fromEnd : 0;
}

bool AreEntriesSafe(std::string_view tail)
{
    using namespace EntryCheckDetail;
    return WalkDirectory(tail, [](std::string_view record, std::string_view name, std::string_view extra) {
        const unsigned madeBy = Get16(record, 4) >> 8;
        const uint32_t attributes = Get32(record, 38);
        if (!IsSafeStoredName(name))
            return false;
        if (madeBy == kMadeByUnix && ((attributes >> 16) & S_IFMT) == S_IFLNK)
            return false;
        return IsZip64ExtraSound(record, extra);
    });
}

std::set<std::string> NamesMarkedOneSecondLater(std::string_view tail)
{
    using namespace EntryCheckDetail;
    std::set<std::string> names;
    WalkDirectory(tail, [&names](std::string_view, std::string_view name, std::string_view extra) {
        while (extra.size() >= 4 && Get16(extra, 0) == kZip64ExtraId && 4u + Get16(extra, 2) <= extra.size())
            extra.remove_prefix(4u + Get16(extra, 2));
        if (extra == "1")
            names.emplace(name);
        return true;
    });
    return names;
}
}  // namespace Brusk::Zip
