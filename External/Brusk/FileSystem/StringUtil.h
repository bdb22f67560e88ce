#pragma once

#include <wx/string.h>

#include <string>

namespace Brusk::Util::String
{
// UTF-8 to wide text. A byte that does not start or continue a valid sequence
// becomes U+FFFD.
std::wstring ToWideString(std::string& utf8);
std::wstring ToWideString(char const* utf8);

// Upper-cases the first character and each character that follows a space.
wxString ToMixCase(wxString const& text);
}  // namespace Brusk::Util::String
