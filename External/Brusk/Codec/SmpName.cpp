/*
 * Splits a sample file name into its name parts and a version number. SmpName_Split strips a known
 * extension along with the folder, then counts underscores to choose the two-part or three-part
 * scheme. Both schemes look for the version at the end of the last part and cut it off there,
 * sharing SplitDottedVersion for the dotted forms.
 */
#include "External/Brusk/Codec/SmpName.h"

#include <algorithm>
#include <cctype>

namespace Brusk::Codec::Util
{
namespace SmpNameDetail
{
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
unsigned Digit(char c) { return unsigned(c - '0'); }

void TrimEnd(std::string& text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
}

// A count past the length empties the text instead of wrapping. Blanks before the cut go too:
// "Soft 1.25" cut by 4 gives "Soft".
void CutEnd(std::string& text, size_t count)
{
    text.erase(text.size() - std::min(count, text.size()));
    TrimEnd(text);
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The "d.d" and "d.dd" rules shared by both schemes; a is the character
// before the last two (a blank for a two-character part).
void SplitDottedVersion(std::string& part3, char a, unsigned& major, unsigned& minor)
{
    // Callers make sure of at least two characters, or the indexes below would wrap.
    const size_t len = part3.size();
    const char b = part3[len - 2];
    const char c = part3[len - 1];
    if (b == '.')
    {
        if (IsDigit(a))
            major = Digit(a);
        if (IsDigit(c))
        {
            // A single digit counts tenths: "1.5" gives minor 50, on the same scale as the 25 of
            // "1.25".
            minor = Digit(c) * 10;
            CutEnd(part3, 3);
        }
        return;
    }
    if (len > 3 && a == '.')
    {
        if (IsDigit(part3[len - 4]))
            major = Digit(part3[len - 4]);
        if (IsDigit(b) && IsDigit(c))
            minor = Digit(b) * 10 + Digit(c);
        CutEnd(part3, 4);
    }
}
}  // namespace SmpNameDetail

bool S_SplitSmpName_v1_2(const std::string& name, std::string& part1, std::string& part2, std::string& part3, unsigned& major, unsigned& minor)
{
    const size_t first = name.find('_');
    if (first == std::string::npos)
    {
        part1 = name;
        return false;
    }
    part1 = name.substr(0, first);
    const std::string rest = name.substr(first + 1);
    const size_t second = rest.find('_');
    if (second == std::string::npos)
    {
        part2 = rest;
        return true;
    }
    part2 = rest.substr(0, second);
    part3 = rest.substr(second + 1);
    // The version is read from the last characters, so blanks behind it would hide it.
    SmpNameDetail::TrimEnd(part3);
    const size_t len = part3.size();
    if (len < 2)
        return true;
    const char b = part3[len - 2];
    const char c = part3[len - 1];
    if (b == 'V' || b == 'v')
    {
        // "V2" gives major 1 and minor 20: the digit is the tenths, not the major number.
        major = 1;
        if (SmpNameDetail::IsDigit(c))
        {
            minor = SmpNameDetail::Digit(c) * 10;
            SmpNameDetail::CutEnd(part3, 2);
        }
        return true;
    }
    SmpNameDetail::SplitDottedVersion(part3, len >= 3 ? part3[len - 3] : ' ', major, minor);
    return true;
}

bool S_SplitSmpName_v3(const std::string& name, std::string& part1, std::string& part3, unsigned& major, unsigned& minor)
{
    const size_t first = name.find('_');
    if (first == std::string::npos)
    {
        part1 = name;
        return false;
    }
    part1 = name.substr(0, first);
    part3 = name.substr(first + 1);
    // The third character from the end is read next, so a shorter part stops here with the version
    // untouched.
    if (part3.size() < 3)
        return true;
    SmpNameDetail::SplitDottedVersion(part3, part3[part3.size() - 3], major, minor);
    return true;
}

bool SmpName_Split(const std::string& name, std::string& part1, std::string& part2, std::string& part3, unsigned& major, unsigned& minor)
{
    std::string s = name;
    const size_t slash = name.find_last_of('/');
    const std::string fileName = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = fileName.find_last_of('.');
    if (dot != std::string::npos)
    {
        const std::string extension = SmpNameDetail::Lower(fileName.substr(dot + 1));
        // Folder and extension go together: with any other extension s stays the whole name.
        if (extension == "tsmp" || extension == "tsmp3" || extension == "tsmp4")
            s = fileName.substr(0, dot);
    }

    const auto underscores = std::count(s.begin(), s.end(), '_');
    const size_t len = s.size();
    // A lone underscore before "v" and a digit needs the three-part scheme, so a blank middle part
    // is put in: "Brass_v2" becomes "Brass_ _v2" and splits into "Brass", " " and "", version
    // major 1, minor 20.
    if (len >= 3 && underscores == 1 && s[len - 3] == '_' && s[len - 2] == 'v' && SmpNameDetail::IsDigit(s[len - 1]))
    {
        const size_t at = s.find('_');
        s = s.substr(0, at) + "_ _" + s.substr(at + 1);
    }

    // Counted again because the rewrite above adds an underscore.
    switch (std::count(s.begin(), s.end(), '_'))
    {
    case 1: S_SplitSmpName_v3(s, part1, part3, major, minor); break;
    case 2: S_SplitSmpName_v1_2(s, part1, part2, part3, major, minor); break;
    default: part1 = name; break;
    }
    return true;
}
}  // namespace Brusk::Codec::Util
