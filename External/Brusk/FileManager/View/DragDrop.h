#pragma once

// What carries a drag onto a file list: the payload of dragged rows, the drop
// target of every list, the interfaces between the views that take part, the
// record of the last dropped computer files and the librarian pane's events.

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Feature/SoundLibraryQuery.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/event.h>

#include <vector>

namespace Brusk::FileManager::View
{
using SListSpec = Pellix::Protocol::FileTransfer::SFileSpec;

// The private data format of rows dragged between the program's own lists.
extern const wxString kListDataFormatId;

// Dragged rows: partition, count and bank/location pairs, big-endian 32-bit each; then, for rows
// dragged from a connected instrument, the connection they were dragged on: its number, the
// product id (high and low 32 bits), the serial number's byte count and its bytes (UTF-8).
class IDListDataObject : public wxDataObjectSimple
{
public:
    IDListDataObject();
    explicit IDListDataObject(unsigned partition);
    ~IDListDataObject() override = default;

    void Add(unsigned bank, unsigned location) { m_specs.emplace_back(m_partition, bank, location); }
    void ClearList() { m_specs.clear(); }
    unsigned GetPartition() const { return m_partition; }
    std::vector<SListSpec> const& GetSpecList() const { return m_specs; }
    wxDataFormat const& GetFormat() const { return m_format; }
    // The connection the rows were dragged on; none (number 0) unless set.
    void SetOrigin(ICommandEx::SConnection const& origin) { m_origin = origin; }
    ICommandEx::SConnection const& GetOrigin() const { return m_origin; }

    size_t GetDataSize() const override;
    bool GetDataHere(void* buffer) const override;
    bool SetData(size_t size, const void* buffer) override;

    // Whether the last SetData was accepted; a second call answers false.
    bool IsValid();

private:
    wxDataFormat m_format;
    unsigned m_partition;
    std::vector<SListSpec> m_specs;
    ICommandEx::SConnection m_origin;
    bool m_valid = false;
};

// A control that takes drops.
class IRecvDropControl
{
public:
    virtual wxDragResult OnDraggingOver(int x, int y, wxDragResult result) = 0;
    virtual void OnLeave() = 0;
    virtual wxDragResult OnFilesDropped(int x, int y, wxFileDataObject* files, wxDragResult result) = 0;
    virtual wxDragResult OnListDataDropped(int x, int y, IDListDataObject* rows, wxDragResult result) = 0;

protected:
    ~IRecvDropControl() = default;
};

// The partition panel's answer to whether one of its lists is dragging rows.
class IParentDragDrop
{
public:
    virtual bool IsSiblingDragging() const = 0;
    virtual unsigned GetSiblingDragCnt() = 0;
    virtual ~IParentDragDrop() = default;
};

// Tells dropped rows from dropped computer files and hands either to the receiver.
class CLibrarianDropTarget : public wxDropTarget
{
public:
    explicit CLibrarianDropTarget(IRecvDropControl* receiver);
    ~CLibrarianDropTarget() override = default;

    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult result) override;
    void OnLeave() override;
    bool OnDrop(wxCoord x, wxCoord y) override;
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult result) override;

    wxDataObjectComposite* GetComposite() const { return m_composite; }
    wxFileDataObject* GetFileData() const { return m_files; }
    IDListDataObject* GetListData() const { return m_rows; }

private:
    IRecvDropControl* m_receiver;
    wxDataObjectComposite* m_composite;
    wxFileDataObject* m_files;
    IDListDataObject* m_rows;
};

// The computer files of the last drop, kept until the pane has placed them.
// They belong to the instrument they were dropped on, and end with it.
class CDroppedFilesStorage
{
public:
    static CDroppedFilesStorage& S_Get();

    void Set(const CLocalFileCollection& files, const Feature::SChosenTarget& droppedOn = {});
    void Reset();
    // Whether the record belongs to the connected instrument; a record of another one, or
    // one kept while none is connected, is reset here.
    bool IsOf(const Feature::SChosenTarget& connected);
    void Add(const wxString& path) { m_files.Add(path); }
    // Forgets the first file of that display name.
    void Remove(const wxString& name);
    unsigned GetCnt() const { return m_files.GetCnt(); }
    CLocalFileCollection::CIterator Begin() const { return m_files.Begin(); }
    CLocalFileCollection::CIterator End() const { return m_files.End(); }

    bool GetEventSent() const { return m_eventSent; }
    void SetEventSent(bool sent) { m_eventSent = sent; }
    bool GetSilentRepair() const { return m_silentRepair; }
    void RequestSilentRepair() { m_silentRepair = true; }
    void ClearSilentRepair() { m_silentRepair = false; }

private:
    bool m_eventSent = true;
    bool m_silentRepair = false;
    CLocalFileCollection m_files;
    Feature::SChosenTarget m_droppedOn;
};

extern const wxEventType EVT_LIBRARIANCTRL_ISSUE_COMMAND;
extern const wxEventType EVT_LIBRARIANCTRL_SELECTION_LOST_PERHAPS;
extern const wxEventType EVT_LIBRARIANCTRL_SELECTION_REPLACE;
extern const wxEventType EVT_LIBRARIANCTRL_SELECTION_REPLACE_WITH_FILE;
extern const wxEventType EVT_LIBRARIANCTRL_SELECTION_RELINK;
extern const wxEventType EVT_LIBRARIANCTRL_SELECTION_RELINK_DEP;
extern const wxEventType EVT_LIBRARIANCTRL_DROP_FILE;
}  // namespace Brusk::FileManager::View
