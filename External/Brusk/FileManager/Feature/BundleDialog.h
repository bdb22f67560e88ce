#pragma once

// The wizard shown before a bundle is downloaded: its first page picks the
// destination bank and whether the bundle is added to it or replaces it, and
// tells whether the bundle fits; its second page shows the deletions that
// make room. Also the bundle contents report that the first page offers.

#include "External/Brusk/FileManager/Feature/Bundle.h"
#include "External/Brusk/FileManager/Feature/BundleRestore.h"
#include "External/Brusk/FileManager/Format/FormatStream.h"
#include "External/Brusk/FileSystem/File.h"

#include <wx/dialog.h>
#include <wx/panel.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

class wxButton;
class wxChoice;
class wxRadioButton;
class wxStaticBitmap;
class wxStaticText;
class wxCommandEvent;

namespace Brusk::Protocol::FileTransfer
{
class CFile;
}

namespace Brusk::FileManager
{
class CPartition;
}

namespace Brusk::FileManager::Feature::BundleDialog
{
enum EAction : uint32_t
{
    kActionAdd = 0,
    kActionReplace = 1,
};

enum EDepMode : uint32_t
{
    kDepModeFlat = 0,
    kDepModeNested = 1,  // a dependency has dependencies of its own
};

struct SFit
{
    bool fitsAll = true;
    bool fitsBank = true;
    bool fitsPartitions = true;
    bool fitsFreeSpace = true;
    wxString text;
    bool Fits() const { return fitsAll && fitsBank && fitsPartitions; }
};

class IBankSelection
{
public:
    virtual void BankSelection_OnError(wxString text) = 0;
    virtual void BankSelection_AllowNext(bool allow) = 0;
    virtual void BankSelection_Populate() = 0;

protected:
    ~IBankSelection() = default;
};

using InstrFiles = std::set<const Protocol::FileTransfer::CFile*>;

// The base partition's files in that bank.
InstrFiles S_GetFilesInBank(const CFileTree& tree, const ICommandEx& command, unsigned bank);
unsigned GetFileCnt(const CPartition& partition, unsigned bank);
// Joins sentences with ". "; an empty part adds nothing.
void S_GramaticFormat(wxString& sentence, wxString part);
// The bundle's name broken into lines of at most 30 characters and a hyphen per long word.
wxString WrapSourceName(const wxString& name);

class CBankSelectionPage : public wxPanel
{
public:
    CBankSelectionPage(IBankSelection* owner, wxWindow* parent, IBundleRestore* repairer,
                       const FileSystem::CFile& bundle, const wxString& description, const wxString& entity,
                       const wxString& dependencies, const CFileTree& tree, unsigned contentVersion,
                       ICommandEx& command, const SFileSpec& destination, EAction action, ESampleSupport support,
                       EDepMode depMode, int border, const wxSize& pageSize);

    bool IsReplaceBank() const;
    unsigned GetDestinationBank() const;
    SFit CalculateFit();
    void CalculateSuggestedDeletes();
    void OnBankChange();
    void OnBankChange(wxCommandEvent&) { OnBankChange(); }
    void BuildImportantDependencies();

    // The controls the wizard's tests drive.
    wxChoice* GetBankList() const { return m_banks; }
    wxRadioButton* GetReplaceButton() const { return m_replace; }
    wxRadioButton* GetAddButton() const { return m_add; }
    wxString GetStatusText() const;
    bool IsPageCountShown() const;

private:
    const CPartition* BasePartition() const;

    IBankSelection* m_owner;
    IBundleRestore* m_repairer;
    FileSystem::CFile m_bundle;
    SFileSpec m_destination;
    int m_border;
    wxSize m_pageSize;
    wxString m_description;
    wxString m_entity;
    wxString m_dependencies;
    ESampleSupport m_support;
    EDepMode m_depMode;
    unsigned m_contentVersion;
    std::set<wxString> m_important;
    const CFileTree* m_tree;
    ICommandEx* m_command;
    wxStaticText* m_status = nullptr;
    wxStaticText* m_pageCount = nullptr;
    wxStaticBitmap* m_statusIcon = nullptr;
    wxChoice* m_banks = nullptr;
    wxRadioButton* m_add = nullptr;
    wxRadioButton* m_replace = nullptr;
};

class CDlgBundleDownload : public wxDialog, public IBankSelection, public IBundleAutoDelete
{
public:
    enum EButton
    {
        kIdReport = 12343,
        kIdCancel = 12344,
        kIdNext = 12345,
        kIdPrevious = 12346,
    };

    // Shows the wizard's message boxes; empty: each box's own ShowModal.
    using ModalRunner = std::function<int(wxDialog& dialog)>;

    CDlgBundleDownload(IBundleRestore* repairer, const FileSystem::CFile& bundle, const wxString& description,
                       const wxString& entity, const wxString& dependencies, const CFileTree& tree,
                       unsigned contentVersion, ICommandEx& command, const SFileSpec& destination, EAction action,
                       ESampleSupport support, EDepMode depMode, ModalRunner runModal = {});
    ~CDlgBundleDownload() override;

    // wxID_ABORT at once when the bundle could not be read while the wizard was built.
    int ShowModal() override;
    bool IsAborted() const { return m_aborted; }
    bool IsReplaceBank() const;
    unsigned GetDestinationBank() const;
    bool IsDownloadOnlyPrograms() const;

    void BankSelection_OnError(wxString text) override;
    void BankSelection_AllowNext(bool allow) override;
    void BankSelection_Populate() override;
    void AutoDelete_AllowNext(bool allow) override;
    void AutoDelete_OnChange() override;

    CBankSelectionPage* GetBankPage() const { return m_bankPage; }
    int GetPage() const { return m_page; }
    void OnNext();
    void OnPrevious();
    void OnReport();

private:
    void OnChange();
    bool HasSuggestions() const;

    IBundleRestore* m_repairer;
    const CFileTree& m_tree;
    ICommandEx& m_command;
    wxString m_entity;
    bool m_nextAllowed1 = false;
    bool m_nextAllowed2 = true;
    bool m_built = false;
    bool m_aborted = false;
    CBankSelectionPage* m_bankPage = nullptr;
    std::unique_ptr<IBundleAutoDeletePage> m_autoDelete;
    wxButton* m_report = nullptr;
    wxButton* m_cancel = nullptr;
    wxButton* m_next = nullptr;
    wxButton* m_previous = nullptr;
    int m_page = 0;
    ModalRunner m_runModal;
};

// One row of the bundle contents report.
struct SInfo
{
    wxString name;
    wxString sizeText;
    bool downloaded = false;
};

using FileInfo = std::map<wxString, std::vector<SInfo>>;

class HTMLFormater : public Format::CFormatStreamHTML
{
public:
    explicit HTMLFormater(wxOutputStream& stream) : CFormatStreamHTML(stream, wxS("Bundle Content List")) {}
    void AdditionalStyle() override;
};

int64_t GetFileSizeFromFile(IBundleRestore* repairer, const wxString& root, const CFile& file,
                            const ICommandEx& command);
void GetIsDownloadedFromFile(const wxString& root, const CFile& file, const ICommandEx& command, bool& downloaded,
                             bool& differs);
wxString GetPartitionFromFile(const wxString& root, const CFile& file);
FileInfo GetFileInfo(IBundleRestore* repairer, const CFileTree& tree, const ICommandEx& command);
// Writes "Auto-Remove-Report.html" into a new temporary folder and opens it;
// the path written, empty when nothing was.
wxString GenerateBundleContentsReport(IBundleRestore* repairer, const CFileTree& tree, const ICommandEx& command,
                                      wxString entityWord);
}  // namespace Brusk::FileManager::Feature::BundleDialog
