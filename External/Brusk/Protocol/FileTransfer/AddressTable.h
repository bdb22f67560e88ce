#pragma once

// A value for each file address. The locations of a bank lie side by side in
// one array indexed by location, so that a walk over addresses in order reads
// memory in order; a look-up reads one cell, where a node-based map walks a
// tree or follows a hash node to a separate allocation. Locations too large
// for such an array go to an open-addressed table.

#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Brusk::Protocol::FileTransfer
{
using Pellix::Protocol::FileTransfer::SFileSpec;

// Values by address in one open-addressed array.
template <typename TValue>
class CHashedAddressTable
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
template <typename TValue>
class CAddressTable
{
public:
    size_t Size() const { return m_used + m_far.Size(); }
    void Clear()
    {
        m_banks.clear();
        m_bankSlots.clear();
        m_far.Clear();
        m_used = 0;
    }
    // The value at spec, or null.
    const TValue* Find(const SFileSpec& spec) const
    {
        if (spec.location >= kNearLimit)
            return m_far.Find(spec);
        const SBank* bank = FindBank(spec);
        if (!bank || spec.location >= bank->cells.size() || !bank->cells[spec.location].used)
            return nullptr;
        return &bank->cells[spec.location].value;
    }
    // Starts reading what a look-up of spec reads, for one that follows soon.
    void Prefetch(const SFileSpec& spec) const
    {
        if (spec.location >= kNearLimit)
            m_far.Prefetch(spec);
        else if (const SBank* bank = FindBank(spec); bank && spec.location < bank->cells.size())
            __builtin_prefetch(&bank->cells[spec.location]);
    }
    // spec must not be in the table yet.
    void Add(const SFileSpec& spec, const TValue& value)
    {
        if (spec.location >= kNearLimit)
            return m_far.Add(spec, value);
        SBank& bank = AddBank(spec);
        if (spec.location >= bank.cells.size())
            bank.cells.resize(std::max<size_t>(spec.location + 1, 2 * bank.cells.size()));
        bank.cells[spec.location] = {true, value};
        ++m_used;
    }
    // False when spec was not in the table.
    bool Erase(const SFileSpec& spec)
    {
        if (spec.location >= kNearLimit)
            return m_far.Erase(spec);
        const SBank* found = FindBank(spec);
        if (!found || spec.location >= found->cells.size() || !found->cells[spec.location].used)
            return false;
        const_cast<SBank*>(found)->cells[spec.location] = SCell();
        --m_used;
        return true;
    }

private:
    // Past this location an array per bank would hold mostly empty cells.
    static constexpr uint32_t kNearLimit = 4096;
    static constexpr uint32_t kFree = 0xFFFFFFFF;
    struct SCell
    {
        bool used = false;
        TValue value{};
    };
    struct SBank
    {
        uint32_t partition, bank;
        std::vector<SCell> cells;  // by location
    };
    size_t BankStart(const SFileSpec& s) const
    {
        const uint64_t key = (uint64_t(s.partition) << 32) | s.bank;
        return size_t((key * 0x9E3779B97F4A7C15ull) >> 40) & (m_bankSlots.size() - 1);
    }
    const SBank* FindBank(const SFileSpec& s) const
    {
        if (m_bankSlots.empty())
            return nullptr;
        for (size_t at = BankStart(s); m_bankSlots[at] != kFree; at = (at + 1) & (m_bankSlots.size() - 1))
        {
            const SBank& bank = m_banks[m_bankSlots[at]];
            if (bank.bank == s.bank && bank.partition == s.partition)
                return &bank;
        }
        return nullptr;
    }
    SBank& AddBank(const SFileSpec& s)
    {
        if (const SBank* found = FindBank(s))
            return const_cast<SBank&>(*found);
        if (2 * (m_banks.size() + 1) > m_bankSlots.size())
        {
            m_bankSlots.assign(std::max<size_t>(16, 2 * m_bankSlots.size()), kFree);
            for (uint32_t i = 0; i < m_banks.size(); ++i)
                Place(SFileSpec(m_banks[i].partition, m_banks[i].bank), i);
        }
        m_banks.push_back({s.partition, s.bank, {}});
        Place(s, uint32_t(m_banks.size() - 1));
        return m_banks.back();
    }
    void Place(const SFileSpec& s, uint32_t index)
    {
        size_t at = BankStart(s);
        while (m_bankSlots[at] != kFree)
            at = (at + 1) & (m_bankSlots.size() - 1);
        m_bankSlots[at] = index;
    }

    std::vector<SBank> m_banks;
    std::vector<uint32_t> m_bankSlots;  // open-addressed indices into m_banks
    size_t m_used = 0;  // entries in m_banks
    CHashedAddressTable<TValue> m_far;
};
}  // namespace Brusk::Protocol::FileTransfer
