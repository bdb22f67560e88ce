#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace Brusk::Zip
{
// Whether every entry named in a zip file's central directory may be unpacked
// into a folder without reaching outside it: no absolute name, no ".."
// component (with "/" or "\" between components) and no symbolic link.
// Names are checked as stored, before any reader tidies them. "tail" is the
// end of the file and must hold the central directory and the end record (and
// the ZIP64 end record and locator of a large archive, whose entries carry
// their sizes and offsets in ZIP64 extra fields).
bool AreEntriesSafe(std::string_view tail);

// How many bytes at the end of the file hold the central directory and the end
// record, found from the end record in "tail" (the last kEndRecordSearch bytes,
// or the whole file when shorter); the directory may begin before the tail.
// 0 when there is no end record.
uint64_t DirectoryTailSize(std::string_view tail);

// The stored names of the entries whose central extra field, after any ZIP64
// fields in front, is the one byte "1" (the time is one second later than the
// zip date says). Readers drop the extra field of an entry with ZIP64 fields.
std::set<std::string> NamesMarkedOneSecondLater(std::string_view tail);

// The same test for one stored name.
bool IsSafeStoredName(std::string_view name);

// The end record with the longest comment, and the ZIP64 end record and
// locator before it.
constexpr size_t kEndRecordSearch = 22 + 0xFFFF + 20 + 56;
}  // namespace Brusk::Zip
