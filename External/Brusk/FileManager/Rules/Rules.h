#pragma once

// Whether files may go where the user wants them, and the texts that explain
// a refusal: accepted extensions, types and versions, the partition a file
// belongs in, bank-bound files, bundle files and the completed download
// target. Reads the partition images through the file manager's ICommandEx
// and the rules of the connected model.

#include "External/Brusk/FileManager/Command/Command.h"

#include "External/Brusk/FileStream/Result.h"

#include <wx/string.h>

namespace Brusk::FileSystem
{
class CFileExtension;
class CFileType;
}  // namespace Brusk::FileSystem

namespace Brusk::Product
{
struct SPartition;
}

namespace Brusk::FileManager
{
class CRules
{
public:
    explicit CRules(ICommandEx const& command) : m_command(command) {}

    bool IsExtOk(unsigned partition, FileSystem::CFileExtension const& ext) const;
    bool IsTypeOk(unsigned partition, FileSystem::CFileType const& type) const;
    bool IsExtsOk(unsigned partition, CLocalFileCollection const& files, wxString& text) const;
    ICommand::EResult IsDownloadOk(SFileSpec const& target, CLocalFileCollection const& files, wxString& text) const;
    bool IsMoveOk(SFileSpecList const& from, SFileSpecList const& to, wxString& text) const;
    bool IsCopyOk(SFileSpecList const& from, SFileSpecList const& to, wxString& text) const;
    // *partition (when given) receives the instrument partition of the bundle's
    // model partition, 0 when no image carries its name.
    bool IsBundleExt(FileSystem::CFileExtension const& ext, unsigned* partition = nullptr) const;
    SFileSpec PreDownload_GetSpec(ICommand::SDownloadSpec const& spec) const;
    // The first partition that is not hidden and accepts the kind.
    bool GetSupportedPartition(FileSystem::CFileExtension const& ext, wxString& name) const;
    bool GetSupportedPartition(FileSystem::CFileType const& type, wxString& name) const;
    void GetError_FileExt(unsigned partition, FileSystem::CFileExtension const& ext, wxString const& fileName,
                          wxString& text) const;
    void GetError_FileType(unsigned partition, FileSystem::CFileType const& type, wxString const& fileName,
                           wxString& text) const;
    void GetError_FileVersion(unsigned partition, FileSystem::CFileExtension const& ext, unsigned version,
                              wxString const& fileName, wxString& text) const;
    // Containers and sound packs; the plain file is not an instrument file.
    bool IsStreamTypeValid(FileStream::EStreamType streamType, wxString& text) const;
    wxString GetPartitionName(unsigned partition) const;

private:
    static Product::SPartition const& Model(unsigned partition);
    // The user name of a bank of the image, or its number from 1 past the table.
    wxString GetBankName(unsigned partition, unsigned bank) const;

    ICommandEx const& m_command;
};
}  // namespace Brusk::FileManager
