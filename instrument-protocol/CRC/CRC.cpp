#include "instrument-protocol/CRC/CRC.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PELLIX_CRC32_CLMUL 1
#include <immintrin.h>
#endif

namespace Pellix::CRC
{
uint16_t g_crc16[256];
uint32_t g_crc32[256];

namespace
{
// Slicing tables for CRC-32: entry [k][i] advances byte i through k further
// zero bytes, so eight input bytes are folded per step. Results are exactly
// those of the one-byte-at-a-time loop.
uint32_t g_crc32Slice[8][256];
// The same for CRC-16: entry [k][i] is the register after byte i and k zero
// bytes, starting from 0.
uint16_t g_crc16Slice[8][256];
}  // namespace

namespace CRCDetail
{
uint32_t Crc32Sliced(uint32_t crc, const uint8_t* p, size_t length)
{
    while (length >= 8)
    {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        lo = __builtin_bswap32(lo);
        hi = __builtin_bswap32(hi);
#endif
        lo ^= crc;
        crc = g_crc32Slice[7][lo & 0xFF] ^ g_crc32Slice[6][(lo >> 8) & 0xFF] ^
              g_crc32Slice[5][(lo >> 16) & 0xFF] ^ g_crc32Slice[4][lo >> 24] ^
              g_crc32Slice[3][hi & 0xFF] ^ g_crc32Slice[2][(hi >> 8) & 0xFF] ^
              g_crc32Slice[1][(hi >> 16) & 0xFF] ^ g_crc32Slice[0][hi >> 24];
        p += 8;
        length -= 8;
    }
    while (length--)
        crc = (crc >> 8) ^ g_crc32[(crc & 0xFF) ^ *p++];
    return crc;
}

uint16_t Crc16Sliced(uint16_t crc, const uint8_t* p, size_t length)
{
    // Eight bytes per step: the register folds into the first two, and each
    // byte's share of the result comes from the table for its distance to the end.
    while (length >= 8)
    {
        crc = g_crc16Slice[7][p[0] ^ (crc >> 8)] ^ g_crc16Slice[6][p[1] ^ (crc & 0xFF)] ^
              g_crc16Slice[5][p[2]] ^ g_crc16Slice[4][p[3]] ^ g_crc16Slice[3][p[4]] ^
              g_crc16Slice[2][p[5]] ^ g_crc16Slice[1][p[6]] ^ g_crc16Slice[0][p[7]];
        p += 8;
        length -= 8;
    }
    while (length--)
        crc = uint16_t((crc << 8) ^ g_crc16[(crc >> 8) ^ *p++]);
    return crc;
}

#if PELLIX_CRC32_CLMUL
// Carry-less multiplication folds 64 bytes per step, several times faster
// than the tables. In the reflected bit order of this CRC a 64-bit lane holds
// the coefficient of x^(63 - i) in bit i, and the carry-less product of two
// lanes comes out multiplied by x once more. Folding a 128-bit block forward
// over d bits multiplies its low lane (the higher-degree half) by
// x^(d + 63) mod P and its high lane by x^(d - 1) mod P; the sum is congruent
// to the block shifted by d and still fits 128 bits.

// x^n mod P in the ordinary bit order (bit k = coefficient of x^k).
constexpr uint32_t XPowModP(unsigned n)
{
    uint32_t r = 1;
    for (unsigned i = 0; i < n; ++i)
        r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
    return r;
}

// A remainder of degree < 32 as a reflected 64-bit lane.
constexpr uint64_t Lane(uint32_t v)
{
    uint64_t r = 0;
    for (unsigned k = 0; k < 32; ++k)
        if (v >> k & 1)
            r |= uint64_t(1) << (63 - k);
    return r;
}

constexpr uint64_t kFold512Low = Lane(XPowModP(512 + 63));
constexpr uint64_t kFold512High = Lane(XPowModP(512 - 1));
constexpr uint64_t kFold128Low = Lane(XPowModP(128 + 63));
constexpr uint64_t kFold128High = Lane(XPowModP(128 - 1));

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i k)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// A block's bytes in the other order: the first byte's top bit the highest.
__attribute__((target("ssse3"))) inline __m128i Turned(__m128i x)
{
    return _mm_shuffle_epi8(x, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

template <bool kTurned>
__attribute__((target("ssse3"))) inline __m128i LoadBlock(const uint8_t* q)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    return kTurned ? Turned(x) : x;
}

// Needs at least 64 bytes. Folds the whole 16-byte blocks from p into one,
// the first with `start` added (the register in that block's bit order),
// with the constants for 512 and for 128 bits; p and length move past them.
template <bool kTurned>
__attribute__((target("pclmul,ssse3"))) __m128i FoldBlocks(__m128i start, const uint8_t*& p, size_t& length, __m128i k512,
                                                           __m128i k128)
{
    __m128i x0 = _mm_xor_si128(LoadBlock<kTurned>(p), start);
    __m128i x1 = LoadBlock<kTurned>(p + 16), x2 = LoadBlock<kTurned>(p + 32), x3 = LoadBlock<kTurned>(p + 48);
    p += 64;
    length -= 64;
    while (length >= 64)
    {
        x0 = _mm_xor_si128(Fold(x0, k512), LoadBlock<kTurned>(p));
        x1 = _mm_xor_si128(Fold(x1, k512), LoadBlock<kTurned>(p + 16));
        x2 = _mm_xor_si128(Fold(x2, k512), LoadBlock<kTurned>(p + 32));
        x3 = _mm_xor_si128(Fold(x3, k512), LoadBlock<kTurned>(p + 48));
        p += 64;
        length -= 64;
    }
    __m128i x = _mm_xor_si128(Fold(x0, k128), x1);
    x = _mm_xor_si128(Fold(x, k128), x2);
    x = _mm_xor_si128(Fold(x, k128), x3);
    while (length >= 16)
    {
        x = _mm_xor_si128(Fold(x, k128), LoadBlock<kTurned>(p));
        p += 16;
        length -= 16;
    }
    return x;
}

// Needs at least 64 bytes. Folds whole 16-byte blocks into one and finishes
// the folded block and the tail with the tables.
__attribute__((target("pclmul,ssse3"))) uint32_t Crc32Folded(uint32_t crc, const uint8_t* p, size_t length)
{
    const __m128i x = FoldBlocks<false>(_mm_cvtsi32_si128(int(crc)), p, length,
                                        _mm_set_epi64x(int64_t(kFold512High), int64_t(kFold512Low)),
                                        _mm_set_epi64x(int64_t(kFold128High), int64_t(kFold128Low)));
    // The folded block already carries the starting register, so it is
    // finished from a zero register, followed by the bytes left over.
    alignas(16) uint8_t block[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(block), x);
    crc = Crc32Sliced(0, block, sizeof block);
    return Crc32Sliced(crc, p, length);
}

// The same folding for CRC-16 in its ordinary bit order: a block's bytes are
// turned about so that bit k of the 128-bit value is the coefficient of x^k,
// the first byte's top bit the highest. Folding forward over d bits
// multiplies the high lane by x^(d + 64) mod P and the low lane by x^d mod P;
// both products stay below 80 bits.

// x^n mod P for the CRC-16 polynomial (bit k = coefficient of x^k).
constexpr uint64_t XPowModP16(unsigned n)
{
    uint32_t r = 1;
    for (unsigned i = 0; i < n; ++i)
        r = (r & 0x8000u) ? ((r << 1) ^ 0x1021u) & 0xFFFFu : r << 1;
    return r;
}

constexpr uint64_t kFold16_512High = XPowModP16(512 + 64);
constexpr uint64_t kFold16_512Low = XPowModP16(512);
constexpr uint64_t kFold16_128High = XPowModP16(128 + 64);
constexpr uint64_t kFold16_128Low = XPowModP16(128);

// Needs at least 64 bytes. Folds whole 16-byte blocks into one and finishes
// the folded block and the tail with the tables.
__attribute__((target("pclmul,ssse3"))) uint16_t Crc16Folded(uint16_t crc, const uint8_t* p, size_t length)
{
    // The register joins the first two bytes, and the rest is counted from zero.
    const __m128i x = FoldBlocks<true>(_mm_set_epi64x(int64_t(uint64_t(crc) << 48), 0), p, length,
                                       _mm_set_epi64x(int64_t(kFold16_512High), int64_t(kFold16_512Low)),
                                       _mm_set_epi64x(int64_t(kFold16_128High), int64_t(kFold16_128Low)));
    alignas(16) uint8_t block[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(block), Turned(x));
    crc = Crc16Sliced(0, block, sizeof block);
    return Crc16Sliced(crc, p, length);
}

bool HasClmul()
{
    // Runs during static initialisation, before the compiler's own CPU probe may have.
    __builtin_cpu_init();
    // SSSE3 turns the CRC-16's blocks about; every processor with carry-less multiplication has it.
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
}
// False until static initialisation reaches it, so an earlier caller takes the tables.
const bool g_hasClmul = HasClmul();
#endif
}  // namespace CRCDetail

CInitCRC::CInitCRC()
{
    for (unsigned i = 0; i < 256; ++i)
    {
        uint16_t c16 = uint16_t(i << 8);
        for (int k = 0; k < 8; ++k)
            c16 = (c16 & 0x8000) ? uint16_t((c16 << 1) ^ 0x1021) : uint16_t(c16 << 1);
        g_crc16[i] = c16;

        uint32_t c32 = i;
        for (int k = 0; k < 8; ++k)
            c32 = (c32 & 1) ? (c32 >> 1) ^ 0xEDB88320u : (c32 >> 1);
        g_crc32[i] = c32;
    }
    for (unsigned i = 0; i < 256; ++i)
    {
        g_crc32Slice[0][i] = g_crc32[i];
        for (int k = 1; k < 8; ++k)
            g_crc32Slice[k][i] = (g_crc32Slice[k - 1][i] >> 8) ^ g_crc32[g_crc32Slice[k - 1][i] & 0xFF];
        g_crc16Slice[0][i] = g_crc16[i];
        for (int k = 1; k < 8; ++k)
            g_crc16Slice[k][i] = uint16_t((g_crc16Slice[k - 1][i] << 8) ^ g_crc16[g_crc16Slice[k - 1][i] >> 8]);
    }
}

CInitCRC g_init;

void CCRC16::CalcBuffer(const void* data, unsigned length)
{
    const auto* p = static_cast<const uint8_t*>(data);
#if PELLIX_CRC32_CLMUL
    // Below a few hundred bytes the set-up and the table finish cost more than they save.
    if (length >= 256 && CRCDetail::g_hasClmul)
    {
        m_crc = CRCDetail::Crc16Folded(m_crc, p, length);
        return;
    }
#endif
    m_crc = CRCDetail::Crc16Sliced(m_crc, p, length);
}

namespace
{
// The product of two polynomials modulo the CRC-32 polynomial, both in the
// register's reflected order (the top bit is the constant term).
uint32_t MultiplyModPoly(uint32_t a, uint32_t b)
{
    uint32_t product = 0;
    for (uint32_t bit = 0x80000000u; bit != 0; bit >>= 1)
    {
        if (a & bit)
            product ^= b;
        b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
    }
    return product;
}

// What n zero bytes do to a register: x to the power 8n, modulo the polynomial.
uint32_t ZeroBytesFactor(uint64_t n)
{
    uint32_t factor = 0x80000000u;
    for (uint32_t square = 0x00800000u; n != 0; n >>= 1)
    {
        if (n & 1)
            factor = MultiplyModPoly(factor, square);
        square = MultiplyModPoly(square, square);
    }
    return factor;
}
}  // namespace

void CCRC32::Patch(const void* before, const void* after, unsigned length, uint64_t following)
{
    // The register is linear in the bytes: it changes by the register of the
    // change alone, counted from zero and carried past the bytes after it.
    const auto* was = static_cast<const uint8_t*>(before);
    const auto* is = static_cast<const uint8_t*>(after);
    uint32_t change = 0;
    uint8_t difference[256];
    while (length > 0)
    {
        const unsigned n = length < sizeof difference ? length : unsigned(sizeof difference);
        for (unsigned i = 0; i < n; ++i)
            difference[i] = uint8_t(was[i] ^ is[i]);
        change = CRCDetail::Crc32Sliced(change, difference, n);
        was += n;
        is += n;
        length -= n;
    }
    m_crc ^= MultiplyModPoly(change, ZeroBytesFactor(following));
}

void CCRC32::Append(const CCRC32& next, uint64_t length)
{
    // The next register is its bytes' own share plus its fresh start carried
    // past them; this register takes the place of that start.
    m_crc = MultiplyModPoly(m_crc ^ 0xFFFFFFFFu, ZeroBytesFactor(length)) ^ next.m_crc;
}

void CCRC32::CalcBuffer(const void* data, unsigned length)
{
    const auto* p = static_cast<const uint8_t*>(data);
#if PELLIX_CRC32_CLMUL
    // Below a few hundred bytes the set-up and the table finish cost more than they save.
    if (length >= 256 && CRCDetail::g_hasClmul)
    {
        m_crc = CRCDetail::Crc32Folded(m_crc, p, length);
        return;
    }
#endif
    m_crc = CRCDetail::Crc32Sliced(m_crc, p, length);
}
}  // namespace Pellix::CRC
