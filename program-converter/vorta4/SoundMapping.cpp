/*
 * Passes piano and sample hashes through one shared look-up pointer, which stays null until
 * SetSoundLookup stores an adapter.
 */
#include "program-converter/vorta4/SoundMapping.h"

namespace soundMapping
{
namespace
{
ISoundLookup* g_lookup = nullptr;

int mapSound(uint32_t& newHash, uint32_t hash, Pellix::EInstrumentId target, std::string& name)
{
    // Both outputs are set before the null check, so the early return still leaves the old hash
    // and an empty name.
    newHash = hash;
    name.clear();
    if (!g_lookup)
        return 1;
    return g_lookup->LatestVersionOfSoundHash(newHash, hash, long(target), name);
}
}  // namespace

void SetSoundLookup(ISoundLookup* lookup) { g_lookup = lookup; }

int mapPiano(uint32_t& newHash, uint32_t hash, Pellix::EInstrumentId target, std::string& name)
{
    return mapSound(newHash, hash, target, name);
}

int mapSample(uint32_t& newHash, uint32_t hash, Pellix::EInstrumentId target, std::string& name)
{
    return mapSound(newHash, hash, target, name);
}
}  // namespace soundMapping
