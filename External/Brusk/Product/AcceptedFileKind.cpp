/*
 * Decides whether a file fits one of the kinds a partition accepts, and under which extension it
 * is saved. Each kind answers for its own extension, type and version, and the list walks its
 * kinds in stored order. The first match wins, so the order of the kinds decides ties. A version
 * is only weighed once the type is known to be listed, which lets callers tell an unknown type
 * from a wrong version.
 */
#include "External/Brusk/Product/AcceptedFileKind.h"

namespace Brusk::Product
{
using FileSystem::CFileExtension;
using FileSystem::CFileType;

CFileSpec::CFileSpec(CFileExtension const& ext, CFileType const& type) : m_ext(ext), m_type(type) {}

// The type's text doubles as the extension here, and the version range stays open at both ends.
CFileSpec::CFileSpec(CFileType const& type) : m_ext(type.GetString()), m_type(type) {}

CFileSpec::CFileSpec(CFileExtension const& ext, CFileType const& type, unsigned min, unsigned max,
                     wxString const& versionText)
    : m_ext(ext), m_type(type), m_versionText(versionText), m_versionMin(min), m_versionMax(max)
{
}

bool CFileSpec::IsVerOk(unsigned version) const
{
    // With no minimum and a maximum of 510, version 300 passes and 511 fails. When both limits are
    // all ones, every version passes.
    return version <= m_versionMax && (version >= m_versionMin || m_versionMin == s_kNoVersion);
}

bool CFileSpec::IsExtOk(CFileExtension const& ext) const
{
    return ext == CFileExtension::S_GetAllExtensions() || ext == m_ext;
}

bool CFileSpec::IsTypeOk(CFileType const& type) const
{
    return type == CFileType::S_GetAllTypes() || type == m_type;
}

bool CFileSpecSampLib::IsVerOk(unsigned version) const
{
    // A missing version is all ones and would exceed any real maximum, so it has to be accepted
    // before the range test.
    return version == s_kNoVersion || CFileSpec::IsVerOk(version);
}

CFileSpecList::EResult CFileSpecList::GetSupported(CFileExtension const& ext) const
{
    for (CFileSpec const* spec : m_items)
        if (spec->IsExtOk(ext))
            return eResult_Supported;
    return eResult_Extension;
}

CFileSpecList::EResult CFileSpecList::GetSupported(CFileType const& type) const
{
    for (CFileSpec const* spec : m_items)
        if (spec->IsTypeOk(type))
            return eResult_Supported;
    return eResult_Type;
}

CFileSpecList::EResult CFileSpecList::GetSupported(CFileType const& type, unsigned version) const
{
    if (GetSupported(type) != eResult_Supported)
        return eResult_Type;
    EResult result = eResult_Initial;
    for (CFileSpec const* spec : m_items)
    {
        if (!spec->IsTypeOk(type))
            continue;
        // Several kinds may share a type with different ranges, so a version mismatch is only
        // provisional and the search goes on until one range fits.
        result = spec->IsVerOk(version) ? eResult_Supported : eResult_Version;
        if (result == eResult_Supported)
            break;
    }
    return result;
}

CFileSpec const& CFileSpecList::GetFileSpec(CFileType const& type) const
{
    for (CFileSpec const* spec : m_items)
        if (spec->IsTypeOk(type))
            return *spec;
    // Static because a reference is returned: it must outlive the call.
    static const CFileSpec s_dummy(CFileExtension(wxS("xxxx")), CFileType(wxString(wxS("xxxx"))));
    return s_dummy;
}

CFileExtension CFileSpecList::GetCreateFileExtension(CFileType const& type, unsigned version) const
{
    CFileExtension chosen(type.GetString());
    auto pick = [&] {
        // Falls back in steps: a kind fitting type and version, then type alone, then the list's
        // first kind, and for an empty list the type's text.
        for (CFileSpec const* spec : m_items)
            if (spec->IsTypeOk(type) && spec->IsVerOk(version))
                return spec->GetExt();
        for (CFileSpec const* spec : m_items)
            if (spec->IsTypeOk(type))
                return spec->GetExt();
        return m_items.empty() ? chosen : m_items.front()->GetExt();
    };
    const CFileExtension picked = pick();
    // A kind that takes every file names no extension of its own: the file
    // is saved under its type's text instead of a literal "*".
    if (picked == CFileExtension::S_GetAllExtensions() && !chosen.GetString().empty() &&
        chosen != CFileExtension::S_GetAllExtensions())
        return chosen;
    return picked;
}

int CFileSpecList::Find(CFileSpec const& spec) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->Equals(spec))
            return int(i);
    return -1;
}
}  // namespace Brusk::Product
