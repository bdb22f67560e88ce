// Random sequences of user commands given to the connection while sound
// library transfers arrive at random moments, clean-ups after failures
// included. Per seed the sequence is drawn the same; the instrument refuses
// or leaves a request unanswered where the sequence says so, and holds a
// partition re-read (a clean-up's, mostly) until the sequence lets it go.
//
// After each sequence: every transfer the connection accepted is on the
// instrument, or was refused with a reason, or its queue's failure was shown;
// the connection's answer to whether it was written matches the instrument;
// every transfer it did not accept says why; no download is reported done,
// after a failure or not, that is not on the instrument; no reply that came
// after its request was given up failed a later one; the image holds what the
// instrument holds.
//
// KORVALO_SOAK_SEQUENCES, KORVALO_SOAK_SEED and KORVALO_SOAK_LENGTH scale the
// run (scripts/soak.sh sets them); KORVALO_SOAK_TRACE writes each step.
#include "External/Brusk/ProtocolManager/Manager/tests/ConnectionFixture.h"

#include <wx/modalhook.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>

namespace ManagerTests
{
namespace
{
using SimInstrument::EFault;
using SimInstrument::SFaultRule;

enum class EStep
{
    Download,    // a file of the user's to a slot of the user's, replacing
    Delete,      // a slot of the user's
    Rename,      // a slot of the user's or one of the instrument's first files
    Reread,      // the program partition
    Transfer,    // a library file to a slot of its own, or to the default address
    Fault,       // the next request of a kind is refused, left unanswered or answered late
    HoldReread,  // the next partition re-read waits for Release
    Release,
    Run,  // the event loop runs for a while
};

// The user's commands work on slots of their own, above the ones that
// transfers to the default address take, so that no command of the user's
// replaces or deletes a transfer's file and no transfer is asked about one.
constexpr unsigned kUserSlot = 500;
constexpr unsigned kUserSlots = 6;
constexpr unsigned kTransferSlot = 200;

struct SStep
{
    EStep kind = EStep::Run;
    unsigned slot = 0;
    bool toDefault = false;
    EFault fault = EFault::eRefuse;
    SimFT::EMsgID request = SimFT::eReqFileCreate;
    unsigned ms = 0;  // the time a Run step runs, or a late answer waits

    std::string Describe() const
    {
        const std::string at = std::to_string(slot);
        switch (kind)
        {
        case EStep::Download: return "download to " + at;
        case EStep::Delete: return "delete " + at;
        case EStep::Rename: return "rename " + at;
        case EStep::Reread: return "re-read";
        case EStep::Transfer: return toDefault ? "transfer to the default address" : "transfer to " + at;
        case EStep::Fault:
            return std::string(fault == EFault::eSilent ? "leave unanswered"
                               : fault == EFault::eLate ? "answer " + std::to_string(ms) + " ms late"
                                                        : "refuse") +
                   " the next request " + std::to_string(int(request));
        case EStep::HoldReread: return "hold the next re-read";
        case EStep::Release: return "release the held re-read";
        case EStep::Run: return "run " + std::to_string(ms) + " ms";
        }
        return "?";
    }
};

struct SSequence
{
    uint64_t seed = 0;
    std::vector<SStep> steps;
};

SSequence Draw(uint64_t seed, unsigned length)
{
    SSequence sequence;
    sequence.seed = seed;
    std::mt19937_64 random(seed ^ 0xC2B2AE3D27D4EB4Full);
    auto pick = [&](unsigned n) { return unsigned(random() % n); };
    // Weighted so that transfers and failures come often, and clean-ups run while transfers arrive.
    static constexpr EStep kWeighted[] = {
        EStep::Download, EStep::Download, EStep::Delete,   EStep::Rename,     EStep::Reread,
        EStep::Transfer, EStep::Transfer, EStep::Transfer, EStep::Fault,      EStep::Fault,
        EStep::HoldReread, EStep::Release, EStep::Run,     EStep::Run,
    };
    static constexpr SimFT::EMsgID kFailing[] = {SimFT::eReqFileCreate, SimFT::eReqFileWrite, SimFT::eReqFileDelete,
                                                 SimFT::eReqFileRename};
    unsigned transfers = 0;
    for (unsigned i = 0; i < length; ++i)
    {
        SStep step;
        step.kind = kWeighted[pick(std::size(kWeighted))];
        switch (step.kind)
        {
        case EStep::Download:
        case EStep::Delete: step.slot = kUserSlot + pick(kUserSlots); break;
        case EStep::Rename: step.slot = pick(2) ? kUserSlot + pick(kUserSlots) : pick(3); break;
        case EStep::Transfer:
            step.toDefault = pick(3) == 0;
            step.slot = kTransferSlot + transfers++;
            break;
        case EStep::Fault:
            // A silence costs a reply time-out: one fault in four.
            step.fault = pick(4) == 0 ? EFault::eSilent : EFault::eRefuse;
            step.request = kFailing[pick(std::size(kFailing))];
            break;
        case EStep::Run: step.ms = std::array<unsigned, 4>{0, 5, 20, 60}[pick(4)]; break;
        default: break;
        }
        sequence.steps.push_back(step);
    }
    return sequence;
}

// One library transfer as the Sound Library asks for it, and what became of it.
struct STransfer
{
    std::string name;
    std::vector<uint8_t> data;
    std::string asked;
    bool accepted = false;
    bool held = false;
    std::optional<size_t> startedAt;  // the window's log length when it started
    std::vector<std::string> refusals;
};

// The program partition's view: what the file manager reports, in order.
class CRecorder : public CView
{
public:
    void OnState(unsigned partition, EState state, wxString const& text) override
    {
        CView::OnState(partition, state, text);
        events.push_back("State " + std::to_string(int(state)) + " " + text.utf8_string());
    }
    void OnCommandCompleted(SCmdInfo const& info) override
    {
        events.push_back("Completed " + info.text.utf8_string() +
                         (info.detail.empty() ? std::string() : " (" + info.detail.utf8_string() + ")"));
        // A download reported done is on the instrument when the report comes, failure before it or not.
        if (info.command == kCommand_Download && info.result == kResult_Success && !info.detail.empty() &&
            !onInstrument(wxFileName(info.detail).GetName().utf8_string()))
            untrue.push_back(events.back());
    }
    std::function<bool(std::string const&)> onInstrument;
    std::vector<std::string> events;
    std::vector<std::string> untrue;
};

// Answers every dialog with Cancel and keeps what it showed: the sequences
// expect none, and a dialog left open would stop the run.
class CNoDialogs : public wxModalDialogHook
{
public:
    CNoDialogs() { Register(); }
    ~CNoDialogs() override { Unregister(); }
    std::vector<std::string> shown;

protected:
    int Enter(wxDialog* dialog) override
    {
        const auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        shown.push_back((box ? box->GetMessage() : dialog->GetTitle()).utf8_string());
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};
}  // namespace

class ConnectionSequences : public LocalFiles
{
protected:
    static uint64_t EnvNumber(const char* name, uint64_t fallback)
    {
        const char* value = std::getenv(name);
        return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
    }

    // Plays a sequence on a fresh connection; the text of the first broken rule, if any.
    std::optional<std::string> Play(SSequence const& sequence)
    {
        if (manager)
        {
            manager.reset();
            instrument.reset();
            window = CWindow();
        }
        m_dir = std::make_unique<Brusk::FileSystem::CTempFolder>(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
        if (!Connect(3) || !WaitIdle())
            return "the instrument did not connect: " + Trace();
        CRecorder recorder;
        recorder.onInstrument = [this](std::string const& name) { return OnInstrument(name, nullptr); };
        manager->RegisterCallback(kProgram, &recorder);
        CNoDialogs dialogs;
        // Held work outlives this call when the connection keeps it: its answers go here.
        auto transfers = std::make_shared<std::vector<STransfer>>();
        transfers->reserve(sequence.steps.size());
        SimInstrument::CSimFileTransfer& files = *instrument->FileSystem();
        std::ostringstream broken;
        const bool trace = std::getenv("KORVALO_SOAK_TRACE") != nullptr;
        unsigned renames = 0;
        for (SStep const& step : sequence.steps)
        {
            if (trace)
                std::printf("seed %llu: %s\n", (unsigned long long)sequence.seed, step.Describe().c_str());
            SFileSpec const at(kProgram, 0, step.slot);
            switch (step.kind)
            {
            case EStep::Download:
                manager->DownloadAsyncStrict({kProgram, 0, step.slot},
                                             Files({Local(wxString::Format("User %u", step.slot))}),
                                             ICommand::kReplaceAlways);
                break;
            case EStep::Delete: manager->DeleteAsync({at}); break;
            case EStep::Rename:
            {
                wxArrayString names;
                names.Add(wxString::Format("Renamed %u", ++renames));
                manager->SetFilePropsAsync(ICommand::kFileProps_Rename, {at}, names, {});
                break;
            }
            case EStep::Reread: manager->GetPartitionStateAndFileListAsync(kProgram); break;
            case EStep::Transfer:
            {
                const size_t index = transfers->size();
                STransfer& transfer = transfers->emplace_back();
                transfer.name = "Library " + std::to_string(step.slot);
                transfer.data.assign(64 + index, uint8_t(0x20 + index));
                transfer.asked = step.Describe();
                const CLocalFilePtr file =
                    EngineFixture::WriteLocalFile(m_dir->GetDir(), transfer.name, transfer.data, kNone, kNone, "tv4p",
                                                  Brusk::FileSystem::CFileType(wxS("tv4p")));
                CManager::CHeldFor heldFor(
                    *manager,
                    [this, transfers, index] {
                        (*transfers)[index].startedAt = window.log.size();
                        return true;
                    },
                    [transfers, index](wxString const& reason) {
                        (*transfers)[index].refusals.push_back(reason.utf8_string());
                    });
                const ICommand::SDownloadSpec spec =
                    step.toDefault ? ICommand::SDownloadSpec{kProgram, kNone, kNone, 0}
                                   : ICommand::SDownloadSpec{kProgram, 0, step.slot, 0};
                const size_t status = window.status.size();
                const EResult answer = manager->DownloadAsyncEx(spec, Files({file}), ICommand::kReplaceAsk);
                transfer.accepted = answer == ICommand::kResult_Success || answer == ICommand::kResult_UpToDate;
                transfer.held = window.status.size() > status && window.status.back().starts_with("Waiting for");
                if (!transfer.held)
                    transfer.startedAt = window.log.size();
                if (!transfer.accepted && manager->GetDetailedErrorString() == kNoErrorInfo)
                    broken << "the " << transfer.asked << " was refused (" << int(answer)
                           << ") without a reason\n";
                break;
            }
            case EStep::Fault:
                files.AddFault(step.request, SFaultRule{step.fault, SimFT::eInternalError, step.ms});
                break;
            case EStep::HoldReread: files.AddFault(SimFT::eQryPartState, {EFault::eHeld, SimFT::eSuccess}); break;
            case EStep::Release: files.ReleaseHeld(); break;
            case EStep::Run: RunFor(step.ms); break;
            }
        }
        // Whatever waits is let go, and the connection comes to rest.
        files.ClearFaults();
        const bool settled = RunUntil([&] {
            files.ReleaseHeld();
            return manager->IsIdle() && manager->GetFileManager()->IsReady();
        });
        RunFor(100);
        if (!settled || !WaitIdle())
            return broken.str() + "the connection did not come to rest: " + Trace();
        manager->RegisterCallback(kProgram, &window.views[kProgram]);

        for (std::string const& shown : dialogs.shown)
            broken << "a dialog was shown: " << shown << "\n";
        // The instrument sends nothing unasked: a reply the connection did not
        // expect was one of a request given up before.
        for (std::string const& status : window.status)
            if (status.find("Unexpected message") != std::string::npos)
                broken << "a late reply failed a later request: " << status << "\n";
        if (manager->HasHeldWork())
            broken << "work is still held after the connection came to rest\n";
        // The library's download log shows a transfer written once the connection says its download
        // succeeded, and failed otherwise: a success must be on the instrument. (A file whose last reply
        // was lost may be whole there though its download failed: the connection cannot know.)
        for (STransfer const& transfer : *transfers)
        {
            if (!transfer.accepted)
                continue;
            const bool written = Written(transfer);
            const bool succeeded = manager->LatestDownloadSucceeded(transfer.name + ".tv4p");
            for (std::string const& reason : transfer.refusals)
                if (reason.empty())
                    broken << "the " << transfer.asked << " was refused without a reason\n";
            if (!transfer.refusals.empty() && (written || succeeded))
                broken << "the " << transfer.asked << " was done though refused: " << transfer.refusals.front()
                       << "\n";
            if (transfer.held && !transfer.startedAt && transfer.refusals.empty())
                broken << "the held " << transfer.asked << " neither started nor was refused\n";
            // Dropped with the queue it ran in, it was told in that queue's failure.
            bool told = !transfer.refusals.empty();
            for (size_t i = transfer.startedAt.value_or(window.log.size()); i < window.log.size() && !told; ++i)
            {
                if (window.log[i].starts_with("ready"))
                    break;
                told = window.log[i].starts_with("error dialog");
            }
            if (!written && !told)
                broken << "the accepted " << transfer.asked << " is not on the instrument, and nobody was told\n";
            if (succeeded && !written)
                broken << "the " << transfer.asked << " is reported written but is not on the instrument\n";
        }
        if (trace)
        {
            std::printf("seed %llu:", (unsigned long long)sequence.seed);
            for (STransfer const& transfer : *transfers)
                std::printf(" [%s: %s%s%s%s]", transfer.asked.c_str(), transfer.accepted ? "accepted" : "not accepted",
                            Written(transfer) ? ", written" : "",
                            manager->LatestDownloadSucceeded(transfer.name + ".tv4p") ? ", succeeded" : "",
                            transfer.refusals.empty() ? "" : (", refused: " + transfer.refusals.front()).c_str());
            std::printf("\n%s\n%s\n", InstrumentContents(kProgram).c_str(),
                        ::testing::PrintToString(window.messages).c_str());
        }
        // Work asked for while other work runs joins it or waits its turn: no request, the user's or the
        // connection's own, is turned away because another came first.
        for (auto const* texts : {&window.status, &window.messages})
            for (std::string const& text : *texts)
                if (text.find(kErrorBusy.utf8_string()) != std::string::npos)
                    broken << "refused as busy: " << text << "\n";
        for (std::string const& claim : recorder.untrue)
            broken << "reported done but not on the instrument: " << claim << "\n";
        for (unsigned p = 0; p < manager->GetPartitionCnt(); ++p)
            if (const std::string image = ImageContents(p), held = InstrumentContents(p); image != held)
                broken << "partition " << p << ": the image holds\n" << image << "the instrument holds\n" << held;
        if (broken.str().empty())
            return std::nullopt;
        return broken.str() + "events: " + ::testing::PrintToString(recorder.events) + "\n" + Trace();
    }

    bool Written(STransfer const& transfer) { return OnInstrument(transfer.name, &transfer.data); }

    void PlayAll(std::vector<SSequence> const& sequences)
    {
        for (SSequence const& sequence : sequences)
        {
            const auto failure = Play(sequence);
            if (!failure)
                continue;
            std::ostringstream report;
            report << "seed " << sequence.seed << ", " << sequence.steps.size() << " steps:\n";
            for (SStep const& step : sequence.steps)
                report << "  " << step.Describe() << "\n";
            ADD_FAILURE() << report.str() << *failure;
            return;
        }
    }
};

TEST_F(ConnectionSequences, TransfersArriveAtRandomMoments)
{
    const uint64_t sequences = EnvNumber("KORVALO_SOAK_SEQUENCES", 20);
    const uint64_t firstSeed = EnvNumber("KORVALO_SOAK_SEED", 1);
    const unsigned length = unsigned(EnvNumber("KORVALO_SOAK_LENGTH", 14));
    std::vector<SSequence> drawn;
    for (uint64_t n = 0; n < sequences; ++n)
        drawn.push_back(Draw(firstSeed + n, length));
    PlayAll(drawn);
    if (!HasFailure())
        std::printf("%llu sequences from seed %llu passed\n", (unsigned long long)sequences,
                    (unsigned long long)firstSeed);
}

// Sequences that broke a rule once: written out as they were drawn, or the
// seed's sequence with what the machine decided then made to happen every time.
TEST_F(ConnectionSequences, SequencesThatFailedOnce)
{
    const auto download = [](unsigned slot) { return SStep{.kind = EStep::Download, .slot = slot}; };
    const auto transfer = [](unsigned slot, bool toDefault) {
        return SStep{.kind = EStep::Transfer, .slot = slot, .toDefault = toDefault};
    };
    const auto refuse = [](SimFT::EMsgID request) {
        return SStep{.kind = EStep::Fault, .fault = EFault::eRefuse, .request = request};
    };
    const auto run = [](unsigned ms) { return SStep{.kind = EStep::Run, .ms = ms}; };
    const SStep reread{.kind = EStep::Reread};
    std::vector<SSequence> sequences = {
        // A download asked right after a re-read, while the re-read's queue still waited for the display,
        // started ahead of it; the re-read was then refused as busy and shown as a failed listing.
        {28,
         {reread, download(504), refuse(SimFT::eReqFileCreate), download(505), transfer(200, true),
          transfer(201, false), run(5), transfer(202, false), run(20), SStep{.kind = EStep::Rename, .slot = 502},
          run(20), reread, download(502), refuse(SimFT::eReqFileDelete)}},
    };
    // Answered after its time-out, but before the next request's would end.
    SStep lateEnd;
    lateEnd.kind = EStep::Fault;
    lateEnd.fault = EFault::eLate;
    lateEnd.request = SimFT::eReqEnd;
    lateEnd.ms = kReplyTimeoutMs * 3 / 2;
    struct SCase
    {
        uint64_t seed;
        SStep first;
    };
    const SCase cases[] = {
        // On a loaded machine the End of the first download was answered
        // after its time-out: the late answer failed the clean-up's Begin,
        // whose own answer then failed the listing, and the connection
        // refused every download as not ready from then on.
        {13, lateEnd},
    };
    for (SCase const& c : cases)
    {
        sequences.push_back(Draw(c.seed, 14));
        sequences.back().steps.insert(sequences.back().steps.begin(), c.first);
    }
    PlayAll(sequences);
}
}  // namespace ManagerTests
