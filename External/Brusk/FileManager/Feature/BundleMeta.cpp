/*
 * Writes and reads the XML document that describes a bundle. CMetaOut creates the root element at
 * once, takes attributes and file nodes from its setters and AddDep, and puts them on disk in
 * Save. CMetaIn::Load reverses this and accepts the document only as a whole, turning paths back
 * to native separators on the way. Both directions share the property helpers and the path
 * conversion, so a change to one side needs its counterpart on the other.
 */
#include "External/Brusk/FileManager/Feature/BundleMeta.h"

#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/Zip/Archive.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <cstdlib>

namespace Brusk::FileManager::Feature
{
const wxString s_kNativePathSep = wxString(wxFileName::GetPathSeparators()[0]);

namespace BundleMetaDetail
{
// Undoes the signed form that AddProp writes: 4294967295 is stored as "-1", strtol returns -1, and
// the cast gives 4294967295 again.
unsigned ToUnsigned(const wxString& text)
{
    return unsigned(std::strtol(text.utf8_str(), nullptr, 10));
}

// A path read from the document, with the bundle's separators made native;
// false when it is empty or would reach outside the bundle.
bool GetPath(wxXmlNode* node, const wxString& name, wxString& path)
{
    // The path is checked in the form the document holds, before its separators are changed.
    if (!node->GetAttribute(name, &path) || path.empty() || !Brusk::Zip::IsSafeEntryName(path))
        return false;
    PathConvert_File2Host(path);
    return true;
}
}  // namespace BundleMetaDetail

using namespace BundleMetaDetail;

void AddProp(wxXmlNode* node, const wxString& name, unsigned value)
{
    node->AddAttribute(name, wxString::Format("%d", int(value)));
}

bool GetProp(wxXmlNode* node, const wxString& name, unsigned* value)
{
    wxString text;
    // On a missing attribute the value stays untouched; Load depends on this for its defaults.
    if (!node->GetAttribute(name, &text))
        return false;
    *value = ToUnsigned(text);
    return true;
}

void PathConvert_Host2File(wxString& path, const wxString& nativeSep)
{
    if (nativeSep != kXMLPathSeparator)
        path.Replace(nativeSep, kXMLPathSeparator);
}

void PathConvert_File2Host(wxString& path, const wxString& nativeSep)
{
    if (nativeSep != kXMLPathSeparator)
        path.Replace(kXMLPathSeparator, nativeSep);
}

CMetaOut::CMetaOut(const wxString& path) : CMetaBase(path)
{
    // Created here because every setter and AddDep write straight into m_root.
    m_root = new wxXmlNode(wxXML_ELEMENT_NODE, kNodeBundle);
    m_doc.SetRoot(m_root);
}

void CMetaOut::AddDep(const wxString& file, const wxArrayString& deps)
{
    auto* node = new wxXmlNode(wxXML_ELEMENT_NODE, kNodeFile);
    wxString name = file;
    PathConvert_Host2File(name);
    node->AddAttribute(kPropName, name);
    node->AddAttribute(kPropDepCnt, wxString::Format("%zu", deps.size()));
    // Numbering starts at 0 and must agree with the count: two dependencies give depCnt 2 with
    // dep0 and dep1, the names Load asks for.
    for (size_t i = 0; i < deps.size(); ++i)
    {
        wxString dep = deps[i];
        PathConvert_Host2File(dep);
        node->AddAttribute(wxString::Format("%s%d", kPropDep, int(i)), dep);
    }
    m_root->AddChild(node);
}

bool CMetaOut::Save()
{
    return FileSystem::Fix_SaveXml(m_doc, m_path);
}

bool CMetaIn::Load()
{
    // Files are appended as they are read, so after a failure the list may hold those before the
    // faulty node; use the getters only when Load returned true.
    m_deps.clear();
    wxLogNull quiet;
    if (!FileSystem::Fix_DoesFileExist(m_path) || !m_doc.Load(m_path, wxS("UTF-8")))
        return false;
    m_root = m_doc.GetRoot();
    if (!m_root || m_root->GetName() != kNodeBundle)
        return false;
    if (!GetProp(m_root, kPropVersion, &m_bundleVersion) || !GetProp(m_root, kPropProductId, &m_productId) ||
        !GetProp(m_root, kPropSource, &m_src))
        return false;
    // Set before reading, so an absent optional attribute leaves the default and not a value from
    // an earlier Load.
    m_productVersion = m_contentVersion = 0xFFFFFFFF;
    m_isConverted = m_conversionCount = m_issueCount = 0;
    GetProp(m_root, kPropProductVersion, &m_productVersion);
    GetProp(m_root, kPropContentVersion, &m_contentVersion);
    GetProp(m_root, kIsConverted, &m_isConverted);
    GetProp(m_root, kConversionCount, &m_conversionCount);
    GetProp(m_root, kIssueCount, &m_issueCount);

    // A bundle without a single file node is refused, as is one with a child of another name.
    wxXmlNode* child = m_root->GetChildren();
    if (!child)
        return false;
    for (; child; child = child->GetNext())
    {
        wxString name;
        unsigned count = 0;
        if (child->GetName() != kNodeFile || !GetPath(child, kPropName, name) ||
            !GetProp(child, kPropDepCnt, &count))
            return false;
        wxArrayString deps;
        // A count far beyond the attributes present ends at the first missing one.
        for (unsigned i = 0; i < count; ++i)
        {
            wxString dep;
            if (!GetPath(child, wxString::Format("%s%u", kPropDep, i), dep))
                return false;
            deps.Add(dep);
        }
        m_deps.emplace_back(name, deps);
    }
    return true;
}
}  // namespace Brusk::FileManager::Feature
