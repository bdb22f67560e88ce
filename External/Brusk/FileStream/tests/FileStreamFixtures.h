/*
 * Makes byte vectors in the layouts the readers expect and moves them to and from disk. A test
 * fills an SVbin or SVtsp, changes fields or later single bytes to produce a fault, and hands the
 * result to WriteFile. Checksums are calculated from the finished contents.
 */
#pragma once

// Builds small instrument files from their byte layouts, for the tests.
#include "External/Brusk/FileSystem/TempFolder.h"
#include "instrument-protocol/CRC/CRC.h"

#include <wx/string.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace FileStreamFixtures
{
using Bytes = std::vector<uint8_t>;

// Writes the n low bytes of v, lowest first: 0x1234 with n = 2 gives 34 12, where PutBe gives 12
// 34. b must already reach at + n, and n must not exceed 4, since a shift by 32 is undefined.
inline void PutLe(Bytes& b, size_t at, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

inline void PutBe(Bytes& b, size_t at, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b[at + i] = uint8_t(v >> (8 * (n - 1 - i)));
}

struct SVbin
{
    uint32_t headerVersion = 1;
    const char* type = "tpip";
    uint16_t bank = 3;
    uint16_t entry = 7;
    uint32_t category = 0x00010002;
    uint32_t contentVersion = 12;
    Bytes payload = Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
};

inline uint32_t PayloadCrc(Bytes const& payload)
{
    return Pellix::CRC::CCRC32X(payload.data(), unsigned(payload.size())).Get();
}

// A correct container of the given header version.
inline Bytes MakeVbin(SVbin const& v)
{
    const size_t headerSize = v.headerVersion == 1 ? 44 : 24;
    Bytes b(headerSize, 0);
    b[0] = 'V', b[1] = 'B', b[2] = 'I', b[3] = 'N';
    PutLe(b, 4, v.headerVersion, 4);
    // A shorter type such as tsp keeps zeros in the rest of its four bytes.
    for (int i = 0; i < 4 && v.type[i]; ++i)
        b[8 + i] = uint8_t(v.type[i]);
    PutLe(b, 12, v.bank, 2);
    PutLe(b, 14, v.entry, 2);
    PutLe(b, 16, v.category, 4);
    PutLe(b, 20, v.contentVersion, 4);
    if (v.headerVersion == 1)
        PutLe(b, 24, PayloadCrc(v.payload), 4);
    b.insert(b.end(), v.payload.begin(), v.payload.end());
    if (v.headerVersion != 1)
    {
        // The trailer covers header and payload, so it is calculated before its own two bytes are
        // added.
        const uint16_t crc = Pellix::CRC::CCRC16(b.data(), unsigned(b.size())).Get();
        b.push_back(uint8_t(crc));
        b.push_back(uint8_t(crc >> 8));
    }
    return b;
}

struct SVtsp
{
    uint16_t firstVersion = 0x440;
    uint16_t secondVersion = 0x440;
    uint8_t mainType = 4;
    uint8_t minor = 2;
    uint8_t entryPlusOne = 6;
    size_t extra = 40;  // bytes after the headers
    bool goodSum = true;
};

inline Bytes MakeVtsp(SVtsp const& v)
{
    Bytes b(125 + v.extra, 0);
    b[0] = 'V', b[1] = 'T', b[2] = 'S', b[3] = 'P';
    PutBe(b, 4, v.firstVersion, 2);
    PutBe(b, 22, v.secondVersion, 2);
    b[24] = v.mainType;
    b[26] = v.minor;
    b[124] = v.entryPlusOne;
    for (size_t i = 125; i < b.size(); ++i)
        b[i] = uint8_t(i * 7);
    // The sum starts behind the 22-byte first header, which holds the sum itself at byte 6; a bad
    // sum is one too high.
    uint32_t sum = 0;
    for (size_t i = 22; i < b.size(); ++i)
        sum += b[i];
    PutBe(b, 6, v.goodSum ? sum : sum + 1, 4);
    return b;
}

// The stream closes when the function returns, so the file is complete before a reader opens it.
inline wxString WriteFile(Brusk::FileSystem::CTempFolder const& dir, std::string const& name, Bytes const& bytes)
{
    const std::string path = dir.GetDir().ToStdString() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return wxString(path);
}

inline Bytes ReadFile(wxString const& path)
{
    std::ifstream in(path.ToStdString(), std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace FileStreamFixtures
