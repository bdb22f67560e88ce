#pragma once

// An open-addressed table of indices into keys the caller keeps in a vector:
// one allocation however many entries, and a probe reads one array, where a
// node-based set makes an allocation per entry and a look-up follows pointers.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Brusk::FileManager::Util
{
class CIndexTable
{
public:
    // Room for count entries before Grow is needed.
    explicit CIndexTable(size_t count = 0) { Resize(count); }

    // The first index entered whose key equals (same(i)) the one hashed;
    // index is entered and returned when there is none. The table must have
    // room (HasRoom).
    template <typename TSame>
    size_t FindOrAdd(size_t hash, size_t index, TSame&& same)
    {
        size_t at = Start(hash);
        for (; m_slots[at] != kFree; at = Next(at))
            if (same(m_slots[at]))
                return m_slots[at];
        m_slots[at] = uint32_t(index);
        ++m_count;
        return index;
    }
    // The index entered whose key equals the one hashed, or npos.
    template <typename TSame>
    size_t Find(size_t hash, TSame&& same) const
    {
        for (size_t at = Start(hash); m_slots[at] != kFree; at = Next(at))
            if (same(m_slots[at]))
                return m_slots[at];
        return npos;
    }
    template <typename TSame>
    bool Contains(size_t hash, TSame&& same) const
    {
        return Find(hash, same) != npos;
    }

    // Starts reading the slot where a probe for hash begins, for one that follows soon.
    void Prefetch(size_t hash) const { __builtin_prefetch(&m_slots[Start(hash)]); }

    bool HasRoom() const { return 2 * (m_count + 1) <= m_slots.size(); }
    // Twice the room, every index entered again at hashOf(index).
    template <typename THashOf>
    void Grow(THashOf&& hashOf)
    {
        std::vector<uint32_t> old;
        old.swap(m_slots);
        Resize(old.size());
        for (uint32_t index : old)
            if (index != kFree)
            {
                size_t at = Start(hashOf(index));
                while (m_slots[at] != kFree)
                    at = Next(at);
                m_slots[at] = index;
            }
    }

    static constexpr size_t npos = size_t(-1);

private:
    static constexpr uint32_t kFree = 0xFFFFFFFF;
    size_t Start(size_t hash) const { return size_t((uint64_t(hash) * 0x9E3779B97F4A7C15ull) >> m_shift); }
    size_t Next(size_t at) const { return (at + 1) & (m_slots.size() - 1); }
    void Resize(size_t count)
    {
        m_shift = 60;
        while ((size_t(1) << (64 - m_shift)) < 2 * count)
            --m_shift;
        m_slots.assign(size_t(1) << (64 - m_shift), kFree);
    }

    unsigned m_shift = 60;
    size_t m_count = 0;
    std::vector<uint32_t> m_slots;
};
}  // namespace Brusk::FileManager::Util
