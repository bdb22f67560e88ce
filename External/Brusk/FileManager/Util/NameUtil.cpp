#include "External/Brusk/FileManager/Util/NameUtil.h"

#include "External/Brusk/FileSystem/FileCollection.h"
#include "External/Brusk/FileSystem/FileOps.h"

#include <wx/filename.h>
#include <wx/strconv.h>

#include <algorithm>
#include <vector>

namespace Brusk::FileManager::Util
{
namespace NameUtilDetail
{
constexpr size_t kMaxNameBytes = 16;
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

bool CNameCheck::DoesExist(wxString const& name) const
{
    if (!m_names)
        return false;
    for (wxString const& other : *m_names)
        if (FileNameRemoveUniqueness(other) == name)
            return true;
    return false;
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
        size_t i = text.length();
        while (i > 0 && IsDigit(text[i - 1]))
            --i;
        if (i > 1 && text[i - 1] == wxUniChar(' '))
        {
            unsigned long number = 0;
            const wxString digits = text.Mid(i);
            if (!digits.empty())
                digits.ToULong(&number, 10);
            if (number + 1 > kMaxNumber)
                return false;
            first = unsigned(number + 1);
            base = text.Left(i - 1);
        }
    }

    for (unsigned n = first; n <= kMaxNumber; ++n)
    {
        const wxString suffix = wxString::Format(wxS(" %u"), n);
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

bool Backup_EnsureUniqueNames(wxString const& folder, wxString const& subFolder)
{
    const wxString root = folder + wxFileName::GetPathSeparator() + subFolder;
    // Each pass renames at most one file and starts over on the new listing.
    for (;;)
    {
        FileSystem::CFileCollection collection;
        if (wxFileName::DirExists(root))
            collection.AddFolder(FileSystem::CFolder(root), FileSystem::kSubFolderSearch_All);
        std::vector<FileSystem::CFile> files;
        for (auto it = collection.Begin(); it != collection.End(); ++it)
            files.push_back(**it);
        std::stable_sort(files.begin(), files.end(), [](FileSystem::CFile const& a, FileSystem::CFile const& b) {
            return a.GetName() != b.GetName() ? a.GetName() < b.GetName() : a.GetFullName() < b.GetFullName();
        });
        wxArrayString names;
        for (FileSystem::CFile const& file : files)
            names.Add(file.GetName());
        const CNameCheck check(&names);

        wxString previous;
        bool renamed = false;
        for (FileSystem::CFile const& file : files)
        {
            const wxString base = FileNameRemoveUniqueness(file.GetName());
            if (base != previous && !FileNameHasUniqueness(file.GetName()))
            {
                previous = base;
                continue;
            }
            wxString unique;
            if (!GetUniqueName(check, base, &unique))
                return false;
            wxFileName target(file.GetFullPath());
            target.SetName(unique);
            // Never over another file: the check only knows this folder tree's names.
            if (wxFileName::Exists(target.GetFullPath()) ||
                !FileSystem::Fix_RenameFile(file.GetFullPath(), target.GetFullPath()))
                return false;
            renamed = true;
            break;
        }
        if (!renamed)
            return true;
    }
}
}  // namespace Brusk::FileManager::Util
