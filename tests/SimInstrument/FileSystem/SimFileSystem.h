// The file-transfer side of the simulated instrument: its partitions, banks
// and files, block accounting, a time-consuming erase, the notifications it
// sends on its own, fault rules per request and a log of every request.
//
// It answers frames with frames built from the protocol library's own message
// classes. Bytes come in through Receive (from any thread; one lock guards the
// whole model) and leave through the sink given to SetSink. Where the
// instrument's behaviour is not pinned down, it acts like the simplest
// instrument that a host can work with; each such place says so.
#pragma once

#include "instrument-protocol/Port/PortUSBBase.h"
#include "instrument-protocol/Protocol/FileTransfer/Messages.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace SimInstrument
{
namespace SimFT = Pellix::Protocol::FileTransfer;
using FtBytes = std::vector<uint8_t>;

struct SSimFile
{
    std::string name;
    uint32_t type = 0;
    uint32_t size = 0;  // the size declared at creation
    uint32_t version = 0;
    uint32_t date = 0;
    uint32_t category = SimFT::kNone;
    uint32_t crc = 0;
    SimFT::EFileStatus status = SimFT::eFileStatusOK;
    uint32_t attrUser = 0;
    std::vector<SimFT::SDepSpec> deps;
    FtBytes data;
    bool complete = true;  // false while a download is writing it
};

struct SSimBank
{
    std::string name;
    uint32_t entryCnt = 128;
    std::map<uint32_t, SSimFile> files;  // by location
};

struct SSimPartition
{
    SimFT::CRpyPartList::SInfo info;  // name, sizes and flags as reported
    uint32_t totalBlocks = 4096;
    uint32_t deletedBlocks = 0;
    uint32_t value5 = 0;
    // The version convert-in-place gives a program: the partition's first
    // version with dependency links; 0 raises the program's own version by one.
    uint32_t linkVersion = 0;
    std::vector<SSimBank> banks;  // at most 32 are reported
};

// What the instrument does with a request a fault rule matches.
enum class EFault
{
    eRefuse,        // the reply carries the rule's result
    eSilent,        // the request is carried out, no reply is sent
    eLate,          // the reply is sent after delayMs
    eHeld,          // the reply waits for ReleaseHeld()
    eWrongMessage,  // a begin acknowledgement is sent instead of the reply
    eDisconnect,    // the link is cut before the reply
    eShortRead,     // a read reply carries shortBy bytes less than asked
    eDamaged,       // the reply arrives without its payload, so its fields cannot be read
};

struct SFaultRule
{
    EFault kind = EFault::eRefuse;
    SimFT::EResult result = SimFT::eInternalError;
    unsigned delayMs = 0;
    unsigned shortBy = 0;
    unsigned skip = 0;  // matching requests let through before the rule applies
    int times = 1;      // how often it applies; -1 always
};

// One request as received, with its decoded fields (unused ones stay kNone or 0).
struct SRequestLog
{
    SRequestLog(SimFT::EMsgID i) : id(i) {}

    SimFT::EMsgID id;
    uint32_t partition = SimFT::kNone;
    uint32_t bank = SimFT::kNone;
    uint32_t location = SimFT::kNone;
    uint32_t bank2 = SimFT::kNone;
    uint32_t location2 = SimFT::kNone;
    uint32_t offset = 0;
    uint32_t length = 0;
    uint32_t value = 0;  // size, category, block count, dependency count or enable flag
    std::string name;
};

class CSimFileTransfer : public SimFT::CFileTransferBase
{
public:
    // Frames from the instrument; delayMs > 0 asks the transport to hold it back.
    using Sink = std::function<void(FtBytes frame, unsigned delayMs)>;
    using Clock = std::function<int64_t()>;

    explicit CSimFileTransfer(unsigned version = SimFT::eVersionMax);
    ~CSimFileTransfer() override;

    void SetSink(Sink sink);
    // Called when a rule cuts the link.
    void SetDisconnect(std::function<void()> disconnect);
    // The millisecond clock erases run on; steady time by default.
    void SetClock(Clock clock);

    // One frame from the host.
    void Receive(const FtBytes& frame);

    // Model set-up; partitions get numbers in the order they are added.
    unsigned AddPartition(const std::string& name, uint32_t blockSize = 4096, uint32_t totalBlocks = 16384);
    SSimPartition& Partition(unsigned p);
    unsigned PartitionCnt() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return unsigned(m_partitions.size());
    }
    unsigned AddBank(unsigned partition, const std::string& name, uint32_t entryCnt = 128);
    SSimFile& PutFile(unsigned partition, unsigned bank, unsigned location, const std::string& name, FtBytes data,
                      uint32_t type = 0x54505247);
    const SSimFile* FindFile(unsigned partition, unsigned bank, unsigned location) const;
    void SetContentVersion(uint32_t v) { m_contentVersion = v; }
    // The instrument reads a file's version from its bytes: a file written
    // later with contents of this checksum gets this version.
    void KnowVersion(uint32_t crc, uint32_t version);
    // Blocks erased per millisecond of the clock.
    void SetEraseSpeed(uint32_t blocksPerMs) { m_eraseSpeed = blocksPerMs; }
    // An instrument that erases whole units of this many blocks: an erase
    // takes more deleted blocks than asked and reports them as done.
    void SetEraseUnit(uint32_t blocks) { m_eraseUnit = blocks ? blocks : 1; }
    // An instrument that reports no total while its erase runs.
    void SetEraseTotalHidden(bool hidden) { m_eraseTotalHidden = hidden; }
    // The file selected on the instrument's panel.
    void SetFocus(const SimFT::SFileSpec& focus) { m_focus = focus; }
    // The next file created at (partition, bank, asked) is put at actual
    // instead, although asked is free, as an instrument that keeps an order
    // of its own does.
    void RedirectCreate(unsigned partition, unsigned bank, unsigned asked, unsigned actual);

    // Edits as if made on the instrument's own panel: they change the storage
    // and send change reports while the host has them switched on.
    void PanelPutFile(unsigned partition, unsigned bank, unsigned location, const std::string& name, FtBytes data);
    bool PanelDeleteFile(unsigned partition, unsigned bank, unsigned location);
    void PanelRenameBank(unsigned partition, unsigned bank, const std::string& name);

    uint32_t UsedBlocks(unsigned partition) const;
    uint32_t FreeBlocks(unsigned partition) const;

    // Faults and log.
    void AddFault(SimFT::EMsgID request, SFaultRule rule);
    void ClearFaults();
    // Sends the replies held by eHeld rules, in the order they were made.
    // Held replies belong to the link they were made on: a cut by a rule or
    // a new sink drops them.
    void ReleaseHeld();
    size_t HeldCnt() const;
    std::vector<SRequestLog> GetLog() const;
    // The ids of the logged requests, in order.
    std::vector<SimFT::EMsgID> GetLogIds() const;
    void ClearLog();

    // Notifications sent on demand (they are also sent after changes while
    // the host has them switched on).
    void NotifyPartition(unsigned partition);
    void NotifyBank(unsigned partition, unsigned bank);
    void NotifyFile(unsigned partition, unsigned bank, unsigned location);

    std::mutex& Lock() const { return m_lock; }

    // Instrument side of the protocol.
    void OnInvalidate(const SimFT::CInvalidatePart&) override {}
    void OnInvalidate(const SimFT::CInvalidateBank&) override {}
    void OnInvalidate(const SimFT::CInvalidateFile&) override {}

    void OnRequest(const SimFT::CQryPartList& msg) override;
    void OnRequest(const SimFT::CQryBankList& msg) override;
    void OnRequest(const SimFT::CReqBegin& msg) override;
    void OnRequest(const SimFT::CReqEnd& msg) override;
    void OnRequest(const SimFT::CQryPartState& msg) override;
    void OnRequest(const SimFT::CReqFileCreate& msg) override;
    void OnRequest(const SimFT::CReqFileOpen& msg) override;
    void OnRequest(const SimFT::CReqFileClose& msg) override;
    void OnRequest(const SimFT::CReqFileWrite& msg) override;
    void OnRequest(const SimFT::CReqFileRead& msg) override;
    void OnRequest(const SimFT::CReqFileDelete& msg) override;
    void OnRequest(const SimFT::CReqFileCopy& msg) override;
    void OnRequest(const SimFT::CReqFileMove& msg) override;
    void OnRequest(const SimFT::CReqFileSwap& msg) override;
    void OnRequest(const SimFT::CReqFileRename& msg) override;
    void OnRequest(const SimFT::CQryFileIterate& msg) override;
    void OnRequest(const SimFT::CQryFileInfo& msg) override;
    void OnRequest(const SimFT::CReqEraseBlock& msg) override;
    void OnRequest(const SimFT::CReqEraseAll& msg) override;
    void OnRequest(const SimFT::CQryEraseStatus& msg) override;
    void OnRequest(const SimFT::CReqEraseCancel& msg) override;
    void OnRequest(const SimFT::CReqReset& msg) override;
    void OnRequest(const SimFT::CReqInvalidateEnable& msg) override;
    void OnRequest(const SimFT::CQryFileGetDependency& msg) override;
    void OnRequest(const SimFT::CReqFileSetFocus& msg) override;
    void OnRequest(const SimFT::CQryFileGetFocus& msg) override;
    void OnRequest(const SimFT::CReqFileSetCategory& msg) override;
    void OnRequest(const SimFT::CReqFileSetDependency& msg) override;
    void OnRequest(const SimFT::CReqFileConvert& msg) override;
    void OnRequest(const SimFT::CQryContentVersion& msg) override;

    void OnReply(const SimFT::CRpyPartList&) override {}
    void OnReply(const SimFT::CRpyBankList&) override {}
    void OnReply(const SimFT::CAckBegin&) override {}
    void OnReply(const SimFT::CAckEnd&) override {}
    void OnReply(const SimFT::CRpyPartState&) override {}
    void OnReply(const SimFT::CAckFileCreate&) override {}
    void OnReply(const SimFT::CAckFileOpen&) override {}
    void OnReply(const SimFT::CAckFileClose&) override {}
    void OnReply(const SimFT::CAckFileWrite&) override {}
    void OnReply(const SimFT::CAckFileRead&) override {}
    void OnReply(const SimFT::CAckFileDelete&) override {}
    void OnReply(const SimFT::CAckFileCopy&) override {}
    void OnReply(const SimFT::CAckFileMove&) override {}
    void OnReply(const SimFT::CAckFileSwap&) override {}
    void OnReply(const SimFT::CAckFileRename&) override {}
    void OnReply(const SimFT::CRpyFileIterate&) override {}
    void OnReply(const SimFT::CRpyFileInfo&) override {}
    void OnReply(const SimFT::CAckEraseBlock&) override {}
    void OnReply(const SimFT::CAckEraseAll&) override {}
    void OnReply(const SimFT::CRpyEraseStatus&) override {}
    void OnReply(const SimFT::CAckEraseCancel&) override {}
    void OnReply(const SimFT::CAckReset&) override {}
    void OnReply(const SimFT::CAckInvalidateEnable&) override {}
    void OnReply(const SimFT::CRpyFileGetDependency&) override {}
    void OnReply(const SimFT::CAckFileSetFocus&) override {}
    void OnReply(const SimFT::CRpyFileGetFocus&) override {}
    void OnReply(const SimFT::CAckFileSetCategory&) override {}
    void OnReply(const SimFT::CAckFileSetDependency&) override {}
    void OnReply(const SimFT::CAckFileConvert&) override {}
    void OnReply(const SimFT::CRpyContentVersion&) override {}

private:
    class CPort;
    struct SErase
    {
        bool running = false;
        bool format = false;
        unsigned partition = 0;
        uint32_t total = 0;
        uint32_t done = 0;  // blocks already taken off the counters
        int64_t start = 0;
        uint32_t extra = 0;  // erased beyond the total when the erase ends
    };

    // Logs the request, then decides what its reply meets.
    void Begin(const SRequestLog& entry);
    // Writes msg and sends it, as the fault rule of the request wants.
    void Send(const Pellix::Port::CMsgBase& msg);
    // The result to put into the reply: the rule's, or ok.
    SimFT::EResult Result(SimFT::EResult ok) const;
    bool Refused() const { return m_fault.active && m_fault.rule.kind == EFault::eRefuse; }
    void Emit(FtBytes frame, unsigned delayMs);
    void Notify(const Pellix::Port::CMsgBase& msg);
    void NotifyFileChanged(unsigned bank, unsigned location);
    void NotifyFileChanged(unsigned partition, unsigned bank, unsigned location);
    bool IsNotifyOn(unsigned partition);

    SSimPartition* Open();
    SSimFile* Find(unsigned bank, unsigned location);
    uint32_t BlocksOf(const SSimPartition& p, uint32_t size) const;
    uint32_t UsedBlocksLocked(const SSimPartition& p) const;
    uint32_t FreeBlocksLocked(const SSimPartition& p) const;
    // Whether size more bytes fit; a refusal is always checked against a fresh count.
    bool FitsLocked(const SSimPartition& p, uint32_t size) const;
    // The count of a partition's used blocks is kept between requests, so
    // that writing a file does not walk every file of the partition. The
    // requests that add or remove a file change it; anything else that may
    // change files (set-up, a format, a reference handed out) forgets it.
    void ForgetUsedBlocks() const { ++m_usedEpoch; }
    void ChangeUsedBlocks(const SSimPartition& p, int64_t change) const;
    // The location a new file gets: the asked one when it is free and inside
    // the bank, else the first free one; kNone when the bank is full.
    uint32_t PlaceIn(const SSimBank& bank, uint32_t asked) const;
    void AdvanceErase();
    void ForgetFile(SSimPartition& p, uint32_t size);
    // An old program refers to its sounds by address; converted, each
    // address that holds a file becomes a link by name.
    void ConvertInPlace(const SSimPartition& p, SSimFile& program) const;
    static std::string Name(const char (&field)[SimFT::kTextField], uint32_t limit);

    mutable std::mutex m_lock;
    CPort* m_framing;  // frames the replies; the base's port points at it
    Sink m_sink;
    std::vector<FtBytes> m_held;
    std::function<void()> m_disconnect;
    Clock m_clock;
    std::vector<SSimPartition> m_partitions;
    // By partition, with the epoch each was counted in: a count of an
    // earlier epoch is forgotten. The epoch may move without the lock.
    struct SUsedBlocks
    {
        uint64_t epoch = 0;
        int64_t blocks = -1;
    };
    mutable std::vector<SUsedBlocks> m_usedBlocks;
    mutable std::atomic<uint64_t> m_usedEpoch{1};
    unsigned m_open = SimFT::kNone;
    std::map<unsigned, bool> m_notify;  // partition (kNone: all) -> switched on
    std::map<uint32_t, uint32_t> m_versions;  // by the checksum of the contents
    uint32_t m_contentVersion = 1;
    uint32_t m_eraseSpeed = 64;
    uint32_t m_eraseUnit = 1;
    bool m_eraseTotalHidden = false;
    SErase m_erase;
    SimFT::SFileSpec m_focus;
    // (partition, bank, asked) -> actual location of the next file created.
    std::map<std::tuple<unsigned, unsigned, unsigned>, unsigned> m_redirects;
    // Files open for reading, and the download being written with its state.
    std::map<std::pair<uint32_t, uint32_t>, bool> m_openForRead;
    std::pair<uint32_t, uint32_t> m_writing{SimFT::kNone, SimFT::kNone};
    bool m_writeFailed = false;

    std::multimap<unsigned, SFaultRule> m_rules;
    struct SActive
    {
        bool active = false;
        SFaultRule rule;
    } m_fault;
    std::map<unsigned, unsigned> m_seen;  // requests per id, for the rules' skip
    std::vector<SRequestLog> m_log;
    FtBytes m_out;
    // The storage of the last deleted file, taken again by the next created
    // file that fits in it: first writes to fresh memory cost far more than
    // the copy itself, and a long transfer would time that rather than the
    // program.
    FtBytes m_spareData;
};
}  // namespace SimInstrument
