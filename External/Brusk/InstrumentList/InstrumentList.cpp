#include "External/Brusk/InstrumentList/InstrumentList.h"

#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileSystem/StdPaths.h"
#include "External/Brusk/InstrumentList/BuiltInNames.h"
#include "instrument-protocol/Common/Hash.h"

#include <wx/filename.h>
#include <wx/hashmap.h>
#include <wx/log.h>
#include <wx/strconv.h>
#include <wx/xml/xml.h>

#include <algorithm>
#include <string>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <memory>
#include <mutex>
#include <vector>

namespace Brusk
{
namespace InstrumentListDetail
{
// Entries read or written at most: the count reached before the walk stops
// (16385 before the last one), kept as the file format has always had it.
constexpr size_t kEntriesBeforeLast = 16385;
constexpr size_t kNameMaxChars = 128;
constexpr int kMinorMax = 99;

struct SSniffed
{
    CInstrumentList::EMap map;
    std::unique_ptr<char[]> name;
};

std::mutex& Lock()
{
    static std::mutex s_lock;
    return s_lock;
}

wxString& TestFileName()
{
    static wxString s_path;
    return s_path;
}

bool IsAscii(wxString const& text)
{
    for (wxUniChar c : text)
        if (c.GetValue() >= 0x80)
            return false;
    return true;
}

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

bool IsSizeWord(std::wstring const& lower)
{
    return lower == L"sml" || lower == L"med" || lower == L"lrg" || lower == L"xl" || lower == L"xxl";
}
}  // namespace InstrumentListDetail

// Hash -> name, one map per EMap; names point into the built-in tables or
// into the sniffed copies, which live until the exit hook.
std::unordered_map<uint32_t, char const*> g_hashMap[2];
std::vector<InstrumentListDetail::SSniffed> g_sniffed;
// Every name sniffed so far, as given, per map: sniffing one of them again
// would only find what it recorded the first time.
std::unordered_set<wxString, wxStringHash, wxStringEqual> g_sniffedNames[2];
CInstrumentList* g_instrList = nullptr;

namespace InstrumentListDetail
{
// Callers hold the lock. text is the name in the C library's encoding.
void SniffSingleItem(CInstrumentList::EMap map, char const* text, size_t length)
{
    if (map != CInstrumentList::kMapPiano && map != CInstrumentList::kMapSampLib)
        return;
    const uint32_t hash = Pellix::Hash::Get(text);
    auto& target = g_hashMap[map];
    if (target.find(hash) != target.end())
        return;
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), text, length + 1);
    target.emplace(hash, copy.get());
    g_sniffed.push_back(SSniffed{map, std::move(copy)});
}

// The name in the C library's encoding; plain ASCII needs no conversion.
// False when it cannot be converted.
bool Narrow(wxString const& name, std::string& out)
{
    out.clear();
    out.reserve(name.length());
    for (wxUniChar c : name)
    {
        if (!c.IsAscii() || c == 0)
        {
            const wxCharBuffer converted = name.mb_str(wxConvLibc);
            if (!converted.data())
                return false;
            out.assign(converted.data());
            return true;
        }
        out.push_back(char(c.GetValue()));
    }
    return true;
}

void SniffLocked(CInstrumentList::EMap map, wxString const& name)
{
    if (map != CInstrumentList::kMapPiano && map != CInstrumentList::kMapSampLib)
        return;
    if (!g_sniffedNames[map].insert(name).second)
        return;
    std::string text;
    const bool converted = Narrow(name, text);
    // A name the C library cannot convert is recorded as the empty text.
    SniffSingleItem(map, text.c_str(), converted ? text.size() : 0);
    const FileParts parts = splitFileName(name, false);
    if (parts.major < 0 || parts.minor < 0)
        return;
    // What substituteMinorVersion gives for each n, without splitting the
    // name again every time: the version's dot is the name's last one, and
    // the digits after it convert to themselves.
    if (!converted || !Narrow(name.BeforeLast('.') + wxS("."), text))
        text.clear();
    const size_t stem = text.size();
    for (int n = std::min(parts.minor, kMinorMax); n >= 0; --n)
    {
        text.resize(stem);
        if (converted)
            text += std::to_string(n);
        SniffSingleItem(map, text.c_str(), text.size());
    }
}
}  // namespace InstrumentListDetail

using namespace InstrumentListDetail;

FileParts splitFileName(wxString const& input, bool withExtension)
{
    FileParts parts;
    const std::wstring text = input.ToStdWstring();
    size_t stop = text.size();  // one past the last character still in play
    bool searchVersion = true;

    if (withExtension)
    {
        const size_t dot = text.rfind(L'.');
        if (dot == std::wstring::npos)
            searchVersion = false;
        else
        {
            // The name stops before the extension even when no version
            // follows, so a library file and an instrument file of one sound
            // give the same name.
            parts.extension = text.substr(dot + 1);
            stop = dot;
        }
    }

    if (searchVersion)
    {
        // Backwards: minor digits, ".", major digits, and at least one more
        // character in front of them.
        size_t i = stop;
        while (i > 0 && IsDigit(text[i - 1]))
            --i;
        const size_t minorBegin = i;
        if (minorBegin < stop && i > 0 && text[i - 1] == L'.')
        {
            const size_t dot = i - 1;
            size_t j = dot;
            while (j > 0 && IsDigit(text[j - 1]))
                --j;
            if (j < dot && j > 0)
            {
                parts.version = text.substr(j, stop - j);
                parts.major = int32_t(std::wcstol(text.substr(j, dot - j).c_str(), nullptr, 10));
                parts.minor = int32_t(std::wcstol(text.substr(minorBegin, stop - minorBegin).c_str(), nullptr, 10));
                stop = j;
            }
        }
    }

    while (stop > 0 && text[stop - 1] == L' ')
        --stop;
    const size_t space = text.rfind(L' ', stop == 0 ? 0 : stop - 1);
    if (stop > 0 && space != std::wstring::npos && space < stop)
    {
        std::wstring word = text.substr(space + 1, stop - space - 1);
        std::transform(word.begin(), word.end(), word.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
        if (IsSizeWord(word))
        {
            parts.size = word;
            stop = space;
        }
    }

    while (stop > 0 && text[stop - 1] == L' ')
        --stop;
    const size_t slash = stop == 0 ? std::wstring::npos : text.rfind(L'/', stop - 1);
    const size_t begin = slash == std::wstring::npos ? 0 : slash + 1;
    parts.name = text.substr(begin, stop - begin);
    return parts;
}

wxString substituteMinorVersion(wxString const& text, int minor)
{
    if (splitFileName(text, false).major < 0)
        return text;
    return text.BeforeLast('.') + wxString::Format(wxS(".%d"), minor);
}

int FormatVersion(FileParts& parts)
{
    if (parts.major == -1 || parts.minor == -1)
        return -1;
    return parts.major * 1000 + parts.minor;
}

wxString GetFileName()
{
    if (!TestFileName().empty())
        return TestFileName();
    const FileSystem::CFolder folder = FileSystem::CStdPaths::S_Get().GetFolder_UserData();
    if (!folder.DoesExist())
        folder.Create();
    return folder.GetFullPath() + wxFILE_SEP_PATH + wxString::FromAscii(kFileName);
}

CInstrumentList& CInstrumentList::S_Get()
{
    std::lock_guard<std::mutex> guard(Lock());
    if (!g_instrList)
    {
        new CExitHook;  // registers itself; deletes itself when it has run
        g_instrList = new CInstrumentList;
        Init();
        ReadFromXML();
    }
    return *g_instrList;
}

bool CInstrumentList::GetMap(wxString const& partitionName, EMap& map)
{
    if (partitionName == wxS("Piano"))
    {
        map = kMapPiano;
        return true;
    }
    if (partitionName == wxS("Samp Lib"))
    {
        map = kMapSampLib;
        return true;
    }
    return false;
}

char const* CInstrumentList::GetName(EMap map, uint32_t hash) const
{
    if (map != kMapPiano && map != kMapSampLib)
        return "";
    std::lock_guard<std::mutex> guard(Lock());
    const auto found = g_hashMap[map].find(hash);
    return found == g_hashMap[map].end() ? "" : found->second;
}

void CInstrumentList::Sniff(EMap map, wxString const& name)
{
    std::lock_guard<std::mutex> guard(Lock());
    SniffLocked(map, name);
}

void CInstrumentList::S_SetFileNameForTests(wxString const& path)
{
    std::lock_guard<std::mutex> guard(Lock());
    TestFileName() = path;
}

void CInstrumentList::Init()
{
    for (auto const& field : g_instrListPiano)
        g_hashMap[kMapPiano].emplace(Pellix::Hash::Get(field), field);
    for (auto const& field : g_instrListSampLib)
        g_hashMap[kMapSampLib].emplace(Pellix::Hash::Get(field), field);
}

void CInstrumentList::ReadFromXML()
{
    wxLogNull noLog;
    const wxString path = GetFileName();
    if (!wxFileName::FileExists(path))
        return;
    wxXmlDocument doc;
    if (!doc.Load(path, wxS("UTF-8")))
        return;
    wxXmlNode const* root = doc.GetRoot();
    if (!root)
        return;
    wxString text;
    long value = 0;
    if (!root->GetAttribute(wxString::FromAscii(kNameVersion), &text) || !text.ToLong(&value, 10) || value != 1)
        return;

    // The file is plain data from disk: every entry is checked before it is
    // used, and the first bad one ends the read.
    size_t handled = 0;
    for (wxXmlNode const* child = root->GetChildren(); child; child = child->GetNext())
    {
        if (child->GetType() != wxXML_ELEMENT_NODE)
            continue;
        if (!child->GetAttribute(wxString::FromAscii(kNameMap), &text) || !text.ToLong(&value, 10) ||
            (value != kMapPiano && value != kMapSampLib))
            break;
        wxString name;
        if (!child->GetAttribute(wxString::FromAscii(kNameName), &name) || name.length() > kNameMaxChars ||
            !IsAscii(name))
            break;
        SniffLocked(EMap(value), name);
        if (handled++ >= kEntriesBeforeLast)
            break;
    }
}

void CInstrumentList::WriteToXML()
{
    wxLogNull noLog;
    const wxString path = GetFileName();
    if (wxFileName::FileExists(path) && !wxFileName::IsFileWritable(path))
        return;

    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, wxS("root"));
    root->AddAttribute(wxString::FromAscii(kNameVersion), wxS("1"));
    wxXmlNode* last = nullptr;
    size_t written = 0;
    for (auto it = g_sniffed.rbegin(); it != g_sniffed.rend(); ++it)
    {
        char const* text = it->name.get();
        if (std::any_of(text, text + std::strlen(text), [](char c) { return (unsigned char)c >= 0x80; }))
            continue;
        const wxString name = wxString::FromAscii(text);
        auto* entry = new wxXmlNode(wxXML_ELEMENT_NODE, wxS("entry"));
        // The map the name was sniffed into, so that a sample name whose hash
        // is also a piano name's comes back as a sample name.
        entry->AddAttribute(wxString::FromAscii(kNameMap), wxString::Format(wxS("%d"), int(it->map)));
        entry->AddAttribute(wxString::FromAscii(kNameName), name);
        if (last)
            root->InsertChildAfter(entry, last);
        else
            root->AddChild(entry);
        last = entry;
        if (written++ >= kEntriesBeforeLast)
            break;
    }

    wxXmlDocument doc;
    doc.SetRoot(root);
    doc.SetFileEncoding(wxS("UTF-8"));
    // Written beside the file and renamed over it, so an interrupted write
    // never leaves a half file behind.
    const wxString temp = path + wxS(".temp");
    if (!doc.Save(temp, 2) || !FileSystem::Fix_RenameFile(temp, path))
        FileSystem::Fix_RemoveFile(temp);
}

void CExitHook::OnAppExit()
{
    {
        std::lock_guard<std::mutex> guard(Lock());
        if (g_instrList)
        {
            CInstrumentList::WriteToXML();
            delete g_instrList;
            g_instrList = nullptr;
            g_hashMap[CInstrumentList::kMapPiano].clear();
            g_hashMap[CInstrumentList::kMapSampLib].clear();
            g_sniffed.clear();
            g_sniffedNames[CInstrumentList::kMapPiano].clear();
            g_sniffedNames[CInstrumentList::kMapSampLib].clear();
        }
    }
    delete this;
}
}  // namespace Brusk
