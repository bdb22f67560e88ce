/*
 * Fills a wxWidgets report list with instrument files and lays out its columns. Both Populate
 * overloads call Reset, add rows through AddItem and finish with Adjust, which sets column widths
 * and, in embedded mode, the size of the control. AddItem inserts at the top, so both overloads
 * walk their source backwards to end up in forward order. Row data points into m_rowSpecs, which
 * the selection getters read back and which also keys m_rowSounds, so rows and specs must be
 * cleared together. The static formatters take their wording from the current product's partition
 * model.
 */
#include "External/Brusk/FileManager/View/FileListSimple.h"

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Rules/DepHelpers.h"
#include "External/Brusk/FileManager/View/Colors.h"
#include "External/Brusk/Product/Partition.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/Product/ProductBase.h"

#include <algorithm>

namespace Brusk::FileManager::View
{
using Protocol::FileTransfer::CFile;

namespace
{
// Marks a dependency slot that refers to nothing; Populate skips such slots.
constexpr unsigned kNoPartition = 0xFFFFFFFF;

// The values double as column indexes, so their order must match kHeadings in the constructor.
// Adjust also walks from kSimpleColIcon to kSimpleColName as one unbroken range.
enum ESimpleColumn
{
    kSimpleColIcon,
    kSimpleColSlot,
    kSimpleColBank,
    kSimpleColLocation,
    kSimpleColName,
    kSimpleColSize,
    kSimpleColCategory,
    kSimpleColInfo,
    kSimpleColCount
};

CIconCache s_iconCache;

// The lookup result is dereferenced at once, so the partition must be one that the current product
// has.
const Product::SPartition& Model(unsigned partition)
{
    return *Product::Get()->GetPartition(partition);
}
}  // namespace

CIconCache& CIconCache::Get()
{
    return s_iconCache;
}

// An entry stays until Reset, so a change of product needs a Reset before the next lookup. The map
// is mutable so that this const getter can fill it.
Art::EIcon CIconCache::GetIcon(unsigned partition) const
{
    auto found = m_icons.find(partition);
    if (found == m_icons.end())
        found = m_icons.emplace(partition, Model(partition).GetIcon()).first;
    return found->second;
}

wxBitmap CIconCache::GetBitmap(unsigned partition) const
{
    return *Art::CArtProvider::S_Get()->GetBitmap32(GetIcon(partition));
}

wxBitmapBundle CIconCache::GetBitmapBundle(unsigned partition) const
{
    return Art::CArtProvider::S_Get()->GetBitmapBundle32(GetIcon(partition));
}

wxBEGIN_EVENT_TABLE(CFileListSimple, wxListView)
    EVT_SIZE(CFileListSimple::OnSize)
    EVT_SYS_COLOUR_CHANGED(CFileListSimple::OnSysColourChanged)
wxEND_EVENT_TABLE()

CFileListSimple::CFileListSimple(wxWindow* parent, int id, const wxSize& size, const SConfig& config,
                                 const wxFont& font)
    : wxListView(parent, id, wxDefaultPosition, size,
                 wxLC_REPORT | (config.mode == kModeEmbedded ? wxBORDER_NONE : wxLC_SINGLE_SEL), wxDefaultValidator,
                 "listCtrl"),
      m_config(config),
      m_formatter(new CFormatter),
      m_font(font)
{
    static const char* const kHeadings[kSimpleColCount] = {"", "Slot", "Bank", "Loc", "Name", "Size", "Category", "Info"};
    // Every column is created, even those the config turns off, so that a column's index stays
    // equal to its enum value. Adjust hides the unwanted ones by giving them zero width.
    for (int c = 0; c < kSimpleColCount; ++c)
        InsertColumn(c, kHeadings[c], wxLIST_FORMAT_LEFT, -1);
    // AddItem passes an EIcon value as the image index, so this vector has to be in EIcon order.
    const std::vector<wxBitmapBundle> icons = Art::CArtProvider::S_Get()->GetBitmapBundleVector16();
    const wxVector<wxBitmapBundle> bundles(icons.begin(), icons.end());
    SetNormalImages(bundles);
    SetSmallImages(bundles);
}

CFileListSimple::~CFileListSimple()
{
    delete m_formatter;
}

// Gives an empty text when the partition has no image or the bank is out of range; the range check
// must come before m_banks is indexed.
wxString CFileListSimple::FormatBank(const ICommandEx& command, const SFileSpec& spec)
{
    const CPartition* image = command.GetPartitionConst(spec.partition);
    if (!image || spec.bank >= Pellix::Protocol::FileTransfer::kMaxBanks)
        return wxString();
    return image->GetProps().m_banks[spec.bank].GetBankName_UI();
}

wxString CFileListSimple::FormatLocation(const ICommandEx&, const SFileSpec& spec)
{
    return wxS(" ") + Model(spec.partition).FormatEntry(spec.location);
}

wxString CFileListSimple::FormatSize(unsigned size, const SFileSpec& spec)
{
    return wxS(" ") + Model(spec.partition).FormatSize(size);
}

wxString CFileListSimple::FormatCategory(unsigned category, const SFileSpec& spec)
{
    return wxS(" ") + Model(spec.partition).FormatCategory(category);
}

// The pointer leads into m_rowSpecs and dies with the next Reset or Populate. It is null both when
// nothing is selected and when the selected row shows no file.
const SFileSpec* CFileListSimple::GetSelectedItem() const
{
    const long row = GetFirstSelected();
    return row < 0 ? nullptr : reinterpret_cast<const SFileSpec*>(GetItemData(row));
}

// Appends to out without clearing it, in row order.
void CFileListSimple::GetSelectedItems(std::vector<SFileSpec>& out) const
{
    for (long row = GetFirstSelected(); row >= 0; row = GetNextSelected(row))
        if (const auto* spec = reinterpret_cast<const SFileSpec*>(GetItemData(row)))
            out.push_back(*spec);
}

// Looks the sound up by the row's spec pointer, not by the spec's value. The dependency lists add
// nothing to m_rowSounds, so their rows yield the default result.
Util::SChosenSound CFileListSimple::GetSelectedSound() const
{
    const SFileSpec* spec = GetSelectedItem();
    if (!spec)
        return Util::SChosenSound();
    const auto shown = m_rowSounds.find(spec);
    return shown == m_rowSounds.end() ? Util::SChosenSound() : shown->second;
}

// wxWidgets has a flag for single selection, not for multiple, hence the inverted argument.
void CFileListSimple::EnableMultiSelection(bool enable)
{
    SetSingleStyle(wxLC_SINGLE_SEL, !enable);
}

void CFileListSimple::Reset()
{
    m_formatter->Reset();
    m_populated = false;
    m_error = false;
    m_slotLabels = false;
    // The rows go first, because their item data points into m_rowSpecs.
    DeleteAllItems();
    m_rowSpecs.clear();
    m_rowSounds.clear();
}

// Inserting at index 0 pushes earlier rows down, so the last row added is shown first: adding
// slots 2, 1, 0 displays 0, 1, 2.
void CFileListSimple::AddItem(Art::EIcon icon, const wxString& slot, const wxString& bank, const wxString& location,
                              const wxString& name, const wxString& size, const wxString& category,
                              const wxString& info, const SFileSpec* spec, bool marked)
{
    wxListItem item;
    item.SetMask(wxLIST_MASK_IMAGE | wxLIST_MASK_DATA);
    item.SetId(0);
    item.SetImage(int(icon));
    if (spec)
    {
        // A deque leaves existing elements in place on push_back, so pointers held by earlier rows
        // stay good. A vector could move them when it grows.
        m_rowSpecs.push_back(*spec);
        item.SetData(&m_rowSpecs.back());
    }
    else
        item.SetData(static_cast<void*>(nullptr));
    item.SetFont(m_font);
    // The marker colour wins over the embedded background, which in turn wins over the formatter's
    // alternate colour.
    if (marked)
        item.SetBackgroundColour(CColors::S_Get().GetColor(CColors::kColorMarked));
    else if (m_config.mode == kModeEmbedded)
        item.SetBackgroundColour(GetParent()->GetBackgroundColour());
    else if (m_formatter->IsAltRowColor())
        item.SetBackgroundColour(m_formatter->GetRowColor());
    const long row = InsertItem(item);
    SetItem(row, kSimpleColSlot, slot);
    if (m_config.showBank)
        SetItem(row, kSimpleColBank, bank);
    SetItem(row, kSimpleColLocation, location);
    SetItem(row, kSimpleColName, name);
    if (m_config.showSize)
        SetItem(row, kSimpleColSize, size);
    if (m_config.showCategory)
        SetItem(row, kSimpleColCategory, category);
    if (m_config.showInfo)
        SetItem(row, kSimpleColInfo, info);
}

// A failure is remembered in m_error until the next Reset, and callers carry on with whatever out
// holds.
void CFileListSimple::GetRefs(const ICommandEx& command, const SFileSpec& spec, std::vector<SFileSpec>& out)
{
    if (Util::CDepWalker(command).GetReferences(spec, out) != 0)
        m_error = true;
}

void CFileListSimple::Populate(const ICommandEx& command, unsigned partition)
{
    Reset();
    const CPartition* image = command.GetPartitionConst(partition);
    if (image)
    {
        // Usage notes need a dependency walk per file, so they are made just for the partition
        // with this name, and then only if the Info column is shown.
        const bool notes = m_config.showInfo && image->GetName() == wxS("Samp Lib");
        const unsigned block = image->GetProps().m_blockSize;
        const unsigned overhead = image->GetProps().m_fileOverhead;
        // Backwards here plus insertion at the top gives the image's own order on screen.
        for (auto it = image->RBegin(); it != image->REnd(); ++it)
        {
            const CFile& file = *it->second;
            const SFileSpec spec = file.GetSpec();
            uint64_t size = file.GetSize();
            // Shows the space taken in whole blocks, overhead included. With a block of 4096, an
            // overhead of 100 and a size of 4000, (4000 + 100 + 4095) / 4096 is 2, so 8192 is
            // shown. A block size of 0 leaves the size as it is and avoids a division by zero.
            if (block)
                size = uint64_t(block) * ((size + overhead + block - 1) / block);
            wxString note;
            if (notes)
            {
                std::vector<SFileSpec> refs;
                GetRefs(command, spec, refs);
                if (refs.empty())
                    note = wxS("Not used by any program");
            }
            // FormatSize takes an unsigned, so a 64-bit size that does not fit is capped at
            // 0xFFFFFFFF instead of wrapping to a small number.
            AddItem(CIconCache::Get().GetIcon(partition), wxString(), FormatBank(command, spec),
                    FormatLocation(command, spec), file.GetName(),
                    FormatSize(unsigned(std::min<uint64_t>(size, 0xFFFFFFFF)), spec),
                    m_config.showCategory ? FormatCategory(file.GetCategory(), spec) : wxString(), note, &spec,
                    false);
            // The key is the copy that AddItem has just appended, so this must directly follow the
            // call.
            m_rowSounds[&m_rowSpecs.back()] = Util::ChooseSound(command, spec);
        }
    }
    Adjust(kDepModeNone);
    m_populated = true;
}

void CFileListSimple::Populate(const CFile& file, const ICommandEx& command, EDepMode depMode)
{
    Reset();
    if (depMode == kDepModeUses)
    {
        // Slot names come from the partition of the file being inspected, while icons and entity
        // names below come from the partition of each dependency.
        const Product::CDepInfo& info = Model(file.GetPartition()).GetDepInfo();
        m_slotLabels = info.HasNamedSlots();
        m_slotHeading = info.GetSlotWord();
        m_depCnt = 0;
        const std::vector<Pellix::Protocol::FileTransfer::SDepSpec>& deps = file.GetDeps();
        // The test happens before the decrement, so the unsigned index runs from size - 1 down to
        // 0 and an empty list is skipped.
        for (size_t slot = deps.size(); slot-- > 0;)
        {
            const auto& dep = deps[slot];
            if (dep.partition == kNoPartition)
                continue;
            const Product::SPartition& target = Model(dep.partition);
            const Util::CDepSpec spec(command, dep, target.GetName(), target.GetEntityName());
            wxString bank, location, size, category, name;
            const SFileSpec* address = nullptr;
            bool marked = false;
            bool missing = false;
            CFile* found = nullptr;
            // A slot that is not in use still gets a row with its name, but without an address,
            // and it is not counted. GetDepCnt can therefore be lower than the number of rows.
            if (spec.IsInUse())
            {
                ++m_depCnt;
                if (spec.DoesExist(&found) && found)
                {
                    // Points into the found file just until AddItem copies it into the row.
                    address = &found->GetSpec();
                    bank = FormatBank(command, *address);
                    location = FormatLocation(command, *address);
                    size = FormatSize(found->GetSize(), *address);
                    if (m_config.showCategory)
                        category = FormatCategory(found->GetCategory(), *address);
                }
                else
                {
                    name = wxS("Not found: ") + spec.GetName();
                    marked = missing = true;
                }
            }
            // A missing file already has its own text. A file that exists, but whose own
            // dependencies are incomplete, keeps its address and is marked as well.
            if (!missing)
            {
                name = spec.GetName();
                if (spec.HasSubDep() && !spec.IsSubDepsOk())
                {
                    name += wxS(" missing piano/sample");
                    marked = true;
                }
            }
            const wxString label = m_slotLabels ? info.GetEntrySlotName(unsigned(slot)) : wxString();
            AddItem(CIconCache::Get().GetIcon(dep.partition), label, bank, location, name, size, category,
                    wxString(), address, marked);
        }
    }
    else if (depMode == kDepModeUsedBy)
    {
        std::vector<SFileSpec> refs;
        GetRefs(command, file.GetSpec(), refs);
        // Counts every reference found, including those that turn into an error row below.
        m_depCnt = unsigned(refs.size());
        for (auto it = refs.rbegin(); it != refs.rend(); ++it)
        {
            const CPartition* image = command.GetPartitionConst(it->partition);
            CFile* ref = nullptr;
            if (!image || image->GetFile(*it, &ref) != 0 || !ref)
            {
                // The null spec leaves this row without an address, so the selection getters treat
                // it as showing no file.
                AddItem(Art::kWarning, wxString(), wxString(), wxString(), wxS("ERROR: refPart.GetFile failed"),
                        wxString(), wxString(), wxString(), nullptr, false);
                continue;
            }
            const SFileSpec spec = ref->GetSpec();
            AddItem(CIconCache::Get().GetIcon(spec.partition), wxString(), FormatBank(command, spec),
                    FormatLocation(command, spec), ref->GetName(), FormatSize(ref->GetSize(), spec),
                    FormatCategory(ref->GetCategory(), spec), wxString(), &spec, false);
        }
    }
    Adjust(depMode);
    m_populated = true;
}

// Runs after the rows are in, since the automatic widths and the embedded height are measured from
// them.
void CFileListSimple::Adjust(EDepMode depMode)
{
    const bool embedded = m_config.mode == kModeEmbedded;
    // An embedded list without rows disappears. This also ensures that the row lookup further down
    // has a last row to measure; the Show call brings the list back once there are rows again.
    if (embedded && GetItemCount() == 0)
        Hide();
    else
    {
        // The slot column is visible only for a dependency list whose slots have names, under the
        // product's own word for a slot; otherwise it shrinks to zero width.
        if (depMode == kDepModeUses && m_slotLabels)
        {
            wxListItem heading;
            heading.SetMask(wxLIST_MASK_TEXT);
            heading.SetText(m_slotHeading);
            SetColumn(kSimpleColSlot, heading);
            SetColumnWidth(kSimpleColSlot, wxLIST_AUTOSIZE_USEHEADER);
        }
        else
            SetColumnWidth(kSimpleColSlot, 0);
        Show();
        SetBackgroundColour(GetParent()->GetBackgroundColour());
        for (int c : {kSimpleColIcon, kSimpleColLocation, kSimpleColName})
            SetColumnWidth(c, wxLIST_AUTOSIZE_USEHEADER);
        const std::pair<int, bool> optional[] = {{kSimpleColBank, m_config.showBank},
                                                 {kSimpleColSize, m_config.showSize},
                                                 {kSimpleColCategory, m_config.showCategory},
                                                 {kSimpleColInfo, m_config.showInfo}};
        for (auto const& [c, shown] : optional)
            SetColumnWidth(c, shown ? wxLIST_AUTOSIZE_USEHEADER : 0);
        if (embedded)
        {
            // An embedded list is for display: it takes no input, and its height is cut to the
            // bottom of the last row. Equal minimum and maximum sizes keep a sizer from changing
            // that.
            Disable();
            wxRect last;
            GetItemRect(GetItemCount() - 1, last);
            const wxSize size(GetSize().x, last.GetBottom());
            SetSize(size);
            SetMinSize(size);
            SetMaxSize(size);
        }
    }
    if (!embedded)
        StretchLastCol();
    else
    {
        // The Name column absorbs the difference between the columns up to Name and the client
        // width, but keeps at least 50. With a client width of 400, a sum of 240 and a Name width
        // of 100, Name becomes 400 - 140 = 260.
        int used = 0;
        for (int c = kSimpleColIcon; c <= kSimpleColName; ++c)
            used += GetColumnWidth(c);
        const int width = GetClientSize().x;
        if (used != width)
            SetColumnWidth(kSimpleColName, std::max(50, width - (used - GetColumnWidth(kSimpleColName))));
    }
}

// Gives the last column the width that the others leave, with a floor of 32. In a client width of
// 500, others totalling 420 leave 80, while others totalling 490 still give 32.
void CFileListSimple::StretchLastCol()
{
    const int last = GetColumnCount() - 1;
    if (last < 0)
        return;
    int used = 0;
    for (int c = 0; c < last; ++c)
        used += GetColumnWidth(c);
    SetColumnWidth(last, std::max(32, GetClientSize().x - used));
}

void CFileListSimple::OnSize(wxSizeEvent& event)
{
    // Embedded lists are left out because Adjust gives their spare width to Name instead.
    if (m_config.mode != kModeEmbedded)
        StretchLastCol();
    // Lets the default handling of the event go on as well.
    event.Skip();
}

void CFileListSimple::OnSysColourChanged(wxSysColourChangedEvent& event)
{
    // Marked rows keep the marker colour they were given.
    const wxColour marked = CColors::S_Get().GetColor(CColors::kColorMarked);
    // The marker colour had to be read before this refresh, since the rows still carry the old
    // value. Compared with a new one, marked rows could be taken for plain ones and repainted.
    CColors::S_Get().Refresh();
    const wxColour background = GetParent()->GetBackgroundColour();
    SetBackgroundColour(background);
    // Only embedded rows were painted with the parent's background in AddItem, so only they have
    // to follow its change.
    if (m_config.mode == kModeEmbedded)
        for (long row = 0; row < GetItemCount(); ++row)
            if (GetItemBackgroundColour(row) != marked)
                SetItemBackgroundColour(row, background);
    event.Skip();
}
}  // namespace Brusk::FileManager::View
