#pragma once

// The catalogue records of one load, with the indexes its queries use, and
// the reader that builds them from a catalogue document.

#include "External/Brusk/SoundLibrary/SoundLibrary.h"

#include <functional>
#include <map>

class wxInputStream;

namespace Brusk::SoundLibrary
{
// Where one file sits in the catalogue.
struct SFileLoc
{
    uint32_t library = 0;
    uint32_t bank = 0;
    uint32_t instrument = 0;
    uint32_t item = 0;
    uint32_t file = 0;
};

struct SCatalogue
{
    std::vector<Library> libraries;
    std::vector<SoundSupportedDevices> supportedDevices;
    wxString catalogDate;
    ApplicationInfo korvaloInfo;
    std::map<int64_t, ApplicationInfo> instrumentInstallers;

    // Each key to its first file in catalogue order.
    std::map<wxString, SFileLoc> byUrl;
    std::map<wxString, SFileLoc> byFileName;
    std::map<wxString, SFileLoc> byBaseName;
    int64_t totalSize = 0;

    void BuildIndexes();
    Library const& LibraryAt(SFileLoc const& at) const { return libraries[at.library]; }
    Bank const& BankAt(SFileLoc const& at) const { return LibraryAt(at).banks[at.bank]; }
    Instrument const& InstrumentAt(SFileLoc const& at) const { return BankAt(at).instruments[at.instrument]; }
    SoundItem const& ItemAt(SFileLoc const& at) const { return InstrumentAt(at).items[at.item]; }
    FileData const& FileAt(SFileLoc const& at) const { return ItemAt(at).files[at.file]; }
    // Calls visit for every file in catalogue order.
    void ForEachFile(std::function<void(SFileLoc const&, FileData const&)> const& visit) const;
};

inline constexpr char kCatalogUrl[] = "https://library.korvalo.app/veldra_sound_libraries.xml";

// The test configuration in force (defaults outside tests).
CSoundLibrary::STestConfig const& TestConfig();
// Body bytes the running transfer has received so far.
int64_t TransferBytesReceived();

using XmlReporter = std::function<void(wxString const&)>;

// Reads a catalogue document over catalogue, which keeps the program and
// installer entries the document does not replace. False, with catalogue
// untouched, when the document is not well-formed or not rooted in "veldra"
// (the latter reported).
bool ReadCatalogue(wxInputStream& in, SCatalogue& catalogue, XmlReporter const& report);
// Whether the document is well-formed and rooted in "veldra".
bool IsCatalogueDocument(wxString const& path);

// The text before the last "."; without one the whole text, or the empty
// text when emptyWithoutDot.
wxString WithoutExtension(wxString const& name, bool emptyWithoutDot = false);
// The leading number of text (blanks, an optional sign, digits), saturated;
// whole tells whether the text was nothing else.
int64_t LeadingNumber(wxString const& text, bool* whole = nullptr);
}  // namespace Brusk::SoundLibrary
