/*
 * Converts file extensions into four-byte codes, the codes into numbers, and both back into text.
 * A number carries the first character in its top byte, and unused places are zero in either form,
 * so short extensions survive the round trip. Codes compare exactly, whereas CFileExtension
 * compares the whole text without regard to case.
 */
#include "External/Brusk/FileSystem/FileType.h"

#include <wx/strconv.h>

#include <cstring>

namespace Brusk::FileSystem
{
namespace FileTypeDetail
{
// The casts to uint8_t stop a negative char from spreading its sign bit over the other bytes. 't',
// 's', 'p', 0 gives 0x74737000.
constexpr unsigned int FourCC(char a, char b, char c, char d)
{
    return (unsigned(uint8_t(a)) << 24) | (unsigned(uint8_t(b)) << 16) | (unsigned(uint8_t(c)) << 8) |
           unsigned(uint8_t(d));
}
}  // namespace FileTypeDetail

using FileTypeDetail::FourCC;

// Constant-initialised (constexpr constructor), so usable from any static initialiser.
const CFileType CFileType::s_kInvalid;
const CFileType CFileType::s_kTPNO(FourCC('t', 'p', 'n', 'o'));
const CFileType CFileType::s_kTSP(FourCC('t', 's', 'p', 0));
const CFileType CFileType::s_kTSMP(FourCC('t', 's', 'm', 'p'));
const CFileType CFileType::s_kTPIP(FourCC('t', 'p', 'i', 'p'));
const CFileType CFileType::s_kTPDL(FourCC('t', 'p', 'd', 'l'));

CFileType::CFileType(wxString const& text) : CFileType()
{
    if (text.empty())
        return;
    const wxCharBuffer bytes = text.mb_str(wxConvLibc);
    if (!bytes.data() || bytes.length() == 0)
        return;  // not representable in the C library's encoding: invalid type
    // Longer extensions are cut: "tsmp3" and "tsmp4" both get the code of s_kTSMP, and only
    // CFileExtension tells them apart. m_code[4] is never written here, so the terminator stays.
    const size_t n = std::min<size_t>(bytes.length(), 4);
    std::memcpy(m_code, bytes.data(), n);
}

void CFileType::Init()
{
    std::memset(m_code, 0, sizeof(m_code));
}

bool CFileType::operator==(CFileType const& other) const
{
    return std::memcmp(m_code, other.m_code, 4) == 0;
}

wxString CFileType::GetString() const
{
    return wxString(m_code, wxConvLibc, strnlen(m_code, 4));
}

unsigned int CFileType::Ext2Type(wxString const& text)
{
    char c[4] = {0, 0, 0, 0};
    size_t i = 0;
    // Characters above 255 keep only their low byte; extensions in use are ASCII.
    for (auto it = text.begin(); it != text.end() && i < 4; ++it, ++i)
        c[i] = char(wxUint32(*it) & 0xFF);
    return FourCC(c[0], c[1], c[2], c[3]);
}

// Reads four bytes whatever they hold, so p must point to at least four; a three-letter literal
// just suffices with its NUL.
unsigned int CFileType::Ext2Type(char const* p)
{
    return FourCC(p[0], p[1], p[2], p[3]);
}

wxString CFileType::Type2Ext(unsigned int number)
{
    wxString out;
    // Goes from the top byte down and stops at the first zero: 0x74737000 gives "tsp", and 0 gives
    // an empty text.
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const unsigned char c = (number >> shift) & 0xFF;
        if (c == 0)
            break;
        out += wxUniChar(c);
    }
    return out;
}

CFileType CFileType::S_GetAllTypes()
{
    return CFileType(FourCC('*', 0, 0, 0));
}

bool CFileExtension::operator==(CFileExtension const& other) const
{
    return m_text.length() == other.m_text.length() && m_text.CmpNoCase(other.m_text) == 0;
}
}  // namespace Brusk::FileSystem
