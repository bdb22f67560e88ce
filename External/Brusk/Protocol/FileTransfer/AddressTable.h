#pragma once

// A value for each file address, held side by side in one open-addressed
// array: a look-up reads one or two slots of it, where a node-based map walks
// a tree or follows a hash node to a separate allocation.

#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Brusk::Protocol::FileTransfer
{
using Pellix::Protocol::FileTransfer::SFileSpec;

template <typename TValue>
class CAddressTable
{
public:
    size_t Size() const { return m_used; }
    void Clear()
    {
        m_slots.clear();
        m_used = 0;
    }
    // Room for count entries without regrowth.
    void Reserve(size_t count)
    {
        if (2 * count > m_slots.size())
            Grow(2 * count);
    }
    // The value at spec, or null.
    const TValue* Find(const SFileSpec& spec) const
    {
        if (m_slots.empty())
            return nullptr;
        for (size_t at = Start(spec); m_slots[at].used; at = Next(at))
            if (m_slots[at].spec == spec)
                return &m_slots[at].value;
        return nullptr;
    }
    // Starts reading the slot where a look-up of spec begins, for one that follows soon.
    void Prefetch(const SFileSpec& spec) const
    {
        if (!m_slots.empty())
            __builtin_prefetch(&m_slots[Start(spec)]);
    }
    // spec must not be in the table yet.
    void Add(const SFileSpec& spec, const TValue& value)
    {
        if (2 * (m_used + 1) > m_slots.size())
            Grow(2 * m_slots.size());
        size_t at = Start(spec);
        while (m_slots[at].used)
            at = Next(at);
        m_slots[at] = {spec, true, value};
        ++m_used;
    }
    // False when spec was not in the table.
    bool Erase(const SFileSpec& spec)
    {
        if (m_slots.empty())
            return false;
        size_t at = Start(spec);
        for (; m_slots[at].spec != spec; at = Next(at))
            if (!m_slots[at].used)
                return false;
        if (!m_slots[at].used)
            return false;
        // The slots after it that would no longer be reached from their start
        // move back into the gap.
        const size_t mask = m_slots.size() - 1;
        for (size_t next = Next(at); m_slots[next].used; next = Next(next))
            if (((next - Start(m_slots[next].spec)) & mask) >= ((next - at) & mask))
            {
                m_slots[at] = m_slots[next];
                at = next;
            }
        m_slots[at] = SSlot();
        --m_used;
        return true;
    }

private:
    struct SSlot
    {
        SFileSpec spec;
        bool used = false;
        TValue value{};
    };
    size_t Start(const SFileSpec& s) const
    {
        const uint64_t key = (uint64_t(s.partition) << 48) ^ (uint64_t(s.bank) << 24) ^ s.location;
        return size_t((key * 0x9E3779B97F4A7C15ull) >> m_shift);
    }
    size_t Next(size_t at) const { return (at + 1) & (m_slots.size() - 1); }
    // At least size slots, a power of two.
    void Grow(size_t size)
    {
        size_t slots = 16;
        while (slots < size)
            slots *= 2;
        std::vector<SSlot> old(slots);
        old.swap(m_slots);
        m_shift = 64 - unsigned(__builtin_ctzll(m_slots.size()));
        for (const SSlot& slot : old)
            if (slot.used)
            {
                size_t at = Start(slot.spec);
                while (m_slots[at].used)
                    at = Next(at);
                m_slots[at] = slot;
            }
    }

    std::vector<SSlot> m_slots;
    size_t m_used = 0;
    unsigned m_shift = 64;
};
}  // namespace Brusk::Protocol::FileTransfer
