#pragma once

// Export of the instrument's sound lists: one HTML table per visible
// partition, written into a folder the user chooses after the partitions have
// been read again.

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Feature/Feature.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <functional>

class wxDateTime;

namespace Brusk::Product
{
struct SPartition;
}

namespace Brusk::Protocol::FileTransfer
{
class CFile;
}

namespace Brusk::FileManager
{
class CPartition;
}

namespace Brusk::FileManager::Format
{
class CFormatStreamBase;
}

namespace Brusk::FileManager::Util
{
class CReferenceIndex;
}

namespace Brusk::FileManager::Feature
{
namespace Export
{
enum EResult : int32_t
{
    eResult_Success = 0,
    eResult_OpenFailed = 1,
    eResult_WriteFailed = 2,
};

// The table of one partition: a header row, then one row per file.
class CExportBase
{
public:
    CExportBase(unsigned partition, const ICommandEx& command, const Product::SPartition& model);

    EResult Export(Format::CFormatStreamBase& writer) const;
    // The users of every file, gathered once for a whole export of several
    // tables (without it each table gathers its own). Not owned.
    void SetReferences(const Util::CReferenceIndex* references) { m_references = references; }
    // Called after each file's row.
    void SetRowListener(std::function<void()> onRow) { m_onRow = std::move(onRow); }

    static wxString GetErrorString(EResult result);

    wxString FormatEntry(unsigned location) const;
    static wxString FormatCategory(unsigned partition, unsigned category);
    static wxString FormatVersion(unsigned version);
    static wxString FormatSize(unsigned size, const CPartition& image);
    // partitionName picks the sound-name catalogue for a sound by name that is
    // not on the instrument.
    wxString FormatDep(const SDepSpec& dep, const wxString& partitionName) const;
    wxString FormatInfo(const Protocol::FileTransfer::CFile& file, const Util::CReferenceIndex& references) const;
    static wxString FormatFileStatus(uint32_t status);

protected:
    const unsigned m_partition;
    const ICommandEx& m_command;
    const Product::SPartition& m_model;
    const Util::CReferenceIndex* m_references = nullptr;
    std::function<void()> m_onRow;
};

class CExportHTML : public CExportBase
{
public:
    using CExportBase::CExportBase;

    // Writes beside the target first and renames on success, so a failure
    // leaves an older list at the path as it was.
    EResult Export(const wxString& path) const;
    static wxString GetExtension() { return wxS("html"); }

    // Test hook: the file takes at most this many bytes, as on a full disk;
    // 0 lifts the limit.
    static void S_SetWriteLimitForTests(size_t bytes);
};
}  // namespace Export

class CExport : public CFeatureBase
{
public:
    enum EState : int32_t
    {
        eState_Idle = 0,
        eState_Sync = 1,
        eState_Writing = 2,
        eState_SyncRefused = 3,
    };

    CExport(ICommandEx& command, IFeature& owner);

    bool IsExportable(unsigned partition) const;
    // 0, or the state (1 or 2) of the export that runs.
    int Export();
    int GetState() const { return m_state; }

    // CFeatureBase
    void OnReady() override;
    void OnBusy() override {}
    void OnClose() override {}
    void OnError(const wxString& text) override;

    // ICallback
    void OnState(unsigned partition, ICallback::EState state, const wxString& text) override;
    void OnCommandStarted(unsigned, ECommand, const wxString&) override {}
    bool OnCommandProgress(unsigned partition, ECommand command, const SInfo& info) override;
    void OnCommandCompleted(const SCmdInfo&) override {}
    void OnPartitionState(unsigned, ICallback::EResult, const Protocol::FileTransfer::CPartInfo&,
                          const Protocol::FileTransfer::CFilePtrList&, const wxString&, bool) override
    {
    }
    void OnFileState(unsigned, const Protocol::FileTransfer::CFile&) override {}

    // folder/"<model> <partition> <date>.html"; the names cannot leave the folder.
    static wxString GetFilePath(const wxString& folder, wxString model, wxString partition, const wxString& date);
    // Test hook: the day the file names carry; an invalid date restores today.
    static void S_SetTodayForTests(const wxDateTime& day);

private:
    void DoExport();
    // Ends the export: the bar full, the state idle, the owner told.
    void Finish();

    int32_t m_state = eState_Idle;
    wxString m_folder;
    // Why the re-reading of the running export failed; empty while it has not.
    wxString m_syncFailure;
    // The user pressed the cancel button while the partitions were read again.
    bool m_syncCancelled = false;
};
}  // namespace Brusk::FileManager::Feature
