#pragma once

// "meta.xml" at the root of a program bundle: the instrument the bundle was
// made for and, per program, the files it depends on. Paths are "/"
// separated in the document and natively separated in memory.

#include <wx/arrstr.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

#include <vector>

namespace Brusk::FileManager::Feature
{
inline const wxString kNameMetaFile = wxS("meta.xml");
inline const wxString kReportFile = wxS("conversion-report.html");

inline const wxString kNodeBundle = wxS("bundle");
inline const wxString kNodeFile = wxS("file");
inline const wxString kPropVersion = wxS("version");
inline const wxString kPropProductId = wxS("product");
inline const wxString kPropProductVersion = wxS("product_version");
inline const wxString kPropContentVersion = wxS("content_version");
inline const wxString kPropSource = wxS("source");
inline const wxString kIsConverted = wxS("isConverted");
inline const wxString kConversionCount = wxS("conversionCount");
inline const wxString kIssueCount = wxS("issueCount");
inline const wxString kPropName = wxS("name");
inline const wxString kPropDepCnt = wxS("depCnt");
inline const wxString kPropDep = wxS("dep");
inline const wxString kXMLPathSeparator = wxS("/");
extern const wxString s_kNativePathSep;

// One bundle file and the files it depends on, relative to the bundle root.
struct SDep
{
    SDep(const wxString& file, const wxArrayString& deps) : m_file(file), m_deps(deps) {}

    wxString m_file;
    wxArrayString m_deps;
};

// Appends the attribute with the value as a signed decimal (all bits set is -1).
void AddProp(wxXmlNode* node, const wxString& name, unsigned value);
// False when the attribute is missing; otherwise the low 32 bits of the text
// read as strtol does in base 10 (text without digits gives 0).
bool GetProp(wxXmlNode* node, const wxString& name, unsigned* value);
// The separator as a parameter lets either direction be tested on any platform.
void PathConvert_Host2File(wxString& path, const wxString& nativeSep = s_kNativePathSep);
void PathConvert_File2Host(wxString& path, const wxString& nativeSep = s_kNativePathSep);

class CMetaBase
{
public:
    explicit CMetaBase(const wxString& path) : m_path(path) {}

protected:
    wxXmlDocument m_doc;
    wxXmlNode* m_root = nullptr;  // owned by the document
    wxString m_path;
    unsigned m_isConverted = 0;
    unsigned m_conversionCount = 0;
    unsigned m_issueCount = 0;
};

class CMetaOut : public CMetaBase
{
public:
    explicit CMetaOut(const wxString& path);

    // Each at most once; the attributes are written in the order of the calls.
    void SetBundleVersion(unsigned value) { AddProp(m_root, kPropVersion, value); }
    void SetProductId(unsigned value) { AddProp(m_root, kPropProductId, value); }
    void SetProductVersion(unsigned value) { AddProp(m_root, kPropProductVersion, value); }
    void SetContentVersion(unsigned value) { AddProp(m_root, kPropContentVersion, value); }
    void SetSrc(unsigned value) { AddProp(m_root, kPropSource, value); }
    void SetIsConverted() { AddProp(m_root, kIsConverted, 1); }
    void SetConversionCount(unsigned value) { AddProp(m_root, kConversionCount, value); }
    void SetIssueCount(unsigned value) { AddProp(m_root, kIssueCount, value); }

    void AddDep(const wxString& file, const wxArrayString& deps);
    // Written beside the path and renamed over it.
    bool Save();
};

class CMetaIn : public CMetaBase
{
public:
    explicit CMetaIn(const wxString& path) : CMetaBase(path) {}

    // False for a document that is missing, broken, incomplete or names an
    // empty path or one outside the bundle (absolute, or with a ".." folder).
    bool Load();

    unsigned GetBundleVersion() const { return m_bundleVersion; }
    unsigned GetProductId() const { return m_productId; }
    unsigned GetProductVersion() const { return m_productVersion; }
    unsigned GetContentVersion() const { return m_contentVersion; }
    unsigned GetSrc() const { return m_src; }
    bool GetIsConverted() const { return m_isConverted != 0; }
    unsigned GetConversionCount() const { return m_conversionCount; }
    unsigned GetIssueCount() const { return m_issueCount; }
    const std::vector<SDep>& GetDeps() const { return m_deps; }

private:
    unsigned m_bundleVersion = 0;
    unsigned m_productId = 0;
    unsigned m_productVersion = 0;
    unsigned m_contentVersion = 0;
    unsigned m_src = 0xFFFFFFFF;
    std::vector<SDep> m_deps;
};
}  // namespace Brusk::FileManager::Feature
