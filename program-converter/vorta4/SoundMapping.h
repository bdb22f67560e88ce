#pragma once

// The sound that a program's name hash refers to, in its newest version for
// the target model. The look-up itself belongs to the sound library, which
// hands an adapter in at start-up; without one every hash counts as unknown.

#include "instrument-protocol/Common/InstrumentId.h"

#include <cstdint>
#include <string>

namespace soundMapping
{
class ISoundLookup
{
public:
    // 0: newest version found (its hash and name); 1: hash unknown (hash
    // kept, name empty); 2: not in the catalogue; 3: no version for the
    // instrument (2 and 3: hash kept, the known name).
    virtual int LatestVersionOfSoundHash(uint32_t& newHash, uint32_t hash, long instrumentId,
                                         std::string& name) = 0;

protected:
    ~ISoundLookup() = default;
};

// Not owned; null removes it.
void SetSoundLookup(ISoundLookup* lookup);

// The results above; newHash and name are always written.
int mapPiano(uint32_t& newHash, uint32_t hash, Pellix::EInstrumentId target, std::string& name);
int mapSample(uint32_t& newHash, uint32_t hash, Pellix::EInstrumentId target, std::string& name);
}  // namespace soundMapping
