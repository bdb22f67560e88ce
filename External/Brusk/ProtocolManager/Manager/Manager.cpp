/*
 * Drives the connection to an instrument: checks the product, creates a client for each wanted
 * protocol, runs the start-up queue, then routes reports to listeners and features until the port
 * closes. Requests run in one CQueueProcessor at a time; replies move it on through QueueResume,
 * and OnQueueProcessed decides what follows: re-reads, a feature's next step or Ready. m_state
 * tells whether start-up, shut-down or a request is under way. Port events delete the clients, so
 * those arriving inside a nested loop or during data handling wait in m_portEvents and are handled
 * later in their order.
 */
#include "External/Brusk/ProtocolManager/Manager/Manager.h"

#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Rules/DepHelpers.h"
#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "External/Brusk/Port/PortUSB.h"
#include "External/Brusk/Product/Check.h"
#include "External/Brusk/Product/Partition.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/ProtocolManager/ClientRequests.h"
#include "External/Brusk/ProtocolManager/FileNotifications.h"
#include "External/Brusk/ProtocolManager/FileRequests.h"
#include "External/Brusk/ProtocolManager/Notifyer.h"
#include "External/Brusk/ProtocolManager/Port/DeviceCapExt.h"
#include "External/Brusk/ProtocolManager/Port/PortManager.h"
#include "External/Brusk/ProtocolManager/Port/PortManagerMulti.h"
#include "External/Brusk/ProtocolManager/Progress.h"
#include "External/Brusk/ProtocolManager/UIRequests.h"
#include "instrument-protocol/Protocol/FileTransfer/Types.h"
#include "instrument-protocol/Protocol/InstrCtrl/Types.h"

#include <wx/filename.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <utility>

namespace Brusk::ProtocolManager
{
using Brusk::FileManager::CFileManager;
using Brusk::FileManager::ICommand;
using Pellix::Port::EProtocolID;

// Stands in when no feature works and no notifyer exists, so that callers of GetNotifyer need no
// null test for that case.
CManager::CDummyNotifyer g_dummyNotifyer;

namespace
{
// How soon waiting port events are looked at again after a yield that ran them in.
constexpr int kPortEventRetryMs = 20;
// Partition numbers name at most this many partitions, whatever an instrument reports.
constexpr unsigned kMaxPartitions = CFileManager::kPartitionCnt;
// The partition number of a state report that concerns every partition.
constexpr unsigned kAllPartitions = 0xFFFFFFFE;

wxString UpdatesSentence()
{
    return wxS("\n\nPlease visit ") + Brusk::Product::kMakerDownloadAddress + wxS(" for the latest software updates.");
}

wxString DisplayTextOf(Brusk::FileManager::ICallback::ECommand command)
{
    using C = Brusk::FileManager::ICallback;
    switch (command)
    {
    case C::kCommand_Download: return wxS("Downloading...");
    case C::kCommand_Upload: return wxS("Uploading...");
    case C::kCommand_Delete: return wxS("Deleting...");
    case C::kCommand_Clean: return wxS("Cleaning...");
    case C::kCommand_Format: return wxS("Formatting...");
    case C::kCommand_Convert: return wxS("Converting...");
    default: return wxString(' ', 16);
    }
}

// Lists the same six commands that DisplayTextOf has texts for. A command added to one switch
// belongs in the other too, or the instrument shows a text without progress or progress under a
// blank text.
bool HasDisplayProgress(Brusk::FileManager::ICallback::ECommand command)
{
    using C = Brusk::FileManager::ICallback;
    switch (command)
    {
    case C::kCommand_Download:
    case C::kCommand_Upload:
    case C::kCommand_Delete:
    case C::kCommand_Clean:
    case C::kCommand_Format:
    case C::kCommand_Convert: return true;
    default: return false;
    }
}
}  // namespace

// --- Construction and destruction -------------------------------------------------

CManager::CManager(const Brusk::USB::CDeviceSpec& filter, CProtocolSpec protocols, CFeatureSpec features,
                   ProtocolManager::ICallback& window, IProgress& progress, const Brusk::FileManager::SConfig& config,
                   EPortMode portMode)
    : m_progress(progress),
      m_window(window),
      m_config(config),
      m_cache(Brusk::FileSystem::CFolder(config.cacheFolder), config.cacheSize),
      m_portMode(portMode),
      m_filter(filter),
      m_protocols(protocols)
{
    m_features = std::make_unique<CFeatureHandler>(features, *this);
    m_invalidate = std::make_unique<CInvalidate>(*this);
    Brusk::CInstrumentList::S_Get();
    // Another mode leaves m_portManager null, which is why IsPortConnected and IgnorePortNow test
    // it.
    if (portMode == ePortMode_Multi)
        m_portManager = std::make_unique<CPortManagerMulti>(*this, m_filter);
    else if (portMode == ePortMode_Single)
        m_portManager = std::make_unique<CPortManager>(*this, m_filter);
    // QueueStart and OnQueueEntryFailed assign through this pointer without a test, so it must
    // exist before the first queue starts.
    m_firstFailure = std::make_unique<SQueueError>();
    m_portEventTimer.SetOwner(&m_deferred);
    m_deferred.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { PortEvent_HandleDeferred(); });
}

CManager::~CManager()
{
    // The order counts. The timer stops first so that no waiting port event fires during the
    // teardown. The clients go before m_portManager, which supplied the port they were built on,
    // and m_invalidate outlives them because OnInvalidate uses it unchecked.
    m_portEventTimer.Stop();
    m_features.reset();
    m_invalidate->Reset();
    Shutdown_DestroyProtocolManagers();
    QueueDelete();
    m_portManager.reset();
    m_firstFailure.reset();
    m_invalidate.reset();
}

// --- Port opened ----------------------------------------------------------------------

void CManager::OnPortOpened()
{
    if (!PortEvent_Defer(ePortEvent_Opened))
        PortOpened();
}

void CManager::PortOpened()
{
    // Static, so that managers in one process share the count and a reconnection gets a new
    // number. The first connection is 1; PortClosed sets m_connectionNumber to 0.
    static uint32_t s_connections = 0;
    m_connectionNumber = ++s_connections;
    m_invalidate->Reset();
    // Product_OnConnect has already told the user and given up the port when it returns false, so
    // nothing is left to do here. A failure of Init_CreateProtocolManagers is given up below
    // instead.
    if (!Product_OnConnect())
        return;
    if (!Init_CreateProtocolManagers())
    {
        IgnorePort();
        return;
    }
    const CDeviceCapExt& caps = m_portManager->GetDeviceCapExt();
    // Versions are held in hundredths, and an odd one also shows its build: 204 gives "v2.04",
    // while 205 with build 7 gives "v2.05 b7".
    wxString connected = wxString::Format(wxS("Connected to %s v%.02f"), caps.GetProductName(), caps.GetVersion() / 100.0);
    if (caps.GetVersion() % 2 == 1)
        connected += wxString::Format(wxS(" b%d"), int(caps.GetBuild()));
    m_window.SetStatusLabel(connected, ProtocolManager::ICallback::kConnectionField);
    m_window.SetStatusLabel(wxS("Synchronizing..."), 0);
    Init_StartupSequenceAsync();
}

// Hands the instrument's capabilities to Product::Set and maps its result: 0 goes on, 1 and 2 have
// texts of their own, and other values give the general one. A refusal also asks for the port to
// be ignored, and the false return keeps PortOpened from creating clients.
bool CManager::Product_OnConnect()
{
    const CDeviceCapExt& caps = m_portManager->GetDeviceCapExt();
    Brusk::Product::SCaps product;
    product.id = uint32_t(caps.GetProductID());
    product.osVersion = caps.GetVersion();
    product.build = caps.GetBuild();
    product.ftVersion = uint32_t(caps.Protocol_GetVersion(Pellix::Port::eProtocolFileTransfer));
    product.model = caps.GetModel();
    const int result = Brusk::Product::Set(product);
    if (result == 0)
        return true;
    wxString message;
    if (result == 1)
        message = wxS("Connected product is not supported. Please check about box for supported products.");
    else if (result == 2)
        message = wxString::Format(
            wxS("The OS version of the connected %s is not supported.\n\nPlease check about box for supported OS versions."),
            caps.GetProductName());
    else
        message = wxS("Unable to connect product. Unknown error.");
    m_progress.OnErrorDialog(message + UpdatesSentence(), wxS("Product Not Supported"));
    IgnorePort();
    return false;
}

// Creates a client for each wanted protocol whose version fits. A misfit does not end the walk:
// its line joins the message, so the user reads of all misfits in one text. Clients created before
// or after a misfit stay in place on a false return; PortOpened then gives up the port.
bool CManager::Init_CreateProtocolManagers()
{
    const CDeviceCapExt& caps = m_portManager->GetDeviceCapExt();
    Brusk::Port::CPortUSB* port = m_portManager->GetPort();
    wxString message = wxString::Format(wxS("The connected %s (v%.2f) does not support required protocols:\n\n"),
                                        caps.GetProductName(), caps.GetVersion() / 100.0);
    bool ok = true;

    if (Has(CProtocolSpec::eFileTransfer))
    {
        const int version = caps.Protocol_GetVersion(Pellix::Port::eProtocolFileTransfer);
        if (!caps.Protocol_IsSupported(Pellix::Port::eProtocolFileTransfer))
        {
            message += wxS("FileTransfer protocol is not supported.\n");
            ok = false;
        }
        else if (!Pellix::Protocol::FileTransfer::IsSupported(unsigned(version)))
        {
            message += wxString::Format(wxS("FileTransfer protocol v%d (or minimum V%d) is required, v%d was found.\n"),
                                        10, 3, version);
            // Tells which side is too old: version 12 is newer than this program knows and blames
            // Korvalo, while version 2 is below the minimum and blames the instrument's OS.
            message += version >= 11 ? wxS("(Korvalo seems outdated)\n") : wxS("(Tavlo instrument OS seems outdated)\n");
            ok = false;
        }
        else
        {
            // Destroys the old file manager before the new one is built. With the assignment
            // alone, both would exist for a moment and share m_cache. The other clients below are
            // replaced the same way.
            m_fileManager.reset();
            m_notifyer.reset();
            Brusk::Product::CProductBase* model = Brusk::Product::Get();
            // Must be set before the file manager is made, since m_config is handed over in its
            // constructor.
            m_config.uniqueNames = model->IsOrganizeUniqueNamesEnabled();
            m_fileManager = std::make_unique<CFileManager>(port, m_config, &m_cache);
            m_fileManager->SetLocationConverter(model->GetLocationConverter());
            m_fileManager->SetOwnerHooks(this);
            // A start-up step that fails after a failed partition list must still end the start-up,
            // though no view has registered and so nobody else would hear of it.
            m_fileManager->SetOwnerCallback(this);
            m_fileManager->SetWorkingDir(m_workingDir);
            if (version != 10)
                m_fileManager->SetProtocolVersion(version);
            m_notifyer = std::make_unique<CNotifyer>(m_progress);
        }
    }
    if (Has(CProtocolSpec::eDisplay))
    {
        const int version = caps.Protocol_GetVersion(Pellix::Port::eProtocolUI);
        if (!caps.Protocol_IsSupported(Pellix::Port::eProtocolUI))
        {
            message += wxS("UI Protocol is not supported");
            ok = false;
        }
        else if (version != 1)
        {
            message += wxString::Format(wxS("UI protocol v%d is required, v%d was found.\n"), 1, version);
            ok = false;
        }
        else
        {
            m_display.reset();
            m_display = std::make_unique<Brusk::UIManager::CUIManager>(port);
            m_display->Temp_SetInterface(this);
        }
    }
    if (Has(CProtocolSpec::eNoteForwarding))
    {
        const int version = caps.Protocol_GetVersion(Pellix::Port::eProtocolMIDIX);
        if (!caps.Protocol_IsSupported(Pellix::Port::eProtocolMIDIX))
        {
            message += wxS("MIDIX protocol is not supported.\n");
            // Zero is the required version here, not a sign that the protocol is absent; absence
            // is what Protocol_IsSupported decides above.
            ok = false;
        }
        else if (version != 0)
        {
            message += wxString::Format(wxS("MIDIX protocol v%d is required, v%d was found.\n"), 0, version);
            ok = false;
        }
        else
        {
            m_midix.reset();
            m_midix = std::make_unique<Brusk::Protocol::MIDIX::CMIDIX>(port, static_cast<Brusk::Protocol::MIDIX::IMIDIX*>(this));
        }
    }
    if (Has(CProtocolSpec::eInstrCtrl))
    {
        const int version = caps.Protocol_GetVersion(Pellix::Port::eProtocolInstrCtrl);
        const auto typed = Pellix::Protocol::InstrCtrl::EVersion(version);
        if (!caps.Protocol_IsSupported(Pellix::Port::eProtocolInstrCtrl))
        {
            message += wxS("Instrument Protocol is not supported");
            ok = false;
        }
        else if (!Pellix::Protocol::InstrCtrl::IsSupported(typed))
        {
            message += wxString::Format(wxS("Instrument Protocol v%d is not supported"), version);
            ok = false;
        }
        else
        {
            m_instrCtrl.reset();
            m_instrCtrl = std::make_unique<Brusk::Protocol::InstrCtrl::CInstrCtrl>(
                port, typed, static_cast<Brusk::Protocol::InstrCtrl::IInstrCtrl*>(this));
        }
    }
    if (!ok)
        m_window.OnProtocolNotSupported(message + UpdatesSentence());
    return ok;
}

void CManager::Init_StartupSequenceAsync()
{
    auto queue = std::make_unique<CQueue>();
    Brusk::UIManager::ICommand* display = m_display.get();
    CFileManager* fm = m_fileManager.get();
    if (Has(CProtocolSpec::eDisplay))
    {
        queue->Enqueue(std::make_unique<CUIReqInfo>(display));
        queue->Enqueue(std::make_unique<CUIReqBegin>(display));
        queue->Enqueue(std::make_unique<CUIReqText>(display, wxS("Synchronizing...")));
    }
    if (Has(CProtocolSpec::eFileTransfer))
    {
        // The listing comes first because the later requests need the partitions it registers.
        // Change reports are switched on before the states are read; the other way round, a change
        // between the two steps would go unreported.
        queue->Enqueue(std::make_unique<CFTReqPartList>(fm));
        queue->Enqueue(std::make_unique<CFTQryContentVersion>(fm));
        queue->Enqueue(std::make_unique<CFTReqInvalidateEnable>(fm, true));
        queue->Enqueue(std::make_unique<CFTReqPartStates>(fm));
    }
    if (Has(CProtocolSpec::eInstrCtrl))
        queue->Enqueue(std::make_unique<CInstrCtrlEnable>(m_instrCtrl.get(), true));
    if (Has(CProtocolSpec::eNoteForwarding))
        queue->Enqueue(std::make_unique<CMIDIXEnable>(m_midix.get(), true));
    if (Has(CProtocolSpec::eDisplay))
        queue->Enqueue(std::make_unique<CUIReqEnd>(display));
    // Set before QueueStart, because replies that come while the first entries run are tested
    // against eState_Startup, and the end of the queue is handled by this state.
    m_state = eState_Startup;
    QueueStart(std::move(queue), eBusy_Announce);
}

void CManager::Product_OnPartitionList()
{
    Brusk::Product::Get()->OnConnect(static_cast<Brusk::FileManager::ICommandEx&>(*this));
}

// --- Request queues ---------------------------------------------------------------------

void CManager::QueueStart(std::unique_ptr<CQueue> queue, EBusy busy)
{
    // Clears what the previous queue left. A processor still present is dropped without its end
    // being handled, so a queue that was still running would be lost unreported.
    m_failureKept = false;
    m_failureDetail.clear();
    m_processor.reset();
    *m_firstFailure = SQueueError();
    m_processor = std::make_unique<CQueueProcessor>(std::move(queue), this);
    // No queue starts while a working feature waits inside a step, so one that starts while features work
    // carries the work of the one acting; a re-read between steps carries the steps of the features whose queue
    // left it behind. Held work that starts now is nobody's step.
    m_queueFeatures = m_releasing ? 0 : m_betweenSteps ? m_betweenSteps : m_features->GetActing();
    if (busy == eBusy_Announce)
    {
        if (m_features->IsWorking())
            m_features->GetWorking()->OnBusy();
        else
            m_window.OnBusy();
    }
    // Entries that complete in their call may carry the queue a long way, even to its end, before
    // this returns. What OnQueueProcessed reads, such as m_queueFeatures, must therefore be set
    // above.
    m_processor->QueueProcess();
}

// Moves the queue on only when its current entry is of the kind the reply answers. Without the
// test, a late or unasked reply would push the queue past an entry whose own answer is still due.
// With no current entry the casts give null and nothing happens.
void CManager::QueueResume(EWaitsFor answer)
{
    if (!m_processor)
        return;
    CQueueEntry* current = m_processor->GetCurrent();
    bool waits = false;
    switch (answer)
    {
    case eWaits_Display: waits = dynamic_cast<CUIReqBase*>(current) != nullptr; break;
    case eWaits_FileManager: waits = dynamic_cast<CFTBaseQueueEntry*>(current) != nullptr; break;
    case eWaits_Client:
        waits = dynamic_cast<CInstrCtrlEnable*>(current) != nullptr || dynamic_cast<CMIDIXEnable*>(current) != nullptr;
        break;
    }
    if (waits)
        m_processor->QueueProcess();
}

// Drops the queue without going through OnQueueProcessed, so no outcome is reported and m_state is
// left alone. PortClosed and IgnorePortNow set m_state themselves.
void CManager::QueueDelete()
{
    m_failureKept = false;
    m_rereadQueue = false;
    m_processor.reset();
}

void CManager::OnQueueProcessed(IQueueProcessor::EResult result)
{
    // Taken into locals first, because the steps below can start a new queue that uses these
    // members again.
    const uint32_t owners = std::exchange(m_queueFeatures, 0);
    m_failureKept = false;
    const bool reread = std::exchange(m_rereadQueue, false);
    const wxString failureDetail = std::exchange(m_failureDetail, wxString());
    // The processor calls this as its last act and may be deleted here.
    m_processor.reset();
    ProtocolManager::EResult outcome = eResultOk;
    if (result == IQueueProcessor::eCancelled)
        outcome = eResultCancelled;
    else if (result != IQueueProcessor::eDone)
        outcome = eResultFailed;

    if (outcome == eResultFailed)
    {
        wxString detail = m_firstFailure->detail;
        wxString title = m_firstFailure->title;
        // The first failure's own texts win. If it has neither title nor detail, the detail comes
        // from the one OnState saved, else from the file manager, else, with the file manager
        // gone, from m_detailedError.
        if (detail.empty() && title.empty())
        {
            detail = !failureDetail.empty() ? failureDetail
                     : m_fileManager          ? m_fileManager->GetDetailedErrorString()
                                              : m_detailedError;
            title = wxS("Operation Failed");
        }
        // The re-read that the instrument's change reports ask for after a failed command, failing
        // as that command did with nothing ended well between them, is not shown again: the user
        // has read that failure already. A queue of the user's own commands always shows its own.
        const wxString shown = title + wxS('\n') + detail;
        if (!reread || shown != m_failureShown)
            m_window.OnErrorDialog(detail, title);
        // Recorded even when the box was left out. A queue that ends done or cancelled clears it,
        // after which the same text is shown again.
        m_failureShown = shown;
    }
    else
        m_failureShown.clear();

    switch (m_state)
    {
    // Nothing follows a shut-down: the return skips held work, re-reads and Ready. m_state is idle
    // before the report goes out, so the receiver finds the manager at rest.
    case eState_Shutdown:
        m_state = eState_Idle;
        ReportShutdownComplete();
        return;
    case eState_Request: m_state = eState_Idle; break;
    case eState_Startup:
        m_state = eState_Idle;
        // Start-up ends here even when it failed: the features are created and the window learns
        // the outcome in either case.
        m_features->Create(*this);
        m_window.OnUSBOpened(outcome);
        break;
    default: break;
    }
    ReleaseHeldLater();
    // Only a queue that ended well looks for files with missing dependencies. This comes before
    // Send below, so that the files it adds go out in the same re-read.
    if (result == IQueueProcessor::eDone)
        Hack_FixDep_Enqueue();
    Hack_FixDep_Reset();
    // Between two steps of a feature, the re-reads its own queue left behind run before its next step.
    m_betweenSteps = owners;
    const bool reReading = m_invalidate->Send();
    // Non-zero only while Send runs, where Invalidate_OnSend and QueueStart read it. Left set, it
    // would hand these owners to a later queue that is not theirs.
    m_betweenSteps = 0;
    // The re-read queue has taken over the owners, so its own end gives the features their step or
    // the window its Ready.
    if (reReading)
        return;
    // Something called above may have begun new work; Ready is then left to the end of that work.
    if (m_state != eState_Idle)
        return;
    if (!m_features->IsWorking())
    {
        m_window.OnReady(outcome);
        return;
    }
    // A feature takes its next step at the end of a queue that carried its own requests, never at the end of
    // another's; with two features in one queue each takes its step, in the order of their bits. The window hears
    // Ready once the working features complete.
    for (uint32_t bit = 1; bit != 0 && bit <= owners; bit <<= 1)
    {
        // With owners 5 the loop visits bits 1, 2 and 4, acts for 1 and 4, and stops at 8. The
        // test for zero ends it when the shift runs out of the top bit.
        const auto feature = EFeatureSpec(bit);
        // Asked afresh for each bit, since the step of an earlier feature may have ended the work
        // of a later one.
        if (!(owners & bit) || !m_features->IsWorking(feature) || !m_features->Get(feature))
            continue;
        m_features->SetActing(feature);
        m_features->Get(feature)->OnReady();
    }
}

// Keeps the first failure for the box shown at the end of the queue: later ones are often mere
// consequences of it. If three entries fail, the box has the texts of the first, while the status
// line and the features hear of all three.
void CManager::OnQueueEntryFailed(IQueueProcessor::EResult, const SQueueError& error)
{
    if (!m_failureKept)
    {
        *m_firstFailure = error;
        m_failureKept = true;
    }
    SetStatusLabel(error.message);
    m_features->OnError(error.message);
}

// --- Replies that resume the start-up queue ------------------------------------------------

void CManager::OnInitSent(Brusk::UIManager::ICallback::EResult)
{
    // Unlike the begin and end replies, this one moves the queue only during start-up.
    if (Has(CProtocolSpec::eDisplay) && m_state == eState_Startup)
        QueueResume(eWaits_Display);
}

void CManager::OnBeginSent(Brusk::UIManager::ICallback::EResult)
{
    if (Has(CProtocolSpec::eDisplay))
        QueueResume(eWaits_Display);
}

void CManager::OnEndSent(Brusk::UIManager::ICallback::EResult)
{
    if (Has(CProtocolSpec::eDisplay))
        QueueResume(eWaits_Display);
}

void CManager::MIDIX_OnEnableReply(Pellix::Protocol::MIDIX::EResult result)
{
    if (!Has(CProtocolSpec::eNoteForwarding))
        return;
    if (result != Pellix::Protocol::MIDIX::eAccepted)
        SetStatusLabel(wxS("Failed to enable MIDIX"));
    QueueResume(eWaits_Client);
}

void CManager::InstrCtrl_OnMessageSent(Pellix::Protocol::InstrCtrl::EResult result, wxString text)
{
    if (!Has(CProtocolSpec::eInstrCtrl))
        return;
    // A refusal or time-out only informs, as a refused note-forwarding reply
    // does; the queue must not be left waiting for an answer that never comes.
    if (result != Pellix::Protocol::InstrCtrl::eSuccess)
        SetStatusLabel(text);
    QueueResume(eWaits_Client);
}

void CManager::OnPartitionListCompleted()
{
    if (m_state != eState_Startup)
        return;
    // An instrument that listed no partition failed the listing.
    if (m_fileManager && m_fileManager->GetPartitionCnt() == 0 && m_processor)
        m_processor->OnQueueEntryFailed();
    // Both run even after an empty listing, and before the queue moves on, so that product and
    // window have dealt with the partitions by the time the states are asked for.
    Product_OnPartitionList();
    m_window.OnPartitionRegistration();
    QueueResume(eWaits_FileManager);
}

void CManager::OnContentVersion(unsigned version)
{
    if (m_state != eState_Startup)
        return;
    Brusk::Product::CProductBase* model = Brusk::Product::Get();
    model->ContentVersion_Set(version);
    if (model->ContentVersion_IsSupported(version))
    {
        QueueResume(eWaits_FileManager);
        return;
    }
    // The queue is not resumed on this path: start-up stays at this entry while the box is open,
    // until the postponed IgnorePort deletes the queue.
    OnPortErrorDialog(wxS("Your version of Korvalo cannot handle the content layout of the connected Tavlo "
                          "instrument.\n\nPlease upgrade Korvalo by visiting ") +
                          Brusk::Product::kMakerDownloadAddress + wxS("."),
                      wxS("Korvalo Is Outdated"));
    IgnorePort();
}

// --- Partition state ---------------------------------------------------------------------------

void CManager::OnPartitionState(unsigned partition, Brusk::FileManager::ICallback::EResult result,
                                Brusk::Protocol::FileTransfer::CPartInfo const& info,
                                Brusk::Protocol::FileTransfer::CFilePtrList const& files, wxString const& text,
                                bool ownChange)
{
    // Marks the running entry as failed but does not move the queue on; the Ready report in
    // OnState does that.
    if (result != Brusk::FileManager::ICallback::kResult_Success && m_processor)
        m_processor->OnQueueEntryFailed();
    Brusk::FileManager::CPartition* image = m_fileManager ? m_fileManager->GetPartition(partition) : nullptr;
    // Reports flagged ownChange skip the catalogue, the product check and the window, but still
    // reach the listeners through the notifyer below.
    if (!ownChange && image)
    {
        Brusk::CInstrumentList::EMap map;
        if (Brusk::CInstrumentList::GetMap(info.m_props.GetName(), map))
        {
            Brusk::CInstrumentList& catalogue = Brusk::CInstrumentList::S_Get();
            for (auto it = files.Begin(); it != files.End(); ++it)
                catalogue.Sniff(map, it->second->GetName());
        }
        ProtocolManager::ICallback::ECheckResult check = ProtocolManager::ICallback::eCheckOk;
        wxString message;
        Brusk::Product::SPartition const* model = Brusk::Product::Get()->GetPartition(partition);
        // A partition the product model does not describe is reported as eCheckOk with an empty
        // message.
        if (model)
        {
            // The check list keeps the failing check; the model's partitions are its own.
            Brusk::Product::CCheckList& checks = const_cast<Brusk::Product::SPartition*>(model)->m_checks;
            if (!checks.IsOk(*image))
            {
                check = ProtocolManager::ICallback::eCheckFailed;
                if (checks.GetErrorCheck() == Brusk::Product::kCheckFileVersion)
                {
                    // Changes the image itself, so that later users of its properties see it too:
                    // Hack_PerhapsEnqueueInvalidate passes over images without dependency support.
                    // It must come before the window and the listeners are told.
                    image->GetProps().m_depsSupported = false;
                    check = ProtocolManager::ICallback::eCheckVersionFailed;
                }
            }
            message = checks.GetErrorMessage();
        }
        m_window.OnPartitionCheck(partition, check, message);
    }
    // Listeners get the info of the image where there is one, because the check above may have
    // changed it; the reported info serves only when there is no image.
    if (m_notifyer)
        m_notifyer->OnPartitionState(partition, result, image ? image->GetInfo() : info, files, text, false);
}

// --- Port closed, errors and shut-down -----------------------------------------------------

void CManager::OnPortClosed()
{
    if (!PortEvent_Defer(ePortEvent_Closed))
        PortClosed();
}

bool CManager::PortEvent_MustWait()
{
    // A nested loop, or the handling of a reply that runs on the clients a
    // port event would delete (a box shown from it may turn a loop the count
    // never hears of).
    return Brusk::Widget::CModalDepth::Nested() || Brusk::Port::CPortUSB::S_IsHandlingData();
}

bool CManager::PortEvent_Defer(EPortEvent event)
{
    // An event waits also when earlier ones do, or it would overtake them: with Closed waiting, an
    // Opened that comes outside a nested loop is still put behind it.
    if (m_portEvents.empty() && !PortEvent_MustWait())
        return false;
    m_portEvents.push_back(event);
    // The callers waiting below the nested loop stop when it returns, and issue nothing more.
    if (event == ePortEvent_Closed)
        m_features->MarkClosing();
    // At depth 0 no nested loop is going to end and call ModalDepth_OnOutermost, so the timer must
    // look again. At a greater depth that call starts the timer.
    if (Brusk::Widget::CModalDepth::Get() == 0)
        m_portEventTimer.StartOnce(kPortEventRetryMs);
    return true;
}

void CManager::ModalDepth_OnOutermost()
{
    // Goes through the timer instead of handling the events here, so that the code that ran the
    // nested loop can unwind before its clients are deleted.
    if (!m_portEvents.empty())
        m_portEventTimer.StartOnce(1);
    // A feature's wait inside its step ends here too.
    ReleaseHeldLater();
}

void CManager::PortEvent_HandleDeferred()
{
    // The timer can fire inside a nested loop opened since it was started. The events then stay
    // queued, and the same rule as in PortEvent_Defer decides who wakes this handler again.
    if (PortEvent_MustWait())
    {
        if (Brusk::Widget::CModalDepth::Get() == 0)
            m_portEventTimer.StartOnce(kPortEventRetryMs);
        return;
    }
    while (!m_portEvents.empty())
    {
        // Copied and erased before it is handled, because the handling can append events to this
        // vector, which would make a reference to its front invalid.
        const EPortEvent event = m_portEvents.front();
        m_portEvents.erase(m_portEvents.begin());
        if (event == ePortEvent_Closed)
            PortClosed();
        else if (event == ePortEvent_Ignore)
            IgnorePortNow();
        // An instrument that went away again before its turn came is not opened.
        else if (IsPortConnected())
            PortOpened();
    }
}

void CManager::PortClosed()
{
    // Read before the teardown, like the loss text below: m_state is overwritten and the file
    // manager destroyed a few lines on.
    const bool shuttingDown = m_state == eState_Shutdown;
    // The queue is dropped unreported and the window's status line says only
    // that the instrument went: what the unplug cost is told in a box.
    const wxString lost = m_fileManager ? m_fileManager->TakeDisconnectLoss() : wxString();
    m_state = eState_Idle;
    m_connectionNumber = 0;
    m_invalidate->Reset();
    m_failureShown.clear();
    // Queue entries hold raw pointers to these clients, so nothing may run the queue between this
    // call and QueueDelete.
    Shutdown_DestroyProtocolManagers();
    QueueDelete();
    m_touched.clear();
    DropHeld(wxS("the instrument it was asked for was disconnected while it waited"));
    m_window.SetStatusLabel(wxS("Not connected"), ProtocolManager::ICallback::kConnectionField);
    m_window.OnUSBClosed();
    // A second time, to drop what was enqueued while the clients were destroyed and the window was
    // told. Reports from the old instrument must not reach the next one.
    m_invalidate->Reset();
    m_features->OnClose();
    if (!lost.empty())
        m_window.OnErrorDialog(wxS("Instrument disconnected. ") + lost, wxS("Operation Failed"));
    // The instrument went away before it acknowledged the shut-down: the shut-down is complete all the same.
    if (shuttingDown)
        ReportShutdownComplete();
}

void CManager::Shutdown_DestroyProtocolManagers()
{
    m_fileManager.reset();
    m_notifyer.reset();
    m_display.reset();
    m_instrCtrl.reset();
    m_midix.reset();
}

void CManager::OnPortError(const wxString& text)
{
    SetStatusLabel(text);
}

void CManager::OnPortErrorDialog(const wxString& message, const wxString& title)
{
    ShowMessageDialog(message, title);
}

void CManager::ShowMessageDialog(const wxString& message, const wxString& title)
{
    wxMessageDialog dialog(nullptr, message, title, wxOK | wxICON_WARNING);
    // Runs a nested event loop: timers, replies and port events can be handled before it returns,
    // so callers must not count on the state they saw before.
    dialog.ShowModal();
}

bool CManager::IsPortConnected() const
{
    const Brusk::Port::CPortUSB* port = m_portManager ? m_portManager->GetPort() : nullptr;
    return port && port->IsConnected();
}

// Sends the report to whoever asked. Even in multi mode, a shut-down the window asked for is
// answered to the window; the port manager hears only of one that came through
// Select_OnShutdownRequest.
void CManager::ReportShutdownComplete()
{
    if (m_portMode == ePortMode_Multi && m_selectShutdownPending)
    {
        // Cleared before the call, since the port manager may go straight on to another
        // connection, whose shut-down must not find the old request still set.
        m_selectShutdownPending = false;
        m_portManager->Select_OnShutdownCompleted();
    }
    else
        m_window.OnShutdown();
}

// Returns 0 when the shut-down is complete or has been started, and 2 when work in progress
// forbids it. A caller must not take 0 for the end: completion comes through
// ReportShutdownComplete, which may be called before or after the return.
int CManager::Shutdown()
{
    if (!IsPortConnected())
    {
        ReportShutdownComplete();
        return 0;
    }
    // Not only a running request queue: a feature packing or unpacking an archive, or waiting in a dialog, has
    // no queue running, and held work has none yet; closing now would drop them unsaid.
    if (GetWorkInProgress().Any())
    {
        ShowMessageDialog(wxS("There is an operation in progress. Please cancel this before quitting."),
                          wxS("Operation In Progress"));
        return 2;
    }
    // Each client is tested as well as its protocol flag, because a connected port does not prove
    // that Init_CreateProtocolManagers made them all.
    auto queue = std::make_unique<CQueue>();
    if (Has(CProtocolSpec::eDisplay) && m_display)
        queue->Enqueue(std::make_unique<CUIShutdownNoAck>(m_display.get()));
    if (Has(CProtocolSpec::eInstrCtrl) && m_instrCtrl)
        queue->Enqueue(std::make_unique<CInstrCtrlEnable>(m_instrCtrl.get(), false));
    if (Has(CProtocolSpec::eNoteForwarding) && m_midix)
        queue->Enqueue(std::make_unique<CMIDIXEnable>(m_midix.get(), false));
    if (Has(CProtocolSpec::eFileTransfer) && m_fileManager)
        queue->Enqueue(std::make_unique<CFTReqInvalidateEnable>(m_fileManager.get(), false));
    // Set before the queue starts, so that an end reached inside QueueStart is still handled as a
    // shut-down.
    m_state = eState_Shutdown;
    QueueStart(std::move(queue), eBusy_Announce);
    return 0;
}

void CManager::Select_OnShutdownRequest()
{
    // Set before the call, because Shutdown reports completion before it returns when no port is
    // connected. A refusal takes it back, or a later shut-down by the window would be answered to
    // the port manager.
    m_selectShutdownPending = true;
    if (Shutdown() != 0)
        m_selectShutdownPending = false;
}

void CManager::IgnorePort()
{
    // The start-up queue it deletes may still be below a loop when the call comes.
    m_deferred.CallAfter([this] {
        // Tested when the postponed call runs, not when it was asked for: a nested loop may have
        // begun in between.
        if (!PortEvent_Defer(ePortEvent_Ignore))
            IgnorePortNow();
    });
}

void CManager::IgnorePortNow()
{
    // A start-up sequence of the given-up instrument never gets its answers.
    if (m_state == eState_Startup)
    {
        // Only the queue goes here. The clients are left for PortClosed.
        QueueDelete();
        m_state = eState_Idle;
    }
    if (!m_portManager)
        return;
    if (m_portMode == ePortMode_Multi)
    {
        // In multi mode the user chooses again; in single mode there is no choice, so the port
        // itself is told to ignore the instrument.
        m_portManager->DisconnectSelected();
        m_portManager->OpenSelectDialog();
    }
    else if (Brusk::Port::CPortUSB* port = m_portManager->GetPort())
        port->Ignore();
}

// --- Report routing ------------------------------------------------------------------------------

Brusk::FileManager::ICallback* CManager::GetNotifyer()
{
    // A working feature takes the reports in place of the registered listeners. They get them
    // again once no feature works.
    if (m_features->IsWorking())
        return m_features->GetWorking();
    if (m_notifyer)
        return m_notifyer.get();
    return &g_dummyNotifyer;
}

void CManager::SetStatusLabel(const wxString& text)
{
    m_window.SetStatusLabel(text, 0);
}

Brusk::FileManager::ICommand::EResult CManager::RegisterCallback(unsigned partition, Brusk::FileManager::ICallback* callback)
{
    if (!m_notifyer || !m_fileManager)
        return ICommand::kResult_Success;
    // This manager registers with the file manager once per partition, for the first listener; a
    // second listener makes the count 2 and is served by the notifyer alone. Callers get
    // kResult_Success in every case, even without a connection, and so cannot tell from it whether
    // they were registered.
    if (m_notifyer->RegisterCallback(partition, callback) == ICommand::kResult_Success &&
        m_notifyer->GetListenerCnt(partition) == 1)
        m_fileManager->RegisterCallback(partition, this);
    return ICommand::kResult_Success;
}

void CManager::OnState(unsigned partition, EFmState state, wxString const& text)
{
    OnState(partition, state, state, text);
}

void CManager::OnState(unsigned partition, EFmState state, EFmState othersState, wxString const& text)
{
    if (state == Brusk::FileManager::ICallback::kState_Error && m_processor)
    {
        // The failure is noted, but the queue stays at its entry; apart from the content-version
        // query below, it moves on with the Ready report.
        m_processor->OnQueueEntryFailed();
        // The file manager keeps the detail of this failure only until a command that joins
        // the running queue starts its detail afresh.
        if (m_failureDetail.empty() && m_fileManager)
            m_failureDetail = m_fileManager->GetDetailedErrorString();
        // The content-version query has no completion of its own: its failure ends it.
        if (dynamic_cast<CFTQryContentVersion*>(m_processor->GetCurrent()))
            QueueResume(eWaits_FileManager);
    }
    if (state == Brusk::FileManager::ICallback::kState_Ready && m_processor && m_processor->GetQueue())
    {
        // Ready becomes an entry of the queue, so listeners hear it when the queue comes to it and
        // not between two requests. The receiver is chosen now, not when the entry runs. It must
        // be enqueued before the resume, or the queue could end without it.
        m_processor->GetQueue()->Enqueue(
            std::make_unique<CFTNotifyState>(GetNotifyer(), partition, Brusk::FileManager::ICallback::kState_Ready, othersState, text));
        QueueResume(eWaits_FileManager);
        return;
    }
    // A feature gets only the state meant for it; othersState goes to the notifyer, which knows
    // the other listeners.
    if (m_features->IsWorking())
        m_features->GetWorking()->OnState(partition, state, text);
    else
        GetNotifyer()->OnState(partition, state, othersState, text);
}

void CManager::OnCommandStarted(unsigned partition, ECommand command, wxString const& text)
{
    if (Has(CProtocolSpec::eDisplay) && m_display)
    {
        // Sent directly and not as queue entries, so the text neither waits for the running
        // request nor holds it up.
        m_display->ResetProgressMemory();
        m_display->SendTextAsyncNoAck(DisplayTextOf(command));
    }
    GetNotifyer()->OnCommandStarted(partition, command, text);
}

bool CManager::OnCommandProgress(unsigned partition, ECommand command, SInfo const& info)
{
    if (Has(CProtocolSpec::eDisplay) && m_display && HasDisplayProgress(command))
        m_display->SendProgressAsyncNoAck(int(info.percent));
    return GetNotifyer()->OnCommandProgress(partition, command, info);
}

void CManager::OnCommandCompleted(SCmdInfo const& info)
{
    if (m_processor)
    {
        // A cancelled command is kept apart from a failed one, so that the queue can end as
        // eResultCancelled, which shows no error box. The queue does not move on here but at the
        // Ready report.
        if (info.result == Brusk::FileManager::ICallback::kResult_Cancelled)
            m_processor->OnQueueEntryCancelled();
        else if (info.result != Brusk::FileManager::ICallback::kResult_Success)
            m_processor->OnQueueEntryFailed();
    }
    // A download that an error breaks off never completes, so only an ended
    // one leaves a result here.
    if (info.command == kCommand_Download && !info.detail.empty())
        m_downloadSucceeded[wxFileName(info.detail).GetFullName()] =
            info.result == Brusk::FileManager::ICallback::kResult_Success;
    GetNotifyer()->OnCommandCompleted(info);
}

// Results are kept by file name without folder, so a later download of the same name replaces the
// earlier result. A name listed in m_bundleParts is judged by its parts: with parts A and B and a
// success for A alone, the answer is false.
bool CManager::LatestDownloadSucceeded(wxString const& fullName) const
{
    // The test for an empty list is needed because all_of is true for an empty range, which would
    // call a bundle without parts a success.
    if (auto const parts = m_bundleParts.find(fullName); parts != m_bundleParts.end())
        return !parts->second.empty() && std::all_of(parts->second.begin(), parts->second.end(),
                                                     [&](wxString const& part) {
                                                         auto const written = m_downloadSucceeded.find(part);
                                                         return written != m_downloadSucceeded.end() && written->second;
                                                     });
    auto const found = m_downloadSucceeded.find(fullName);
    return found != m_downloadSucceeded.end() && found->second;
}

void CManager::OnFileState(unsigned partition, Brusk::Protocol::FileTransfer::CFile const& file)
{
    if (m_notifyer)
        m_notifyer->OnFileState(partition, file);
}

// --- Feature reports ------------------------------------------------------------------------------

void CManager::FeatureHandler_OnStarted(EFeatureSpec feature)
{
    // A feature that starts while a request queue runs has just put its first request into that queue.
    if (m_processor && m_queueFeatures == 0)
        m_queueFeatures = feature;
    m_window.OnBusy();
    GetNotifyer()->OnState(kAllPartitions, Brusk::FileManager::ICallback::kState_BusyDownloading, wxS("Feature starting..."));
}

void CManager::FeatureHandler_OnCompleted(EFeatureSpec)
{
    // PortClosed has already told the window and dropped the held work, so a Ready now would speak
    // of an instrument that is gone.
    if (!IsPortConnected())
        return;
    GetNotifyer()->OnState(kAllPartitions, Brusk::FileManager::ICallback::kState_Ready, wxS("Feature ready"));
    m_window.OnReady(eResultOk);
    ReleaseHeldLater();
}

void CManager::FeatureHandler_SetStatusLabel(const wxString& text)
{
    SetStatusLabel(text);
}

void CManager::FeatureHandler_ShowErrorDialog(const wxString& message, const wxString& caption)
{
    // A feature that tells the unplug with what the engine lost has said all
    // the box of the port's closing would: one unplug, one box.
    if (m_fileManager)
        m_fileManager->DisconnectLoss_Shown(message);
    m_progress.OnErrorDialog(message, caption);
}

void CManager::FeatureHandler_CancelEnable(bool enable)
{
    m_progress.OnCancelEnable(enable);
}

void CManager::FeatureHandler_SetFocus(const std::vector<SFileSpec>& files)
{
    m_progress.OnSetFocus(files);
}

int CManager::FeatureHandler_SetProgress(const SInfo& info)
{
    // Gives 1 only for the answer 1 of OnProgress; other answers become 0.
    return m_progress.OnProgress(ProgressOf(info, IProgress::kFeatureCommand)) == 1;
}

void CManager::MIDIX_OnMsg(Brusk::Protocol::MIDIX::CMIDIXEvent& event)
{
    if (Has(CProtocolSpec::eNoteForwarding))
        m_window.OnProtocolEvent(event);
}

void CManager::InstrCtrl_OnStroke(Brusk::Protocol::InstrCtrl::CStrokeEvent& event)
{
    if (Has(CProtocolSpec::eInstrCtrl))
        m_window.OnProtocolEvent(event);
}

// --- Invalidations and dependency refresh ---------------------------------------------------------

void CManager::OnInvalidate(unsigned partition)
{
    // Nothing is re-read at this point. The list comes back through Invalidate_OnSend, when the
    // collecting time is over or a queue ends.
    m_invalidate->Enqueue(partition);
}

void CManager::OnInvalidate(SFileSpec const& spec)
{
    m_invalidate->Enqueue(spec);
}

bool CManager::Invalidate_OnSend(const std::vector<SInvalidate>& pending)
{
    // A refusal loses nothing: CInvalidate keeps the list and offers it again after its retry
    // delay. The re-read needs a queue of its own, so it must not start during start-up, shut-down
    // or a request, nor while the file manager is busy or its transfer queue is held.
    if (m_state != eState_Idle || !m_fileManager || !m_fileManager->IsReady() || m_fileManager->Queue_IsLocked())
        return false;
    // While a feature works the re-reads wait for it, but for those its own queue left behind when it ends before
    // the next step; a feature that waits inside a step (a dialog of its own, an archive's progress) is never run
    // over.
    if (m_features->IsWorking() && (!m_betweenSteps || m_features->IsWaiting()))
        return false;
    Invalidate_Send(pending);
    return true;
}

// Files that follow one another share one request, and a whole partition closes the run, which
// keeps the order of the reports. Files a and b, partition 2, then file c give three entries: a
// with b, partition 2, and c.
void CManager::Invalidate_Send(const std::vector<SInvalidate>& pending)
{
    auto queue = std::make_unique<CQueue>();
    Brusk::FileManager::SFileSpecList run;
    for (const SInvalidate& item : pending)
    {
        if (!item.wholePartition)
        {
            run.push_back(item.spec);
            continue;
        }
        if (!run.empty())
            queue->Enqueue(std::make_unique<CFTReqInvalidateFile>(m_fileManager.get(), std::move(run)));
        // The list may have been moved from, which leaves its content open; the assignment makes
        // it empty for the next run.
        run = {};
        queue->Enqueue(std::make_unique<CFTReqInvalidate>(m_fileManager.get(), item.spec.partition));
    }
    if (!run.empty())
        queue->Enqueue(std::make_unique<CFTReqInvalidateFile>(m_fileManager.get(), std::move(run)));
    // Clears the very list that pending refers to, so pending must not be read after this. It
    // comes before QueueStart so that reports arriving while the queue runs are collected anew and
    // not wiped.
    m_invalidate->Reset();
    m_state = eState_Request;
    // Set before QueueStart, which leaves it alone, so that OnQueueProcessed finds it even if the
    // queue ends at once.
    m_rereadQueue = true;
    // Silent, because nobody asked for this work: neither the window nor a feature is told Busy.
    // The end of the queue can still bring the window a Ready.
    QueueStart(std::move(queue), eBusy_Silent);
}

// Notes in m_touched, once each, the partitions that downloads went to. Re-read entries are no
// downloads, so a re-read adds nothing here and cannot set off another by itself.
void CManager::Hack_FixDep_Add(const CFTBaseQueueEntry& entry)
{
    if (entry.IsDownload() && std::find(m_touched.begin(), m_touched.end(), entry.GetPartition()) == m_touched.end())
        m_touched.push_back(entry.GetPartition());
}

// After a download into a partition that others refer to, looks through those others for files
// whose dependencies are missing and has these re-read. A partition not marked m_referenced ends
// the search at once.
void CManager::Hack_PerhapsEnqueueInvalidate(unsigned partition)
{
    Brusk::Product::SPartition const* changed = Brusk::Product::Get()->GetPartition(partition);
    if (!changed || !changed->m_referenced || !m_fileManager || m_fileManager->GetPartitionCnt() == 0)
        return;
    const unsigned count = std::min(m_fileManager->GetPartitionCnt(), kMaxPartitions);
    for (unsigned i = 0; i < count; ++i)
    {
        Brusk::Product::SPartition const* referrer = Brusk::Product::Get()->GetPartition(i);
        Brusk::FileManager::CPartition const* image = m_fileManager->GetPartitionConst(i);
        // Passes over partitions that cannot hold such references and those without a listener,
        // where a re-read would have nobody to inform.
        if (!referrer || referrer->m_soundPartition || !image || !image->GetProps().IsDepsSupported() ||
            !m_notifyer || m_notifyer->GetListenerCnt(i) < 1)
            continue;
        EnqueueMissingDependencies(*image);
    }
}

void CManager::EnqueueMissingDependencies(Brusk::FileManager::CPartition const& image)
{
    const Brusk::FileManager::Util::CDepWalker walker(*this);
    std::vector<SDepSpec> present, missing;
    for (auto it = image.Begin(); it != image.End(); ++it)
    {
        // The two vectors are reused to save allocations. Left uncleared, a missing dependency of
        // one file could count against the files after it.
        present.clear();
        missing.clear();
        walker.DoesDepsExist(*it->second, present, missing);
        // Enqueues the file and not its partition, so files with complete dependencies are not
        // read again. Enqueue itself passes over a file already pending or one whose partition
        // awaits a full re-read.
        if (!missing.empty())
            m_invalidate->Enqueue(it->second->GetSpec());
    }
}

void CManager::Hack_FixDep_Enqueue()
{
    for (unsigned partition : m_touched)
        Hack_PerhapsEnqueueInvalidate(partition);
}
}  // namespace Brusk::ProtocolManager
