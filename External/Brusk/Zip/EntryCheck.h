#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Brusk::Zip
{
// Whether every entry named in a zip file's central directory may be unpacked
// into a folder without reaching outside it: no absolute name, no ".."
// component (with "/" or "\" between components) and no symbolic link.
// Names are checked as stored, before any reader tidies them. "tail" is the
// end of the file and must hold the central directory and the end record.
bool AreEntriesSafe(std::string_view tail);

// How many bytes at the end of the file hold the central directory and the end
// record, found in "tail" (the last kEndRecordSearch bytes, or the whole file
// when shorter); 0 when there is no end record.
uint64_t DirectoryTailSize(std::string_view tail);

// The same test for one stored name.
bool IsSafeStoredName(std::string_view name);

// The end record with the longest comment.
constexpr size_t kEndRecordSearch = 22 + 0xFFFF;
}  // namespace Brusk::Zip
