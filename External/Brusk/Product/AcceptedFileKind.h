#pragma once

#include "External/Brusk/FileSystem/FileType.h"
#include "External/Brusk/Product/ListBase.h"

#include <wx/string.h>

namespace Brusk::Product
{
// One file kind a partition accepts: the extension on the computer, the type
// code the file's meta data carries, and the range of file versions.
class CFileSpec
{
public:
    static constexpr unsigned s_kNoVersion = 0xFFFFFFFF;

    CFileSpec(FileSystem::CFileExtension const& ext, FileSystem::CFileType const& type);
    explicit CFileSpec(FileSystem::CFileType const& type);
    CFileSpec(FileSystem::CFileExtension const& ext, FileSystem::CFileType const& type, unsigned min, unsigned max,
              wxString const& versionText);
    CFileSpec(CFileSpec const& other) = default;
    virtual ~CFileSpec() = default;

    virtual CFileSpec* Clone() const { return new CFileSpec(*this); }
    // A minimum of all ones means "no lower limit".
    virtual bool IsVerOk(unsigned version) const;

    // Same extension and type; versions are not compared.
    bool Equals(CFileSpec const& other) const { return m_ext == other.m_ext && m_type == other.m_type; }

    FileSystem::CFileExtension const& GetExt() const { return m_ext; }
    FileSystem::CFileType const& GetType() const { return m_type; }
    unsigned GetVersionMin() const { return m_versionMin; }
    unsigned GetVersionMax() const { return m_versionMax; }
    wxString const& GetVersionInfo() const { return m_versionText; }

    // The wildcard belongs to the question: a query for "*" matches every
    // kind, while a kind stored as "*" matches only that query.
    bool IsExtOk(FileSystem::CFileExtension const& ext) const;
    bool IsTypeOk(FileSystem::CFileType const& type) const;

private:
    FileSystem::CFileExtension m_ext;
    FileSystem::CFileType m_type;
    wxString m_versionText;
    unsigned m_versionMin = s_kNoVersion;
    unsigned m_versionMax = s_kNoVersion;
};

// The sample-library kind of the first two sample generations: their files
// may carry no version at all.
class CFileSpecSampLib : public CFileSpec
{
public:
    using CFileSpec::CFileSpec;

    CFileSpec* Clone() const override { return new CFileSpecSampLib(*this); }
    bool IsVerOk(unsigned version) const override;
};

class CFileSpecList : public CListBase<CFileSpec>
{
public:
    enum EResult : int32_t
    {
        eResult_Supported = 0,
        eResult_Extension = 1,
        eResult_Type = 2,
        eResult_Version = 3,
        eResult_Initial = 4,  // starting value of the version lookup, never returned
    };

    EResult GetSupported(FileSystem::CFileExtension const& ext) const;
    EResult GetSupported(FileSystem::CFileType const& type) const;
    EResult GetSupported(FileSystem::CFileType const& type, unsigned version) const;

    // The first kind of the type, else a shared kind "xxxx" that takes every version.
    CFileSpec const& GetFileSpec(FileSystem::CFileType const& type) const;
    // The extension an uploaded file is saved with. An empty list gives the
    // type's own text, so an upload still gets a usable name.
    FileSystem::CFileExtension GetCreateFileExtension(FileSystem::CFileType const& type, unsigned version) const;

    // Index of the first kind equal to spec (same extension and type), or -1.
    int Find(CFileSpec const& spec) const;
};
}  // namespace Brusk::Product
