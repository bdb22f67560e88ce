/*
 * Carries list rows and files through drag and drop, and stores dropped files for later use.
 * IDListDataObject writes the dragged rows, with the connection they came from if there is one,
 * into a byte buffer and reads them back. CLibrarianDropTarget offers both rows and files to the
 * system and passes what arrives to its receiver. CDroppedFilesStorage keeps one shared set of
 * files together with the target they were dropped on, and forgets them when asked about a
 * different instrument.
 */
#include "External/Brusk/FileManager/View/DragDrop.h"

#include "instrument-protocol/Stream/BitStream.h"

#include <algorithm>

namespace Brusk::FileManager::View
{
const wxString kListDataFormatId = wxS("public.text");

const wxEventType EVT_LIBRARIANCTRL_ISSUE_COMMAND = wxNewEventType();
const wxEventType EVT_LIBRARIANCTRL_SELECTION_LOST_PERHAPS = wxNewEventType();
const wxEventType EVT_LIBRARIANCTRL_SELECTION_REPLACE = wxNewEventType();
const wxEventType EVT_LIBRARIANCTRL_SELECTION_REPLACE_WITH_FILE = wxNewEventType();
const wxEventType EVT_LIBRARIANCTRL_SELECTION_RELINK = wxNewEventType();
const wxEventType EVT_LIBRARIANCTRL_SELECTION_RELINK_DEP = wxNewEventType();
const wxEventType EVT_LIBRARIANCTRL_DROP_FILE = wxNewEventType();

namespace
{
constexpr size_t kHeaderSize = 8;
constexpr size_t kPairSize = 8;
// Number, product high and low, serial byte count.
constexpr size_t kOriginSize = 16;

// Writes the highest byte first and moves the caller's pointer on by four: 0x01020304 becomes 01
// 02 03 04. GetU32 reads the same order, so the two must change together.
void PutU32(unsigned char*& at, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        *at++ = static_cast<unsigned char>(value >> shift);
}

uint32_t GetU32(const unsigned char*& at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | *at++;
    return value;
}

wxScopedCharBuffer SerialBytes(const wxString& serial) { return serial.utf8_str(); }
}  // namespace

// The partition is a placeholder for the receiving side; SetData replaces it with the one in the
// data.
IDListDataObject::IDListDataObject() : IDListDataObject(0xFFFFFFFF) {}

IDListDataObject::IDListDataObject(unsigned partition) : m_format(kListDataFormatId), m_partition(partition)
{
    SetFormat(m_format);
}

// Must match what GetDataHere writes, since the buffer is sized by it. Two rows take 8 + 16 = 24
// bytes; a connection with a six-byte serial adds 16 + 6, making 46.
size_t IDListDataObject::GetDataSize() const
{
    const size_t rows = kHeaderSize + kPairSize * m_specs.size();
    return m_origin.number == 0 ? rows : rows + kOriginSize + SerialBytes(m_origin.serial).length();
}

bool IDListDataObject::GetDataHere(void* buffer) const
{
    Pellix::CBitStreamO out(buffer, unsigned(GetDataSize() * 8));
    out.Wr_U32(m_partition);
    out.Wr_U32(unsigned(m_specs.size()));
    for (const SListSpec& spec : m_specs)
    {
        out.Wr_U32(spec.bank);
        out.Wr_U32(spec.location);
    }
    // Number 0 means that no connection is known, and the block is then left out entirely.
    if (m_origin.number != 0)
    {
        auto* at = static_cast<unsigned char*>(buffer) + kHeaderSize + kPairSize * m_specs.size();
        const wxScopedCharBuffer serial = SerialBytes(m_origin.serial);
        const auto product = static_cast<uint64_t>(m_origin.product);
        PutU32(at, m_origin.number);
        PutU32(at, uint32_t(product >> 32));
        PutU32(at, uint32_t(product));
        PutU32(at, uint32_t(serial.length()));
        std::copy(serial.data(), serial.data() + serial.length(), at);
    }
    return true;
}

bool IDListDataObject::SetData(size_t size, const void* buffer)
{
    // Cleared before any check, so refused data leaves neither old rows nor an old connection
    // behind.
    m_specs.clear();
    m_origin = {};
    if (size < kHeaderSize)
        return false;
    Pellix::CBitStreamI in(buffer, unsigned(kHeaderSize * 8));
    m_partition = in.Rd_U32();
    const unsigned n = in.Rd_U32();
    // Computed in size_t, because the count comes from the data and may be large.
    const size_t rows = kHeaderSize + kPairSize * size_t(n);
    // The rows alone, or the rows and the connection they were dragged on.
    if (size != rows && size < rows + kOriginSize)
        return false;
    if (size > rows)
    {
        const auto* at = static_cast<const unsigned char*>(buffer) + rows;
        ICommandEx::SConnection origin;
        origin.number = GetU32(at);
        const uint64_t high = GetU32(at);
        origin.product = static_cast<int64_t>((high << 32) | GetU32(at));
        const uint32_t length = GetU32(at);
        // The serial must fill the rest of the data exactly. The local origin is copied to the
        // member only after this test, so a refused block leaves m_origin empty.
        if (size != rows + kOriginSize + length || origin.number == 0)
            return false;
        origin.serial = wxString::FromUTF8(reinterpret_cast<const char*>(at), length);
        m_origin = origin;
    }
    Pellix::CBitStreamI pairs(static_cast<const unsigned char*>(buffer) + kHeaderSize, unsigned(n * kPairSize * 8));
    m_specs.reserve(n);
    for (unsigned k = 0; k < n; ++k)
    {
        const unsigned bank = pairs.Rd_U32();
        const unsigned location = pairs.Rd_U32();
        m_specs.emplace_back(m_partition, bank, location);
    }
    m_valid = true;
    return true;
}

// Reading the flag also clears it. The drop target reuses one object for every drop, and a flag
// left set would make a later file drop look like rows.
bool IDListDataObject::IsValid()
{
    const bool valid = m_valid;
    m_valid = false;
    return valid;
}

CLibrarianDropTarget::CLibrarianDropTarget(IRecvDropControl* receiver)
    : m_receiver(receiver),
      m_composite(new wxDataObjectComposite()),
      m_files(new wxFileDataObject()),
      m_rows(new IDListDataObject())
{
    // The composite owns both parts once they are added, and the drop target owns the composite,
    // so m_files and m_rows must not be deleted here.
    m_composite->Add(m_files);
    m_composite->Add(m_rows);
    SetDataObject(m_composite);
}

wxDragResult CLibrarianDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult result)
{
    return m_receiver->OnDraggingOver(x, y, result);
}

void CLibrarianDropTarget::OnLeave()
{
    m_receiver->OnLeave();
}

bool CLibrarianDropTarget::OnDrop(wxCoord, wxCoord)
{
    // Accepting here is what makes wxWidgets go on to OnData, where the data is fetched.
    return true;
}

wxDragResult CLibrarianDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult result)
{
    // GetData fills the part whose format arrived; for rows that runs SetData, which sets the flag
    // tested next.
    if (!GetData())
        return wxDragNone;
    if (m_rows->IsValid())
        return m_receiver->OnListDataDropped(x, y, m_rows, result);
    return m_receiver->OnFilesDropped(x, y, m_files, result);
}

CDroppedFilesStorage& CDroppedFilesStorage::S_Get()
{
    static CDroppedFilesStorage s_storage;
    return s_storage;
}

void CDroppedFilesStorage::Set(const CLocalFileCollection& files, const Feature::SChosenTarget& droppedOn)
{
    // Also resets the two flags, so that nothing from an earlier drop applies to the new files.
    Reset();
    m_files = files;
    m_droppedOn = droppedOn;
}

void CDroppedFilesStorage::Reset()
{
    m_files.Clear();
    m_eventSent = false;
    m_silentRepair = false;
    m_droppedOn = {};
}

// More than a query: if the connected instrument is not the one dropped on, the stored files and
// flags are discarded.
bool CDroppedFilesStorage::IsOf(const Feature::SChosenTarget& connected)
{
    if (m_droppedOn.IsInstrument(connected.product, connected.serial))
        return true;
    Reset();
    return false;
}

void CDroppedFilesStorage::Remove(const wxString& name)
{
    for (auto it = m_files.Begin(); it != m_files.End(); ++it)
        if ((*it)->GetName() == name)
        {
            // Only the first file of that name goes. Returning at once avoids using the iterator
            // after the removal.
            m_files.Remove(it);
            return;
        }
}
}  // namespace Brusk::FileManager::View
