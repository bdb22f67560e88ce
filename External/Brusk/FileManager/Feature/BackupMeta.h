#pragma once

// "meta.xml" at the root of a backup archive: one element "backup" whose eight
// attributes name the file layout, the instrument and the program that wrote it.

#include "External/Brusk/FileManager/Feature/BundleMeta.h"
#include "External/Brusk/Product/BackupMeta.h"

namespace Brusk::FileManager::Feature
{
inline const wxString& s_kMetaName = kNameMetaFile;
}  // namespace Brusk::FileManager::Feature

namespace Brusk::FileManager::Feature::Backup
{
using Feature::GetProp;

// The fields are the models' own, under the names the feature uses.
using EField = Brusk::Product::SBackupMeta::EField;
using SBackupMeta = Brusk::Product::SBackupMeta;
constexpr EField eFileVersion = SBackupMeta::eFileVersion, eBackupFormatVersion = SBackupMeta::eBackupFormatVersion,
                 eProductId = SBackupMeta::eProductId, eProductVersion = SBackupMeta::eProductVersion, eProductBuild = SBackupMeta::eProductBuild,
                 eProductContentVersion = SBackupMeta::eProductContentVersion, eManagerVersion = SBackupMeta::eManagerVersion,
                 eManagerBuild = SBackupMeta::eManagerBuild, eFieldCnt = SBackupMeta::eFieldCnt;

inline const wxString kNodeBackup = wxS("backup");
extern const wxString kTag[eFieldCnt];

class CMetaBase
{
public:
    explicit CMetaBase(const wxString& path);
    unsigned Get(EField field) const { return m_values[field]; }

protected:
    wxXmlDocument m_doc;
    wxXmlNode* m_root = nullptr;  // inside m_doc
    wxString m_path;
    unsigned m_values[eFieldCnt];
};

class CMetaOut : public CMetaBase
{
public:
    // "file_version" is set at once, so it always comes first.
    explicit CMetaOut(const wxString& path);
    // Each field once; attributes follow in the order they are set.
    void Set(EField field, unsigned value);
    bool Save();
};

class CMetaIn : public CMetaBase
{
public:
    using CMetaBase::CMetaBase;
    // True when the file parses, its root is "backup", all eight attributes
    // are there and "file_version" is 1.
    bool Load();
};

// The reader the model descriptions use for an unpacked archive.
bool ReadBackupMeta(const wxString& path, Brusk::Product::SBackupMeta* meta);
}  // namespace Brusk::FileManager::Feature::Backup
