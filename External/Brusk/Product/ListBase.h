#pragma once

#include <cstddef>
#include <vector>

namespace Brusk::Product
{
// An owning list of polymorphic items in insertion order. Add stores a clone,
// so callers hand in temporaries and keep their own objects.
template <class T>
class CListBase
{
public:
    CListBase() = default;
    CListBase(CListBase const&) = delete;
    CListBase& operator=(CListBase const&) = delete;
    virtual ~CListBase() { Free(); }

    void Add(T const& item) { m_items.push_back(item.Clone()); }
    // Takes ownership of an item already on the heap.
    void Adopt(T* item) { m_items.push_back(item); }
    // Deletes the item at index.
    void Remove(size_t index)
    {
        if (index >= m_items.size())
            return;
        delete m_items[index];
        m_items.erase(m_items.begin() + std::ptrdiff_t(index));
    }

    size_t GetCnt() const { return m_items.size(); }
    bool IsEmpty() const { return m_items.empty(); }
    T const& Get(size_t index) const { return *m_items[index]; }
    T& Get(size_t index) { return *m_items[index]; }

    typename std::vector<T*>::const_iterator begin() const { return m_items.begin(); }
    typename std::vector<T*>::const_iterator end() const { return m_items.end(); }

protected:
    void Free()
    {
        for (T* item : m_items)
            delete item;
        m_items.clear();
    }

    std::vector<T*> m_items;
};
}  // namespace Brusk::Product
