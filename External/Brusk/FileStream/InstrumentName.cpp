#include "External/Brusk/FileStream/InstrumentName.h"

namespace Brusk::FileStream
{
namespace
{
// How a byte of a name that is not valid UTF-8 is held in a wxString (the
// private-use plane that wxWidgets' UTF-8 conversion maps such bytes to).
constexpr wxUint32 kRawByteBase = 0x100000;

int HexValue(wxUniChar c)
{
    const wxUint32 v = c.GetValue();
    if (v >= '0' && v <= '9')
        return int(v - '0');
    if (v >= 'A' && v <= 'F')
        return int(v - 'A' + 10);
    return -1;
}

// The character an escape at position at stands for, or 0 when none starts there.
wxUint32 EscapeAt(wxString const& text, size_t at)
{
    if (text[at] != '%' || at + 2 >= text.length())
        return 0;
    const int high = HexValue(text[at + 1]);
    const int low = HexValue(text[at + 2]);
    if (high < 0 || low < 0)
        return 0;
    const auto byte = wxUint32(high * 16 + low);
    if ((byte > 0 && byte < 0x20) || byte == 0x7F || byte == '%' || byte == '/' || byte == '\\' || byte == '.')
        return byte;
    return byte >= 0x80 ? kRawByteBase + byte : 0;
}

bool NeedsEscape(wxString const& name, size_t at)
{
    const wxUint32 v = name[at].GetValue();
    if (v < 0x20 || v == 0x7F || v == '/' || v == '\\' || (v >= kRawByteBase + 0x80 && v < kRawByteBase + 0x100))
        return true;
    if (v == '.')
        return at == 0;
    return v == '%' && EscapeAt(name, at) != 0;
}
}  // namespace

wxString FileNameFromName(wxString const& name)
{
    wxString out;
    out.reserve(name.length());
    for (size_t at = 0; at < name.length(); ++at)
    {
        if (!NeedsEscape(name, at))
        {
            out += name[at];
            continue;
        }
        const wxUint32 v = name[at].GetValue();
        out += wxString::Format("%%%02X", unsigned(v >= kRawByteBase ? v - kRawByteBase : v));
    }
    return out;
}

wxString NameFromFileName(wxString const& fileName)
{
    wxString out;
    out.reserve(fileName.length());
    for (size_t at = 0; at < fileName.length(); ++at)
    {
        const wxUint32 c = EscapeAt(fileName, at);
        if (c == 0)
        {
            out += fileName[at];
            continue;
        }
        out += wxUniChar(c);
        at += 2;
    }
    return out;
}
}  // namespace Brusk::FileStream
