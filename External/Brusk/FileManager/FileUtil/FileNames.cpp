/*
 * Describes and checks the names of a collection of local files, and gives the files of an
 * unpacked folder tree unique names. The first functions only read the collection they are handed.
 * The repair builds its own collection from disk, sorts it, counts the names without their marks
 * and walks it once. Each rename goes to disk first and then into the counts, so the search for
 * the next free name sees the earlier renames.
 */
#include "External/Brusk/FileManager/FileUtil/FileNames.h"

#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileSystem/FileOps.h"

#include "External/Brusk/Product/Product.h"

#include <wx/msgdlg.h>

#include <unordered_map>

namespace Brusk::FileManager::Util
{
namespace FileNamesDetail
{
// The names of a folder tree counted without their marks, kept up to date
// while files are renamed.
class CNameCount : public IGetUniqueName
{
public:
    // Names are counted because several files can share a base: with three files named Lead,
    // renaming one leaves 2, and Lead still counts as taken.
    void Add(wxString const& name) { ++m_counts[FileNameRemoveUniqueness(name)]; }
    void Remove(wxString const& name)
    {
        // An entry is erased when its count reaches 0, since DoesExist looks only at whether the
        // key is there. A name that was never added is ignored.
        const auto it = m_counts.find(FileNameRemoveUniqueness(name));
        if (it != m_counts.end() && --it->second == 0)
            m_counts.erase(it);
    }
    // The candidate is compared as given, without stripping a mark, because the keys are already
    // mark-free.
    bool DoesExist(wxString const& name) const override { return m_counts.count(name) != 0; }

private:
    struct SHash
    {
        // Hashes the whole text as it is, which agrees with the case-sensitive == of wxString:
        // Lead and lead are two keys.
        size_t operator()(wxString const& text) const { return std::hash<std::wstring>()(text.ToStdWstring()); }
    };
    std::unordered_map<wxString, int, SHash> m_counts;
};

bool IsAscii(wxString const& text)
{
    // 0x7F is the last ASCII code and still passes. Empty text passes too.
    for (wxUniChar c : text)
        if (c.GetValue() > 0x7F)
            return false;
    return true;
}
}  // namespace FileNamesDetail

bool CNameCheck::DoesExist(wxString const& name) const
{
    // Without a collection no name counts as taken.
    if (!m_files)
        return false;
    for (auto it = m_files->Begin(); it != m_files->End(); ++it)
        if (FileNameRemoveUniqueness((*it)->GetName()) == name)
            return true;
    return false;
}

wxString GetFileTypeDesc(CLocalFileCollection const& files)
{
    Product::CProductBase const* model = Product::Get();
    // Read before the loop, which is why an empty collection is not allowed here.
    const FileSystem::CFileExtension first = files.Get(0)->GetExtension();
    wxString text = model->GetFileDesc(first);
    for (auto it = files.Begin(); it != files.End(); ++it)
    {
        const FileSystem::CFileExtension ext = (*it)->GetExtension();
        if (ext == first)
            continue;
        const wxString desc = model->GetFileDesc(ext);
        // The test is on the description, not the extension, so for tpno, tsmp, tpno, tsmp the
        // second tsmp finds its text already there and adds nothing.
        if (text.Find(desc) == wxNOT_FOUND)
            text += wxS(", ") + desc;
    }
    return text;
}

bool IsFileTypesSame(CLocalFileCollection const& files)
{
    // Returning here also keeps Get(0) away from an empty collection.
    if (files.GetCnt() < 2)
        return true;
    const FileSystem::CFileExtension first = files.Get(0)->GetExtension();
    for (auto it = files.Begin(); it != files.End(); ++it)
        if ((*it)->GetExtension() != first)
            return false;
    return true;
}

bool IsFileNamesOk(CLocalFileCollection const& files)
{
    wxArrayString affected;
    // Only the name is tested, though the full path is listed: a non-ASCII folder alone does not
    // bring up the warning.
    for (auto it = files.Begin(); it != files.End(); ++it)
        if (!FileNamesDetail::IsAscii((*it)->GetName()))
            affected.Add((*it)->GetFullPath());
    if (affected.empty())
        return true;

    const bool several = affected.size() > 1;
    wxString const& address = Product::kMakerDownloadAddress;
    wxString text =
        several ? wxS("The files you are trying to download have file names containing non-standard characters.\n"
                      "This will cause problems when using some features of the Korvalo, such as Bundles.\n\n"
                      "It is strongly advised that you download new versions of these files from ") +
                      address +
                      wxS(" and try the download again.\nIf you choose to proceed with the download now, it is strongly "
                          "advised that you use the Substitute function and replace the files later.")
                : wxS("The file you are trying to download has a file name containing non-standard characters.\n"
                      "This will cause problems when using some features of the Korvalo, such as Bundles.\n\n"
                      "It is strongly advised that you download a new version of this file from ") +
                      address +
                      wxS(" and try the download again.\nIf you choose to proceed with the download now, it is strongly "
                          "advised that you use the Substitute function and replace the file later.");
    text += wxS("\n\nAffected file") + wxString(several ? wxS("s") : wxS("")) + wxS(":\n\n");
    for (wxString const& path : affected)
        text += path + wxS("\n");
    // The call blocks until the user answers. Anything but Cancel lets the download go on.
    return wxMessageBox(text, wxS("File Name Warning"), wxOK | wxCANCEL | wxICON_WARNING, nullptr) != wxCANCEL;
}

bool Backup_EnsureUniqueNames(wxString const& folder, wxString const& subFolder)
{
    CLocalFileCollection files;
    const wxString root = folder + wxFileName::GetPathSeparator() + subFolder;
    // A missing folder leaves the collection empty, so the function succeeds without doing
    // anything.
    if (wxFileName::DirExists(root))
        files.AddFolder(FileSystem::CFolder(root), kSubFolderSearch_All);
    // The walk compares each name with the last base it kept, so files with the same unmarked name
    // have to stand next to each other.
    files.Sort(CLocalFileCollection::kSort_Name);

    FileNamesDetail::CNameCount names;
    for (auto it = files.Begin(); it != files.End(); ++it)
        names.Add((*it)->GetName());

    // One walk in name order. A renamed file takes a name no other file has,
    // so in the sorted listing it never lands between two files of one base:
    // the walk goes on as it would over a fresh listing.
    wxString previous;
    for (auto it = files.Begin(); it != files.End(); ++it)
    {
        CLocalFilePtr file = *it;
        const wxString name = file->GetName();
        const wxString base = FileNameRemoveUniqueness(name);
        // The first unmarked file of a base keeps its name. A marked one is renamed even when it
        // is alone, and does not set previous, so an unmarked file of the same base can still be
        // kept after it.
        if (base != previous && !FileNameHasUniqueness(name))
        {
            previous = base;
            continue;
        }
        wxString unique;
        // The file still counts under its own base here, so a lone Pad#1 finds Pad taken and
        // becomes Pad 2.
        if (!GetUniqueName(names, base, &unique))
            return false;
        file->Close();
        wxFileName target(file->GetFullPath());
        // SetName leaves folder and extension alone: Bank B/Pad#1.tv3f becomes Bank B/Pad 2.tv3f.
        target.SetName(unique);
        // Never over another file: the names only know this folder tree.
        if (wxFileName::Exists(target.GetFullPath()) ||
            !FileSystem::Fix_RenameFile(file->GetFullPath(), target.GetFullPath()))
            return false;
        // Lead goes down by one and the new name becomes taken, so after Lead 2 has been given out
        // the next duplicate gets Lead 3.
        names.Remove(name);
        names.Add(unique);
    }
    return true;
}
}  // namespace Brusk::FileManager::Util
