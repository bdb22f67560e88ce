/*
 * Fills and copies dependency records and text fields, putting a zero at kTextMax whatever the
 * source held.
 */
#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <cstring>

namespace Pellix::Protocol::FileTransfer
{
void CopyText(char (&dst)[kTextField], const char* src)
{
    // A null source gives an empty text; strncpy leaves a long one unterminated, hence the next
    // line.
    std::strncpy(dst, src ? src : "", kTextField);
    dst[kTextMax] = 0;
}

SDepSpec_v1::SDepSpec_v1(const SDepSpec_v1& o)
    : valid(o.valid), status(o.status), partition(o.partition), soundId(o.soundId)
{
    std::memcpy(name, o.name, kTextField);
    name[kTextMax] = 0;
}

SDepSpec_v1& SDepSpec_v1::operator=(const SDepSpec_v1& o)
{
    valid = o.valid;
    status = o.status;
    partition = o.partition;
    soundId = o.soundId;
    // memcpy must not be given overlapping buffers, so self-assignment skips it.
    if (this != &o)
        std::memcpy(name, o.name, kTextField);
    name[kTextMax] = 0;
    return *this;
}

// The name stays empty, because the address identifies the file.
SDepSpec::SDepSpec(const SFileSpec& s) : refKind(eRefByAddress), bank(s.bank), location(s.location)
{
    valid = true;
    status = 0;
    partition = s.partition;
}
}  // namespace Pellix::Protocol::FileTransfer
