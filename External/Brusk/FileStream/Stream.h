#pragma once

#include <cstddef>

namespace Brusk::Stream
{
// Abstract byte input.
class IInput
{
public:
    virtual ~IInput() = default;
    virtual bool IsOk() const = 0;
    virtual IInput& Read(void* buffer, size_t count) = 0;
    // Bytes delivered by the last Read.
    virtual size_t LastRead() const = 0;
    // The new position, or -1 on failure.
    virtual long long SetPos(long long position) = 0;
    virtual long long GetPos() const = 0;
    virtual long long GetSize() const = 0;
};

// Abstract byte output.
class IOutput
{
public:
    virtual ~IOutput() = default;
    virtual bool IsOk() const = 0;
    virtual IOutput& Write(void const* buffer, size_t count) = 0;
    // Bytes written by the last Write.
    virtual size_t LastWrite() const = 0;
    virtual long long SetPos(long long position) = 0;
    virtual long long GetPos() const = 0;
    virtual long long GetSize() const = 0;
    virtual bool Close() = 0;
};
}  // namespace Brusk::Stream
