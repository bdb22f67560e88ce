/*
 * Turns a stream result into English text by using its number as an index into a fixed table.
 */
#include "External/Brusk/FileStream/Result.h"

namespace Brusk::FileStream
{
wxString GetErrorString(EResult result)
{
    // The order must follow EResult: index 3 holds the text of kResult_Checksum, so a new result
    // needs its text at its own number.
    static const char* const s_kTexts[] = {
        "Success",
        "Error",
        "Header error",
        "Checksum error (File seems broken)",
        "Argument error",
        "File error",
        "Internal error",
        "Tag error",
        "Unsupported version",
        "Memory error",
        "Stream open error",
        "Stream read error",
        "Undefined error",
        "Stream seek error",
        "Stream EOF error",
        "Stream error",
        "Stream close error",
        "File is too small",
        "Stream type error",
    };
    const int index = int(result);
    if (index < 0 || index >= int(sizeof(s_kTexts) / sizeof(s_kTexts[0])))
        return wxS("Undefined error");
    return wxString::FromAscii(s_kTexts[index]);
}
}  // namespace Brusk::FileStream
