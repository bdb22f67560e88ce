// An output stream that keeps what it is given until it has taken a fixed
// number of bytes, and takes no more after that: a full disk.
#pragma once

#include <wx/stream.h>

#include <algorithm>
#include <string>

namespace TestSupport
{
class CShortStream : public wxOutputStream
{
public:
    explicit CShortStream(size_t room) : m_room(room) {}

    std::string written;

protected:
    size_t OnSysWrite(const void* buffer, size_t size) override
    {
        const size_t taken = std::min(size, m_room - written.size());
        written.append(static_cast<const char*>(buffer), taken);
        return taken;
    }

private:
    size_t m_room;
};
}  // namespace TestSupport
