#pragma once

// A value for each file address. The locations of a bank lie side by side in
// one array indexed by location, so that a walk over addresses in order reads
// memory in order; a look-up reads one cell, where a node-based map walks a
// tree or follows a hash node to a separate allocation. Locations too large
// for such an array, which few instruments use, go to a hashed map.

#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Brusk::Protocol::FileTransfer
{
using Pellix::Protocol::FileTransfer::SFileSpec;

template <typename TValue>
class CAddressTable
{
public:
    size_t Size() const { return m_used + m_far.size(); }
    void Clear()
    {
        m_banks.clear();
        m_bankSlots.clear();
        m_far.clear();
        m_used = 0;
    }
    // The value at spec, or null.
    const TValue* Find(const SFileSpec& spec) const
    {
        if (spec.location >= kNearLimit)
        {
            const auto found = m_far.find(spec);
            return found == m_far.end() ? nullptr : &found->second;
        }
        const SCell* cell = CellOf(spec);
        return cell && cell->used ? &cell->value : nullptr;
    }
    // Appends every entry, in address order.
    void EntriesInOrder(std::vector<std::pair<SFileSpec, TValue>>& out) const
    {
        const auto bankOf = [](const SBank* b) { return (uint64_t(b->partition) << 32) | b->bank; };
        std::vector<const SBank*> banks;
        for (const SBank& bank : m_banks)
            banks.push_back(&bank);
        std::sort(banks.begin(), banks.end(), [&](const SBank* a, const SBank* b) { return bankOf(a) < bankOf(b); });
        const size_t start = out.size();
        out.reserve(start + Size());
        for (const SBank* bank : banks)
            for (uint32_t location = 0; location < bank->cells.size(); ++location)
                if (bank->cells[location].used)
                    out.emplace_back(SFileSpec(bank->partition, bank->bank, location), bank->cells[location].value);
        // The far entries, sorted, go in among the near ones.
        const size_t near = out.size();
        out.insert(out.end(), m_far.begin(), m_far.end());
        const auto byAddress = [](const auto& a, const auto& b) { return a.first < b.first; };
        std::sort(out.begin() + long(near), out.end(), byAddress);
        std::inplace_merge(out.begin() + long(start), out.begin() + long(near), out.end(), byAddress);
    }
    // Starts reading what a look-up of spec reads, for one that follows soon.
    void Prefetch(const SFileSpec& spec) const
    {
        if (spec.location >= kNearLimit)
            return;
        if (const SCell* cell = CellOf(spec))
            __builtin_prefetch(cell);
    }
    // spec must not be in the table yet.
    void Add(const SFileSpec& spec, const TValue& value)
    {
        if (spec.location >= kNearLimit)
        {
            m_far.emplace(spec, value);
            return;
        }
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
            return m_far.erase(spec) != 0;
        SCell* cell = CellOf(spec);
        if (!cell || !cell->used)
            return false;
        *cell = SCell();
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
    // The cell of a location below kNearLimit, used or not, or null when its
    // bank holds no cell for it.
    SCell* CellOf(const SFileSpec& spec) const
    {
        SBank* bank = const_cast<SBank*>(FindBank(spec));
        return bank && spec.location < bank->cells.size() ? &bank->cells[spec.location] : nullptr;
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
    // The rare locations past kNearLimit.
    std::unordered_map<SFileSpec, TValue, Pellix::Protocol::FileTransfer::SFileSpecHash> m_far;
};
}  // namespace Brusk::Protocol::FileTransfer
