#pragma once

#include "External/Brusk/FileStream/MetaData.h"
#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <cstdint>
#include <vector>

namespace Brusk::Protocol::FileTransfer
{
using Pellix::Protocol::FileTransfer::EFileStatus;
using Pellix::Protocol::FileTransfer::SDepSpec;
using Pellix::Protocol::FileTransfer::SFileSpec;

// The queue and transfer mark the file manager puts on a listed file.
enum EFlag : uint32_t
{
    eFlagNone = 0,
    eFlagQueued = 1,
    eFlagCleaning = 2,
    eFlagDownloading = 3,  // the user data holds the percentage
    eFlagCompleted = 4,
};

// The name a listed file gets when the instrument refused its information.
inline const char* const kUnreadFileName = "(Unknown name)";

// The state of a file's dependency list.
enum EDepState : uint32_t
{
    eDepStateValid = 0,
    eDepStateNotRead = 1,
    eDepStateFailed = 2,  // the instrument refused the dependency query
};

// One file on the instrument. Bank and location are the meta data's bank and
// entry; the partition is kept here.
class CFile : public FileStream::CMetaData
{
public:
    CFile();
    explicit CFile(const FileStream::CMetaData& meta);
    explicit CFile(const SFileSpec& spec);
    CFile(const SFileSpec& spec, const wxString& name, unsigned crc, unsigned size,
          const FileSystem::CFileType& type, const wxDateTime& date, unsigned version, unsigned category,
          unsigned attrUser, EFileStatus status);
    CFile(const CFile& other);
    CFile& operator=(const CFile& other);
    virtual ~CFile() = default;

    // Resets the numbers; name, other meta data and dependencies stay.
    void Init();

    void SetSpec(const SFileSpec& spec);
    // Valid as long as the file, and overwritten by the next call.
    const SFileSpec& GetSpec() const;

    unsigned GetPartition() const { return m_partition; }
    void SetPartition(unsigned partition) { m_partition = partition; }
    unsigned GetAttrUser() const { return m_attrUser; }
    void SetAttrUser(unsigned attr) { m_attrUser = attr; }
    EFileStatus GetStatus() const { return m_status; }
    void SetStatus(EFileStatus status) { m_status = status; }
    unsigned GetUserData() const { return m_userData; }
    void SetUserData(unsigned data) { m_userData = data; }
    EFlag GetFlag() const { return m_flag; }
    void SetFlag(EFlag flag) { m_flag = flag; }
    EDepState GetDepState() const { return m_depState; }
    void SetDepState(EDepState state) { m_depState = state; }
    const std::vector<SDepSpec>& GetDeps() const { return m_deps; }
    void SetDeps(const std::vector<SDepSpec>& deps);

    wxString GetFlagString(EFlag flag) const;
    wxString GetFormattedSizeString() const;

private:
    mutable SFileSpec m_spec;  // refreshed by GetSpec, never copied
    unsigned m_partition = Pellix::Protocol::FileTransfer::kNone;
    unsigned m_attrUser = 0;
    EFileStatus m_status = Pellix::Protocol::FileTransfer::eFileStatusOK;
    EFlag m_flag = eFlagNone;
    unsigned m_userData = 0;
    EDepState m_depState = eDepStateNotRead;
    std::vector<SDepSpec> m_deps;
};
}  // namespace Brusk::Protocol::FileTransfer
