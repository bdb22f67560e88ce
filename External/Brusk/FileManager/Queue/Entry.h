#pragma once

// The steps of the file manager's transfer queue: one object per request to
// the instrument, run one at a time by the engine.

#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/Protocol/FileTransfer/File.h"

#include <wx/string.h>

#include <cstdint>
#include <vector>

namespace Brusk::Stream
{
class IOutput;
}

namespace Brusk::FileManager::Queue
{
using Protocol::FileTransfer::CFile;
using Protocol::FileTransfer::EDepState;
using Protocol::FileTransfer::SDepSpec;
using Protocol::FileTransfer::SFileSpec;

// The progress estimate, the frame rules and the engine's dispatch key on
// these values.
enum EType : uint32_t
{
    kType_Begin = 0,
    kType_End = 1,
    kType_PartState = 2,
    kType_PartStateAndFileList = 3,
    kType_Download = 4,
    kType_UploadTempFile = 5,
    kType_UploadStream = 6,
    kType_Delete = 7,
    kType_Convert = 8,
    kType_Erase = 9,
    kType_Format = 10,
    kType_Swap = 11,
    kType_Move = 12,
    kType_Rename = 13,
    kType_GetDependency = 14,
    kType_SetDependency = 15,
    kType_InvalidateEnable = 16,
    kType_SetFocus = 17,
    kType_GetFocus = 18,
    kType_SetCategory = 19,
    kType_FileInfo = 20,
    kType_Copy = 21,
    kType_None = 23,       // no entry taken yet
    kType_Partition = 24,  // the progress of a whole partition
};

class CEntry
{
public:
    CEntry(CEntry const&) = delete;
    CEntry& operator=(CEntry const&) = delete;
    virtual ~CEntry() = default;

    EType GetType() const { return m_type; }
    SFileSpec const& GetLocation() const { return m_location; }
    void SetLocation(SFileSpec const& location) { m_location = location; }
    // A step that finishes the one before it, as the delete and the move that
    // put a written file in the place of the file it replaces: a cancel waits
    // until it has run.
    bool IsFinishing() const { return m_finishing; }
    void SetFinishing() { m_finishing = true; }

protected:
    CEntry(EType type, SFileSpec const& location) : m_type(type), m_location(location) {}

private:
    EType m_type;
    SFileSpec m_location;
    bool m_finishing = false;
};

// A step that writes, frees or erases instrument memory, counted in the
// partition's blocks.
class CBlockBase : public CEntry
{
public:
    unsigned GetBlockCnt() const { return m_blockCnt; }

protected:
    CBlockBase(EType type, SFileSpec const& location, unsigned blocks) : CEntry(type, location), m_blockCnt(blocks) {}

    unsigned m_blockCnt;
};

class CBegin : public CEntry
{
public:
    explicit CBegin(SFileSpec const& location) : CEntry(kType_Begin, location) {}
};

class CEnd : public CEntry
{
public:
    explicit CEnd(SFileSpec const& location) : CEntry(kType_End, location) {}
};

class CPartState : public CEntry
{
public:
    explicit CPartState(SFileSpec const& location) : CEntry(kType_PartState, location) {}
};

class CPartStateAndFileList : public CEntry
{
public:
    explicit CPartStateAndFileList(SFileSpec const& location) : CEntry(kType_PartStateAndFileList, location) {}
};

class CDownload : public CBlockBase
{
public:
    CDownload(SFileSpec const& location, CLocalFilePtr const& file, unsigned blocks);
    // Closes the local file's input stream.
    ~CDownload() override;

    CLocalFilePtr const& GetLocalFile() const { return m_file; }
    // Where the instrument put the file; all none until it says.
    SFileSpec const& GetActualLocation() const { return m_actual; }
    void SetActualLocation(SFileSpec const& location) { m_actual = location; }
    // The name of the file this download replaces, empty when it replaces
    // none; and whether that file stays until this one is written beside it
    // (its delete, and a move into its place, follow this step) rather than
    // being deleted before it.
    wxString const& GetReplacedName() const { return m_replaced; }
    bool IsWrittenBeside() const { return m_beside; }
    void SetReplaced(wxString const& name, bool beside)
    {
        m_replaced = name;
        m_beside = beside;
    }

private:
    CLocalFilePtr m_file;
    SFileSpec m_actual;
    wxString m_replaced;
    bool m_beside = false;
};

class CUploadBase : public CBlockBase
{
public:
    ~CUploadBase() override;

    // The header record the upload fills in; owned, the old one is deleted.
    void SetMeta(CFile* meta);
    CFile* GetMeta() const { return m_meta; }
    virtual Stream::IOutput* GetStream() = 0;

protected:
    CUploadBase(EType type, SFileSpec const& location, unsigned blocks) : CBlockBase(type, location, blocks) {}

private:
    CFile* m_meta = nullptr;
};

// An upload into a temporary file that the completion renames into place;
// a temporary file still there when the step ends is removed.
class CUploadTempFile : public CUploadBase
{
public:
    CUploadTempFile(SFileSpec const& location, CLocalFilePtr const& tempFile, unsigned blocks)
        : CUploadBase(kType_UploadTempFile, location, blocks), m_tempFile(tempFile)
    {
    }
    ~CUploadTempFile() override;

    // Owned; the old stream is deleted.
    void SetStream(Stream::IOutput* stream);
    Stream::IOutput* GetStream() override { return m_stream; }
    CLocalFilePtr const& GetTempFile() const { return m_tempFile; }

private:
    CLocalFilePtr m_tempFile;
    Stream::IOutput* m_stream = nullptr;
};

// An upload into a stream that stays its caller's.
class CUploadStream : public CUploadBase
{
public:
    CUploadStream(SFileSpec const& location, Stream::IOutput* stream, unsigned blocks)
        : CUploadBase(kType_UploadStream, location, blocks), m_stream(stream)
    {
    }
    Stream::IOutput* GetStream() override { return m_stream; }

private:
    Stream::IOutput* m_stream;
};

class CDelete : public CBlockBase
{
public:
    CDelete(SFileSpec const& location, unsigned blocks) : CBlockBase(kType_Delete, location, blocks) {}
    // The name of the deleted file when a later download of the same request
    // writes its replacement into its place; empty otherwise.
    wxString const& GetReplacedName() const { return m_replaced; }
    void SetReplacedName(wxString const& name) { m_replaced = name; }

private:
    wxString m_replaced;
};

class CConvert : public CEntry
{
public:
    explicit CConvert(SFileSpec const& location) : CEntry(kType_Convert, location) {}
};

// The blocks still to erase; an erase that freed more than asked lowers them.
class CErase : public CBlockBase
{
public:
    CErase(SFileSpec const& location, unsigned blocks) : CBlockBase(kType_Erase, location, blocks) {}
    void SetBlockCnt(unsigned blocks) { m_blockCnt = blocks; }
};

class CFormat : public CBlockBase
{
public:
    CFormat(SFileSpec const& location, unsigned blocks) : CBlockBase(kType_Format, location, blocks) {}
};

// A step with a second location: swap partner, move or copy destination.
class CTwoLocations : public CEntry
{
public:
    SFileSpec const& GetLocation2() const { return m_location2; }
    // Where the instrument put the file, when it chose another place than asked.
    void SetLocation2(SFileSpec const& location) { m_location2 = location; }

protected:
    CTwoLocations(EType type, SFileSpec const& location, SFileSpec const& location2)
        : CEntry(type, location), m_location2(location2)
    {
    }

private:
    SFileSpec m_location2;
};

class CSwap : public CTwoLocations
{
public:
    CSwap(SFileSpec const& location, SFileSpec const& other) : CTwoLocations(kType_Swap, location, other) {}
};

class CMove : public CTwoLocations
{
public:
    CMove(SFileSpec const& location, SFileSpec const& to) : CTwoLocations(kType_Move, location, to) {}
};

class CCopy : public CTwoLocations
{
public:
    CCopy(SFileSpec const& location, SFileSpec const& to) : CTwoLocations(kType_Copy, location, to) {}
};

class CRename : public CEntry
{
public:
    CRename(SFileSpec const& location, wxString const& name) : CEntry(kType_Rename, location), m_name(name) {}
    wxString const& GetName() const { return m_name; }

private:
    wxString m_name;
};

class CGetDependency : public CEntry
{
public:
    explicit CGetDependency(SFileSpec const& location) : CEntry(kType_GetDependency, location) {}
    void SetDeps(std::vector<SDepSpec> const& deps) { m_deps = deps; }
    std::vector<SDepSpec> const& GetDeps() const { return m_deps; }
    void SetState(EDepState state) { m_state = state; }
    EDepState GetState() const { return m_state; }

private:
    std::vector<SDepSpec> m_deps;
    EDepState m_state = Protocol::FileTransfer::eDepStateNotRead;
};

class CSetDependency : public CEntry
{
public:
    CSetDependency(SFileSpec const& location, std::vector<SDepSpec> const& deps)
        : CEntry(kType_SetDependency, location), m_deps(deps)
    {
    }
    std::vector<SDepSpec> const& GetDeps() const { return m_deps; }

private:
    std::vector<SDepSpec> m_deps;
};

class CInvalidateEnable : public CEntry
{
public:
    CInvalidateEnable(SFileSpec const& location, bool enable) : CEntry(kType_InvalidateEnable, location), m_enable(enable)
    {
    }
    bool GetEnable() const { return m_enable; }

private:
    bool m_enable;
};

class CSetFocus : public CEntry
{
public:
    explicit CSetFocus(SFileSpec const& location) : CEntry(kType_SetFocus, location) {}
};

class CGetFocus : public CEntry
{
public:
    explicit CGetFocus(SFileSpec const& location) : CEntry(kType_GetFocus, location) {}
};

class CSetCategory : public CEntry
{
public:
    CSetCategory(SFileSpec const& location, unsigned category) : CEntry(kType_SetCategory, location), m_category(category)
    {
    }
    unsigned GetCategory() const { return m_category; }

private:
    unsigned m_category;
};

class CFileInfo : public CEntry
{
public:
    explicit CFileInfo(SFileSpec const& location) : CEntry(kType_FileInfo, location) {}
    void SetResult(CFile const& file) { m_result = file; }
    CFile const& GetResult() const { return m_result; }
    void SetDoesExist(bool exists) { m_exists = exists; }
    bool DoesExist() const { return m_exists; }

private:
    CFile m_result;
    bool m_exists = false;
};
}  // namespace Brusk::FileManager::Queue
