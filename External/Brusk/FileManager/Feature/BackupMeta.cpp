/*
 * Writes and reads the XML description of a backup archive, with one table of attribute names
 * serving both directions; reading accepts the file only as a whole.
 */
#include "External/Brusk/FileManager/Feature/BackupMeta.h"

#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/Product/BackupMeta.h"

#include <wx/log.h>

#include <algorithm>

namespace Brusk::FileManager::Feature::Backup
{
// Indexed by EField, so the order must follow that enum.
const wxString kTag[eFieldCnt] = {
    wxS("file_version"),      wxS("backup_format_version"),   wxS("product_id"),      wxS("product_version"),
    wxS("product_build"),     wxS("product_content_version"), wxS("manager_version"), wxS("manager_build"),
};

CMetaBase::CMetaBase(const wxString& path) : m_path(path)
{
    std::fill(std::begin(m_values), std::end(m_values), 0xFFFFFFFFu);
}

CMetaOut::CMetaOut(const wxString& path) : CMetaBase(path)
{
    // The document owns the node once it is the root, so nothing here deletes it.
    m_root = new wxXmlNode(wxXML_ELEMENT_NODE, kNodeBackup);
    m_doc.SetRoot(m_root);
    Set(eFileVersion, 1);
}

void CMetaOut::Set(EField field, unsigned value)
{
    m_values[field] = value;
    AddProp(m_root, kTag[field], value);
}

bool CMetaOut::Save() { return FileSystem::Fix_SaveXml(m_doc, m_path); }

bool CMetaIn::Load()
{
    // Silences wxWidgets' own messages about a malformed file; the caller sees only false.
    wxLogNull quiet;
    if (!FileSystem::Fix_DoesFileExist(m_path) || !m_doc.Load(m_path, wxS("UTF-8")))
        return false;
    m_root = m_doc.GetRoot();
    if (!m_root || m_root->GetName() != kNodeBackup)
        return false;
    // A failure midway leaves the earlier fields filled, so the values count only after true.
    for (unsigned i = 0; i < eFieldCnt; ++i)
        if (!GetProp(m_root, kTag[i], &m_values[i]))
            return false;
    return m_values[eFileVersion] == 1;
}

bool ReadBackupMeta(const wxString& path, Brusk::Product::SBackupMeta* meta)
{
    CMetaIn in(path);
    if (!in.Load())
        return false;
    // Copied only after a full load: on failure meta stays untouched.
    for (unsigned i = 0; i < eFieldCnt; ++i)
        meta->values[i] = in.Get(EField(i));
    return true;
}
}  // namespace Brusk::FileManager::Feature::Backup
