#pragma once

#include <wx/timer.h>

namespace Brusk::Delegate
{
// A timer that is its own owner: its expiry calls OnDelayed directly and no
// timer event is sent.
class CDelayedBase : public wxTimer
{
public:
    CDelayedBase() = default;
    ~CDelayedBase() override;

    void Notify() override;

protected:
    virtual void OnDelayed() = 0;
};

template <class Signature>
class CDelayed;

// Calls one member function of one object on the GUI thread when the timer
// expires. Start it with the timer's own StartOnce(ms); starting it again
// while it runs starts it over.
template <>
class CDelayed<void()> : public CDelayedBase
{
public:
    CDelayed() = default;

    template <class T, void (T::*Method)()>
    void Bind(T* object)
    {
        m_object = object;
        m_stub = &Stub<T, Method>;
    }

    bool IsBound() const { return m_stub != nullptr; }

protected:
    void OnDelayed() override
    {
        if (m_stub)
            m_stub(m_object);
    }

private:
    template <class T, void (T::*Method)()>
    static void Stub(void* object)
    {
        (static_cast<T*>(object)->*Method)();
    }

    void* m_object = nullptr;
    void (*m_stub)(void*) = nullptr;
};
}  // namespace Brusk::Delegate
