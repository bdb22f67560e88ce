/*
 * Turns a sound catalogue in XML into SCatalogue records and the indexes over them. ReadCatalogue
 * loads the document and checks its root before it changes anything; CReader then walks the tree
 * from section down to file. BuildIndexes comes last because it stores positions in the finished
 * vectors. Faults below the root go to the report callback and may cost the part around them, but
 * do not make ReadCatalogue fail.
 */
#include "External/Brusk/SoundLibrary/Catalogue.h"

#include <wx/log.h>
#include <wx/tokenzr.h>
#include <wx/wfstream.h>
#include <wx/xml/xml.h>

#include <limits>

namespace Brusk::SoundLibrary
{
namespace
{
wxString const kBadFormat = wxS("Bad XML format");

// The element children of node, in order (text and comments are no part of the format).
template <class Visit>
void ForEachElement(wxXmlNode const& node, Visit visit)
{
    for (wxXmlNode const* child = node.GetChildren(); child; child = child->GetNext())
        if (child->GetType() == wxXML_ELEMENT_NODE && !visit(*child))
            return;
}

wxString Attribute(wxXmlNode const& node, wxString const& name, wxString const& fallback = wxString())
{
    return node.GetAttribute(name, fallback);
}

// Passes what LeadingNumber can read to the very end: " -7" does, while "7 ", "-" and the empty
// text do not.
bool IsInteger(wxString const& text)
{
    bool whole = false;
    LeadingNumber(text, &whole);
    return whole;
}

// Holds references to the catalogue and the reporter, so both must outlive it; ReadCatalogue uses
// it as a temporary within one statement.
class CReader
{
public:
    CReader(SCatalogue& catalogue, XmlReporter const& report) : m_cat(catalogue), m_report(report) {}

    void Root(wxXmlNode const& root)
    {
        // Libraries and devices start empty because their sections append. korvaloInfo and
        // instrumentInstallers are left alone, so a document without 'applications' keeps the
        // earlier values.
        m_cat.libraries.clear();
        m_cat.supportedDevices.clear();
        m_cat.catalogDate = Attribute(root, wxS("datetime"));
        ForEachElement(root, [this](wxXmlNode const& child) {
            // The section readers return nothing, so trouble inside one does not stop the next. An
            // unknown section name does end the walk, with the sections before it already stored.
            if (child.GetName() == wxS("supported_devices"))
                XmlProcessSupportedDevices(child);
            else if (child.GetName() == wxS("sound_libraries"))
                XmlProcessSoundLibraries(child);
            else if (child.GetName() == wxS("applications"))
                XmlProcessApplications(child);
            else
                return Report(kBadFormat + wxS(" expected 'sound_libraries' tag"));
            return true;
        });
    }

private:
    // Always false, so a walk can end with it.
    bool Report(wxString const& text)
    {
        if (m_report)
            m_report(text);
        return false;
    }

    void XmlProcessSupportedDevices(wxXmlNode const& node)
    {
        ForEachElement(node, [this](wxXmlNode const& child) {
            if (child.GetName() != wxS("piano") && child.GetName() != wxS("sample"))
                return Report(kBadFormat + wxS(". 'supported_devices' expected 'piano' or 'sample' tag"));
            SoundSupportedDevices entry;
            entry.type = child.GetName();
            bool whole = false;
            entry.version = LeadingNumber(Attribute(child, wxS("version")), &whole);
            // A bad version is reported but the entry stays, with the digits that could be read:
            // "12b" gives 12.
            if (!whole)
                Report(kBadFormat + wxS(". supported_devices item expected valid 'version' attribute"));
            // Empty pieces are returned too and then fail IsInteger, so "3,,x,5" yields devices 3
            // and 5 without a report.
            wxStringTokenizer pieces(Attribute(child, wxS("supported_devices")), wxS(","), wxTOKEN_RET_EMPTY_ALL);
            while (pieces.HasMoreTokens())
            {
                wxString const piece = pieces.GetNextToken();
                if (IsInteger(piece))
                    entry.devices.push_back(LeadingNumber(piece));
            }
            m_cat.supportedDevices.push_back(std::move(entry));
            return true;
        });
    }

    void XmlProcessSoundLibraries(wxXmlNode const& node)
    {
        ForEachElement(node, [this](wxXmlNode const& child) {
            if (child.GetName() != wxS("lib"))
                return Report(kBadFormat + wxS(" expected 'lib' tag"));
            XmlProcessSoundLib(child);
            return true;
        });
    }

    // Builds the library aside and adds it at the end, so that a child other than 'bank' can drop
    // it whole, banks already read included. A rejected bank is just left out and the walk goes
    // on.
    void XmlProcessSoundLib(wxXmlNode const& node)
    {
        Library library;
        library.name = Attribute(node, wxS("name"), library.name);
        library.type = Attribute(node, wxS("type"));
        bool dropped = false;
        ForEachElement(node, [&](wxXmlNode const& child) {
            if (child.GetName() != wxS("bank"))
                return dropped = true, Report(kBadFormat + wxS(" expected 'bank' tag"));
            Bank bank;
            if (XmlProcessSoundBank(child, bank))
                library.banks.push_back(std::move(bank));
            return true;
        });
        if (!dropped)
            m_cat.libraries.push_back(std::move(library));
    }

    // False means the bank is to be left out: the category must be two integers, and one faulty
    // instrument rejects the whole bank. It may be partly filled by then, so the caller must not
    // use it.
    bool XmlProcessSoundBank(wxXmlNode const& node, Bank& bank)
    {
        wxString const malformed = kBadFormat + wxS(". bank attribute 'category' malformed. ");
        bank.name = Attribute(node, wxS("name"), bank.name);
        // A missing category counts as "0,0". Keeping empty pieces lets "4," count as two and be
        // reported for its second argument, while "4,5,6" fails the count.
        wxArrayString const pieces =
            wxStringTokenize(Attribute(node, wxS("category"), wxS("0,0")), wxS(","), wxTOKEN_RET_EMPTY_ALL);
        if (pieces.size() != 2)
            return Report(malformed + wxS("Expected format \"x,y\""));
        if (!IsInteger(pieces[0]))
            return Report(malformed + wxS("First arg not integer"));
        if (!IsInteger(pieces[1]))
            return Report(malformed + wxS("Second arg not integer"));
        bank.category = MakeCategoryID(int16_t(LeadingNumber(pieces[0])), int16_t(LeadingNumber(pieces[1])));
        bool accepted = true;
        ForEachElement(node, [&](wxXmlNode const& child) {
            Instrument instrument;
            if (child.GetName() != wxS("instrument"))
                accepted = Report(kBadFormat + wxS(". Expected 'instrument' tag"));
            else if (!XmlProcessInstrument(child, instrument))
                accepted = false;
            else
                bank.instruments.push_back(std::move(instrument));
            return accepted;
        });
        return accepted;
    }

    // Hands the instrument's name and description down to its items; an item's own name wins over
    // the instrument's. The first faulty item ends the walk with false, which makes
    // XmlProcessSoundBank reject the bank.
    bool XmlProcessInstrument(wxXmlNode const& node, Instrument& instrument)
    {
        wxString const name = Attribute(node, wxS("name"), wxS("Unknown Instrument"));
        wxString const description = Attribute(node, wxS("description"));
        bool accepted = true;
        ForEachElement(node, [&](wxXmlNode const& child) {
            if (child.GetName() != wxS("item"))
                return accepted = Report(kBadFormat + wxS(". Expected 'item' tag"));
            SoundItem item = parseXmlItem(child);
            if (item.version.empty())
                return accepted = Report(kBadFormat + wxS(". Invalid 'item' tag"));
            if (item.name.empty())
                item.name = name;
            item.description = description;
            instrument.items.push_back(std::move(item));
            return true;
        });
        return accepted;
    }

    // An empty item stands for a rejected one; an item must name at least one file.
    static SoundItem parseXmlItem(wxXmlNode const& node)
    {
        SoundItem item;
        item.version = Attribute(node, wxS("version"));
        if (item.version.empty())
            return item;
        item.name = Attribute(node, wxS("name"));
        bool bad = false;
        ForEachElement(node, [&](wxXmlNode const& child) {
            FileData file;
            if (child.GetName() == wxS("file"))
                file = parseXmlfile(child);
            // A child with another tag leaves file at its default, so it fails the same test as a
            // 'file' without a url.
            bad = file.url.empty();
            if (!bad)
                item.files.push_back(std::move(file));
            return !bad;
        });
        return bad || item.files.empty() ? SoundItem() : item;
    }

    static FileData parseXmlfile(wxXmlNode const& node)
    {
        FileData file;
        file.sizeDescription = Attribute(node, wxS("size_description"));
        file.url = Attribute(node, wxS("url"));
        if (file.url.empty())
            return FileData();
        int64_t const kb = LeadingNumber(Attribute(node, wxS("size_kb")));
        int64_t constexpr kMax = std::numeric_limits<int64_t>::max();
        int64_t constexpr kMin = std::numeric_limits<int64_t>::min();
        // Kilobytes to bytes: 3 gives 3072. The limits are divided beforehand because a test on
        // the product would come after the signed overflow; values beyond them are pinned to the
        // nearer end.
        file.sizeBytes = kb > kMax / 1024 ? kMax : kb < kMin / 1024 ? kMin : kb * 1024;
        return file;
    }

    // Apps and Installers pass their result on, so a wrong tag inside one group also ends this
    // walk and a following group is not read.
    void XmlProcessApplications(wxXmlNode const& node)
    {
        ForEachElement(node, [this](wxXmlNode const& child) {
            if (child.GetName() == wxS("apps"))
                return Apps(child);
            if (child.GetName() == wxS("instruments"))
                return Installers(child);
            return Report(kBadFormat + wxS(". 'applications' expected 'apps' or 'instruments' tag"));
        });
    }

    static ApplicationInfo Entry(wxXmlNode const& node)
    {
        ApplicationInfo info;
        info.version = LeadingNumber(Attribute(node, wxS("version"), wxS("0")));
        info.urlMac = Attribute(node, wxS("url_mac"));
        info.urlUpdateHistory = Attribute(node, wxS("url_update_history"));
        return info;
    }

    bool Apps(wxXmlNode const& node)
    {
        bool ok = true;
        ForEachElement(node, [&](wxXmlNode const& child) {
            if (child.GetName() != wxS("app"))
                return ok = Report(kBadFormat + wxS(". 'apps' expected 'app' tag"));
            // Other names are passed over without a report. If this one occurs twice, the last
            // entry wins.
            if (Attribute(child, wxS("name")) == wxS("Korvalo"))
            {
                ApplicationInfo const info = Entry(child);
                m_cat.korvaloInfo.version = info.version;
                m_cat.korvaloInfo.urlMac = info.urlMac;
                m_cat.korvaloInfo.urlUpdateHistory = info.urlUpdateHistory;
            }
            return true;
        });
        return ok;
    }

    bool Installers(wxXmlNode const& node)
    {
        // The installers are replaced as a set, and not before the document shows this element. A
        // wrong tag further on keeps the entries stored so far.
        m_cat.instrumentInstallers.clear();
        bool ok = true;
        ForEachElement(node, [&](wxXmlNode const& child) {
            if (child.GetName() != wxS("instrument"))
                return ok = Report(kBadFormat + wxS(". 'instruments' expected 'instrument' tag"));
            ApplicationInfo info = Entry(child);
            info.id = LeadingNumber(Attribute(child, wxS("id"), wxS("0")));
            m_cat.instrumentInstallers[info.id] = info;
            return true;
        });
        return ok;
    }

    SCatalogue& m_cat;
    XmlReporter const& m_report;
};

bool LoadDocument(wxInputStream& in, wxXmlDocument& doc)
{
    // Keeps wxWidgets from logging its own message about unreadable input; callers get a plain
    // false instead.
    wxLogNull quiet;
    return in.IsOk() && doc.Load(in) && doc.GetRoot();
}
}  // namespace

// Scans once and stops at the first character that does not fit. Without digits the result is 0,
// so a caller that must tell "0" from "abc" has to ask for whole.
int64_t LeadingNumber(wxString const& text, bool* whole)
{
    auto at = text.begin();
    while (at != text.end() && (*at == ' ' || *at == '\t'))
        ++at;
    bool const negative = at != text.end() && *at == '-';
    if (at != text.end() && (*at == '-' || *at == '+'))
        ++at;
    int64_t value = 0;
    bool digits = false;
    for (; at != text.end() && *at >= '0' && *at <= '9'; ++at)
    {
        int const digit = int(*at - '0');
        digits = true;
        // Tested before multiplying, as signed overflow is undefined. For 9223372036854775808 the
        // value before the last digit is 922337203685477580 and the bound 922337203685477579, so
        // it saturates; further digits then leave it at the maximum.
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10)
            value = std::numeric_limits<int64_t>::max();
        else
            value = value * 10 + digit;
    }
    if (whole)
        *whole = digits && at == text.end();
    // The magnitude is at most the maximum, so negating it cannot overflow; the lowest result is
    // one above the int64_t minimum.
    return negative ? -value : value;
}

wxString WithoutExtension(wxString const& name, bool emptyWithoutDot)
{
    int const dot = name.Find('.', true);
    if (dot == wxNOT_FOUND)
        return emptyWithoutDot ? wxString() : name;
    return name.Left(size_t(dot));
}

wxString fileNameFromUrl(wxString const& url)
{
    // A text without a slash is taken whole. For "a/b/" the first try is empty and the second
    // gives "b".
    wxString name = url.AfterLast('/');
    if (name.empty())
        name = url.BeforeLast('/').AfterLast('/');
    // "Big_Hall.tpno" becomes "Big Hall.tpno". BuildIndexes keys on the changed name, so a lookup
    // by file name needs the same form.
    if (name.EndsWith(wxS("tpno")))
        name.Replace(wxS("_"), wxS(" "));
    return name;
}

void SCatalogue::ForEachFile(std::function<void(SFileLoc const&, FileData const&)> const& visit) const
{
    // One location serves the whole walk, so a visitor that keeps it must copy it. Each loop bound
    // reads just the outer indexes, which are already set.
    SFileLoc at;
    for (at.library = 0; at.library < libraries.size(); ++at.library)
        for (at.bank = 0; at.bank < LibraryAt(at).banks.size(); ++at.bank)
            for (at.instrument = 0; at.instrument < BankAt(at).instruments.size(); ++at.instrument)
                for (at.item = 0; at.item < InstrumentAt(at).items.size(); ++at.item)
                    for (at.file = 0; at.file < ItemAt(at).files.size(); ++at.file)
                        visit(at, FileAt(at));
}

// Has to run again after a change to libraries, since the maps hold positions, not records.
void SCatalogue::BuildIndexes()
{
    byUrl.clear();
    byFileName.clear();
    byBaseName.clear();
    totalSize = 0;
    ForEachFile([this](SFileLoc const& at, FileData const& file) {
        wxString const name = fileNameFromUrl(file.url);
        // emplace leaves an existing key alone, which is what keeps the first file. A repeated url
        // still adds its size to totalSize.
        byUrl.emplace(file.url, at);
        byFileName.emplace(name, at);
        byBaseName.emplace(WithoutExtension(name, true), at);
        // The total can overflow only in the direction of the size just added, so that sign picks
        // the end to pin it to.
        if (__builtin_add_overflow(totalSize, file.sizeBytes, &totalSize))
            totalSize = file.sizeBytes < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    });
}

bool ReadCatalogue(wxInputStream& in, SCatalogue& catalogue, XmlReporter const& report)
{
    wxXmlDocument doc;
    if (!LoadDocument(in, doc))
        return false;
    if (doc.GetRoot()->GetName() != wxS("veldra"))
    {
        if (report)
            report(kBadFormat);
        return false;
    }
    // The result is true even if the reader reports faults, so a caller learns of them through
    // report alone.
    CReader(catalogue, report).Root(*doc.GetRoot());
    catalogue.BuildIndexes();
    return true;
}

bool IsCatalogueDocument(wxString const& path)
{
    // Stands before the stream because a failed open would log an error as well.
    wxLogNull quiet;
    wxFileInputStream in(path);
    wxXmlDocument doc;
    return LoadDocument(in, doc) && doc.GetRoot()->GetName() == wxS("veldra");
}
}  // namespace Brusk::SoundLibrary
