/*
 * Plays the instrument's side of the file-transfer protocol on a model held in memory. Receive
 * passes a frame to a framing port, which reads the message and calls the OnRequest for its type.
 * A handler logs the request with Begin, which may also pick a fault rule, works out its own
 * result and passes it through Result, changes the model on success and answers with Send, where
 * delivery faults take effect. File requests work on the partition opened by the last successful
 * begin request. One non-recursive mutex guards the model, the log and the rules, so code running
 * inside a handler must not call the public methods that lock.
 */
#include "tests/SimInstrument/FileSystem/SimFileSystem.h"

#include "instrument-protocol/CRC/CRC.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace SimInstrument
{
using namespace Pellix::Protocol::FileTransfer;

// Frames the instrument's messages; nothing is sent through it, the
// simulation takes the written frame and hands it to its sink.
class CSimFileTransfer::CPort : public Pellix::Port::CPortUSBBase
{
public:
    unsigned Send(Pellix::Port::CProtocolBase*, const Pellix::CBitStreamO&) override { return 0; }
    unsigned SendAsync(Pellix::Port::CProtocolBase*, const Pellix::CBitStreamO&) override { return 0; }
    void Reply(Pellix::Port::CProtocolBase*, const Pellix::CBitStreamO&) override {}
    unsigned ReplyAsync(Pellix::Port::CProtocolBase*, const Pellix::CBitStreamO&) override { return 0; }
    void ReplyVoid() override {}
    const char* GetNativeErrorString(const Pellix::Port::SResult&) override { return "simulated"; }
};

namespace SimFileSystemDetail
{
// Large enough for a read reply of the biggest chunk a host may ask for.
constexpr size_t kOutBufferSize = 0x100000 + 0x1000;
constexpr EResult kPartitionError = EResult(2);
constexpr EResult kFileExists = EResult(4);
constexpr EResult kFileWriteError = EResult(9);
constexpr EResult kNotEnoughSpace = EResult(25);
constexpr EResult kFileNotOpen = EResult(28);
constexpr EResult kEraseInProgress = EResult(30);
}  // namespace SimFileSystemDetail

CSimFileTransfer::CSimFileTransfer(unsigned version)
    : CFileTransferBase(nullptr, EVersion(version)), m_framing(new CPort), m_out(SimFileSystemDetail::kOutBufferSize)
{
    // The base class is built before m_framing exists, so it starts with a null port and gets the
    // real one here. Registering lets frames given to the port reach the handlers of this object.
    Pellix::Port::CProtocolBase::m_port = m_framing;
    m_framing->RegisterProtocol(this);
    // Milliseconds from a clock that never goes back. Erase progress is worked out from it, so a
    // test that sets its own clock decides how far an erase has come.
    m_clock = [] {
        return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
    };
}

CSimFileTransfer::~CSimFileTransfer()
{
    // The port still refers to this protocol, so it has to let go of it before it is deleted.
    m_framing->UnregisterProtocol(this);
    delete m_framing;
}

void CSimFileTransfer::SetSink(Sink sink)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_sink = std::move(sink);
    // Held answers belonged to the old receiver; a later ReleaseHeld must not deliver them to the
    // new one.
    m_held.clear();
}

void CSimFileTransfer::SetDisconnect(std::function<void()> disconnect)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_disconnect = std::move(disconnect);
}

void CSimFileTransfer::SetClock(Clock clock)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_clock = std::move(clock);
}

void CSimFileTransfer::Receive(const FtBytes& frame)
{
    // The lock is held for the whole request, including the calls to the sink and the disconnect
    // callback. Those may queue work but must not call back into a method that locks, or the
    // thread waits for itself.
    std::lock_guard<std::mutex> lock(m_lock);
    m_fault = SActive();
    Pellix::CBitStreamI stream(frame.data(), unsigned(frame.size() * 8));
    m_framing->OnReceive(stream);
}

// --- Model set-up -----------------------------------------------------------

unsigned CSimFileTransfer::AddPartition(const std::string& name, uint32_t blockSize, uint32_t totalBlocks)
{
    std::lock_guard<std::mutex> lock(m_lock);
    SSimPartition p;
    CopyText(p.info.name, name.c_str());
    p.info.blockSize = blockSize;
    p.info.writeAlignment = 1;
    p.info.nameLimit = 32;
    p.info.renameSupported = true;
    p.info.eraseSupported = true;
    p.info.depsSupported = false;
    p.info.crcSupported = true;
    p.totalBlocks = totalBlocks;
    m_partitions.push_back(p);
    return unsigned(m_partitions.size() - 1);
}

// Hands out a reference that can change the files, so the cached block counts are given up first.
// It takes no lock itself: a caller that shares the model with running requests holds Lock()
// around its use. Adding a partition may move the others and leave an earlier reference dangling,
// and an unknown index throws.
SSimPartition& CSimFileTransfer::Partition(unsigned p)
{
    ForgetUsedBlocks();
    return m_partitions.at(p);
}

unsigned CSimFileTransfer::AddBank(unsigned partition, const std::string& name, uint32_t entryCnt)
{
    std::lock_guard<std::mutex> lock(m_lock);
    SSimBank bank;
    bank.name = name;
    bank.entryCnt = entryCnt;
    auto& banks = m_partitions.at(partition).banks;
    banks.push_back(bank);
    return unsigned(banks.size() - 1);
}

SSimFile& CSimFileTransfer::PutFile(unsigned partition, unsigned bank, unsigned location, const std::string& name,
                                    FtBytes data, uint32_t type)
{
    std::lock_guard<std::mutex> lock(m_lock);
    ForgetUsedBlocks();
    // An existing file at the location is written over, and fields not set below, such as version,
    // category and dependencies, keep their old values. Neither the free space nor the bank's
    // entry count is checked, and an unknown partition or bank throws.
    SSimFile& f = m_partitions.at(partition).banks.at(bank).files[location];
    f.name = name;
    f.type = type;
    f.size = uint32_t(data.size());
    // Size and CRC are taken while data still holds the bytes; the move below empties it.
    f.crc = Pellix::CRC::CCRC32X(data.data(), unsigned(data.size())).Get();
    // A fixed date, so that the same set-up reports the same file information on each run.
    f.date = 1700000000;
    f.data = std::move(data);
    f.complete = true;
    return f;
}

const SSimFile* CSimFileTransfer::FindFile(unsigned partition, unsigned bank, unsigned location) const
{
    // The lock covers the search alone. The pointer handed back is read without it, and is good
    // only as long as the file is not deleted.
    std::lock_guard<std::mutex> lock(m_lock);
    if (partition >= m_partitions.size() || bank >= m_partitions[partition].banks.size())
        return nullptr;
    const auto& files = m_partitions[partition].banks[bank].files;
    auto it = files.find(location);
    return it == files.end() ? nullptr : &it->second;
}

// Rounds up to whole blocks, counting the partition's overhead for each file. With blocks of 4096
// and an overhead of 16, a file of 4080 bytes takes one block and one of 4081 takes two. A block
// size of 0 gives 0 instead of a division by zero.
uint32_t CSimFileTransfer::BlocksOf(const SSimPartition& p, uint32_t size) const
{
    if (p.info.blockSize == 0)
        return 0;
    // The sum is made in 64 bits, since a size near the 32-bit limit plus the overhead would wrap
    // to a small number.
    const uint64_t bytes = uint64_t(size) + p.info.fileOverhead;
    return uint32_t((bytes + p.info.blockSize - 1) / p.info.blockSize);
}

// Adds up the blocks of the files in the partition, or takes the cached sum if it stems from the
// current epoch. The declared size counts, not the bytes received, so a file takes its full space
// from the moment it is created. The caller holds the lock.
uint32_t CSimFileTransfer::UsedBlocksLocked(const SSimPartition& p) const
{
    // The cache is found by position, which works only for an element of m_partitions itself; a
    // partition object from elsewhere is counted each time and not cached.
    const size_t index = size_t(&p - m_partitions.data());
    const bool own = &p >= m_partitions.data() && index < m_partitions.size();
    const uint64_t epoch = m_usedEpoch.load();
    if (own && index < m_usedBlocks.size() && m_usedBlocks[index].epoch == epoch && m_usedBlocks[index].blocks >= 0)
        return uint32_t(m_usedBlocks[index].blocks);
    uint32_t used = 0;
    for (const SSimBank& b : p.banks)
        for (const auto& [location, f] : b.files)
            used += BlocksOf(p, f.size);
    if (own)
    {
        m_usedBlocks.resize(m_partitions.size());
        m_usedBlocks[index] = {epoch, used};
    }
    return used;
}

// Keeps a valid cached sum in step when a file comes or goes, which saves counting thousands of
// files for each request. A sum that is missing or from an older epoch is left alone, because the
// next count starts afresh anyway.
void CSimFileTransfer::ChangeUsedBlocks(const SSimPartition& p, int64_t change) const
{
    const size_t index = size_t(&p - m_partitions.data());
    if (&p < m_partitions.data() || index >= m_usedBlocks.size())
        return;
    SUsedBlocks& used = m_usedBlocks[index];
    if (used.epoch == m_usedEpoch.load() && used.blocks >= 0)
        used.blocks = std::max<int64_t>(0, used.blocks + change);
}

bool CSimFileTransfer::FitsLocked(const SSimPartition& p, uint32_t size) const
{
    if (BlocksOf(p, size) <= FreeBlocksLocked(p))
        return true;
    // A cached sum that is too high would refuse a file that fits, so a refusal is given only
    // after a fresh count.
    ForgetUsedBlocks();
    return BlocksOf(p, size) <= FreeBlocksLocked(p);
}

// Deleted blocks still count as taken until they are erased: of 100 blocks with 30 used and 20
// deleted, 50 are free. PutFile can fill a partition beyond its size, so the result stops at 0
// rather than wrapping.
uint32_t CSimFileTransfer::FreeBlocksLocked(const SSimPartition& p) const
{
    const uint64_t taken = uint64_t(UsedBlocksLocked(p)) + p.deletedBlocks;
    return taken >= p.totalBlocks ? 0 : uint32_t(p.totalBlocks - taken);
}

uint32_t CSimFileTransfer::UsedBlocks(unsigned partition) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    ForgetUsedBlocks();
    return UsedBlocksLocked(m_partitions.at(partition));
}

uint32_t CSimFileTransfer::FreeBlocks(unsigned partition) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    ForgetUsedBlocks();
    return FreeBlocksLocked(m_partitions.at(partition));
}

// --- Faults and log ---------------------------------------------------------

void CSimFileTransfer::AddFault(EMsgID request, SFaultRule rule)
{
    // Several rules may stand for the same request; Begin picks at most one of them each time.
    std::lock_guard<std::mutex> lock(m_lock);
    m_rules.emplace(unsigned(request), rule);
}

void CSimFileTransfer::ClearFaults()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_rules.clear();
}

std::vector<SRequestLog> CSimFileTransfer::GetLog() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_log;
}

std::vector<EMsgID> CSimFileTransfer::GetLogIds() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<EMsgID> ids;
    for (const SRequestLog& e : m_log)
        ids.push_back(e.id);
    return ids;
}

void CSimFileTransfer::ClearLog()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_log.clear();
}

// Logs the request and decides whether a fault rule acts on it. It must run once at the start of a
// handler, before Result and Send, which both read m_fault. The entry is logged before a rule is
// looked for, so refused and unanswered requests are in the log too.
void CSimFileTransfer::Begin(const SRequestLog& entry)
{
    m_log.push_back(entry);
    m_fault = SActive();
    auto range = m_rules.equal_range(unsigned(entry.id));
    for (auto it = range.first; it != range.second; ++it)
    {
        SFaultRule& rule = it->second;
        // 0 means the rule is used up and the next one gets its turn. A negative number is never
        // counted down, so such a rule keeps acting until ClearFaults.
        if (rule.times == 0)
            continue;
        // With skip 2 and times 1, the first two requests pass, the third meets the fault and
        // later ones pass again. The return matters: while one rule is still skipping, the rules
        // after it neither act nor count.
        if (rule.skip > 0)
        {
            --rule.skip;
            return;
        }
        if (rule.times > 0)
            --rule.times;
        m_fault.active = true;
        m_fault.rule = rule;
        return;
    }
}

// A refusing rule wins over the handler's own result, even over a failure. Handlers change the
// model only after a success from here, so a refused request leaves the files as they were.
EResult CSimFileTransfer::Result(EResult ok) const
{
    return Refused() ? m_fault.rule.result : ok;
}

void CSimFileTransfer::ReleaseHeld()
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<FtBytes> held;
    // The list is emptied before the frames go out in the order they were held; the delay is 0, so
    // they are due at once.
    held.swap(m_held);
    for (FtBytes& frame : held)
        Emit(std::move(frame), 0);
}

size_t CSimFileTransfer::HeldCnt() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_held.size();
}

void CSimFileTransfer::Emit(FtBytes frame, unsigned delayMs)
{
    // Without a sink the frame is dropped, as there is nobody to hear it.
    if (m_sink)
        m_sink(std::move(frame), delayMs);
}

// Sends the answer to the current request, or does to it what the active rule says. The handler
// has already changed the model by now, so an answer that is lost, late or damaged can stand for a
// request that was in fact carried out.
void CSimFileTransfer::Send(const Pellix::Port::CMsgBase& msg)
{
    unsigned delay = 0;
    if (m_fault.active)
    {
        switch (m_fault.rule.kind)
        {
        case EFault::eSilent:
            return;
        case EFault::eDisconnect:
            // Answers still held are lost with the link, so a later ReleaseHeld has nothing of
            // them to send.
            m_held.clear();
            if (m_disconnect)
                m_disconnect();
            return;
        case EFault::eWrongMessage:
        {
            // A well-formed frame of another type: it passes the framing, and the host has to
            // notice that it does not answer its request.
            CAckBegin wrong(this);
            wrong.m_result = eSuccess;
            wrong.m_partition = 0;
            Pellix::CBitStreamO stream(m_out.data(), unsigned(m_out.size() * 8));
            const unsigned n = wrong.Write(&stream);
            Emit(FtBytes(m_out.begin(), m_out.begin() + n), 0);
            return;
        }
        case EFault::eLate:
            // The delay is not waited for here; it is handed to the sink, which holds the frame
            // back.
            delay = m_fault.rule.delayMs;
            break;
        case EFault::eDamaged:
        {
            // The frame keeps its header and gets a CRC of its own, so only
            // the message reader can tell that something is missing.
            constexpr unsigned kHeader = 16;
            Pellix::CBitStreamO stream(m_out.data(), unsigned(m_out.size() * 8));
            // Write gives the number of bytes written; with less than a whole header there is
            // nothing to cut down.
            if (msg.Write(&stream) < kHeader)
                return;
            FtBytes frame(m_out.begin(), m_out.begin() + kHeader);
            // The first four bytes become 0, 0, 0, 18, for the 16 header bytes and the 2 CRC bytes
            // added below. They must be set before the CRC is taken, because it covers them.
            frame[0] = frame[1] = frame[2] = 0;
            frame[3] = kHeader + 2;
            const uint16_t crc = Pellix::CRC::CCRC16(frame.data(), kHeader).Get();
            frame.push_back(uint8_t(crc >> 8));
            frame.push_back(uint8_t(crc));
            Emit(std::move(frame), 0);
            return;
        }
        default:
            break;
        }
    }
    Pellix::CBitStreamO stream(m_out.data(), unsigned(m_out.size() * 8));
    const unsigned n = msg.Write(&stream);
    if (n == 0)
        return;
    // The finished frame is kept, not the message, so changes to the model before ReleaseHeld do
    // not show in it.
    if (m_fault.active && m_fault.rule.kind == EFault::eHeld)
    {
        m_held.emplace_back(m_out.begin(), m_out.begin() + n);
        return;
    }
    Emit(FtBytes(m_out.begin(), m_out.begin() + n), delay);
}

// Sends a message that answers no request. It does not look at m_fault, so a rule acting on the
// current request leaves the notifications alone. The caller holds the lock.
void CSimFileTransfer::Notify(const Pellix::Port::CMsgBase& msg)
{
    Pellix::CBitStreamO stream(m_out.data(), unsigned(m_out.size() * 8));
    const unsigned n = msg.Write(&stream);
    if (n != 0)
        Emit(FtBytes(m_out.begin(), m_out.begin() + n), 0);
}

void CSimFileTransfer::NotifyPartition(unsigned partition)
{
    // Sent whether or not the host has asked for notifications, as in NotifyBank and NotifyFile;
    // changes to the model go by IsNotifyOn instead.
    std::lock_guard<std::mutex> lock(m_lock);
    CInvalidatePart msg(this);
    msg.m_partition = partition;
    Notify(msg);
}

void CSimFileTransfer::NotifyBank(unsigned partition, unsigned bank)
{
    std::lock_guard<std::mutex> lock(m_lock);
    CInvalidateBank msg(this);
    msg.m_partition = partition;
    msg.m_bank = bank;
    Notify(msg);
}

void CSimFileTransfer::NotifyFile(unsigned partition, unsigned bank, unsigned location)
{
    std::lock_guard<std::mutex> lock(m_lock);
    CInvalidateFile msg(this);
    msg.m_partition = partition;
    msg.m_bank = bank;
    msg.m_location = location;
    Notify(msg);
}

bool CSimFileTransfer::IsNotifyOn(unsigned partition)
{
    // The entry under kNone stands for every partition, so switching a single partition off has no
    // effect while that one is on. Counting first keeps the look-up from adding entries to the
    // map.
    return (m_notify.count(partition) && m_notify[partition]) || (m_notify.count(kNone) && m_notify[kNone]);
}

void CSimFileTransfer::NotifyFileChanged(unsigned bank, unsigned location)
{
    // Handlers work in the open session, so its partition is meant; the call must come while the
    // session is still open.
    NotifyFileChanged(m_open, bank, location);
}

void CSimFileTransfer::NotifyFileChanged(unsigned partition, unsigned bank, unsigned location)
{
    if (!IsNotifyOn(partition))
        return;
    CInvalidateFile msg(this);
    msg.m_partition = partition;
    msg.m_bank = bank;
    msg.m_location = location;
    Notify(msg);
}

void CSimFileTransfer::RedirectCreate(unsigned partition, unsigned bank, unsigned asked, unsigned actual)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Good for one create request that asks for this place. A second call for the same place
    // replaces the first.
    m_redirects[{partition, bank, asked}] = actual;
}

void CSimFileTransfer::PanelPutFile(unsigned partition, unsigned bank, unsigned location, const std::string& name,
                                    FtBytes data)
{
    // PutFile takes and releases the lock itself, so the lock for the notification can be taken
    // only afterwards.
    PutFile(partition, bank, location, name, std::move(data));
    std::lock_guard<std::mutex> lock(m_lock);
    NotifyFileChanged(partition, bank, location);
}

bool CSimFileTransfer::PanelDeleteFile(unsigned partition, unsigned bank, unsigned location)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (partition >= m_partitions.size() || bank >= m_partitions[partition].banks.size())
        return false;
    SSimPartition& p = m_partitions[partition];
    auto it = p.banks[bank].files.find(location);
    if (it == p.banks[bank].files.end())
        return false;
    // The size is read before the entry is erased, as the iterator is dead after that.
    ForgetFile(p, it->second.size);
    p.banks[bank].files.erase(it);
    NotifyFileChanged(partition, bank, location);
    return true;
}

void CSimFileTransfer::PanelRenameBank(unsigned partition, unsigned bank, const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_partitions.at(partition).banks.at(bank).name = name;
    if (!IsNotifyOn(partition))
        return;
    CInvalidateBank msg(this);
    msg.m_partition = partition;
    msg.m_bank = bank;
    Notify(msg);
}

// --- Helpers ----------------------------------------------------------------

SSimPartition* CSimFileTransfer::Open()
{
    // Without a session m_open is kNone, which is no index of a partition, so the handlers get
    // null and answer with an error.
    return m_open < m_partitions.size() ? &m_partitions[m_open] : nullptr;
}

// Looks only in the partition of the open session. A file found here therefore also proves that
// Open() is not null, which the copy, move, delete, rename and convert handlers rely on.
SSimFile* CSimFileTransfer::Find(unsigned bank, unsigned location)
{
    SSimPartition* p = Open();
    if (!p || bank >= p->banks.size())
        return nullptr;
    auto it = p->banks[bank].files.find(location);
    return it == p->banks[bank].files.end() ? nullptr : &it->second;
}

// Gives the asked location if it is free and inside the bank, else the first free one, and kNone
// for a full bank. With 4 entries and files at 0 and 1, asking for 3 gives 3, while asking for 1
// or 9 gives 2.
uint32_t CSimFileTransfer::PlaceIn(const SSimBank& bank, uint32_t asked) const
{
    if (asked < bank.entryCnt && !bank.files.count(asked))
        return asked;
    for (uint32_t l = 0; l < bank.entryCnt; ++l)
        if (!bank.files.count(l))
            return l;
    return kNone;
}

void CSimFileTransfer::KnowVersion(uint32_t crc, uint32_t version)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // An upload is matched by the CRC of its data: when its last chunk is in, the write handler
    // looks here and sets the version, which the write request itself does not bring.
    m_versions[crc] = version;
}

std::string CSimFileTransfer::Name(const char (&field)[kTextField], uint32_t limit)
{
    // A name that fills the whole field has no closing zero, so the search for the end stops at
    // the field's size.
    std::string name(field, strnlen(field, kTextField));
    // The simplest instrument keeps what fits its name limit.
    if (limit != 0 && name.size() > limit)
        name.resize(limit);
    return name;
}

// Books a file out; the caller erases the entry itself. On a partition that erases, its blocks go
// from used to deleted, so deleting a file of 3 blocks leaves the free space as it was until an
// erase gives them back. Elsewhere they are free at once.
void CSimFileTransfer::ForgetFile(SSimPartition& p, uint32_t size)
{
    ChangeUsedBlocks(p, -int64_t(BlocksOf(p, size)));
    // Partitions that erase later keep the blocks as deleted ones.
    if (p.info.eraseSupported)
        p.deletedBlocks += BlocksOf(p, size);
}

// --- Partitions and sessions ------------------------------------------------

void CSimFileTransfer::OnRequest(const CQryPartList& msg)
{
    Begin({eQryPartList});
    CRpyPartList reply(this);
    reply.m_result = Result(eSuccess);
    // The reply has room for kMaxPartitions entries; partitions beyond that are not listed, though
    // they can still be opened by number.
    reply.m_count = uint32_t(std::min<size_t>(m_partitions.size(), kMaxPartitions));
    for (unsigned i = 0; i < reply.m_count; ++i)
        reply.m_info[i] = m_partitions[i].info;
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CQryBankList& msg)
{
    SRequestLog e{eQryBankList};
    e.partition = msg.m_partition;
    Begin(e);
    CRpyBankList reply(this);
    reply.m_partition = msg.m_partition;
    reply.m_result = Result(msg.m_partition < m_partitions.size() ? eSuccess : SimFileSystemDetail::kPartitionError);
    if (reply.m_result == eSuccess)
    {
        const auto& banks = m_partitions[msg.m_partition].banks;
        reply.m_count = uint32_t(std::min<size_t>(banks.size(), kMaxBanks));
        for (unsigned i = 0; i < reply.m_count; ++i)
        {
            CopyText(reply.m_banks[i].name, banks[i].name.c_str());
            reply.m_banks[i].entryCnt = banks[i].entryCnt;
        }
    }
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CReqBegin& msg)
{
    SRequestLog e{eReqBegin};
    e.partition = msg.m_partition;
    Begin(e);
    CAckBegin reply(this);
    reply.m_partition = msg.m_partition;
    reply.m_result = Result(msg.m_partition < m_partitions.size() ? eSuccess : SimFileSystemDetail::kPartitionError);
    // A begin during a session simply changes the partition, and a failed one leaves the earlier
    // session open.
    if (reply.m_result == eSuccess)
        m_open = msg.m_partition;
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CReqEnd& msg)
{
    Begin({eReqEnd});
    CAckEnd reply(this);
    reply.m_result = Result(eSuccess);
    if (reply.m_result == eSuccess)
        m_open = kNone;
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CQryPartState& msg)
{
    SRequestLog e{eQryPartState};
    e.partition = msg.m_partition;
    Begin(e);
    // No timer drives an erase: it catches up with the clock when a request comes in. It must do
    // so before the deleted blocks are read, or the host would see an old state.
    AdvanceErase();
    CRpyPartState reply(this);
    reply.m_result = Result(msg.m_partition < m_partitions.size() ? eSuccess : SimFileSystemDetail::kPartitionError);
    if (reply.m_result == eSuccess)
    {
        const SSimPartition& p = m_partitions[msg.m_partition];
        uint32_t cnt = 0;
        for (const SSimBank& b : p.banks)
            cnt += uint32_t(b.files.size());
        reply.m_fileCnt = cnt;
        // What the host is told is counted afresh.
        ForgetUsedBlocks();
        // This call counts the files and fills the cache, so the used blocks on the next line come
        // from the same count.
        reply.m_freeBlocks = FreeBlocksLocked(p);
        reply.m_usedBlocks = UsedBlocksLocked(p);
        reply.m_deletedBlocks = p.deletedBlocks;
        reply.m_value5 = p.value5;
    }
    Send(reply);
}

// --- File contents ----------------------------------------------------------

void CSimFileTransfer::OnRequest(const CReqFileCreate& msg)
{
    SRequestLog e{eReqFileCreate};
    e.bank = msg.m_bank;
    e.location = msg.m_location;
    e.value = msg.m_size;
    e.name = std::string(msg.m_name, strnlen(msg.m_name, kTextField));
    Begin(e);
    CAckFileCreate reply(this, &msg);
    SSimPartition* p = Open();
    EResult r = eSuccess;
    uint32_t location = kNone;
    if (!p || msg.m_bank >= p->banks.size())
        r = SimFileSystemDetail::kPartitionError;
    else if ((location = PlaceIn(p->banks[msg.m_bank], msg.m_location)) == kNone)
        r = SimFileSystemDetail::kFileExists;
    else if (!FitsLocked(*p, msg.m_size))
        r = SimFileSystemDetail::kNotEnoughSpace;
    // A redirect is used up by the first create for its place that would succeed by itself, even
    // if a rule then refuses that request. If its target is taken or outside the bank, the
    // location chosen above stays.
    const auto redirect = m_redirects.find({m_open, msg.m_bank, msg.m_location});
    if (r == eSuccess && redirect != m_redirects.end())
    {
        if (redirect->second < p->banks[msg.m_bank].entryCnt && !p->banks[msg.m_bank].files.count(redirect->second))
            location = redirect->second;
        m_redirects.erase(redirect);
    }
    reply.m_result = Result(r);
    if (reply.m_result == eSuccess)
    {
        // A taken or out-of-bank location moves the file to the first free one.
        auto& files = p->banks[msg.m_bank].files;
        if (const auto old = files.find(location); old != files.end())
            ChangeUsedBlocks(*p, -int64_t(BlocksOf(*p, old->second.size)));
        ChangeUsedBlocks(*p, int64_t(BlocksOf(*p, msg.m_size)));
        SSimFile& f = files[location];
        // Starts from an empty record, so that version, dependencies and CRC come from nowhere but
        // this upload.
        f = SSimFile();
        f.name = Name(msg.m_name, p->info.nameLimit);
        f.type = msg.m_fileType;
        f.size = msg.m_size;
        f.date = msg.m_date;
        f.category = msg.m_category;
        // An empty file gets no chunk that could complete it, so it is complete from the start.
        f.complete = msg.m_size == 0;
        // Takes over the buffer of a deleted file if it is large enough; clear keeps its memory,
        // so the reserve below has nothing to allocate. A smaller spare buffer stays for a later
        // file.
        if (m_spareData.capacity() >= msg.m_size)
        {
            f.data.swap(m_spareData);
            f.data.clear();
        }
        f.data.reserve(msg.m_size);
        // One file is written at a time: a new create takes the place of the one before, whose
        // further chunks are answered with kFileNotOpen.
        m_writing = {msg.m_bank, location};
        m_writeFailed = false;
        // The host must write to this location and not to the one it asked for, as they can
        // differ.
        reply.m_location = location;
    }
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CReqFileWrite& msg)
{
    SRequestLog e{eReqFileWrite};
    e.bank = msg.m_bank;
    e.location = msg.m_location;
    e.offset = msg.m_offset;
    e.length = msg.m_length;
    Begin(e);
    SSimFile* f = Find(msg.m_bank, msg.m_location);
    // After a refused write the simplest instrument ignores the rest of the
    // chunks already on their way; the host closes and deletes the file.
    if (m_writeFailed && m_writing == std::make_pair(msg.m_bank, msg.m_location))
        return;
    const SSimPartition* p = Open();
    EResult r = eSuccess;
    // Of a file of 100 bytes with 60 received, a chunk of 40 bytes at offset 60 is taken. At
    // offset 61 it would leave a gap, and with 41 bytes it would pass the declared size, so both
    // are refused. The sum is made in 64 bits so that it cannot wrap.
    if (!f || m_writing != std::make_pair(msg.m_bank, msg.m_location))
        r = SimFileSystemDetail::kFileNotOpen;
    else if (uint64_t(msg.m_offset) + msg.m_length > f->size || msg.m_offset > f->data.size() ||
             (p->info.writeAlignment > 1 && msg.m_offset % p->info.writeAlignment != 0))
        r = SimFileSystemDetail::kFileWriteError;
    r = Result(r);
    if (r != eSuccess)
    {
        // Set for a rule's refusal as well as for a bad chunk. The host hears of it once; further
        // chunks for this file are then dropped at the top while it is still the one being
        // written.
        m_writeFailed = true;
        CAckFileWrite reply(this, &msg);
        reply.m_result = r;
        Send(reply);
        return;
    }
    // Chunks come in order, so most of them append.
    if (msg.m_offset == f->data.size())
    {
        f->data.insert(f->data.end(), msg.m_data, msg.m_data + msg.m_length);
    }
    else
    {
        // The chunk overlaps bytes already received; the buffer grows only if it reaches past
        // them, and the old bytes are written over.
        if (f->data.size() < size_t(msg.m_offset) + msg.m_length)
            f->data.resize(size_t(msg.m_offset) + msg.m_length);
        // An empty chunk may come without a data pointer, which memcpy must not be given.
        if (msg.m_length)
            std::memcpy(f->data.data() + msg.m_offset, msg.m_data, msg.m_length);
    }
    // One acknowledgement per file, once its last byte is in: the host
    // streams its chunks without waiting.
    if (f->data.size() == f->size)
    {
        f->complete = true;
        // The CRC can be known only now that the bytes are all in. The version look-up depends on
        // it and so comes after it.
        f->crc = Pellix::CRC::CCRC32X(f->data.data(), unsigned(f->data.size())).Get();
        if (const auto known = m_versions.find(f->crc); known != m_versions.end())
            f->version = known->second;
        CAckFileWrite reply(this, &msg);
        reply.m_result = eSuccess;
        Send(reply);
    }
    else if (m_fault.active)
    {
        // A rule on a write that is not the last still acts on this chunk.
        CAckFileWrite reply(this, &msg);
        reply.m_result = eSuccess;
        Send(reply);
    }
}

void CSimFileTransfer::OnRequest(const CReqFileOpen& msg)
{
    SRequestLog e{eReqFileOpen};
    e.bank = msg.m_bank;
    e.location = msg.m_location;
    Begin(e);
    CAckFileOpen reply(this, &msg);
    SSimFile* f = Find(msg.m_bank, msg.m_location);
    reply.m_result = Result(f ? eSuccess : eNotFound);
    // Reading needs this mark, which a close or a reset takes away. The key is just bank and
    // location; opening twice makes one mark, so one close ends it.
    if (reply.m_result == eSuccess)
        m_openForRead[{msg.m_bank, msg.m_location}] = true;
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CReqFileRead& msg)
{
    SRequestLog e{eReqFileRead};
    e.bank = msg.m_bank;
    e.location = msg.m_location;
    e.offset = msg.m_offset;
    e.length = msg.m_length;
    Begin(e);
    CAckFileRead reply(this, &msg);
    SSimFile* f = Find(msg.m_bank, msg.m_location);
    EResult r = eSuccess;
    if (!f)
        r = eNotFound;
    else if (!m_openForRead.count({msg.m_bank, msg.m_location}))
        r = SimFileSystemDetail::kFileNotOpen;
    else if (msg.m_offset > f->data.size())
        r = EResult(8);
    reply.m_result = Result(r);
    if (reply.m_result == eSuccess)
    {
        // A read past the end is cut short and still succeeds: of 100 bytes, asking for 64 at
        // offset 90 gives 10, and at offset 100 gives 0.
        uint32_t length = uint32_t(std::min<uint64_t>(msg.m_length, f->data.size() - msg.m_offset));
        // The reply stays well formed and names the shorter length; a shortBy larger than the
        // chunk gives 0 bytes instead of wrapping.
        if (m_fault.active && m_fault.rule.kind == EFault::eShortRead)
            length = length > m_fault.rule.shortBy ? length - m_fault.rule.shortBy : 0;
        reply.m_length = length;
        // Points into the file's own buffer without a copy, so the file must not change until Send
        // has written the frame.
        reply.m_data = f->data.data() + msg.m_offset;
    }
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CReqFileClose& msg)
{
    SRequestLog e{eReqFileClose};
    e.bank = msg.m_bank;
    e.location = msg.m_location;
    Begin(e);
    CAckFileClose reply(this, &msg);
    SSimFile* f = Find(msg.m_bank, msg.m_location);
    EResult r = eSuccess;
    const auto key = std::make_pair(msg.m_bank, msg.m_location);
    if (!f)
        r = eNotFound;
    else if (m_writing == key)
        r = f->data.size() == f->size ? eSuccess : eFileIncomplete;
    else if (!m_openForRead.count(key))
        r = SimFileSystemDetail::kFileNotOpen;
    reply.m_result = Result(r);
    // A refused close leaves the file open, so the host can try again; a close that fails by
    // itself with eFileIncomplete still ends the writing.
    if (!Refused())
    {
        // Closed whatever the outcome; an incomplete file stays until the
        // host deletes it.
        if (m_writing == key)
        {
            m_writing = {kNone, kNone};
            // The change is announced when a finished upload is closed, not with its last chunk.
            // Closing a file that was just read announces nothing.
            if (f && f->complete)
                NotifyFileChanged(msg.m_bank, msg.m_location);
        }
        m_openForRead.erase(key);
    }
    Send(reply);
}

// --- File operations --------------------------------------------------------

void CSimFileTransfer::OnRequest(const CReqFileDelete& msg)
{
    SRequestLog e{eReqFileDelete};
    e.bank = msg.m_bank;
    e.location = msg.m_location;
    Begin(e);
    CAckFileDelete reply(this, &msg);
    SSimFile* f = Find(msg.m_bank, msg.m_location);
    reply.m_result = Result(f ? eSuccess : eNotFound);
    if (reply.m_result == eSuccess)
    {
        SSimPartition& p = *Open();
        // Booking out and saving the buffer both need f, which dangles once the entry is erased.
        ForgetFile(p, f->size);
        // Keeps the larger of the two buffers for the next create, which spares large uploads a
        // new allocation.
        if (f->data.capacity() > m_spareData.capacity())
            m_spareData.swap(f->data);
        p.banks[msg.m_bank].files.erase(msg.m_location);
        // Deleting the file being written ends the writing too; otherwise chunks still on their
        // way would count for whatever file is put there next.
        if (m_writing == std::make_pair(msg.m_bank, msg.m_location))
            m_writing = {kNone, kNone};
        NotifyFileChanged(msg.m_bank, msg.m_location);
    }
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CReqFileCopy& msg)
{
    SRequestLog e{eReqFileCopy};
    e.bank = msg.m_srcBank;
    e.location = msg.m_srcLocation;
    e.bank2 = msg.m_dstBank;
    e.location2 = msg.m_dstLocation;
    Begin(e);
    CAckFileCopy reply(this);
    reply.m_srcBank = msg.m_srcBank;
    reply.m_srcLocation = msg.m_srcLocation;
    SSimPartition* p = Open();
    SSimFile* f = Find(msg.m_srcBank, msg.m_srcLocation);
    EResult r = eSuccess;
    uint32_t location = kNone;
    // A file was found, so p is not null in the tests that follow; the order of the tests matters.
    if (!f)
        r = eNotFound;
    else if (msg.m_dstBank >= p->banks.size())
        r = SimFileSystemDetail::kPartitionError;
    else if ((location = PlaceIn(p->banks[msg.m_dstBank], msg.m_dstLocation)) == kNone)
        r = SimFileSystemDetail::kFileExists;
    else if (!FitsLocked(*p, f->size))
        r = SimFileSystemDetail::kNotEnoughSpace;
    reply.m_result = Result(r);
    if (reply.m_result == eSuccess)
    {
        // The copy takes everything with it, also the CRC, version and dependencies. A taken
        // target is not written over: the copy goes to the first free location, and the reply says
        // which.
        SSimFile copy = *f;
        ChangeUsedBlocks(*p, int64_t(BlocksOf(*p, copy.size)));
        p->banks[msg.m_dstBank].files[location] = std::move(copy);
        reply.m_dstBank = msg.m_dstBank;
        reply.m_dstLocation = location;
        NotifyFileChanged(msg.m_dstBank, location);
    }
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CReqFileMove& msg)
{
    SRequestLog e{eReqFileMove};
    e.bank = msg.m_srcBank;
    e.location = msg.m_srcLocation;
    e.bank2 = msg.m_dstBank;
    e.location2 = msg.m_dstLocation;
    Begin(e);
    CAckFileMove reply(this);
    reply.m_srcBank = msg.m_srcBank;
    reply.m_srcLocation = msg.m_srcLocation;
    SSimPartition* p = Open();
    SSimFile* f = Find(msg.m_srcBank, msg.m_srcLocation);
    EResult r = eSuccess;
    uint32_t location = kNone;
    if (!f)
        r = eNotFound;
    else if (msg.m_dstBank >= p->banks.size())
        r = SimFileSystemDetail::kPartitionError;
    else if ((location = PlaceIn(p->banks[msg.m_dstBank], msg.m_dstLocation)) == kNone)
        r = SimFileSystemDetail::kFileExists;
    // No space is checked and no block count changed, because the file stays in the partition and
    // takes the same blocks. The place was sought with the file still in its old one, so a move to
    // its own location goes to the first free one, and a full bank takes no move even from itself.
    reply.m_result = Result(r);
    if (reply.m_result == eSuccess)
    {
        // Taken out before the erase, which destroys what f points to.
        SSimFile moved = std::move(*f);
        p->banks[msg.m_srcBank].files.erase(msg.m_srcLocation);
        p->banks[msg.m_dstBank].files[location] = std::move(moved);
        reply.m_dstBank = msg.m_dstBank;
        reply.m_dstLocation = location;
        // Two notifications, since both the place left and the place filled look different to the
        // host.
        NotifyFileChanged(msg.m_srcBank, msg.m_srcLocation);
        NotifyFileChanged(msg.m_dstBank, location);
    }
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CReqFileSwap& msg)
{
    SRequestLog e{eReqFileSwap};
    e.bank = msg.m_srcBank;
    e.location = msg.m_srcLocation;
    e.bank2 = msg.m_dstBank;
    e.location2 = msg.m_dstLocation;
    Begin(e);
    CAckFileSwap reply(this);
    SSimPartition* p = Open();
    EResult r = eSuccess;
    if (!p || msg.m_srcBank >= p->banks.size() || msg.m_dstBank >= p->banks.size())
        r = SimFileSystemDetail::kPartitionError;
    else if (!Find(msg.m_srcBank, msg.m_srcLocation) && !Find(msg.m_dstBank, msg.m_dstLocation))
        r = eNotFound;
    reply.m_result = Result(r);
    // The case must be kept out of the exchange: the file would be taken out as the first one, and
    // the search for the second would then find nothing.
    const bool itself = msg.m_srcBank == msg.m_dstBank && msg.m_srcLocation == msg.m_dstLocation;
    if (reply.m_result == eSuccess && !itself)
    {
        // Either place may be empty: the file then simply moves. A file
        // swapped with itself stays where it is.
        auto& a = p->banks[msg.m_srcBank].files;
        auto& b = p->banks[msg.m_dstBank].files;
        auto ia = a.find(msg.m_srcLocation);
        auto ib = b.find(msg.m_dstLocation);
        SSimFile fa, fb;
        const bool hasA = ia != a.end(), hasB = ib != b.end();
        // Both files are out before either is put back, because a and b are the same map when the
        // banks are equal. The blocks in use do not change.
        if (hasA)
            fa = std::move(ia->second), a.erase(ia);
        if (hasB)
            fb = std::move(b.find(msg.m_dstLocation)->second), b.erase(msg.m_dstLocation);
        if (hasA)
            b[msg.m_dstLocation] = std::move(fa);
        if (hasB)
            a[msg.m_srcLocation] = std::move(fb);
        NotifyFileChanged(msg.m_srcBank, msg.m_srcLocation);
        NotifyFileChanged(msg.m_dstBank, msg.m_dstLocation);
    }
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CReqFileRename& msg)
{
    SRequestLog e{eReqFileRename};
    e.bank = msg.m_bank;
    e.location = msg.m_location;
    e.name = std::string(msg.m_name, strnlen(msg.m_name, kTextField));
    Begin(e);
    CAckFileRename reply(this, &msg);
    SSimFile* f = Find(msg.m_bank, msg.m_location);
    reply.m_result = Result(f ? eSuccess : eNotFound);
    if (reply.m_result == eSuccess)
    {
        // The file gets the name cut to the partition's limit, while the log keeps the name as
        // asked. Names already in use are not refused.
        f->name = Name(msg.m_name, Open()->info.nameLimit);
        NotifyFileChanged(msg.m_bank, msg.m_location);
    }
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CQryFileIterate& msg)
{
    SRequestLog e{eQryFileIterate};
    e.bank = msg.m_bank;
    e.location = msg.m_location;
    Begin(e);
    CRpyFileIterate reply(this, &msg);
    SSimPartition* p = Open();
    EResult r = eNotFound;
    if (!p)
        r = SimFileSystemDetail::kPartitionError;
    else if (msg.m_bank < p->banks.size())
    {
        const auto& files = p->banks[msg.m_bank].files;
        // Steps to the next file after the given location, with kNone as the start. With files at
        // 0, 3 and 7, kNone gives 0, then 0 gives 3, 3 gives 7, and 7 gives eNotFound, which ends
        // the walk. The given location need not hold a file, so the host may delete files on the
        // way.
        auto it = msg.m_location == kNone ? files.begin() : files.upper_bound(msg.m_location);
        if (it != files.end())
        {
            r = eSuccess;
            reply.m_location = it->first;
        }
    }
    reply.m_result = Result(r);
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CQryFileInfo& msg)
{
    SRequestLog e{eQryFileInfo};
    e.bank = msg.m_bank;
    e.location = msg.m_location;
    Begin(e);
    CRpyFileInfo reply(this, &msg);
    const SSimFile* f = Find(msg.m_bank, msg.m_location);
    reply.m_result = Result(f ? eSuccess : eNotFound);
    if (reply.m_result == eSuccess)
    {
        reply.m_fileType = f->type;
        reply.m_size = f->size;
        reply.m_version = f->version;
        reply.m_date = f->date;
        reply.m_category = f->category;
        CopyText(reply.m_name, f->name.c_str());
        reply.m_attrUser = f->attrUser;
        reply.m_status = f->status;
        reply.m_crc = f->crc;
    }
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CQryFileGetDependency& msg)
{
    SRequestLog e{eQryFileGetDependency};
    e.bank = msg.m_bank;
    e.location = msg.m_location;
    Begin(e);
    CRpyFileGetDependency reply(this, &msg);
    const SSimFile* f = Find(msg.m_bank, msg.m_location);
    reply.m_result = Result(f ? eSuccess : eNotFound);
    if (reply.m_result == eSuccess)
    {
        // The reply has room for kMaxDeps entries; a longer list, which only the set-up can make,
        // is cut.
        reply.m_depCnt = uint32_t(std::min<size_t>(f->deps.size(), kMaxDeps));
        for (unsigned i = 0; i < reply.m_depCnt; ++i)
            reply.m_deps[i] = f->deps[i];
    }
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CReqFileSetDependency& msg)
{
    SRequestLog e{eReqFileSetDependency};
    e.bank = msg.m_bank;
    e.location = msg.m_location;
    e.value = msg.m_depCnt;
    Begin(e);
    CAckFileSetDependency reply(this, &msg);
    SSimFile* f = Find(msg.m_bank, msg.m_location);
    EResult r = f ? eSuccess : eNotFound;
    // Too long a list is refused as a whole, and the file keeps the dependencies it had.
    if (f && msg.m_depCnt > kMaxDeps)
        r = eTooManyDependencies;
    reply.m_result = Result(r);
    // Replaces the list rather than adding to it.
    if (reply.m_result == eSuccess)
        f->deps.assign(msg.m_deps, msg.m_deps + msg.GetUsedCnt());
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CReqFileSetFocus& msg)
{
    SRequestLog e{eReqFileSetFocus};
    e.bank = msg.m_bank;
    e.location = msg.m_location;
    Begin(e);
    CAckFileSetFocus reply(this, &msg);
    reply.m_result = Result(Find(msg.m_bank, msg.m_location) ? eSuccess : eNotFound);
    if (reply.m_result == eSuccess)
        m_focus = SFileSpec(m_open, msg.m_bank, msg.m_location);
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CQryFileGetFocus& msg)
{
    Begin({eQryFileGetFocus});
    CRpyFileGetFocus reply(this);
    // The reply has no field for the partition, so a focus set in another partition than the open
    // one counts as not found.
    const bool known = m_focus.partition == m_open && m_open != kNone;
    reply.m_result = Result(known ? eSuccess : eNotFound);
    if (reply.m_result == eSuccess)
    {
        reply.m_bank = m_focus.bank;
        reply.m_location = m_focus.location;
    }
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CReqFileSetCategory& msg)
{
    SRequestLog e{eReqFileSetCategory};
    e.bank = msg.m_bank;
    e.location = msg.m_location;
    e.value = msg.m_category;
    Begin(e);
    CAckFileSetCategory reply(this, &msg);
    SSimFile* f = Find(msg.m_bank, msg.m_location);
    reply.m_result = Result(f ? eSuccess : eNotFound);
    if (reply.m_result == eSuccess)
    {
        f->category = msg.m_category;
        NotifyFileChanged(msg.m_bank, msg.m_location);
    }
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CReqFileConvert& msg)
{
    SRequestLog e{eReqFileConvert};
    e.bank = msg.m_bank;
    e.location = msg.m_location;
    Begin(e);
    CAckFileConvert reply(this, &msg);
    SSimFile* f = Find(msg.m_bank, msg.m_location);
    reply.m_result = Result(f ? eSuccess : eNotFound);
    if (reply.m_result == eSuccess)
        ConvertInPlace(*Open(), *f);
    Send(reply);
}

void CSimFileTransfer::ConvertInPlace(const SSimPartition& p, SSimFile& program) const
{
    // A linkVersion of 7 gives version 7 whatever the file had; without one, version 3 becomes 4.
    program.version = p.linkVersion ? p.linkVersion : program.version + 1;
    for (SDepSpec& dep : program.deps)
    {
        // References that are already by name stay as they are, and so do those to a partition
        // that does not exist; running the conversion again therefore changes no link a second
        // time.
        if (dep.refKind != SDepSpec::eRefByAddress || dep.partition >= m_partitions.size())
            continue;
        const auto& banks = m_partitions[dep.partition].banks;
        if (dep.bank >= banks.size())
            continue;
        const auto sound = banks[dep.bank].files.find(dep.location);
        if (sound == banks[dep.bank].files.end())
            continue;  // an empty location stays an address, for the user to relink
        dep.refKind = SDepSpec::eRefByName;
        // The name replaces the address, so the old bank and location are cleared and cannot be
        // taken for a valid place.
        dep.bank = kNone;
        dep.location = kNone;
        dep.status = 0;
        // Zeroing the whole field and copying at most one byte less than its size leaves a closing
        // zero even after a name that is too long.
        std::memset(dep.name, 0, sizeof dep.name);
        std::memcpy(dep.name, sound->second.name.data(), std::min(sound->second.name.size(), sizeof dep.name - 1));
    }
}

// --- Erase, reset, notifications, content version ---------------------------

void CSimFileTransfer::AdvanceErase()
{
    if (!m_erase.running)
        return;
    // A clock that stands before the start counts as no time passed.
    const int64_t elapsed = std::max<int64_t>(0, m_clock() - m_erase.start);
    // Blocks reached since the start, at m_eraseSpeed blocks for each unit of the clock. With
    // speed 2 and a total of 100, 30 units reach 60; if 40 were done before, the step is 20. The
    // total is the upper limit however late the call comes.
    const uint64_t reach = std::min<uint64_t>(uint64_t(elapsed) * m_eraseSpeed, m_erase.total);
    SSimPartition& p = m_partitions[m_erase.partition];
    const uint32_t step = uint32_t(reach) - m_erase.done;
    // Ordinary erasing gives blocks back step by step, so free space grows while it runs. A format
    // changes nothing until its end.
    if (!m_erase.format)
        p.deletedBlocks -= std::min(step, p.deletedBlocks);
    m_erase.done = uint32_t(reach);
    if (m_erase.done < m_erase.total)
        return;
    m_erase.running = false;
    if (!m_erase.format)
    {
        // The rest of the last erase unit is released at the end, and done can then be higher than
        // the total that was asked for.
        const uint32_t extra = std::min(m_erase.extra, p.deletedBlocks);
        p.deletedBlocks -= extra;
        m_erase.done += extra;
    }
    if (m_erase.format)
    {
        for (SSimBank& b : p.banks)
            b.files.clear();
        p.deletedBlocks = 0;
        // The files are gone without being booked out one by one, so the cached count no longer
        // holds.
        ForgetUsedBlocks();
    }
    const bool on = (m_notify.count(m_erase.partition) && m_notify[m_erase.partition]) ||
                    (m_notify.count(kNone) && m_notify[kNone]);
    // The host learns of the end this way only if it asked for notifications, and not before some
    // request has brought the erase up to date.
    if (on)
    {
        CInvalidatePart msg(this);
        msg.m_partition = m_erase.partition;
        Notify(msg);
    }
}

void CSimFileTransfer::OnRequest(const CReqEraseBlock& msg)
{
    SRequestLog e{eReqEraseBlock};
    e.value = msg.m_blockCnt;
    Begin(e);
    // Comes first so that an erase whose time is over no longer counts as running and does not
    // block the new one.
    AdvanceErase();
    CAckEraseBlock reply(this);
    SSimPartition* p = Open();
    EResult r = eSuccess;
    if (!p)
        r = SimFileSystemDetail::kPartitionError;
    else if (m_erase.running)
        r = SimFileSystemDetail::kEraseInProgress;
    else if (!p->info.eraseSupported)
        r = EResult(21);
    reply.m_result = Result(r);
    if (reply.m_result == eSuccess)
    {
        // The request is limited to the deleted blocks and then rounded up to whole units. With a
        // unit of 16 and 40 deleted blocks, asking for 20 gives a total of 20 and 32 erased, so 12
        // are extra; with 25 deleted, 5 are. A total of 0 starts an erase that ends at the next
        // check.
        const uint32_t total = std::min(msg.m_blockCnt, p->deletedBlocks);
        const uint64_t units = (uint64_t(total) + m_eraseUnit - 1) / m_eraseUnit * m_eraseUnit;
        const uint32_t erased = uint32_t(std::min<uint64_t>(units, p->deletedBlocks));
        m_erase = SErase{true, false, m_open, total, 0, m_clock(), erased - total};
    }
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CReqEraseAll& msg)
{
    Begin({eReqEraseAll});
    AdvanceErase();
    CAckEraseAll reply(this);
    SSimPartition* p = Open();
    EResult r = eSuccess;
    if (!p)
        r = SimFileSystemDetail::kPartitionError;
    else if (m_erase.running)
        r = SimFileSystemDetail::kEraseInProgress;
    reply.m_result = Result(r);
    if (reply.m_result == eSuccess)
        m_erase = SErase{true, true, m_open, p->totalBlocks, 0, m_clock()};
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CQryEraseStatus& msg)
{
    Begin({eQryEraseStatus});
    AdvanceErase();
    CRpyEraseStatus reply(this);
    reply.m_result = Result(eSuccess);
    // Some tests need an erase without visible progress: both numbers are then 0 while it runs,
    // the state still says 1, and the real numbers show once it has ended.
    const bool hide = m_eraseTotalHidden && m_erase.running;
    reply.m_total = hide ? 0 : m_erase.total;
    reply.m_done = hide ? 0 : m_erase.done;
    reply.m_state = m_erase.running ? 1 : 0;
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CReqEraseCancel& msg)
{
    Begin({eReqEraseCancel});
    // Books the progress up to this moment, since nothing is counted once running is false.
    AdvanceErase();
    CAckEraseCancel reply(this);
    reply.m_result = Result(eSuccess);
    // What is erased stays erased; the rest of the deleted blocks remain.
    if (reply.m_result == eSuccess)
        m_erase.running = false;
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CReqReset& msg)
{
    Begin({eReqReset});
    CAckReset reply(this);
    reply.m_result = Result(eSuccess);
    // A running erase, the focus and the notification settings are not touched by a reset.
    if (reply.m_result == eSuccess)
    {
        // A reset closes every open file and the session.
        m_openForRead.clear();
        m_writing = {kNone, kNone};
        m_open = kNone;
    }
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CReqInvalidateEnable& msg)
{
    SRequestLog e{eReqInvalidateEnable};
    e.partition = msg.m_partition;
    e.value = msg.m_enable ? 1 : 0;
    Begin(e);
    CAckInvalidateEnable reply(this);
    reply.m_result = Result(eSuccess);
    reply.m_partition = msg.m_partition;
    // kNone as the partition sets the entry that IsNotifyOn applies to every partition.
    if (reply.m_result == eSuccess)
        m_notify[msg.m_partition] = msg.m_enable;
    Send(reply);
}

void CSimFileTransfer::OnRequest(const CQryContentVersion& msg)
{
    Begin({eQryContentVersion});
    // This reply gets no result, so a rule that refuses cannot show in it; rules on delivery still
    // act in Send.
    CRpyContentVersion reply(this, m_contentVersion);
    Send(reply);
}
}  // namespace SimInstrument
