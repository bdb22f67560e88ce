// The host side of the file-transfer protocol for one connected instrument:
// one command at a time, each ending in exactly one completion callback of
// the listener (or OnError after a time-out, a damaged or an unexpected reply).
#pragma once

#include "External/Brusk/FileStream/Stream.h"
#include "External/Brusk/Port/TimeoutHandler.h"
#include "External/Brusk/Protocol/FileTransfer/IFileTransfer.h"
#include "instrument-protocol/Protocol/FileTransfer/Messages.h"

#include <wx/string.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace Brusk::Protocol::FileTransfer
{
namespace FT = Pellix::Protocol::FileTransfer;

class CFileTransfer : public FT::CFileTransferBase, public Brusk::Port::CTimeoutHandlerEx
{
public:
    enum EState : int32_t
    {
        eStateIdle = 0,
        eStateFailed = 2,
        eStateCancelled = 3,
        eStateClosed = 4,
        eStateReset = 5,
        eStateContentVersion = 6,
        eStateBegin = 7,
        eStateEnd = 8,
        eStatePartList = 9,
        eStateBankList = 10,
        eStatePartStateOnly = 11,
        eStatePartStateAndList = 12,
        eStateListIterate = 14,
        eStateListInfo = 15,
        eStateFileInfo = 16,
        eStateUploadInfo = 17,
        eStateUploadOpen = 18,
        eStateDownloadCreate = 19,
        eStateUploadRead = 20,
        eStateDownloadWrite = 21,
        eStateUploadClose = 22,
        eStateDownloadClose = 23,
        eStateUploadCancelClose = 24,
        eStateDownloadCancelClose = 25,
        eStateDownloadRefusedClose = 26,
        eStateDelete = 27,
        eStateDownloadCancelDelete = 28,
        eStateDownloadRefusedDelete = 29,
        eStateEraseBlock = 30,
        eStateErasePoll = 31,
        eStateFormatPoll = 32,
        eStateEraseCancel = 33,
        eStateFormat = 34,
        eStateMove = 35,
        eStateRename = 36,
        eStateSwap = 37,
        eStateGetDependency = 38,
        eStateListDependency = 39,
        eStateFileInfoDependency = 40,
        eStateSetDependency = 41,
        eStateInvalidateEnable = 42,
        eStateSetFocus = 43,
        eStateGetFocus = 44,
        eStateSetCategory = 45,
        eStateCopy = 46,
        eStateConvert = 47,
    };

    // Progress of a transfer or an erase; the rate is in KiB per second.
    class CRateBase
    {
    public:
        virtual ~CRateBase() = default;
        virtual unsigned GetBytesCompleted() const = 0;
        // The rate is only computed once more than 3000 ms have passed.
        void UpdateRate();

        double m_rate;
        long long m_startTime = 0;

    protected:
        CRateBase();
    };

    class CTransfer : public CRateBase
    {
    public:
        unsigned GetBytesCompleted() const override { return m_bytesCompleted; }

        SFileSpec m_file;
        unsigned m_size = 0;
        unsigned m_bytesCompleted = 0;
    };

    class CDownload : public CTransfer
    {
    public:
        Brusk::Stream::IInput* m_input = nullptr;
        unsigned m_lastChunkLength = 0;
    };

    class CUpload : public CTransfer
    {
    public:
        Brusk::Stream::IOutput* m_output = nullptr;
        CFile* m_target = nullptr;
    };

    class CErase : public CRateBase
    {
    public:
        unsigned GetBytesCompleted() const override { return m_blockSize * m_erasedBlocks; }

        unsigned m_blockSize = 0;
        unsigned m_totalBlocks = 0;
        unsigned m_erasedBlocks = 0;
        bool m_format = false;
    };

    static constexpr unsigned s_kReplyTimeoutMs = 60000;
    static constexpr unsigned s_kErasePollMs = 750;
    static constexpr unsigned s_kMaxChunk = 0x100000;
    // One frame travels in one bulk transfer of at most this many bytes.
    static constexpr unsigned s_kMaxBulkTransfer = 0xC000;
    // Request overhead of a write besides the frame: bank, location, offset,
    // length and two more words.
    static constexpr unsigned s_kWriteOverhead = 24;

    CFileTransfer(Pellix::Port::CPortBase* port, IFileTransfer* listener);
    ~CFileTransfer() override;

    // Test hook: the millisecond clock the rates are computed with; an empty
    // function restores the local clock.
    static void S_SetClockForTests(std::function<long long()> clock);
    static long long S_Now();

    void SetProtocolVersion(int version);
    bool IsIdle() const { return m_state == eStateIdle; }
    bool IsConnected() const { return m_state != eStateClosed; }
    EState GetState() const { return m_state; }
    bool IsDepsSupported() const;
    const CFile* GetFile(const SFileSpec& spec) const;
    void FreeFileList();
    unsigned ChunkBufferCheckAlignment(unsigned size, unsigned partition) const;
    static wxString GetFileTransferErrorString(EResult result);
    unsigned GetMaxChunkSize() const { return m_maxChunkSize; }
    unsigned GetChunkSize() const { return m_chunkSize; }
    unsigned GetCurrentPartition() const { return m_currentPartition; }
    const CPartInfo& GetPartInfo(unsigned partition) const;
    unsigned GetPartitionCnt() const { return m_partitionCnt; }

    void Reset();
    void Cancel();

    // Session, reset, content version and change notifications.
    EResult SendResetAsync();
    EResult GetContentVersionAsync();
    EResult SendBeginAsync(unsigned partition);
    EResult SendEndAsync(unsigned partition);
    EResult SendInvalidateEnableAsync(unsigned partition, bool enable);

    // Listings.
    EResult GetPartitionListAsync();
    EResult GetPartitionStateOnlyAsync(unsigned partition);
    EResult GetPartitionStateAndFileListAsync(unsigned partition);
    EResult GetFileInfoAsync(const SFileSpec& file);
    EResult GetStateAsync(unsigned partition, EState state);
    EResult GetFileListAsync(unsigned partition);
    void GetBankLists();
    EResult GetNextBankList(unsigned partition);
    void FileIterateNext(unsigned bank, unsigned location);
    void GetFileInfoAsync(const SFileSpec& file, EState state);
    void OnSingleFileInfoCompleted();
    bool Hack_IsEraseSupported(const FT::CRpyPartList::SInfo& info) const;
    bool Hack_IsDepsSupported(const FT::CRpyPartList::SInfo& info) const;
    static unsigned S_GetCRC(const FT::CRpyFileInfo& reply, const CPartInfo& partition);

    // Transfers.
    EResult DownloadAsync(const CFile& file, Brusk::Stream::IInput& input);
    EResult UploadAsync(const SFileSpec& file, CFile* target, Brusk::Stream::IOutput* output);

    // Erase and format.
    EResult EraseBlocksAsync(unsigned partition, unsigned blockCount);
    EResult FormatAsync(unsigned partition);
    void RequestDelayedEraseStatus();

    // File operations.
    EResult DeleteAsync(const SFileSpec& file);
    EResult CopyAsync(const SFileSpec& from, const SFileSpec& to);
    EResult MoveAsync(const SFileSpec& from, const SFileSpec& to);
    EResult SwapAsync(const SFileSpec& a, const SFileSpec& b);
    EResult RenameAsync(const SFileSpec& file, const wxString& name);
    EResult SetCategoryAsync(const SFileSpec& file, unsigned category);
    EResult SetFocusAsync(const SFileSpec& file);
    EResult GetFocusAsync(unsigned partition);
    EResult ConvertAsync(const SFileSpec& file);
    EResult GetDependencyAsync(const SFileSpec& file);
    EResult SetDependencyAsync(const SFileSpec& file, const std::vector<SDepSpec>& deps);

    // The trace mask under which late replies are named as they are dropped.
    static constexpr const char* s_kTraceMask = "filetransfer";

    // Port notifications.
    void OnReceive(const Pellix::CBitStreamI& stream, const Pellix::Port::SInfoI& info) override;
    void OnSendDone(int sendId) override;
    void OnOpen() override;
    void OnClose() override;
    void OnError(const Pellix::Port::SResult& result) override;

    void OnInvalidate(const FT::CInvalidatePart& msg) override;
    void OnInvalidate(const FT::CInvalidateBank& msg) override;
    void OnInvalidate(const FT::CInvalidateFile& msg) override;

    // The client never serves requests.
    void OnRequest(const FT::CQryPartList&) override {}
    void OnRequest(const FT::CQryBankList&) override {}
    void OnRequest(const FT::CReqBegin&) override {}
    void OnRequest(const FT::CReqEnd&) override {}
    void OnRequest(const FT::CQryPartState&) override {}
    void OnRequest(const FT::CReqFileCreate&) override {}
    void OnRequest(const FT::CReqFileOpen&) override {}
    void OnRequest(const FT::CReqFileClose&) override {}
    void OnRequest(const FT::CReqFileWrite&) override {}
    void OnRequest(const FT::CReqFileRead&) override {}
    void OnRequest(const FT::CReqFileDelete&) override {}
    void OnRequest(const FT::CReqFileCopy&) override {}
    void OnRequest(const FT::CReqFileMove&) override {}
    void OnRequest(const FT::CReqFileSwap&) override {}
    void OnRequest(const FT::CReqFileRename&) override {}
    void OnRequest(const FT::CQryFileIterate&) override {}
    void OnRequest(const FT::CQryFileInfo&) override {}
    void OnRequest(const FT::CReqEraseBlock&) override {}
    void OnRequest(const FT::CReqEraseAll&) override {}
    void OnRequest(const FT::CQryEraseStatus&) override {}
    void OnRequest(const FT::CReqEraseCancel&) override {}
    void OnRequest(const FT::CReqReset&) override {}
    void OnRequest(const FT::CReqInvalidateEnable&) override {}
    void OnRequest(const FT::CQryFileGetDependency&) override {}
    void OnRequest(const FT::CReqFileSetFocus&) override {}
    void OnRequest(const FT::CQryFileGetFocus&) override {}
    void OnRequest(const FT::CReqFileSetCategory&) override {}
    void OnRequest(const FT::CReqFileSetDependency&) override {}
    void OnRequest(const FT::CReqFileConvert&) override {}
    void OnRequest(const FT::CQryContentVersion&) override {}

    void OnReply(const FT::CRpyPartList& msg) override;
    void OnReply(const FT::CRpyBankList& msg) override;
    void OnReply(const FT::CAckBegin& msg) override;
    void OnReply(const FT::CAckEnd& msg) override;
    void OnReply(const FT::CRpyPartState& msg) override;
    void OnReply(const FT::CAckFileCreate& msg) override;
    void OnReply(const FT::CAckFileOpen& msg) override;
    void OnReply(const FT::CAckFileClose& msg) override;
    void OnReply(const FT::CAckFileWrite& msg) override;
    void OnReply(const FT::CAckFileRead& msg) override;
    void OnReply(const FT::CAckFileDelete& msg) override;
    void OnReply(const FT::CAckFileCopy& msg) override;
    void OnReply(const FT::CAckFileMove& msg) override;
    void OnReply(const FT::CAckFileSwap& msg) override;
    void OnReply(const FT::CAckFileRename& msg) override;
    void OnReply(const FT::CRpyFileIterate& msg) override;
    void OnReply(const FT::CRpyFileInfo& msg) override;
    void OnReply(const FT::CAckEraseBlock& msg) override;
    void OnReply(const FT::CAckEraseAll& msg) override;
    void OnReply(const FT::CRpyEraseStatus& msg) override;
    void OnReply(const FT::CAckEraseCancel& msg) override;
    void OnReply(const FT::CAckReset& msg) override;
    void OnReply(const FT::CAckInvalidateEnable& msg) override;
    void OnReply(const FT::CRpyFileGetDependency& msg) override;
    void OnReply(const FT::CAckFileSetFocus& msg) override;
    void OnReply(const FT::CRpyFileGetFocus& msg) override;
    void OnReply(const FT::CAckFileSetCategory& msg) override;
    void OnReply(const FT::CAckFileSetDependency& msg) override;
    void OnReply(const FT::CAckFileConvert& msg) override;
    void OnReply(const FT::CRpyContentVersion& msg) override;

    void OnMalformed(const Pellix::Port::SInfoI& info) override;

    void OnTimeout() override;
    void OnTimeoutSecond() override;

protected:
    // Writes the message into the send buffer, sends it and starts the reply
    // timer; returns the port's send id.
    unsigned SendAsyncTimeout(Pellix::Port::CMsgBase& msg);
    // The same without the reply timer (download writes).
    unsigned SendAsyncNoTimeout(Pellix::Port::CMsgBase& msg);
    void HandleDefaultCase(const wxString& name);
    // The reply the current state waits for, or FT::eMsgIDLast + 1 for none.
    unsigned AwaitedReply() const;
    // Ends the waiting command as failed (reply timer, damaged reply).
    void FailWaiting(const wxString& text);
    // The instrument may still answer a request given up before its reply
    // came (a time-out, a failure or a reset while it waited): that reply is
    // noted as owed, so that it is known for what it is when it arrives.
    // Owes the reply the current state waits for, if any.
    void OweAwaitedReply();
    // Drops a reply of that kind when one is owed, or when it acknowledges
    // writes and writes were sent; false otherwise.
    bool DropLateReply(unsigned replyId);
    // Refuses with 3 unless idle, then with 4 unless partition is the open one.
    EResult CheckBusyAndPartition(unsigned partition) const;
    // The product name of the instrument behind the port, when the port knows it.
    virtual wxString GetDeviceProductName() const;

    // Transfers.
    void SetChunkSizeForPartition();
    void Download_SendNextChunkAsyncNoTimeout();
    void Download_FileClose();
    void Upload_RequestNextChunkAsync();
    void Upload_OnFileInfo(const FT::CRpyFileInfo& msg);
    void FileCloseAsync(unsigned bank, unsigned location, EState state);
    void DownloadCompleted(EResult result, const wxString& text);
    void UploadCompleted(EResult result, const wxString& text);
    void EraseCompleted(EResult result, unsigned totalBlocks, unsigned erasedBlocks, const wxString& text);
    // Drops the progress records of a command that ended without its
    // completion (time-out, close, Reset), so a later Cancel never acts on them.
    void DropRecords();

    // Failure text of a refused request: "<name> failed: <text> (<number>)".
    static wxString FailText(const char* name, FT::EResult result);
    static wxString ToMultiByteName(const wxString& name, char (&field)[FT::kTextField]);
    // A name field of a reply; bytes that are not UTF-8 survive a trip back through ToMultiByteName.
    static wxString FromWireName(const char* field);
    CPartInfo& CurrentPart();
    const CPartInfo* CurrentPartOrNull() const;

    EState m_state = eStateClosed;
    std::vector<uint8_t> m_chunkBuffer;
    std::vector<uint8_t> m_sendBuffer;
    unsigned m_peerRecvBufferSize = 0;
    unsigned m_chunkSize = 0;
    unsigned m_maxChunkSize = 0;
    wxString m_lastWriteError;
    IFileTransfer* m_listener;
    CPartInfo m_partitions[FT::kMaxPartitions];
    CFile* m_pendingFile = nullptr;
    EResult m_fileInfoResult = eResultError;
    CFilePtrList m_fileList;
    CUpload* m_upload = nullptr;
    CDownload* m_download = nullptr;
    CErase* m_erase = nullptr;
    unsigned m_currentPartition = FT::kNone;
    unsigned m_partitionCnt = 0;
    int m_lastWriteSendId = -1;
    // The replies owed, oldest first; a reply that never comes is forgotten
    // once s_kMaxOwed later ones are owed, or when the port closes or opens.
    std::deque<unsigned> m_owed;
    static constexpr size_t s_kMaxOwed = 16;
    // A download's writes go without a reply of their own: once any was sent
    // since the port opened, an acknowledgement outside the writing of the
    // running download may be late at any time.
    bool m_writeSent = false;
    // The message being handled, while OnReceive hands it on.
    unsigned m_receiving = FT::eMsgIDLast + 1;
};
}  // namespace Brusk::Protocol::FileTransfer
