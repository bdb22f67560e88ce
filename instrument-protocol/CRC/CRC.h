#pragma once

#include <cstdint>

namespace Pellix::CRC
{
extern uint16_t g_crc16[256];
extern uint32_t g_crc32[256];

// Fills both tables; its one static instance, g_init, runs during static
// initialisation so the tables exist before any CRC is computed.
class CInitCRC
{
public:
    CInitCRC();
};
extern CInitCRC g_init;

// CRC-16/IBM-3740: polynomial 0x1021, register 0xFFFF, not reflected, no final XOR.
class CCRC16
{
public:
    CCRC16() = default;
    CCRC16(const void* data, unsigned length) { CalcBuffer(data, length); }

    void CalcBuffer(const void* data, unsigned length);
    uint16_t Get() const { return m_crc; }
    void Reset() { m_crc = 0xFFFF; }

private:
    uint16_t m_crc = 0xFFFF;
};

// CRC-32/ISO-HDLC (reflected 0xEDB88320, register 0xFFFFFFFF, final XOR).
class CCRC32
{
public:
    CCRC32() = default;
    CCRC32(const void* data, unsigned length) { CalcBuffer(data, length); }
    virtual ~CCRC32() = default;

    void CalcBuffer(const void* data, unsigned length);
    // Bytes already counted have changed: `length` of them, from `before` to
    // `after`, with `following` counted bytes after them. The checksum becomes
    // that of the changed bytes without counting them all again.
    void Patch(const void* before, const void* after, unsigned length, uint64_t following);
    // Counts the `length` bytes that `next` was fed from a fresh state, as if
    // they had been fed here: pieces checked apart join into one checksum.
    void Append(const CCRC32& next, uint64_t length);
    uint32_t Get() const { return ~m_crc; }
    void Reset() { m_crc = 0xFFFFFFFF; }

protected:
    uint32_t m_crc = 0xFFFFFFFF;
};

// CRC-32 that never reports 0xFFFFFFFF (the "unset" CRC of instrument file
// meta data): a zero register reads as 0.
class CCRC32X : public CCRC32
{
public:
    CCRC32X() = default;
    CCRC32X(const void* data, unsigned length) : CCRC32(data, length) {}

    uint32_t Get() const { return m_crc == 0 ? 0 : ~m_crc; }
};
}  // namespace Pellix::CRC
