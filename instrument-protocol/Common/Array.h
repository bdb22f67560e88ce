#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

namespace Pellix
{
// A fixed-size owning array of trivially copyable elements, used as the
// long-lived send and receive buffers of the protocol library. It never grows
// behind the caller's back: Resize replaces the contents.
template <class T>
class CArray
{
public:
    CArray() = default;
    explicit CArray(size_t count) { Resize(count); }
    CArray(const T* data, size_t count)
    {
        Resize(count);
        if (count)
            std::memcpy(m_data.get(), data, count * sizeof(T));
    }
    CArray(const CArray& other) : CArray(other.GetData(), other.GetCount()) {}
    CArray(CArray&& other) noexcept : m_data(std::move(other.m_data)), m_count(std::exchange(other.m_count, 0)) {}
    CArray& operator=(const CArray& other)
    {
        if (this != &other)
        {
            CArray copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    CArray& operator=(CArray&& other) noexcept
    {
        m_data = std::move(other.m_data);
        m_count = std::exchange(other.m_count, 0);
        return *this;
    }

    // Replaces the contents with count zeroed elements.
    void Resize(size_t count)
    {
        m_data.reset(count ? new T[count]() : nullptr);
        m_count = count;
    }
    void Clear() { Resize(0); }

    size_t GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    T* GetData() { return m_data.get(); }
    const T* GetData() const { return m_data.get(); }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    T* begin() { return m_data.get(); }
    T* end() { return m_data.get() + m_count; }
    const T* begin() const { return m_data.get(); }
    const T* end() const { return m_data.get() + m_count; }

private:
    std::unique_ptr<T[]> m_data;
    size_t m_count = 0;
};
}  // namespace Pellix
