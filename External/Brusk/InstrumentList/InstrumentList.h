#pragma once

// The process-wide catalogue of sound names by hash. Programs refer to the
// piano and sample sounds they play only by the hash of the sound's name; the
// catalogue turns such a hash back into a name. It starts with the factory
// names, learns the names of files seen on instruments and in the Sound
// Library while the program runs ("sniffing"), and keeps what it learnt in
// "sniffed_names.xml" in the user data folder from one run to the next.
//
// Every operation is serialised by one lock of the catalogue: the Sound
// Library sniffs from its worker thread while the GUI thread looks names up.

#include "External/Brusk/Application/AppExit.h"

#include <wx/string.h>

#include <cstdint>
#include <string>

namespace Brusk
{
inline constexpr char const* kNameVersion = "version";
inline constexpr char const* kNameMap = "map";
inline constexpr char const* kNameName = "name";
inline constexpr char const* kFileName = "sniffed_names.xml";

// A sound file name taken apart, e.g. "Black Upright Lrg 5.3.tpno".
struct FileParts
{
    std::wstring name;
    std::wstring size;     // "sml", "med", "lrg", "xl", "xxl" or empty
    std::wstring version;  // major.minor as written, or empty
    int32_t major = -1;
    int32_t minor = -1;
    std::wstring extension;
};

FileParts splitFileName(wxString const& text, bool withExtension);
// The text with the minor version number replaced; unchanged without a version.
wxString substituteMinorVersion(wxString const& text, int minor);
// major * 1000 + minor, or -1 without a version.
int FormatVersion(FileParts& parts);

// The full path of the catalogue file; creates the user data folder.
wxString GetFileName();

class CInstrumentList
{
public:
    enum EMap : int32_t
    {
        kMapPiano = 0,
        kMapSampLib = 1,
    };

    // The catalogue, created (and its file read) on the first call.
    static CInstrumentList& S_Get();

    // "Piano" and "Samp Lib" (exact); false and out untouched for any other name.
    static bool GetMap(wxString const& partitionName, EMap& map);

    // The name recorded for hash, or "" when none; the text lives until the
    // program ends.
    char const* GetName(EMap map, uint32_t hash) const;

    // Records the name and, when it ends in a version, every lower minor
    // version of it (so older program references are shown by name too).
    void Sniff(EMap map, wxString const& name);

    // Tests only: reads and writes the catalogue at path instead of the user
    // data folder; an empty path restores the default.
    static void S_SetFileNameForTests(wxString const& path);

private:
    friend class CExitHook;
    CInstrumentList() = default;

    static void Init();
    static void ReadFromXML();
    static void WriteToXML();
};

// Writes the catalogue file at program exit and releases the catalogue.
class CExitHook : public CAppExit
{
public:
    void OnAppExit() override;
};
}  // namespace Brusk
