#pragma once

// What both codec benchmarks measure on: the mono 16-bit samples of a RIFF
// sound font, and the machine's load beside the figures.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace CodecCorpus
{
// The samples that the sample headers cut from the "smpl" data, longest
// first, as many as make up about the given number of PCM bytes. Samples
// of fewer than 64 values or longer than 20 s are left out, and so is
// anything that does not fit the file; an unreadable file gives none.
std::vector<std::vector<int16_t>> ReadSoundFont(const std::string& path, size_t bytes);
// The first line of /proc/loadavg with its line end: figures measured on a
// busy machine say little.
std::string LoadAverage();
// The processors this program may run on (a machine's others, kept for
// other work, would only be shared out among more threads than can run).
unsigned UsableProcessors();
// FNV-1a over bytes: the digest printed beside the figures, so that a
// change made for speed can be seen to leave every coded byte and every
// decoded value as it was.
constexpr uint64_t kDigestStart = 14695981039346656037ull;
uint64_t Digest(uint64_t h, const void* data, size_t n);
// The digest of a file's bytes; 0 when it cannot be read.
uint64_t FileDigest(const std::string& path);
}  // namespace CodecCorpus
