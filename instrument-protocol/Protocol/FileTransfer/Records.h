#pragma once

#include "instrument-protocol/Protocol/FileTransfer/Types.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Pellix::Protocol::FileTransfer
{
// The address of one file on the instrument. kNone marks an unset part, and
// since it is the largest number it sorts after every real one.
struct SFileSpec
{
    SFileSpec() = default;
    explicit SFileSpec(uint32_t p) : partition(p) {}
    SFileSpec(uint32_t p, uint32_t b) : partition(p), bank(b) {}
    SFileSpec(uint32_t p, uint32_t b, uint32_t l) : partition(p), bank(b), location(l) {}

    bool operator==(const SFileSpec& o) const
    {
        return partition == o.partition && bank == o.bank && location == o.location;
    }
    bool operator!=(const SFileSpec& o) const { return !(*this == o); }
    bool operator<(const SFileSpec& o) const
    {
        if (partition != o.partition)
            return partition < o.partition;
        if (bank != o.bank)
            return bank < o.bank;
        return location < o.location;
    }

    uint32_t partition = kNone;
    uint32_t bank = kNone;
    uint32_t location = kNone;
};

// For unordered containers keyed by a file's address.
struct SFileSpecHash
{
    size_t operator()(const SFileSpec& s) const
    {
        return std::hash<uint64_t>()((uint64_t(s.partition) << 48) ^ (uint64_t(s.bank) << 24) ^ s.location);
    }
};

// Copies a zero-terminated text into a text field, cut to kTextMax characters.
void CopyText(char (&dst)[kTextField], const char* src);

// One dependency of a file in the form used before version 9.
struct SDepSpec_v1
{
    SDepSpec_v1() = default;
    SDepSpec_v1(const SDepSpec_v1& o);
    SDepSpec_v1& operator=(const SDepSpec_v1& o);
    virtual ~SDepSpec_v1() = default;

    bool valid = false;
    // 0 present, 1 missing, 3 not in use, others an instrument error; 4 until
    // the instrument has reported it.
    uint32_t status = 4;
    uint32_t partition = kNone;
    uint32_t soundId = 0;
    char name[kTextField] = {};
};

// A dependency with the address reference added in version 9.
struct SDepSpec : public SDepSpec_v1
{
    enum ERefKind : uint32_t
    {
        eRefByName = 0,     // partition and name
        eRefByAddress = 1,  // partition, bank and location
    };

    SDepSpec() = default;
    SDepSpec(const SDepSpec& o) = default;
    SDepSpec& operator=(const SDepSpec& o) = default;
    explicit SDepSpec(const SDepSpec_v1& o) : SDepSpec_v1(o) {}
    explicit SDepSpec(const SFileSpec& s);
    ~SDepSpec() override = default;

    uint32_t refKind = eRefByName;
    uint32_t bank = kNone;
    uint32_t location = kNone;
};
}  // namespace Pellix::Protocol::FileTransfer
