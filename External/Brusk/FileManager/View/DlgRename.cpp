/*
 * Builds a rename dialog and keeps its OK button and warning in step with the typed name. The
 * constructor lays out the name field, the optional category choice and a hidden warning row, then
 * runs ValidateName once; after that each text change runs it again. The caller's lookup decides
 * whether a name is taken, and only if the configuration asks for that check. GetFileName and
 * GetCategory read the controls, so they need a dialog made with the full constructor.
 */
#include "External/Brusk/FileManager/View/DlgRename.h"

#include "External/Brusk/Art/ArtProvider.h"
#include "External/Brusk/FileManager/Util/NameUtil.h"
#include "External/Brusk/Widget/Geometry.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

namespace Brusk::FileManager::View
{
using Widget::CCoord;

namespace
{
// Stand behind the default constructor, so m_config and m_spec are never null. The lookup comes
// first because the configuration binds a reference to it.
CDummy s_dummyLookup;
const SConfigDlg s_dummyConfig(s_dummyLookup, 0, 0);
const SFileSpec s_dummySpec;
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CDlgRename, wxDialog);

wxBEGIN_EVENT_TABLE(CDlgRename, wxDialog)
    EVT_TEXT(wxID_ANY, CDlgRename::OnTextChanged)
wxEND_EVENT_TABLE()

CDlgRename::CDlgRename() : m_config(&s_dummyConfig), m_spec(&s_dummySpec) {}

// The length limit is applied before the bracket is looked for. With a limit of 16, "Grand Piano
// (v2)" fits, the bracket is found at index 12, and the text before it is trimmed to "Grand
// Piano". A name that begins with a bracket gives an empty field, which keeps OK disabled until
// something is typed.
wxString CDlgRename::S_InitialName(const wxString& currentName, unsigned maxLength)
{
    wxString name = currentName;
    if (maxLength && name.length() > maxLength)
        name.Truncate(maxLength);
    const size_t bracket = name.find('(');
    if (bracket != wxString::npos)
        name = name.Left(bracket).Trim(true);
    return name;
}

// Both config and spec are kept as pointers for later checks, so spec too must outlive the dialog.
CDlgRename::CDlgRename(const SConfigDlg& config, const SFileSpec& spec, const wxString& currentName,
                       unsigned currentCategory)
    : wxDialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxID_ANY, "Rename", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, "dialog"),
      m_config(&config),
      m_spec(&spec),
      m_currentCategory(currentCategory)
{
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* right = new wxBoxSizer(wxVERTICAL);
    columns->Add(left);
    columns->AddSpacer(CCoord(10));
    columns->Add(right);
    auto* warningRow = new wxBoxSizer(wxHORIZONTAL);

    mainSizer->AddSpacer(CCoord(30));
    mainSizer->Add(columns, 0, 0);
    mainSizer->Add(warningRow, 0, wxALL, 0);

    left->Add(new wxStaticText(this, wxID_ANY, "File Name"), 0, wxLEFT | wxRIGHT, CCoord(20));
    left->AddSpacer(CCoord(5));
    // The validator wants a list of strings, so each allowed character becomes a string of its
    // own.
    wxArrayString allowed;
    for (const char* c = s_kValidCharsFileName; *c; ++c)
        allowed.Add(wxString(*c));
    wxTextValidator validator(wxFILTER_INCLUDE_CHAR_LIST);
    validator.SetIncludes(allowed);
    m_name = new wxTextCtrl(this, wxID_ANY, S_InitialName(currentName, config.maxLength), wxDefaultPosition,
                            wxDefaultSize, wxTE_PROCESS_ENTER, validator, "text");
    const wxSize size = m_name->GetSize() + wxSize(CCoord(50), 0);
    m_name->SetSize(size);
    // The sizer goes by the minimum size; without this the added width could be lost in the
    // layout.
    m_name->SetMinSize(size);
    m_name->SetMaxLength(config.maxLength);
    left->Add(m_name, 0, wxLEFT, CCoord(20));

    auto* categoryLabel = new wxStaticText(this, wxID_ANY, "Category");
    right->Add(categoryLabel, 0, wxRIGHT, CCoord(20));
    right->AddSpacer(CCoord(5));
    m_category = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                              "choice");
    right->Add(m_category, 0, wxRIGHT, CCoord(20));
    // Names are read at the index of their id, so categoryNames needs at least as many entries as
    // categoryIds. If currentCategory is not among the ids, nothing is selected and GetCategory
    // falls back to it.
    if ((config.flags & SConfigDlg::kShowCategory) && config.categoryIds && config.categoryNames)
    {
        const std::vector<unsigned>& ids = *config.categoryIds;
        for (size_t i = 0; i < ids.size(); ++i)
        {
            m_category->Append((*config.categoryNames)[i]);
            if (ids[i] == currentCategory)
                m_category->SetSelection(int(i));
        }
    }
    else
    {
        // The choice is hidden but still exists, so GetCategory can ask it, finds no selection and
        // returns the category given at the start.
        categoryLabel->Hide();
        m_category->Hide();
    }

    m_warningIcon = new wxStaticBitmap(this, wxID_ANY, *Art::CArtProvider::S_Get()->GetBitmap16(Art::kWarning));
    m_warningText = new wxStaticText(this, wxID_ANY, "The name is already in use, please choose another name.",
                                     wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
    warningRow->Add(m_warningIcon, 0, wxLEFT | wxTOP | wxALIGN_CENTER, CCoord(20));
    warningRow->Add(m_warningText, 0, wxLEFT | wxRIGHT | wxTOP | wxALIGN_CENTER, CCoord(20));
    m_warningIcon->Hide();
    m_warningText->Hide();

    mainSizer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, CCoord(20));

    SetSizerAndFit(mainSizer);
    Centre(wxBOTH);
    m_name->SetFocus();
    // All of the name selected, anchored at its start so that the caret stays at its end.
    m_name->SetSelection(m_name->GetLastPosition(), 0);
    // Runs last because it looks up the OK button, which exists only once the button sizer has
    // been made.
    ValidateName();
}

wxString CDlgRename::GetFileName() const
{
    return m_name->GetValue();
}

unsigned CDlgRename::GetCategory() const
{
    const int selected = m_category->GetSelection();
    if (selected == wxNOT_FOUND || !m_config->categoryIds || size_t(selected) >= m_config->categoryIds->size())
        return m_currentCategory;
    return (*m_config->categoryIds)[selected];
}

void CDlgRename::ValidateName()
{
    // Text events can arrive while the constructor is still creating controls, and the default
    // constructor creates none at all.
    if (!m_name || !m_warningIcon)
        return;
    const wxString name = m_name->GetValue();
    // The flag is tested first, so the lookup is not asked when the check is off.
    const bool taken = (m_config->flags & SConfigDlg::kCheckNameTaken) &&
                       m_config->lookup.DlgRename_IsNameTaken(*m_spec, name);
    m_warningIcon->Show(taken);
    m_warningText->Show(taken);
    if (wxWindow* ok = FindWindow(wxID_OK))
        ok->Enable(!name.empty() && !taken);
    // A hidden row takes no space in a sizer, so the dialog has to be laid out and resized
    // whenever the warning comes or goes.
    Layout();
    Fit();
}
}  // namespace Brusk::FileManager::View
