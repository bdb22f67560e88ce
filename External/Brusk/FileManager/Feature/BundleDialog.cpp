/*
 * Runs a wizard that picks the bank a bundle is downloaded into, and writes an HTML report of the
 * bundle's contents on request. The bank page measures the bundle's needs against the partitions,
 * updates the repairer's suggested delete list and calls back to the dialog, which turns the
 * result into page visibility and button states. That list is shared state: while it is empty the
 * wizard shrinks to a single page. Callbacks already arrive during construction, so the dialog
 * holds back layout until both pages exist. The report side walks the same file tree and groups
 * its rows by partition.
 */
#include "External/Brusk/FileManager/Feature/BundleDialog.h"

#include "External/Brusk/Art/ArtProvider.h"
#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Feature/BundleFileList.h"
#include "External/Brusk/FileManager/Feature/BundleUtil.h"
#include "External/Brusk/FileManager/Feature/Room.h"
#include "External/Brusk/FileManager/Feature/SoundLibraryQuery.h"
#include "External/Brusk/FileManager/Feature/SuggestedFileList.h"
#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "External/Brusk/Platform/Desktop.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/Product/ProductBase.h"
#include "External/Brusk/Protocol/FileTransfer/File.h"
#include "External/Brusk/Widget/StaticText.h"
#include "instrument-protocol/Common/Hash.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/wfstream.h>

#include <algorithm>
#include <climits>

namespace Brusk::FileManager::Feature::BundleDialog
{
namespace
{
const wxString kSep = wxFileName::GetPathSeparator();

// Finds the partition through the directory name of the first base file, which encodes the
// partition index. Returns null when the tree has no base files or the name does not parse, so
// callers must check the result.
const CPartition* BasePartitionOf(const CFileTree& tree, const ICommandEx& command)
{
    std::vector<Feature::CFile*> bases;
    tree.Traverse(CFileTree::kTraverseBaseFiles, bases);
    unsigned index = 0;
    if (bases.empty() || !CBundleUtil::ParseDirName(command, bases.front()->GetRelPath(), &index))
        return nullptr;
    return command.GetPartitionConst(index);
}

// Both counts are made signed before subtracting, so a bank holding more files than entries gives
// a negative number instead of wrapping to a huge one. With 128 entries and 120 files the result
// is 8. The bank index must be below m_bankCnt.
int FreeInBank(const CPartition& partition, unsigned bank)
{
    return int(partition.GetProps().m_banks[bank].GetEntryCnt()) - int(GetFileCnt(partition, bank));
}

int FreeInPartition(const CPartition& partition)
{
    const auto& props = partition.GetProps();
    int free = 0;
    // A negative result from one bank lowers the sum, so an overfull bank eats into the room
    // counted for the others.
    for (unsigned b = 0; b < props.m_bankCnt; ++b)
        free += FreeInBank(partition, b);
    return free;
}

// Deleted blocks count as available too. The first operand is widened to 64 bits so that neither
// the sum nor the product is cut to 32 bits: 1000 free and 24 deleted blocks of 4096 bytes give
// 4194304 bytes, or 4 MB.
uint64_t FreeSpace(const CPartition& partition)
{
    const auto& state = partition.GetState();
    return (uint64_t(state.m_freeBlocks) + state.m_deletedBlocks) * partition.GetProps().m_blockSize;
}
}  // namespace

// Gives an empty set when no base partition can be found, which a caller cannot tell apart from an
// empty bank.
InstrFiles S_GetFilesInBank(const CFileTree& tree, const ICommandEx& command, unsigned bank)
{
    InstrFiles files;
    if (const CPartition* partition = BasePartitionOf(tree, command))
        for (auto it = partition->Begin(); it != partition->End(); ++it)
            if (it->second->GetBank() == bank)
                files.insert(it->second);
    return files;
}

// Walks the whole partition on every call, as no per-bank count is kept here. Filling the bank
// list therefore costs one full walk for each bank.
unsigned GetFileCnt(const CPartition& partition, unsigned bank)
{
    unsigned count = 0;
    for (auto it = partition.Begin(); it != partition.End(); ++it)
        count += it->second->GetBank() == bank ? 1 : 0;
    return count;
}

// Appends a part to a running text, putting ". " only between parts. "A" followed by "B" becomes
// "A. B" with no closing full stop, and an empty part leaves the sentence untouched, so callers
// can pass text that may be empty.
void S_GramaticFormat(wxString& sentence, wxString part)
{
    if (part.empty())
        return;
    if (!sentence.empty())
        sentence += wxS(". ");
    sentence += part;
}

// Breaks up long words so that the label can wrap inside the narrow source box. The name is split
// at spaces, words of more than 30 characters are hyphenated, and the pieces are joined again with
// spaces.
wxString WrapSourceName(const wxString& name)
{
    wxArrayString words;
    wxString word;
    for (size_t i = 0; i < name.size(); ++i)
    {
        // A backslash before a space marks a space that belongs to the word. The backslash is
        // dropped, the space is kept and no split happens there.
        if (name[i] == '\\' && i + 1 < name.size() && name[i + 1] == ' ')
            word += name[++i];
        else if (name[i] == ' ')
            words.Add(std::exchange(word, wxString()));
        else
            word += name[i];
    }
    // The last word has no space after it, so it is added here. This also guarantees at least one
    // entry, even for an empty name, which the trimming at the end relies on.
    words.Add(word);
    wxString out;
    for (wxString piece : words)
    {
        // The limit is 31 so that a word of exactly 30 characters stays whole. A word of 65
        // characters comes out as 30, 30 and 5, with a hyphen and line break after each of the
        // first two.
        while (piece.size() >= 31)
        {
            out += piece.Left(30) + wxS("-\n");
            piece = piece.Mid(30);
        }
        out += piece + wxS(" ");
    }
    // The loop puts a space after every piece, including the last, so one character is cut off.
    // The text holds at least that space, so the length cannot drop below zero.
    return out.Left(out.size() - 1);
}

// The first page of the wizard.

CBankSelectionPage::CBankSelectionPage(IBankSelection* owner, wxWindow* parent, IBundleRestore* repairer,
                                       const FileSystem::CFile& bundle, const wxString& description,
                                       const wxString& entity, const wxString& dependencies, const CFileTree& tree,
                                       unsigned contentVersion, ICommandEx& command, const SFileSpec& destination,
                                       EAction action, ESampleSupport support, EDepMode depMode, int border,
                                       const wxSize& pageSize)
    : wxPanel(parent),
      m_owner(owner),
      m_repairer(repairer),
      m_bundle(bundle),
      m_destination(destination),
      m_border(border),
      m_pageSize(pageSize),
      m_description(Util::CapitalizeEntities(description)),
      m_entity(Util::CapitalizeEntities(entity)),
      m_dependencies(Util::CapitalizeEntities(dependencies)),
      m_support(support),
      m_depMode(depMode),
      m_contentVersion(contentVersion),
      m_tree(&tree),
      m_command(&command)
{
    // Has to run before CalculateSuggestedDeletes below, which hands m_important to the repairer.
    // The page keeps plain pointers to the tree and the command, so both must outlive it.
    BuildImportantDependencies();
    Art::CArtProvider& art = *Art::CArtProvider::S_Get();
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* header = new wxBoxSizer(wxHORIZONTAL);
    header->Add(new wxStaticBitmap(this, wxID_ANY, *art.GetBitmap48(Art::kBundle)), 0, wxALL, border);
    auto* titles = new wxBoxSizer(wxVERTICAL);
    auto* titleRow = new wxBoxSizer(wxHORIZONTAL);
    auto* title = new Widget::CStaticText(this, wxID_ANY, m_description + wxS(" Download"));
    title->SetBold(true);
    auto* pageCount = new Widget::CStaticText(this, wxID_ANY, wxS("Page 1 of 2"));
    pageCount->SetBold(true);
    m_pageCount = pageCount;
    titleRow->Add(title, 1);
    titleRow->Add(m_pageCount, 0);
    titles->Add(titleRow, 0, wxEXPAND);
    titles->Add(new wxStaticText(this, wxID_ANY,
                                 wxString::Format(wxS("Select the destination Bank for the %ss included in the Bundle"),
                                                  m_entity)),
                0, wxTOP, border);
    header->Add(titles, 1, wxEXPAND | wxALL, border);
    top->Add(header, 0, wxEXPAND);

    auto* boxes = new wxBoxSizer(wxHORIZONTAL);
    auto* source = new wxStaticBoxSizer(wxVERTICAL, this, wxS("Source: ") + m_description);
    source->Add(new wxStaticText(source->GetStaticBox(), wxID_ANY, WrapSourceName(bundle.GetName())), 1,
                wxEXPAND | wxALL, border);
    auto* target = new wxStaticBoxSizer(wxVERTICAL, this, wxS("Destination Bank"));
    m_banks = new wxChoice(target->GetStaticBox(), wxID_ANY);
    target->Add(m_banks, 0, wxEXPAND | wxALL, border);
    boxes->Add(source, 1, wxEXPAND | wxRIGHT, border);
    boxes->Add(target, 1, wxEXPAND);
    top->Add(boxes, 0, wxEXPAND | wxLEFT | wxRIGHT, border);

    auto* mode = new wxStaticBoxSizer(wxVERTICAL, this, wxS("Mode"));
    m_add = new wxRadioButton(mode->GetStaticBox(), wxID_ANY, wxS("Add to Bank"), wxDefaultPosition, wxDefaultSize,
                              wxRB_GROUP);
    m_replace = new wxRadioButton(mode->GetStaticBox(), wxID_ANY, wxS("Replace the Bank"));
    mode->Add(m_add, 0, wxALL, border);
    mode->Add(m_replace, 0, wxLEFT | wxRIGHT | wxBOTTOM, border);
    auto* statusRow = new wxBoxSizer(wxHORIZONTAL);
    m_statusIcon = new wxStaticBitmap(mode->GetStaticBox(), wxID_ANY, *art.GetBitmap16(Art::kTip));
    m_status = new wxStaticText(mode->GetStaticBox(), wxID_ANY, wxString());
    statusRow->Add(m_statusIcon, 0, wxRIGHT, border);
    statusRow->Add(m_status, 1, wxEXPAND);
    mode->Add(statusRow, 0, wxEXPAND | wxALL, border);
    top->Add(mode, 1, wxEXPAND | wxALL, border);

    // Without a base partition the bank count is 0: the choice stays empty and GetDestinationBank
    // falls back to 0.
    const CPartition* base = BasePartition();
    const unsigned bankCnt = base ? base->GetProps().m_bankCnt : 0;
    // bankCnt is one past the last valid index and stands for "nothing chosen yet".
    unsigned selected = bankCnt;
    for (unsigned b = 0; b < bankCnt; ++b)
    {
        const unsigned n = GetFileCnt(*base, b);
        m_banks->Append(wxString::Format(wxS("%s (%d %s%s)"), base->GetProps().m_banks[b].GetBankName_UI(), int(n),
                                         entity, n == 1 ? "" : "s"));
        // Takes the first bank with a free entry. Once selected holds a real index the test fails,
        // so later banks do not replace it.
        if (selected == bankCnt && n < base->GetProps().m_banks[b].GetEntryCnt())
            selected = b;
    }
    // A valid bank from the caller wins over the first one with room, even if it is full. An index
    // out of range is ignored.
    if (destination.bank < bankCnt)
        selected = destination.bank;
    // If every bank is full and the caller named none, selected still equals bankCnt, and bank 0
    // is shown instead.
    if (bankCnt != 0)
        m_banks->SetSelection(selected < bankCnt ? selected : 0);

    SetSizer(top);
    SetSize(pageSize);
    SetMinSize(pageSize);
    Fit();
    (action != kActionAdd ? m_replace : m_add)->SetValue(true);
    m_add->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnBankChange(); });
    m_replace->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnBankChange(); });
    m_banks->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnBankChange(); });
    // The candidates must be built before the first OnBankChange, which runs the fit calculation
    // that populates the list from them and then reads its size. The explicit OnBankChange call
    // also gives the status line and the owner their first state, since no user event has happened
    // yet.
    CalculateSuggestedDeletes();
    OnBankChange();
}

const CPartition* CBankSelectionPage::BasePartition() const
{
    return BasePartitionOf(*m_tree, *m_command);
}

bool CBankSelectionPage::IsReplaceBank() const
{
    return m_replace->GetValue();
}

// The position in the choice is the bank index, because the constructor appends the banks in index
// order. An empty choice reports wxNOT_FOUND, which is mapped to 0 rather than cast to a huge
// unsigned value.
unsigned CBankSelectionPage::GetDestinationBank() const
{
    const int selection = m_banks->GetSelection();
    return selection == wxNOT_FOUND ? 0 : unsigned(selection);
}

// Returns the label as displayed, so it can contain the line breaks that Wrap inserted in
// OnBankChange.
wxString CBankSelectionPage::GetStatusText() const
{
    return m_status->GetLabel();
}

bool CBankSelectionPage::IsPageCountShown() const
{
    return m_pageCount->IsShown();
}

// Collects the names of the files that the bundle depends on, without directory or extension, for
// use when delete candidates are built. Any comparison against this set has to use the same bare
// form.
void CBankSelectionPage::BuildImportantDependencies()
{
    std::vector<Feature::CFile*> deps;
    m_tree->Traverse(CFileTree::kTraverseDepsOnlyLeavesFirst, deps);
    for (const Feature::CFile* dep : deps)
        m_important.insert(wxFileName(dep->GetRelPath()).GetName());
}

// Builds the delete candidates for the partitions that are short of space. It does not depend on
// the chosen bank or mode, so the constructor runs it once, while CalculateFit refines the list on
// each change.
void CBankSelectionPage::CalculateSuggestedDeletes()
{
    m_repairer->ClearSuggestedDeleteList();
    SizeMap needs;
    wxString error;
    // Leaves quietly on failure. CalculateFit makes the same query right afterwards and is the one
    // that tells the user.
    if (!CBundleUtil::GetDownloadSize(m_repairer, *m_tree, *m_command, needs, &error))
        return;
    for (const auto& [name, need] : needs)
    {
        // Partitions limited by entries are skipped because freeing bytes there would not help. A
        // need exactly equal to the free space counts as fitting, which matches the test in
        // CalculateFit.
        const CPartition& partition = CBundleUtil::GetPartition(*m_command, name);
        if (IsLimitedByEntries(partition.GetProps()) || FreeSpace(partition) >= need)
            continue;
        if (const CPartition* cached = m_command->GetPartitionConst(partition.GetInfo().m_partition))
            m_repairer->BuildSuggestedDeleteList(*cached, m_important);
    }
}

// Compares the bundle's needs with what each partition offers for the chosen bank and mode, and
// builds the status text. It also has side effects: it can raise an error through the owner and
// update the repairer's suggested delete list.
SFit CBankSelectionPage::CalculateFit()
{
    SFit fit;
    SizeMap needs;
    wxString error;
    if (!CBundleUtil::GetDownloadSize(m_repairer, *m_tree, *m_command, needs, &error))
    {
        fit.fitsAll = fit.fitsBank = false;
        fit.text = wxS("A file inside bundle could not be opened");
        m_owner->BankSelection_OnError(wxS("An error occured while processing files inside the bundle:\n\n") + error);
        return fit;
    }
    const unsigned bank = GetDestinationBank();
    const bool replace = IsReplaceBank();
    // Banks are shown to the user as letters, so index 0 is A and index 2 is C.
    const wxChar letter = wxChar('A' + bank);
    // Stays empty in add mode. In replace mode it names the files that will disappear anyway, so
    // that the repairer can take them into account.
    InstrFiles replaced;
    if (replace)
        replaced = S_GetFilesInBank(*m_tree, *m_command, bank);
    wxString bankSentences, partitionSentences;
    for (const auto& [name, need] : needs)
    {
        const CPartition& partition = CBundleUtil::GetPartition(*m_command, name);
        const auto& props = partition.GetProps();
        if (IsLimitedByEntries(props))
        {
            // Only the destination partition is judged by the single chosen bank. For other
            // partitions limited by entries, free entries in any bank count.
            const bool isBase = partition.GetInfo().m_partition == m_destination.partition;
            // Replacing empties the bank first, so its full capacity is available, whereas adding
            // leaves only the unused entries. For 10 files and a bank with 120 of 128 entries
            // taken, adding has 8 available and falls short by 2, while replacing has 128 and
            // fits.
            const int available = !isBase  ? FreeInPartition(partition)
                                  : replace ? int(props.m_banks[bank].GetEntryCnt())
                                            : FreeInBank(partition, bank);
            bool& flag = isBase ? fit.fitsBank : fit.fitsPartitions;
            // A count of files; held at the largest int so that it never turns negative.
            const int files = int(std::min<uint64_t>(need, INT_MAX));
            const int shortage = files - available;
            flag = shortage <= 0;
            // The product may accept content of this version spread over several banks. A shortage
            // then does not count, and no sentence is written for it.
            if (!flag && Product::Get()->Bundle_IsMultiBankDownloadOk(m_contentVersion))
                flag = true;
            else if (!flag)
            {
                const char* plural = shortage >= 2 ? "s" : "";
                if (!isBase)
                    S_GramaticFormat(partitionSentences,
                                     wxString::Format(wxS("%s partition requires %d additional free location%s"), name,
                                                      shortage, plural));
                else if (replace)
                    S_GramaticFormat(bankSentences,
                                     wxString::Format(wxS("%s contains %d %s, but Bank %c can only contain %d"),
                                                      m_description, files, m_entity, letter, available));
                else
                    S_GramaticFormat(bankSentences,
                                     wxString::Format(wxS("Bank %c requires %d additional free %s location%s"), letter,
                                                      shortage, m_entity, plural));
            }
            // Accumulates over the loop, so a later partition that fits cannot hide an earlier one
            // that does not.
            fit.fitsAll = fit.fitsAll && flag;
            continue;
        }
        // From here on the partition is limited by bytes, not by entries.
        const uint64_t free = FreeSpace(partition);
        if (need <= free)
            continue;
        fit.fitsFreeSpace = false;
        // The size the partition would offer if everything in it were removed. With 100 MB free
        // and 400 MB used it is 500 MB, and a bundle above that cannot be helped by deleting
        // files.
        const uint64_t total = free + uint64_t(partition.GetState().m_usedBlocks) * props.m_blockSize;
        if (need >= total)
            S_GramaticFormat(partitionSentences,
                             wxString::Format(wxS("The Bundle does not fit in this product: %s partition is not big "
                                                  "enough. The Bundle contains %.1f MB, but partition size is %.1f MB"),
                                              name, need / 1048576.0, total / 1048576.0));
        // The need is capped at the largest signed 64-bit value before the cast, so the repairer
        // never receives a negative size.
        if (const CPartition* cached = m_command->GetPartitionConst(partition.GetInfo().m_partition))
            m_repairer->PopulateSuggestedDeleteList(*cached, replaced, int64_t(std::min<uint64_t>(need, INT64_MAX)));
    }
    if (fit.Fits())
        fit.text = replace ? wxString::Format(wxS("Replace all %ss in Bank %c with the bundled %ss"), m_entity, letter,
                                              m_entity)
                           : wxString::Format(wxS("Add the bundled %ss to Bank %c, keeping the existing %ss"),
                                              m_entity, letter, m_entity);
    else
    {
        // Sentences about the bank come first, then those about partitions, whatever order the
        // loop met them in.
        fit.text = bankSentences;
        S_GramaticFormat(fit.text, partitionSentences);
    }
    return fit;
}

// Refreshes everything that depends on the bank or mode. CalculateFit must come first because it
// updates the suggested delete list, which decides whether the page count is shown and what the
// second page is filled with.
void CBankSelectionPage::OnBankChange()
{
    const SFit fit = CalculateFit();
    m_status->SetLabel(fit.text);
    // Wrap inserts line breaks into the label, so it has to follow a fresh SetLabel each time. For
    // a 600 pixel page and a border of 10 the width is 600 - 20 - 20 = 560.
    m_status->Wrap(m_pageSize.x - 2 * m_border - 20);
    m_pageCount->Show(m_repairer->GetSuggestedDeleteList().size() != 0);
    m_statusIcon->SetBitmap(*Art::CArtProvider::S_Get()->GetBitmap16(fit.Fits() ? Art::kTip : Art::kWarning));
    Layout();
    // The second page is refilled before the owner is told whether Next is allowed, since that
    // call recomputes the buttons and reads the second page's state.
    m_owner->BankSelection_Populate();
    m_owner->BankSelection_AllowNext(fit.Fits());
}

// The wizard.

CDlgBundleDownload::CDlgBundleDownload(IBundleRestore* repairer, const FileSystem::CFile& bundle,
                                       const wxString& description, const wxString& entity,
                                       const wxString& dependencies, const CFileTree& tree, unsigned contentVersion,
                                       ICommandEx& command, const SFileSpec& destination, EAction action,
                                       ESampleSupport support, EDepMode depMode, ModalRunner runModal)
    : wxDialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxID_ANY, description + wxS(" Download"),
               wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_repairer(repairer),
      m_tree(tree),
      m_command(command),
      m_entity(entity),
      m_runModal(std::move(runModal))
{
    constexpr int kBorder = 10;
    const wxSize pageSize(600, 330);
    // The repairer may still hold suggestions from earlier use, and their presence alone would
    // turn on the second page.
    m_repairer->ClearSuggestedDeleteList();
    SetEscapeId(kIdCancel);
    // The page's constructor already calls back into this dialog. Neither m_bankPage nor
    // m_autoDelete is set at that point, so those callbacks only record flags while m_built is
    // false.
    m_bankPage = new CBankSelectionPage(this, this, repairer, bundle, description, entity, dependencies, tree,
                                        contentVersion, command, destination, action, support, depMode, kBorder,
                                        pageSize);
    m_autoDelete = repairer->CreateAutoDeletePage(this, *this, kBorder, pageSize, entity, dependencies);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_bankPage, 1, wxEXPAND);
    sizer->Add(m_autoDelete->GetWindow(), 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_report = new wxButton(this, kIdReport, wxS("Show Auto Delete List..."));
    m_previous = new wxButton(this, kIdPrevious, wxS("Previous"));
    m_previous->Disable();
    m_next = new wxButton(this, kIdNext, wxS("Next"));
    m_cancel = new wxButton(this, kIdCancel, wxS("Cancel"));
    buttons->Add(m_report, 0, wxALL, kBorder);
    buttons->AddStretchSpacer();
    for (wxButton* button : {m_previous, m_next, m_cancel})
        buttons->Add(button, 0, wxALL, kBorder);
    buttons->SetMinSize(wxSize(500, 20));
    sizer->Add(buttons, 0, wxEXPAND);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNext(); }, kIdNext);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPrevious(); }, kIdPrevious);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReport(); }, kIdReport);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); }, kIdCancel);
    // The event is not skipped, so the default close handling does not run. Outside a modal run,
    // closing the window has no effect.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
        if (IsModal())
            EndModal(wxID_CANCEL);
    });
    Centre(wxBOTH);
    SetSizerAndFit(sizer);
    // Must come after both pages, the buttons and the sizer exist, because from here on callbacks
    // run OnChange directly. The Populate and OnChange calls that follow catch up on what was held
    // back.
    m_built = true;
    m_autoDelete->Populate();
    OnChange();
    Raise();
}

CDlgBundleDownload::~CDlgBundleDownload() = default;

// An error during construction sets m_aborted before any modal loop exists. The caller then gets
// wxID_ABORT without the dialog appearing.
int CDlgBundleDownload::ShowModal()
{
    return m_aborted ? wxID_ABORT : wxDialog::ShowModal();
}

bool CDlgBundleDownload::HasSuggestions() const
{
    return m_repairer->GetSuggestedDeleteList().size() != 0;
}

bool CDlgBundleDownload::IsReplaceBank() const
{
    return m_bankPage->IsReplaceBank();
}

unsigned CDlgBundleDownload::GetDestinationBank() const
{
    return m_bankPage->GetDestinationBank();
}

// The second page's setting counts only while there are suggestions. Without them that page is
// hidden, and its state must not affect the download.
bool CDlgBundleDownload::IsDownloadOnlyPrograms() const
{
    return HasSuggestions() && m_autoDelete && m_autoDelete->IsDownloadOnlyPrograms();
}

// Derives the visible page, the labels and the button states from m_page, the two allow flags and
// the suggestion list. It sets everything anew on each call, so it can be called after any change.
void CDlgBundleDownload::OnChange()
{
    if (!m_bankPage || !m_autoDelete)
        return;
    // Holds back repainting while pages are swapped and the window is resized, to avoid flicker.
    // It must be paired with the Thaw at the end, so an early return must not be placed in
    // between.
    Freeze();
    const bool suggestions = HasSuggestions();
    const bool onlyPrograms = suggestions && m_autoDelete->IsDownloadOnlyPrograms();
    if (m_page == 1)
    {
        // Downloading only programs lifts the second page's own condition for going on. The delete
        // list report is disabled in that case.
        m_next->Enable(m_nextAllowed2 || onlyPrograms);
        m_report->SetLabel(wxS("Show Auto Delete List..."));
        m_report->Enable(m_nextAllowed2 && !onlyPrograms);
    }
    else
    {
        m_next->Enable(m_nextAllowed1);
        m_report->SetLabel(wxS("Show Bundle Contents..."));
        m_report->Enable();
    }
    wxWindow* secondPage = m_autoDelete->GetWindow();
    // With suggestions there are two pages, and the button reads Download only on the second.
    // Without them the bank page stands alone, and its button starts the download directly.
    if (suggestions)
    {
        m_previous->Show();
        m_previous->Enable(m_page == 1);
        m_next->SetLabel(m_page == 0 ? wxS("Next") : wxS("Download"));
        m_bankPage->Show(m_page == 0);
        secondPage->Show(m_page == 1);
    }
    else
    {
        m_bankPage->Show();
        secondPage->Hide();
        m_previous->Hide();
        m_next->SetLabel(wxS("Download"));
    }
    Layout();
    // Switching pages changes the minimum size, so the size hints are renewed before the window is
    // fitted to its contents.
    GetSizer()->SetSizeHints(this);
    Fit();
    Refresh();
    Thaw();
}

void CDlgBundleDownload::OnNext()
{
    // Ends the wizard from the second page, or from the first when there is nothing to suggest.
    // Otherwise it moves to the second page.
    if (!HasSuggestions() || m_page == 1)
    {
        EndModal(wxID_OK);
        return;
    }
    m_page = 1;
    OnChange();
}

void CDlgBundleDownload::OnPrevious()
{
    if (HasSuggestions() && m_page == 1)
        m_page = 0;
    OnChange();
}

void CDlgBundleDownload::OnReport()
{
    if (m_page == 1)
        m_repairer->GenerateAutoDeleteReport();
    else
        GenerateBundleContentsReport(m_repairer, m_tree, m_command, m_entity);
}

void CDlgBundleDownload::BankSelection_OnError(wxString text)
{
    wxMessageDialog box(nullptr, text, wxS("Bundle Error"), wxOK | wxICON_ERROR);
    // A supplied runner takes the place of the blocking message box, so the box can be handled
    // without showing it.
    m_runModal ? m_runModal(box) : box.ShowModal();
    // While the wizard is being built there is no modal run to end yet; ShowModal then returns at once.
    m_aborted = true;
    if (IsModal())
        EndModal(wxID_ABORT);
}

// The flag is stored even before the dialog is complete, and the constructor's final OnChange then
// picks it up.
void CDlgBundleDownload::BankSelection_AllowNext(bool allow)
{
    m_nextAllowed1 = allow;
    if (m_built)
        OnChange();
}

void CDlgBundleDownload::BankSelection_Populate()
{
    if (m_built)
        m_autoDelete->Populate();
}

void CDlgBundleDownload::AutoDelete_AllowNext(bool allow)
{
    m_nextAllowed2 = allow;
    if (m_built)
        OnChange();
}

void CDlgBundleDownload::AutoDelete_OnChange()
{
    if (m_built)
        OnChange();
}

// The contents report.

void HTMLFormater::AdditionalStyle()
{
    Write(wxS("    .downloaded { \n"));
    Write(wxS("      color: #7b8b94;\n"));
    Write(wxS("    }\n"));
}

int64_t GetFileSizeFromFile(IBundleRestore* repairer, const wxString& root, const Feature::CFile& file,
                            const ICommandEx& command)
{
    const wxString rel = file.GetRelPath();
    const wxString local = root + kSep + rel;
    if (!wxFileName::FileExists(local))
        return repairer->GetRequiredSizeFromLibrary(wxFileName(rel).GetFullName());
    const CPartition& partition = CBundleUtil::GetPartition(command, CBundleUtil::GetPartitionName(rel));
    if (IsLimitedByEntries(partition.GetProps()))
        return 0;
    uint64_t size = 0;
    wxString error;
    return CBundleUtil::GetLocalFileSize(CLocalFile::S_GetPtr(local), partition, &size, &error) ? int64_t(size) : -1;
}

void GetIsDownloadedFromFile(const wxString& root, const Feature::CFile& file, const ICommandEx& command,
                             bool& downloaded, bool& differs)
{
    downloaded = differs = false;
    const wxString rel = file.GetRelPath();
    const wxString local = root + kSep + rel;
    if (wxFileName::FileExists(local))
    {
        downloaded = CBundleUtil::IsDownloaded(CBundleUtil::GetPartition(command, CBundleUtil::GetPartitionName(rel)),
                                               CLocalFile::S_GetPtr(local), &differs);
        return;
    }
    ISoundLibraryQuery& library = GetSoundLibraryQuery();
    const wxString url = library.GetFileUrlFromName(wxFileName(rel).GetName());
    if (!url.empty())
        downloaded = library.FileExistsOnKeyboard(url);
}

wxString GetPartitionFromFile(const wxString& root, const Feature::CFile& file)
{
    const wxString rel = file.GetRelPath();
    if (wxFileName::FileExists(root + kSep + rel))
        return CBundleUtil::GetPartitionName(rel);
    const wxCharBuffer name = wxFileName(rel).GetName().mb_str();
    const uint32_t hash = Pellix::Hash::Get(name.data() ? name.data() : "");
    const CInstrumentList& names = CInstrumentList::S_Get();
    if (*names.GetName(CInstrumentList::kMapPiano, hash))
        return wxS("Piano");
    if (*names.GetName(CInstrumentList::kMapSampLib, hash))
        return wxS("Sample");
    return wxS("UNKNOWN");
}

FileInfo GetFileInfo(IBundleRestore* repairer, const CFileTree& tree, const ICommandEx& command)
{
    FileInfo info;
    const wxString root = tree.GetRootDir();
    for (auto it = tree.ConstBegin(); it != tree.ConstEnd(); ++it)
    {
        const Feature::CFile& file = **it;
        const int64_t size = GetFileSizeFromFile(repairer, root, file, command);
        bool downloaded = false, differs = false;
        GetIsDownloadedFromFile(root, file, command, downloaded, differs);
        SInfo row;
        row.downloaded = downloaded;
        row.sizeText = size < 0    ? wxString(wxS("Unknown"))
                       : size != 0 ? wxString::Format(wxS("%.1f MB"), size / 1048576.0)
                                   : wxString(wxS(" "));
        row.name = wxFileName(file.GetRelPath()).GetName();
        if (downloaded)
            row.name += differs ? wxS(" (already downloaded, but content differs)") : wxS(" (already downloaded)");
        info[GetPartitionFromFile(root, file).Lower()].push_back(row);
    }
    return info;
}

wxString GenerateBundleContentsReport(IBundleRestore* repairer, const CFileTree& tree, const ICommandEx& command,
                                      wxString entityWord)
{
    const FileInfo info = GetFileInfo(repairer, tree, command);
    FileSystem::CTempFolder folder(FileSystem::CTempFolder::kLifeSpan_App);
    const wxString path = folder.GetDir() + kSep + wxS("Auto-Remove-Report.html");
    if (wxFileName::FileExists(path))
        wxRemoveFile(path);
    {
        wxFFileOutputStream out(path, wxS("wb"));
        if (!out.IsOk())
            return wxString();
        try
        {
            HTMLFormater html(out);
            html.WriteBegin();
            html.WriteRowStart();
            for (const char* column : {"File Type", "File Name", "File Size"})
                html.WriteColumn(column);
            html.WriteRowEnd();
            const auto writeRows = [&](const wxString& key, const std::vector<SInfo>& rows) {
                for (const SInfo& row : rows)
                {
                    html.WriteRowStart();
                    html.WriteColumn(key.Capitalize());
                    html.WriteColumn(row.name, row.downloaded ? wxS("downloaded") : wxString());
                    html.WriteColumn(row.sizeText);
                    html.WriteRowEnd();
                }
            };
            if (const auto first = info.find(entityWord); first != info.end())
                writeRows(first->first, first->second);
            for (const auto& [key, rows] : info)
                if (key != entityWord)
                    writeRows(key, rows);
            html.WriteEnd();
        }
        catch (Format::EResult)
        {
            out.Close();
            wxRemoveFile(path);
            wxMessageDialog box(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxS("Unable to write report ") + path,
                                wxS("Report Error"), wxOK | wxICON_ERROR);
            box.ShowModal();
            return wxString();
        }
    }
    IDesktop::S_Get().OpenWithDefaultApplication(path);
    return path;
}
}  // namespace Brusk::FileManager::Feature::BundleDialog
