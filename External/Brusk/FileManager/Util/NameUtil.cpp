/*
 * Makes names fit three needs: characters outside a fixed set are replaced, a path already on disk
 * gets a numbered mark, and a name that a caller's check reports as taken gets a numbered suffix
 * within a byte limit. The path search asks the file system and renumbers after the last "#",
 * while GetUniqueName asks only the check it is given and measures length through ToLocaleBytes.
 * Both try names until one is free, and neither creates or reserves it.
 */
#include "External/Brusk/FileManager/Util/NameUtil.h"

#include <wx/filename.h>
#include <wx/strconv.h>


namespace Brusk::FileManager::Util
{
namespace NameUtilDetail
{
constexpr size_t kMaxNameBytes = 16;
// With its space the longest suffix takes four bytes, which leaves at least 12 of the 16 for the
// base.
constexpr unsigned kMaxNumber = 999;

size_t Bytes(wxString const& text)
{
    return ToLocaleBytes(text).length();
}

// The longest prefix of whole characters within maxBytes.
wxString CutToBytes(wxString const& text, size_t maxBytes)
{
    wxString out;
    size_t used = 0;
    for (wxUniChar c : text)
    {
        const size_t size = Bytes(wxString(c));
        // A character that does not fit ends the loop even if a later, shorter one would, so the
        // result stays a prefix.
        if (used + size > maxBytes)
            break;
        out += c;
        used += size;
    }
    return out;
}

bool IsDigit(wxUniChar c)
{
    return c >= wxUniChar('0') && c <= wxUniChar('9');
}
}  // namespace NameUtilDetail

using namespace NameUtilDetail;

wxCharBuffer ToLocaleBytes(wxString const& text)
{
    const wxCharBuffer buffer = text.mb_str(wxConvLibc);
    // A failed conversion gives an empty text, not a null one.
    return buffer.data() && (buffer.length() != 0 || text.empty()) ? buffer : wxCharBuffer(text.utf8_str());
}

wxString FileNameStripIllegalCharacters(wxString const& name)
{
    static const wxString valid = wxString::FromAscii(s_kValidCharsFileName);
    wxString out;
    out.reserve(name.length());
    for (wxUniChar c : name)
        out += valid.Find(c) == wxNOT_FOUND ? wxUniChar('-') : c;
    return out;
}

bool FileNameHasUniqueness(wxString const& text)
{
    return text.Find(wxUniChar('#')) != wxNOT_FOUND;
}

wxString FileNameRemoveUniqueness(wxString const& name)
{
    const int mark = name.Find(wxUniChar('#'), true);
    return mark == wxNOT_FOUND ? name : name.Left(size_t(mark));
}

wxString FileNameAddUniqueness(wxString const& path)
{
    wxString current = path;
    while (wxFileName::FileExists(current))
    {
        wxString folder, name, ext;
        wxFileName::SplitPath(current, &folder, &name, &ext);
        const int mark = name.Find(wxUniChar('#'), true);
        if (mark == wxNOT_FOUND)
            name += wxS("#1");
        else
        {
            unsigned long number = 0;
            // Text after the mark that is no number counts as 0, so "x#a" is followed by "x#1".
            if (!name.Mid(size_t(mark) + 1).ToULong(&number, 10))
                number = 0;
            name = name.Left(size_t(mark)) + wxString::Format(wxS("#%lu"), number + 1);
        }
        current = (folder.empty() ? wxString() : folder + wxFileName::GetPathSeparator()) + name +
                  (ext.empty() ? wxString() : wxS(".") + ext);
    }
    return current;
}

bool GetUniqueName(IGetUniqueName const& check, wxString const& name, wxString* out)
{
    if (!check.DoesExist(name))
    {
        *out = name.Left(kMaxNameBytes);
        return true;
    }
    const wxString text = CutToBytes(name, kMaxNameBytes - 1);
    const size_t textBytes = Bytes(text);

    wxString base = text;
    unsigned first = 2;
    if (textBytes >= 3)
    {
        // For "Grand 2" the scan stops at i = 6, just behind the space, so base becomes "Grand"
        // and the search starts at 3. Asking for i > 1 keeps at least one character before the
        // space.
        size_t i = text.length();
        while (i > 0 && IsDigit(text[i - 1]))
            --i;
        if (i > 1 && text[i - 1] == wxUniChar(' '))
        {
            unsigned long number = 0;
            const wxString digits = text.Mid(i);
            if (!digits.empty())
                digits.ToULong(&number, 10);
            // 999 has no successor, and the search does not go back to lower numbers.
            if (number + 1 > kMaxNumber)
                return false;
            first = unsigned(number + 1);
            base = text.Left(i - 1);
        }
    }

    for (unsigned n = first; n <= kMaxNumber; ++n)
    {
        const wxString suffix = wxString::Format(wxS(" %u"), n);
        // The suffix is ASCII, so its length is its byte count. A 15-byte text with " 2" makes 17,
        // so base is cut to 14 bytes.
        const wxString candidate = textBytes + suffix.length() > kMaxNameBytes
                                       ? CutToBytes(base, kMaxNameBytes - suffix.length()) + suffix
                                       : base + suffix;
        if (!check.DoesExist(candidate))
        {
            *out = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace Brusk::FileManager::Util
