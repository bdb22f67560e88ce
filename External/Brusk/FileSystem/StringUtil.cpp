/*
 * Decodes UTF-8 into wide text and capitalises words. Both ToWideString overloads feed one
 * decoder, which replaces malformed input and carries on, so decoding never fails as a whole.
 */
#include "External/Brusk/FileSystem/StringUtil.h"

#include <cstring>
#include <cwctype>

namespace Brusk::Util::String
{
namespace StringUtilDetail
{
std::wstring DecodeUtf8(unsigned char const* p, size_t n)
{
    constexpr char32_t kReplacement = 0xFFFD;
    std::wstring out;
    out.reserve(n);
    size_t i = 0;
    while (i < n)
    {
        const unsigned char lead = p[i];
        size_t extra = 0;
        char32_t cp = 0;
        // The smallest code point that needs this many bytes; anything lower is an overlong form.
        // C0 80 decodes to 0, which is below 0x80, and is replaced.
        char32_t min = 0;
        if (lead < 0x80)
        {
            out += wchar_t(lead);
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0)
            extra = 1, cp = lead & 0x1F, min = 0x80;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2, cp = lead & 0x0F, min = 0x800;
        else if ((lead & 0xF8) == 0xF0)
            extra = 3, cp = lead & 0x07, min = 0x10000;
        else
        {
            out += wchar_t(kReplacement);
            ++i;
            continue;
        }
        size_t k = 1;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, and k
        // ends at 3, one past extra.
        for (; k <= extra && i + k < n && (p[i + k] & 0xC0) == 0x80; ++k)
            cp = (cp << 6) | (p[i + k] & 0x3F);
        // k <= extra means the sequence broke off early. For E2 82 41, k stops at 2, so both
        // leading bytes become one U+FFFD and 41 is then read as "A". Surrogates and values above
        // 0x10FFFF are no characters either.
        if (k <= extra || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        {
            out += wchar_t(kReplacement);
            i += k;  // skip the lead and the continuation bytes that were valid
            continue;
        }
        out += wchar_t(cp);
        i += k;
    }
    return out;
}
}  // namespace StringUtilDetail

std::wstring ToWideString(std::string& utf8)
{
    return StringUtilDetail::DecodeUtf8(reinterpret_cast<unsigned char const*>(utf8.data()), utf8.size());
}

std::wstring ToWideString(char const* utf8)
{
    if (!utf8)
        return std::wstring();
    return StringUtilDetail::DecodeUtf8(reinterpret_cast<unsigned char const*>(utf8), std::strlen(utf8));
}

// Characters inside a word keep their case, so "tsMP file" gives "TsMP File".
wxString ToMixCase(wxString const& text)
{
    wxString out;
    out.reserve(text.length());
    bool upper = true;
    for (wxUniChar c : text)
    {
        if (upper)
        {
            out += wxUniChar(wchar_t(std::towupper(wint_t(wchar_t(c)))));
            upper = false;
        }
        else
        {
            if (c == wxUniChar(' '))
                upper = true;
            out += c;
        }
    }
    return out;
}
}  // namespace Brusk::Util::String
