/*
 * Keeps a table of file names and last-use times in memory and loads and saves it as a small XML
 * file. Reading streams the file through expat: OnStartElement gathers entries in an SReadState,
 * and Read takes them into the table only once the whole document has parsed and its version is 1.
 * Writing builds a wxXmlDocument from the same table. Each entry lives in two containers, one
 * ordered by name and one by age, so a change has to reach both. A changed flag tells
 * WriteIfChanged whether there is anything to save.
 */
#include "External/Brusk/FileCache/CacheDatabase.h"

#include "External/Brusk/FileCache/CacheNames.h"
#include "External/Brusk/FileSystem/FileOps.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace Brusk::FileManager
{
namespace CacheDatabaseDetail
{
// Null selects the system clock in S_Now.
wxDateTime (*s_clock)() = nullptr;

// Writes value only on success. ToLong wants the whole text to be a number, so "1x" is refused.
bool ParseLong(wxString const& text, long* value)
{
    long parsed = 0;
    if (!text.ToLong(&parsed, 10))
        return false;
    *value = parsed;
    return true;
}

bool IsAscii(wxString const& text)
{
    for (wxUniChar c : text)
        if (!c.IsAscii())
            return false;
    return true;
}

// What the reader takes from the document. The document is read as a
// stream rather than built as a tree: a tree of a deeply nested (hostile)
// file would exhaust the stack when it is torn down.
struct SReadState
{
    int depth = 0;
    bool hasVersion = false;
    long version = 0;
    std::vector<std::pair<wxString, wxDateTime>> entries;
};

// Expat passes names and values in turn, ended by a null name, hence the step of two.
XML_Char const* FindAttribute(XML_Char const** attributes, char const* name)
{
    for (; attributes[0]; attributes += 2)
        if (std::strcmp(attributes[0], name) == 0)
            return attributes[1];
    return nullptr;
}

// Digits of text from first to first + count; -1 when any is not a digit.
int Digits(wxString const& text, size_t first, size_t count)
{
    // The range must lie inside text; ParseWrittenForm checks both lengths before it calls.
    int value = 0;
    for (size_t i = first; i < first + count; ++i)
    {
        const wxUniChar c = text[i];
        if (c < wxS('0') || c > wxS('9'))
            return -1;
        // For "2024-03-05" with first 5 and count 2, value goes 0, 0, 3.
        value = value * 10 + int(c.GetValue() - '0');
    }
    return value;
}

// The exact form the writer uses, with every field in range; the free-form
// parser reads it to the same time, only far slower.
bool ParseWrittenForm(wxString const& date, wxString const& time, wxDateTime* out)
{
    // The lengths are tested first, so the characters indexed after them exist.
    if (date.length() != 10 || time.length() != 8 || date[4] != wxS('-') || date[7] != wxS('-') ||
        time[2] != wxS(':') || time[5] != wxS(':'))
        return false;
    const int year = Digits(date, 0, 4), month = Digits(date, 5, 2), day = Digits(date, 8, 2);
    const int hour = Digits(time, 0, 2), minute = Digits(time, 3, 2), second = Digits(time, 6, 2);
    // The -1 that Digits gives for a non-digit fails each of these lower bounds, so it needs no
    // test of its own.
    if (year < 1900 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        return false;
    const auto m = wxDateTime::Month(month - 1);
    // The last day depends on month and year: 2024-02-29 passes, 2023-02-29 does not. The month
    // must already be known to be in range.
    if (day > wxDateTime::GetNumberOfDays(m, year))
        return false;
    *out = wxDateTime(wxDateTime::wxDateTime_t(day), m, year, wxDateTime::wxDateTime_t(hour),
                      wxDateTime::wxDateTime_t(minute), wxDateTime::wxDateTime_t(second));
    return out->IsValid();
}

// An entry that lacks an attribute or has an unusable name or time is dropped alone; the others
// still load.
void ReadEntry(SReadState& state, XML_Char const** attributes)
{
    XML_Char const* name = FindAttribute(attributes, "name");
    XML_Char const* date = FindAttribute(attributes, "date");
    XML_Char const* time = FindAttribute(attributes, "time");
    if (!name || !date || !time)
        return;
    const wxString text = wxString::FromUTF8(name);
    // The length limit is inclusive: 128 characters pass, 129 do not.
    if (text.length() > CCacheDatabase::kMaxNameLength || !IsAscii(text) || !IsPlainFileName(text))
        return;
    wxDateTime when;
    if (!ParseLastUse(wxString::FromUTF8(date), wxString::FromUTF8(time), &when))
        return;
    state.entries.emplace_back(text, when);
}

// Depth 0 is the root and depth 1 its children. Tag names are not looked at, so any child of the
// root with the three attributes counts as an entry, while deeper elements are ignored. The depth
// is raised last, so that the root itself is seen at 0.
void XMLCALL OnStartElement(void* data, XML_Char const*, XML_Char const** attributes)
{
    auto& state = *static_cast<SReadState*>(data);
    if (state.depth == 0)
    {
        XML_Char const* version = FindAttribute(attributes, "version");
        // A missing or non-numeric version leaves hasVersion false, which lets Read tell it from a
        // wrong number.
        state.hasVersion = version && ParseLong(wxString::FromUTF8(version), &state.version);
    }
    else if (state.depth == 1 && state.hasVersion && state.version == 1)
        ReadEntry(state, attributes);
    ++state.depth;
}

void XMLCALL OnEndElement(void* data, XML_Char const*)
{
    --static_cast<SReadState*>(data)->depth;
}

// Parses the whole file; false when it is no well-formed XML document.
bool ParseFile(wxString const& path, SReadState& state)
{
    // The file and the parser are both held by smart pointers, so each early return below releases
    // them.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.fn_str(), "rb"), &std::fclose);
    if (!file)
        return false;
    std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr), &XML_ParserFree);
    if (!parser)
        return false;
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), &OnStartElement, &OnEndElement);
    constexpr int kChunk = 64 * 1024;
    for (;;)
    {
        void* buffer = XML_GetBuffer(parser.get(), kChunk);
        if (!buffer)
            return false;
        const size_t got = std::fread(buffer, 1, kChunk, file.get());
        // A failed read also comes back short, so it must be ruled out before a short read is
        // taken as the end.
        if (std::ferror(file.get()))
            return false;
        // A file of exactly 131072 bytes reads as 65536, 65536 and 0; the empty last chunk is what
        // tells expat that the document is complete.
        const bool last = got < size_t(kChunk);
        if (XML_ParseBuffer(parser.get(), int(got), last) != XML_STATUS_OK)
            return false;
        if (last)
            return true;
    }
}

// The node belongs to the tree it is linked into. The two formats are the ones ParseWrittenForm
// accepts, so they must change together.
wxXmlNode* MakeEntry(wxString const& name, wxDateTime const& time)
{
    auto* node = new wxXmlNode(wxXML_ELEMENT_NODE, wxS("entry"));
    node->AddAttribute(s_kNameDate, time.Format(wxS("%Y-%m-%d")));
    node->AddAttribute(s_kNameTime, time.Format(wxS("%H:%M:%S")));
    node->AddAttribute(s_kNameName, name);
    return node;
}
}  // namespace CacheDatabaseDetail

using namespace CacheDatabaseDetail;

CCacheDatabase::CCacheDatabase(wxString const& file) : m_file(file) {}

wxDateTime CCacheDatabase::S_Now()
{
    if (s_clock)
        return s_clock();
    wxDateTime now = wxDateTime::Now();
    // The file holds whole seconds only; dropping the milliseconds keeps a time in memory equal to
    // the one a later Read gives.
    now.SetMillisecond(0);
    return now;
}

void CCacheDatabase::S_SetClockForTest(wxDateTime (*clock)())
{
    s_clock = clock;
}

// A failure returns before the table is touched. On success the entries join those already held,
// and a name already present keeps its time.
CCacheDatabase::EResult CCacheDatabase::Read()
{
    wxLogNull quiet;
    if (!FileSystem::Fix_DoesFileExist(m_file))
        return kResult_NoFile;
    SReadState state;
    if (!ParseFile(m_file, state))
        return kResult_NotXml;
    if (!state.hasVersion)
        return kResult_NoVersion;
    if (state.version != 1)
        return kResult_BadVersion;
    for (auto& [name, time] : state.entries)
        if (m_entries.emplace(name, time).second)  // a repeated name keeps its first time
            m_byAge.insert(AgeKey(name, time));
    m_changed = false;
    return kResult_Ok;
}

CCacheDatabase::EResult CCacheDatabase::Write()
{
    wxLogNull quiet;
    if (FileSystem::Fix_DoesFileExist(m_file) && !wxFileName::IsFileWritable(m_file))
        return kResult_NotWritten;

    wxXmlDocument doc;
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, wxS("root"));
    root->AddAttribute(s_kNameVersion, wxString::Format(wxS("%d"), 1));
    // The document now owns root and the entries added below it, and frees them when it goes.
    doc.SetRoot(root);
    wxXmlNode* last = nullptr;
    for (auto const& [name, time] : m_entries)
    {
        // ReadEntry refuses such names, so a written one would be ignored by the next Read.
        if (!IsAscii(name))
            continue;
        wxXmlNode* entry = MakeEntry(name, time);
        // Appending after the last node keeps the build linear.
        if (last)
            root->InsertChildAfter(entry, last);
        else
            root->AddChild(entry);
        last = entry;
    }
    if (!FileSystem::Fix_SaveXml(doc, m_file))
        return kResult_NotWritten;
    m_changed = false;
    return kResult_Ok;
}

CCacheDatabase::EResult CCacheDatabase::WriteIfChanged()
{
    if (!m_changed)
        return kResult_Ok;
    m_changed = false;
    return Write();
}

bool CCacheDatabase::DoesExist(wxString const& name) const
{
    return m_entries.find(name) != m_entries.end();
}

// The time comes first in the pair, so the set sorts by age, and the name keeps entries of the
// same second apart.
CCacheDatabase::SAgeKey CCacheDatabase::AgeKey(wxString const& name, wxDateTime const& time)
{
    return {time.GetValue().GetValue(), name};
}

void CCacheDatabase::Touch(wxString const& name)
{
    const wxDateTime now = S_Now();
    // For a known name try_emplace changes nothing, so the old time is still there to find its age
    // key.
    const auto [it, added] = m_entries.try_emplace(name, now);
    if (!added)
    {
        // The old key must go before the time is overwritten: built from the new time, it would
        // match nothing and a stale entry would stay in m_byAge.
        m_byAge.erase(AgeKey(name, it->second));
        it->second = now;
    }
    m_byAge.insert(AgeKey(name, now));
    m_changed = true;
}

void CCacheDatabase::Remove(wxString const& name)
{
    if (const auto it = m_entries.find(name); it != m_entries.end())
    {
        // The age key is built from the entry's time, so it goes before the entry does.
        m_byAge.erase(AgeKey(name, it->second));
        m_entries.erase(it);
    }
    m_changed = true;
}

void CCacheDatabase::RemoveAll()
{
    m_entries.clear();
    m_byAge.clear();
    m_changed = true;
}

// Leaves name alone when the table is empty, and does not take the entry out: a loop over it must
// call Remove to get on.
bool CCacheDatabase::GetOldestEntry(wxString& name) const
{
    if (m_byAge.empty())
        return false;
    name = m_byAge.begin()->second;
    return true;
}

std::vector<wxString> CCacheDatabase::GetNamesByAge() const
{
    std::vector<wxString> names;
    names.reserve(m_byAge.size());
    for (auto const& key : m_byAge)
        names.push_back(key.second);
    return names;
}

wxDateTime CCacheDatabase::GetTime(wxString const& name) const
{
    const auto it = m_entries.find(name);
    return it == m_entries.end() ? wxDateTime() : it->second;
}

bool ParseLastUse(wxString const& date, wxString const& time, wxDateTime* when)
{
    // A miss here is no refusal: "2024-3-5" fails the length test but still reaches the free-form
    // parser.
    if (ParseWrittenForm(date, time, when))
        return true;
    wxDateTime parsed;
    wxString::const_iterator end;
    if (!parsed.ParseDateTime(date + wxS(" ") + time, &end) || !parsed.IsValid())
        return false;
    *when = parsed;
    return true;
}

bool GetPropValLong(wxXmlNode const* node, wxString const& name, long* value)
{
    wxString text;
    return node && node->GetAttribute(name, &text) && ParseLong(text, value);
}
}  // namespace Brusk::FileManager
