/*
 * Finds the partition a bundle path belongs to and sums up how much room files take, keyed by
 * partition name. The first folder of a path is looked up among the command's partitions, and that
 * partition's properties decide whether a file counts in bytes or as one entry. The download sum
 * compares files on disk with the partition and asks the repairer for their room; files not on
 * disk go through the sound library query, which can be swapped at run time. Both sums add through
 * MapIncrement.
 */
#include "External/Brusk/FileManager/Feature/BundleUtil.h"

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Feature/BundleFileList.h"
#include "External/Brusk/FileManager/Feature/BundleMeta.h"
#include "External/Brusk/FileManager/Feature/Room.h"
#include "External/Brusk/FileManager/Feature/SoundLibraryQuery.h"
#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Rules/CmpFiles.h"
#include "External/Brusk/Zip/Archive.h"

#include <wx/filename.h>

namespace Brusk::FileManager::Feature
{
namespace
{
// Used until a query is installed. Its empty URL makes GetDownloadSize fail for a file that is not
// on disk, with the message that the sound is in neither place.
class CUnknownSoundLibrary : public ISoundLibraryQuery
{
public:
    wxString GetFileUrlFromName(wxString const&) override { return wxString(); }
    wxString GetFileUrlFromNameLibrary(wxString const&) override { return wxString(); }
    bool FileExistsOnKeyboard(wxString const&) override { return false; }
};

CUnknownSoundLibrary s_unknown;
// Not owned: an installed query has to live until it is replaced. The setter turns null back into
// s_unknown, so the getter can dereference without a check.
ISoundLibraryQuery* s_query = &s_unknown;

// The position of the first partition of that exact name, or the partition count.
unsigned FindPartition(const ICommandEx& command, const wxString& name)
{
    unsigned i = 0;
    for (; i < command.GetPartitionCnt(); ++i)
        if (const CPartition* partition = command.GetPartitionConst(i); partition && partition->GetName() == name)
            break;
    return i;
}
}  // namespace

ISoundLibraryQuery& GetSoundLibraryQuery()
{
    return *s_query;
}

void SetSoundLibraryQuery(ISoundLibraryQuery* query)
{
    s_query = query ? query : &s_unknown;
}

void MapIncrement(SizeMap& map, const wxString& key, uint64_t value)
{
    uint64_t& sum = map[key];
    // The test comes before the addition, which could wrap. With sum 5 below the maximum and value
    // 10, 10 > 5 holds and the sum becomes the maximum.
    sum = value > UINT64_MAX - sum ? UINT64_MAX : sum + value;
}

const CPartition& CBundleUtil::GetPartition(const ICommandEx& command, const wxString& name)
{
    if (const unsigned i = FindPartition(command, name); i < command.GetPartitionCnt())
        return *command.GetPartitionConst(i);
    static const CPartition s_undefined;
    return s_undefined;
}

wxString CBundleUtil::GetPartitionName(const wxString& path)
{
    // wxFileName takes the last component as the file name: Piano/Grand/a gives Piano, while a
    // bare Piano has no folder and gives an empty name.
    const wxArrayString dirs = wxFileName(path, wxPATH_NATIVE).GetDirs();
    return dirs.empty() ? wxString() : dirs[0];
}

bool CBundleUtil::ParseDirName(const ICommandEx& command, const wxString& path, unsigned* index)
{
    const unsigned i = FindPartition(command, GetPartitionName(path));
    if (i >= command.GetPartitionCnt())
        return false;
    *index = i;
    return true;
}

bool CBundleUtil::GetLocalFileSize(CLocalFilePtr file, const CPartition& partition, uint64_t* size, wxString* error)
{
    FileStream::EResult result;
    FileStream::CMetaData* meta = file->GetMetaData(&result);
    if (result != FileStream::EResult(0) || !meta)
    {
        *error = file->GetErrorStringLong();
        return false;
    }
    *size = GetRoom(meta->GetSize(), partition.GetProps());
    return true;
}

void CBundleUtil::GetUploadSize(const CFileTree& tree, const ICommandEx& command, SizeMap& sizes)
{
    for (auto it = tree.ConstBegin(); it != tree.ConstEnd(); ++it)
    {
        const SFileSpec& spec = (*it)->GetSpec();
        const CPartition* partition = command.GetPartitionConst(spec.partition);
        if (!partition)
            partition = &GetPartition(command, wxString());
        uint64_t amount = 1;
        if (!IsLimitedByEntries(partition->GetProps()))
        {
            Protocol::FileTransfer::CFile* file = nullptr;
            amount = partition->GetFile(spec, &file) == 0 ? GetRoom(file->GetSize(), partition->GetProps()) : 0;
        }
        MapIncrement(sizes, partition->GetName(), amount);
    }
}

bool CBundleUtil::IsDownloaded(const CPartition& partition, CLocalFilePtr file, bool* changed)
{
    Util::SCmpFileResult result;
    // A failed comparison counts as not downloaded, so GetDownloadSize goes on to count room for
    // the file.
    if (Util::CmpFile(partition, file, &result) != 0)
        return false;
    if (changed)
        *changed = (result.flags & Util::SCmpFileResult::kFlag_Differs) != 0;
    return (result.flags & Util::SCmpFileResult::kFlag_Match) != 0;
}

bool CBundleUtil::GetDownloadSize(Util::IRequiredSize* restore, const CFileTree& tree, const ICommandEx& command,
                                  SizeMap& sizes, wxString* error)
{
    for (auto it = tree.ConstBegin(); it != tree.ConstEnd(); ++it)
    {
        const wxString relPath = (*it)->GetRelPath();
        wxString filePath = relPath;
        PathConvert_Host2File(filePath);
        // Checked before the path is joined to the root folder, so a rejected entry ends the sum
        // before its disk lookup. Only the copy is converted; relPath keeps the native form used
        // below.
        if (!Zip::IsSafeEntryName(filePath))
        {
            *error = wxString::Format(wxS("Invalid path in bundle: %s"), relPath);
            return false;
        }
        const wxString name = GetPartitionName(relPath);
        const CPartition& partition = GetPartition(command, name);
        const bool byEntries = IsLimitedByEntries(partition.GetProps());
        CLocalFilePtr file = CLocalFile::S_GetPtr(tree.GetRootDir() + s_kNativePathSep + relPath);
        // Signed because -1 means unknown. It has to be caught before the cast at the end of the
        // loop, where it would become the largest uint64_t and fill the sum.
        int64_t amount = 0;
        if (file->DoesExist())
        {
            if (IsDownloaded(partition, file, nullptr))
                amount = 0;
            else if (byEntries)
                amount = 1;
            else if ((amount = restore->GetRequiredSizeFromLocalFile(file->GetFullPath())) == -1)
            {
                *error = file->GetErrorStringLong();
                return false;
            }
        }
        else
        {
            const wxFileName fileName(relPath, wxPATH_NATIVE);
            ISoundLibraryQuery& library = GetSoundLibraryQuery();
            // Looked up by name without extension, while the size request below takes the name
            // with it.
            const wxString url = library.GetFileUrlFromName(fileName.GetName());
            if (url.empty())
            {
                *error = wxString::Format(wxS("%s is neither in the bundle nor in the Sound Library"),
                                          fileName.GetFullName());
                return false;
            }
            if (library.FileExistsOnKeyboard(url))
                amount = 0;
            else if (byEntries)
                amount = 1;
            else if ((amount = restore->GetRequiredSizeFromLibrary(fileName.GetFullName())) == -1)
            {
                *error = wxString::Format(wxS("Unable to get file size of %s"), fileName.GetFullName());
                return false;
            }
        }
        MapIncrement(sizes, name, uint64_t(amount));
    }
    return true;
}
}  // namespace Brusk::FileManager::Feature
