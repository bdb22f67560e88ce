#pragma once

// Which partition each bundle file belongs to and how much room a bundle's
// files take per partition: bytes in partitions counted in bytes, files in
// partitions counted in entries.

#include <wx/string.h>

#include <cstdint>
#include <map>

namespace Brusk::FileManager
{
class CLocalFilePtr;
class CPartition;
class ICommandEx;
}  // namespace Brusk::FileManager

namespace Brusk::FileManager::Util
{
// The room files not yet on the instrument will take there, whole blocks and
// overhead included; -1 when it cannot be found.
class IRequiredSize
{
public:
    virtual int64_t GetRequiredSizeFromLocalFile(const wxString& path) = 0;
    // name with extension
    virtual int64_t GetRequiredSizeFromLibrary(const wxString& name) = 0;

protected:
    ~IRequiredSize() = default;
};
}  // namespace Brusk::FileManager::Util

namespace Brusk::FileManager::Feature
{
class CFileTree;

using SizeMap = std::map<wxString, uint64_t>;

// The sum stops at the largest value instead of wrapping, so a size check never
// passes because the total came round to a small number.
void MapIncrement(SizeMap& map, const wxString& key, uint64_t value);

class CBundleUtil
{
public:
    // The first partition of that exact name, else one empty partition named "Undefined".
    static const CPartition& GetPartition(const ICommandEx& command, const wxString& name);
    // The first folder of a native path; empty without a folder.
    static wxString GetPartitionName(const wxString& path);
    // *index is left alone when no partition is named by the path.
    static bool ParseDirName(const ICommandEx& command, const wxString& path, unsigned* index);
    static bool GetLocalFileSize(CLocalFilePtr file, const CPartition& partition, uint64_t* size, wxString* error);
    // Adds to the values in sizes; the tree holds files on the instrument.
    static void GetUploadSize(const CFileTree& tree, const ICommandEx& command, SizeMap& sizes);
    // *changed is left alone when the comparison fails.
    static bool IsDownloaded(const CPartition& partition, CLocalFilePtr file, bool* changed);
    // Adds to the values in sizes and stops at the first file whose room is unknown.
    static bool GetDownloadSize(Util::IRequiredSize* restore, const CFileTree& tree, const ICommandEx& command,
                                SizeMap& sizes, wxString* error);
};
}  // namespace Brusk::FileManager::Feature
