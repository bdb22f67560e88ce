#pragma once

#include <wx/string.h>

#include <cstdint>

namespace Brusk::FileSystem
{
// The kind of an instrument file: the first four 8-bit characters of its
// extension, NUL-filled, plus a terminator so the code reads as a C string.
// Codes compare byte for byte, so case matters ("TSP" is not "tsp").
class CFileType
{
public:
    constexpr CFileType() : m_code{0, 0, 0, 0, 0} {}
    explicit CFileType(wxString const& text);
    // The code whose numeric form (first character in bits 31..24) is number.
    // constexpr so the class constants are ready before any static initialiser
    // of another file reads them.
    constexpr explicit CFileType(unsigned int number)
        : m_code{char((number >> 24) & 0xFF), char((number >> 16) & 0xFF), char((number >> 8) & 0xFF),
                 char(number & 0xFF), 0}
    {
    }

    void Init();

    bool operator==(CFileType const& other) const;
    bool operator!=(CFileType const& other) const { return !(*this == other); }

    wxString GetString() const;
    unsigned int GetType() const { return Ext2Type(m_code); }
    // The code bytes, NUL-terminated.
    char const* GetCode() const { return m_code; }

    static unsigned int Ext2Type(wxString const& text);
    static unsigned int Ext2Type(char const* p);
    static wxString Type2Ext(unsigned int number);
    static CFileType S_GetAllTypes();

    static const CFileType s_kInvalid;
    static const CFileType s_kTPNO;
    static const CFileType s_kTSP;
    static const CFileType s_kTSMP;
    static const CFileType s_kTPIP;
    static const CFileType s_kTPDL;

private:
    char m_code[5];
};

// A file extension without its dot. Equality ignores case; the wildcard "*"
// is an ordinary text here and equals only "*".
class CFileExtension
{
public:
    CFileExtension() = default;
    CFileExtension(wxString const& text) : m_text(text) {}

    bool operator==(CFileExtension const& other) const;
    bool operator!=(CFileExtension const& other) const { return !(*this == other); }

    wxString const& GetString() const { return m_text; }

    static CFileExtension S_GetAllExtensions() { return CFileExtension(wxS("*")); }

private:
    wxString m_text;
};

// Inline so that every file including this header has them initialised
// before its own static objects (the model tables are built statically).
inline const CFileExtension FileExtension_kTPNO{wxS("tpno")};
inline const CFileExtension FileExtension_kTSP{wxS("tsp")};
inline const CFileExtension FileExtension_kTSMP{wxS("tsmp")};
inline const CFileExtension FileExtension_kTSMP3{wxS("tsmp3")};
inline const CFileExtension FileExtension_kTSMP4{wxS("tsmp4")};
inline const CFileExtension FileExtension_kTPIP{wxS("tpip")};
inline const CFileExtension FileExtension_kTPDL{wxS("tpdl")};
}  // namespace Brusk::FileSystem
