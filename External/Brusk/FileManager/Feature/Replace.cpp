/*
 * Carries out the user's request to replace a sound or to point programs at another one, as a
 * single batch of instrument commands. A request first settles its plan through dialogs and
 * message boxes, then checks that the sounds the user confirmed are unchanged, then locks the
 * command queue and collects deletes, a download and dependency updates in that order. Unlocking
 * the queue ends the request's own part; from there the callbacks move m_state along as commands
 * complete. m_state also refuses a second request while one is open, while m_running stays set
 * until the whole batch has ended. OnReady reports success, and failures and cancellations come
 * together in End, which tells the owner and names sounds deleted without their replacement being
 * written.
 */
#include "External/Brusk/FileManager/Feature/Replace.h"

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Rules/CmpFiles.h"
#include "External/Brusk/FileManager/Rules/DepHelpers.h"
#include "External/Brusk/FileStream/MetaData.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/Product/ProductBase.h"
#include "External/Brusk/Protocol/FileTransfer/File.h"

#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include <cstring>
#include <set>
#include <utility>

namespace Brusk::FileManager::Feature
{
// These two texts become m_opName and so appear in status lines and captions, as in "Substitute
// failed: ...".
const wxString kReplace = wxS("Substitute");
const wxString kRelink = wxS("Relink");

namespace ReplaceDetail
{
IReplaceDialogMaker*& Maker()
{
    // A function-local static exists from the first call on, so the maker can be installed during
    // program start without depending on the order in which globals are initialised.
    static IReplaceDialogMaker* maker = nullptr;
    return maker;
}

// Dereferences the product and the partition unchecked, so the index must be one the current
// product knows.
const Product::SPartition& Model(unsigned partition) { return *Product::Get()->GetPartition(partition); }

// At most 127 bytes and a terminating zero, in the encoding the names are read back with.
void SetDepName(SDepSpec& dep, const wxString& name)
{
    // Clearing the whole field first leaves no remains of a longer old name behind the new one,
    // and since the copy below stops one byte short, the last byte stays zero.
    std::memset(dep.name, 0, sizeof dep.name);
    wxScopedCharBuffer bytes = name.mb_str(wxConvLibc);
    // The conversion gives an empty buffer when a character has no form in the C library's
    // encoding; the name is then taken as 8-bit data instead.
    if (bytes.length() == 0)
        bytes = name.To8BitData();
    std::strncpy(dep.name, bytes.data() ? bytes.data() : "", sizeof dep.name - 1);
}

// A dependency in use refers to the sound at `at` named `name`: by its place
// when it holds one, else by its name; a sound of that name in another
// partition is another sound.
bool RefersTo(const SDepSpec& dep, const SFileSpec& at, const wxString& name)
{
    // The partition is compared before either kind of link, so equal bank and location numbers in
    // two partitions do not match.
    if (dep.status == Util::CDepSpec::kStatus_NotInUse || dep.partition != at.partition)
        return false;
    // A link by place is decided by bank and location alone: one to 2:7 matches a sound at 2:7
    // even if the name stored in the link is out of date.
    if (dep.refKind == SDepSpec::eRefByAddress)
        return dep.bank == at.bank && dep.location == at.location;
    return Util::DepHelpersDetail::StoredName(dep) == name;
}

// Points a dependency at the sound at `at` named `name`: a link by place gets
// the new place and the new sound's name with it, so that nothing reading its
// name takes it for the old sound; a link by name gets the name.
void PointAt(SDepSpec& dep, const SFileSpec& at, const wxString& name)
{
    // The partition is set for both kinds of link, because the new sound may live in another
    // partition than the old one.
    dep.partition = at.partition;
    if (dep.refKind == SDepSpec::eRefByAddress)
    {
        dep.bank = at.bank;
        dep.location = at.location;
    }
    SetDepName(dep, name);
}

using Places = std::set<std::pair<uint32_t, uint32_t>>;

// Collects the occupied places as bank and location pairs, a snapshot that NewPlace later compares
// with the changed image.
Places PlacesOf(const CPartition& image)
{
    Places places;
    for (auto it = image.Begin(); it != image.End(); ++it)
        places.emplace(it->second->GetSpec().bank, it->second->GetSpec().location);
    return places;
}

// The place of the one file the image gained since `before` was taken.
bool NewPlace(const CPartition& image, const Places& before, SFileSpec* at)
{
    // With places (0,1) and (0,2) in the snapshot and (0,1), (0,2) and (0,5) in the image, the
    // loop stops at (0,5) and copies that spec out. Without a gain the caller's spec keeps its
    // earlier value.
    for (auto it = image.Begin(); it != image.End(); ++it)
    {
        const SFileSpec& spec = it->second->GetSpec();
        if (!before.count({spec.bank, spec.location}))
        {
            *at = spec;
            return true;
        }
    }
    return false;
}
}  // namespace ReplaceDetail

// The pointer is kept but not owned: the interface's destructor is protected, so it cannot be
// deleted through here, and the maker has to outlive the requests that use it.
void SetReplaceDialogMaker(IReplaceDialogMaker* maker) { ReplaceDetail::Maker() = maker; }

CReplace::CReplace(ICommandEx& command, IFeature& owner) : CFeatureBase(command, owner)
{
    // Callbacks are wanted per partition; hidden partitions are left out.
    for (unsigned i = 0; i < m_command.GetPartitionCnt(); ++i)
        if (IsRegisterable(i))
            m_command.RegisterCallback(i, this);
}

CReplace::~CReplace() { DeleteDialog(); }

bool CReplace::IsRegisterable(unsigned partition) const { return !ReplaceDetail::Model(partition).m_hidden; }

void CReplace::DeleteDialog()
{
    // Deleting a null pointer does nothing and the member is cleared afterwards, so this may be
    // called at any point, also twice in a row.
    delete m_dialog;
    m_dialog = nullptr;
}

// On true the dialog is still alive, because the caller has yet to read the choice from it; the
// caller then calls DeleteDialog itself. On false it is already gone and m_dialog must not be
// used.
bool CReplace::RunDialog()
{
    // While the dialog is open this state makes further requests answer busy, and it lets OnState
    // close the dialog when the instrument disconnects.
    m_state = kState_Choosing;
    const int answer = ShowModal(m_dialog->GetDialog());
    m_state = kState_Idle;
    // The modal loop can end because the feature is closing, so an OK is not enough to go on.
    if (answer == wxID_OK && !IsClosing())
        return true;
    DeleteDialog();
    return false;
}

// The sound is recorded at the moment of the call, so the checks in Private_Replace compare
// against what was there when the request came in.
int CReplace::Replace(const SFileSpec& file) { return Replace(file, Util::ChooseSound(m_command, file)); }

int CReplace::Replace(const SFileSpec& file, const Util::SChosenSound& chosen)
{
    // Without a replacement file the request is limited to sound partitions; others are turned
    // away before any dialog opens.
    if (!ReplaceDetail::Model(file.partition).m_soundPartition)
        return 1;
    return Private_Replace(file, CLocalFilePtr(), kMode_Substitute, chosen);
}

int CReplace::Replace(const SFileSpec& file, CLocalFilePtr with)
{
    return Private_Replace(file, with, kMode_Substitute, Util::ChooseSound(m_command, file));
}

int CReplace::Replace(const SFileSpec& file, CLocalFilePtr with, const Util::SChosenSound& chosen)
{
    return Private_Replace(file, with, kMode_Substitute, chosen);
}

int CReplace::Relink(const SFileSpec& file) { return Relink(file, Util::ChooseSound(m_command, file)); }

int CReplace::Relink(const SFileSpec& file, const Util::SChosenSound& chosen)
{
    // For a sound, the programs that use it are relinked. For a file of another partition, the
    // file itself is the program, and one of its own dependencies is pointed elsewhere.
    const Product::SPartition& model = ReplaceDetail::Model(file.partition);
    if (model.m_soundPartition)
        return Private_Replace(file, CLocalFilePtr(), kMode_Relink, chosen);
    unsigned slot = 0;
    // A choice of dependency is needed from two slots on. With fewer, slot 0 is taken, and
    // RelinkDep refuses it if the program's list turns out to be empty.
    if (model.GetDepInfo().GetCnt() >= 2)
    {
        IReplaceDialogMaker* maker = ReplaceDetail::Maker();
        if (!maker || m_state != kState_Idle)
            return 1;
        IDlgDepSelect* dialog = maker->NewDlgDepSelect(m_command, file);
        const int answer = ShowModal(dialog->GetDialog());
        // The index is read before the dialog is deleted, and judged after it, so that each way
        // out frees the dialog.
        const int index = dialog->GetDepIndex();
        delete dialog;
        if (IsClosing() || answer != wxID_OK || index < 0)
            return 1;
        slot = unsigned(index);
    }
    return RelinkDep({file}, slot, {chosen});
}

bool CReplace::GetName(const SFileSpec& file, wxString* name) const
{
    // The name is written only on success, so a caller may keep a fallback ready for a false
    // result.
    const CPartition* image = m_command.GetPartitionConst(file.partition);
    CPartition::CFile* found = nullptr;
    if (!image || image->GetFile(file, &found) != 0 || !found)
        return false;
    *name = found->GetName();
    return true;
}

std::vector<unsigned> CReplace::SlotPartitions(const Product::CDepInfo& info, unsigned slot) const
{
    // The result follows the order of the slot's options, not that of the partitions. An option no
    // partition is named after is skipped, so the list can be shorter than the options or empty.
    std::vector<unsigned> partitions;
    for (const wxString& name : info.GetEntry(slot).options)
        for (unsigned i = 0; i < m_command.GetPartitionCnt(); ++i)
        {
            const CPartition* image = m_command.GetPartitionConst(i);
            if (image && image->GetName() == name)
            {
                partitions.push_back(i);
                break;
            }
        }
    return partitions;
}

void CReplace::EnableMultiDependencyHack(IDlgReplace& dialog) const
{
    // This model's one program slot takes either a piano or a sample.
    if (Product::Get()->GetName() != wxS("Tavlo Kaldo 4"))
        return;
    // The partition is looked up by name and used unchecked, which relies on the product test
    // above.
    const Product::CDepInfo info = Product::Get()->GetPartitionByName(wxS("Program"))->GetDepInfo();
    if (!info.GetEntry(0).options.empty())
        dialog.EnableMultiPartition(SlotPartitions(info, 0));
}

// Turns the comparison of the file with the instrument into two flags. No match gives download
// without deleting a copy. A differing match asks: Yes gives download and deleteCopy, No gives
// neither, so the programs are linked to the copy, and Cancel abandons the request. A match that
// does not differ gives neither flag once the user agrees to a relink.
int CReplace::CheckIfReplacementFileExists(CLocalFilePtr file, unsigned partition, bool* download, bool* deleteCopy,
                                           SFileSpec* copy, Util::SChosenSound* asked)
{
    *download = true;
    *deleteCopy = false;
    const CPartition* image = m_command.GetPartitionConst(partition);
    if (!image)
        return 0;
    Util::SCmpFileResult cmp;
    Util::CmpFile(*image, file, &cmp);
    if (!(cmp.flags & Util::SCmpFileResult::kFlag_Match))
        return 0;
    *copy = cmp.address;
    // Recorded before the message box opens, because the instrument can change while the user is
    // thinking; the caller adds it to the confirmed sounds and has it checked again.
    if (asked)
        *asked = Util::ChooseSound(m_command, cmp.address);
    const wxString entity = ReplaceDetail::Model(partition).GetEntityName();
    const wxString name = file->GetName();
    if (cmp.flags & Util::SCmpFileResult::kFlag_Differs)
    {
        const wxString age = (cmp.flags & Util::SCmpFileResult::kFlag_Older) ? wxS("older") : wxS("newer");
        wxMessageDialog box(nullptr,
                            wxString::Format(wxS("The %s \"%s\" does already exist in instrument. The %s you are "
                                                 "downloading is %s than the one in the instrument.\n\nDo you wish "
                                                 "to replace this %s?"),
                                             entity, name, entity, age, entity),
                            kReplace, wxYES_NO | wxCANCEL | wxICON_QUESTION);
        const int answer = ShowModal(box);
        if (IsClosing())
            return 1;
        if (answer == wxID_YES)
        {
            *deleteCopy = true;
            return 0;
        }
        if (answer == wxID_NO)
        {
            *download = false;
            return 0;
        }
        return 1;
    }
    *download = false;
    // The references are counted for the text of the question; the list that is actually relinked
    // is gathered later, in Private_Replace, for the sound being replaced.
    SFileSpecList users;
    Util::CDepWalker(m_command).GetReferences(cmp.address, users);
    wxMessageDialog box(
        nullptr,
        wxString::Format(wxS("The substitute %s \"%s\" does already exist in instrument and will not be downloaded. "
                             "It is currently used by %zu %ss.\n\nIf you proceed a Relink operation to this %s will "
                             "be performed instead of a Substitute (nothing will be deleted).\n\nDo you wish to "
                             "continue?"),
                         entity, name, users.size(), ReplaceDetail::Model(partition).GetEntityName_Reference(), entity),
        kReplace, wxYES_NO | wxICON_QUESTION);
    const int answer = ShowModal(box);
    return !IsClosing() && answer == wxID_YES ? 0 : 1;
}

// Fills the plan from one of three sources: a file handed in, an instrument sound picked in the
// dialog, or a local file picked there. Nothing is queued here, so giving up at any point needs no
// undoing. The partition starts as the old sound's and changes when the dialog's choice lies in
// another one.
int CReplace::BuildReplaceOperation(EMode mode, const SFileSpec& old, CLocalFilePtr file, SReplace* plan)
{
    plan->partition = old.partition;
    if (!GetName(old, &plan->name))
    {
        m_owner.Feature_SetStatusLabel(
            this, wxString::Format(wxS("%s failed: Unable to get source file information"), m_opName));
        return 1;
    }
    // An empty path means that no file came with the request, so the user is asked for the
    // replacement.
    if (!file->GetFullPath().empty())
    {
        plan->newName = file->GetName();
        plan->file = file;
        // A relink needs just the file's name: download stays false, and Private_Replace looks for
        // a sound of that name on the instrument.
        if (mode == kMode_Relink)
            return 0;
    }
    else
    {
        IReplaceDialogMaker* maker = ReplaceDetail::Maker();
        if (!maker)
            return 1;
        m_dialog = maker->NewDlgReplace(m_command, old.partition,
                                        mode == kMode_Relink ? IDlgReplace::kMode_Relink : IDlgReplace::kMode_Substitute,
                                        plan->name, wxString());
        if (mode == kMode_Relink)
            EnableMultiDependencyHack(*m_dialog);
        if (!RunDialog())
            return 1;
        SReplacement chosen;
        m_dialog->GetReplacement(chosen);
        DeleteDialog();
        // Taken over for both kinds of choice, since a local file comes with the partition it is
        // meant for.
        plan->partition = chosen.spec.partition;
        if (chosen.isInstrumentFile)
        {
            // The dialog's list let the instrument change under it: the sound is the one it listed.
            if (chosen.sound.IsPlace())
                plan->confirmed.push_back(chosen.sound);
            if (!GetName(chosen.spec, &plan->newName))
            {
                OnError(m_command.GetDetailedErrorString());
                return 2;
            }
            // With an instrument sound download stays false, so the request becomes a pure relink
            // whichever mode it began in, and the old sound is not deleted.
            plan->newAt = chosen.spec;
            return 0;
        }
        plan->newName = chosen.file->GetName();
        plan->file = chosen.file;
        if (mode == kMode_Relink)
            return 0;
    }
    SFileSpec copy;
    Util::SChosenSound asked;
    if (const int result = CheckIfReplacementFileExists(plan->file, plan->partition, &plan->download,
                                                        &plan->deleteFirst, &copy, &asked))
        return result;
    // The copy the user was asked about is deleted or linked to.
    if (asked.held)
        plan->confirmed.push_back(asked);
    // The copy on the instrument stands in for the file, so links by place must go to where it is.
    if (!plan->download)
        plan->newAt = copy;
    // The copy may be the very sound being replaced. It is then listed once, as the old sound
    // below; listing it here too would queue two deletes for one place.
    if (plan->deleteFirst && copy != old)
        plan->deleteList.push_back(copy);
    // Set even when the copy is kept; the deletes are queued only together with a download, so in
    // that case the list has no effect.
    plan->deleteFirst = true;
    plan->deleteList.push_back(old);
    return 0;
}

void CReplace::AbortWithError(const wxString& text)
{
    // The collected commands are discarded before the error is reported, because reporting opens a
    // dialog and the queue should not stay locked behind it.
    m_command.Queue_Abort();
    OnError(text);
}

bool CReplace::Changed(const SReplace& plan) { return Changed(plan.confirmed); }

bool CReplace::Changed(const std::vector<Util::SChosenSound>& confirmed)
{
    // Stops at the first sound that changed. Its text goes both to the status line and to
    // m_refusal, where the caller of the request can fetch it.
    for (const Util::SChosenSound& sound : confirmed)
        if (const wxString changed = Util::WhatChanged(m_command, sound); !changed.empty())
        {
            m_refusal = changed;
            m_owner.Feature_SetStatusLabel(this, wxString::Format(wxS("%s not carried out: %s."), m_opName, changed));
            return true;
        }
    return false;
}

// Runs in two halves around Queue_Lock. Before it, a return simply drops the plan; after it, each
// failing way out must abort the queue, or the collected commands would stay behind the lock.
int CReplace::Private_Replace(const SFileSpec& old, CLocalFilePtr file, EMode mode, const Util::SChosenSound& chosen)
{
    m_refusal.clear();
    if (m_state != kState_Idle)
    {
        m_refusal = wxS("Instrument seems busy");
        m_owner.Feature_SetStatusLabel(this, wxString::Format(wxS("Unable to %s: Instrument seems busy."), m_opName));
        return 1;
    }
    m_opName = mode == kMode_Relink ? kRelink : kReplace;
    m_focus.clear();
    // The programs that use the sound are found by its name too: a sound
    // whose details the instrument refused shows none, and its users by name
    // would be left pointing at a sound that is gone.
    if (const CPartition* image = m_command.GetPartitionConst(old.partition))
    {
        CPartition::CFile* found = nullptr;
        if (image->GetFile(old, &found) == 0 && found && found->GetName() == Protocol::FileTransfer::kUnreadFileName &&
            found->GetSize() == FileStream::CMetaData::s_kNone)
        {
            // Banks and locations count from 0 inside and from 1 for the user: bank 0, location 4
            // is shown as 1:5.
            m_refusal = wxString::Format(
                wxS("The instrument did not give the details of the file at %u:%u of the %s partition, so its name "
                    "is not known, and the programs that use it by its name cannot be found.\n\nPlease try again "
                    "once the partition has been read; if the file cannot be read, re-connect the USB cable."),
                old.bank + 1, old.location + 1, image->GetName());
            OnError(m_refusal);
            return 1;
        }
    }
    SReplace plan;
    // The sound may have been chosen in a question that is over (a drop's
    // offer), and the sound dialog and the questions below let the instrument
    // change under them: the commands act only on the sounds the user
    // confirmed, known by their content. A renamed sound is still the one
    // chosen, and is relinked under the name it has now.
    plan.confirmed.push_back(chosen);
    // Checked once before any dialog, so that the user is not asked about a sound that is already
    // gone, and again after the plan is made, which also covers the sounds confirmed in between.
    if (Changed(plan))
        return 1;
    if (BuildReplaceOperation(mode, old, file, &plan) != 0 || IsClosing())
        return 1;
    if (Changed(plan))
        return 1;
    // Read again because the name may have changed while the dialogs were open, and RefersTo finds
    // links by name through it.
    if (!GetName(old, &plan.name))
    {
        m_owner.Feature_SetStatusLabel(
            this, wxString::Format(wxS("%s failed: Unable to get source file information"), m_opName));
        return 1;
    }
    if (plan.file->DoesExist())
        m_command.SetWorkingDir(wxFileName(plan.file->GetFullPath()).GetPath(wxPATH_GET_VOLUME));

    // The users are gathered before anything is queued, while the old sound is still in the image.
    SFileSpecList users;
    if (Util::CDepWalker(m_command).GetReferences(old, users) != 0)
    {
        m_owner.Feature_SetStatusLabel(
            this, wxString::Format(wxS("%s failed: Unable to get references to this sound."), m_opName));
        return 1;
    }
    if (!m_command.Queue_Lock())
    {
        OnError(m_command.GetDetailedErrorString());
        return 1;
    }
    // Names are noted before DeleteAsync, while they can still be looked up, and in the order of
    // the deletes, because the callbacks match them to commands by position alone.
    ForgetDeleted();
    if (plan.download && plan.deleteFirst)
        for (const SFileSpec& at : plan.deleteList)
        {
            wxString name;
            m_deletesLeft.push_back(GetName(at, &name) ? name : plan.name);
        }
    m_newName = plan.newName;
    if (plan.download)
    {
        // Deletes go ahead of the download so that the old sound's place is free for the new one.
        if (plan.deleteFirst && m_command.DeleteAsync(plan.deleteList) != ICommand::kResult_Success)
        {
            AbortWithError(m_command.GetDetailedErrorString());
            return 1;
        }
        ICommand::SDownloadSpec target;
        target.partition = plan.partition;
        target.bank = old.bank;
        target.location = old.location;
        const CPartition* image = m_command.GetPartitionConst(plan.partition);
        // Where banks are dedicated, the file's own bank has to agree with the place aimed at, so
        // its metadata must be readable before the download is queued.
        if (image && image->HasDedicatedBanks())
        {
            FileStream::EResult read = FileStream::kResult_Error;
            const FileStream::CMetaData* meta = plan.file->GetMetaData(&read);
            if (read != FileStream::kResult_Success)
            {
                AbortWithError(plan.file->GetErrorStringLong());
                return 1;
            }
            // A file of another bank goes where the file manager places it.
            if (meta->GetBank() != old.bank)
                target.bank = target.location = 0xFFFFFFFF;
        }
        CLocalFileCollection files;
        files.Add(plan.file);
        // Taken between the deletes and the download: a place the deletes have emptied is then not
        // in the snapshot, and a new sound landing there still counts as gained.
        const ReplaceDetail::Places before = image ? ReplaceDetail::PlacesOf(*image) : ReplaceDetail::Places();
        if (m_command.DownloadAsyncStrict(target, files, ICommand::kReplaceNever) != ICommand::kResult_Success)
        {
            AbortWithError(m_command.GetDetailedErrorString());
            return 1;
        }
        // The image holds the planned download already; links by place follow it there.
        if (image)
            ReplaceDetail::NewPlace(*image, before, &plan.newAt);
    }
    else if (plan.newAt.partition != plan.partition)
    {
        // A relink to a file named on the computer: the sound of that name on the instrument.
        const CPartition* image = m_command.GetPartitionConst(plan.partition);
        // If no sound has that name, newAt stays without a partition. Links by name can still be
        // changed, but the first link by place makes the loop below abort.
        CPartition::CFile* named = nullptr;
        if (image && image->GetFile(plan.newName, &named, CPartition::kCase_Sensitive) == 0 && named)
            plan.newAt = named->GetSpec();
    }

    // Counts the dependency updates queued, one for each program however many of its links change;
    // OnCommandCompleted counts them down again.
    m_relinkCnt = 0;
    for (const SFileSpec& user : users)
    {
        const CPartition* image = m_command.GetPartitionConst(user.partition);
        CPartition::CFile* program = nullptr;
        if (!image || image->GetFile(user, &program) != 0 || !program)
        {
            AbortWithError(m_command.GetDetailedErrorString());
            return 1;
        }
        // Works on a copy of the list and sends it back whole, so the links that do not refer to
        // the old sound go along unchanged.
        std::vector<SDepSpec> deps = program->GetDeps();
        for (SDepSpec& dep : deps)
            if (ReplaceDetail::RefersTo(dep, old, plan.name))
            {
                // A link by place must not keep pointing at the old sound.
                if (dep.refKind == SDepSpec::eRefByAddress && plan.newAt.partition != plan.partition)
                {
                    AbortWithError(wxS("Unable to get source file information"));
                    return 1;
                }
                ReplaceDetail::PointAt(dep, SFileSpec(plan.partition, plan.newAt.bank, plan.newAt.location),
                                       plan.newName);
            }
        if (m_command.SetDependencyAsync(user, deps) != ICommand::kResult_Success)
        {
            AbortWithError(m_command.GetDetailedErrorString());
            return 1;
        }
        ++m_relinkCnt;
    }
    // Without a download and without a program to change the queue is empty, so it is discarded
    // rather than started. A download with no users still goes ahead.
    if (!plan.download && m_relinkCnt < 1)
    {
        m_owner.Feature_SetStatusLabel(this, wxString::Format(wxS("%s: Nothing to be done."), m_opName));
        m_command.Queue_Abort();
        return 1;
    }
    m_command.Queue_UnLock();
    // A substitution passes from here to deleted and then to relinking as its commands complete. A
    // pure relink has neither delete nor download, so it stays in this state until OnReady ends
    // it.
    m_state = kState_Started;
    m_running = true;
    m_owner.Feature_OnStarted(this);
    return 0;
}

int CReplace::RelinkDep(const std::vector<SFileSpec>& programs, unsigned index)
{
    std::vector<Util::SChosenSound> chosen;
    for (const SFileSpec& program : programs)
        chosen.push_back(Util::ChooseSound(m_command, program));
    return RelinkDep(programs, index, chosen);
}

int CReplace::RelinkDep(const std::vector<SFileSpec>& programs, unsigned index,
                        const std::vector<Util::SChosenSound>& chosenPrograms)
{
    // Returning 1 from the helper lets a refusal set its status text and leave the method in one
    // statement.
    const auto status = [this](const char* text) {
        m_owner.Feature_SetStatusLabel(this, wxString(wxS("Unable to relink: ")) + text);
        return 1;
    };
    m_refusal.clear();
    if (m_state != kState_Idle)
    {
        m_refusal = wxS("Instrument seems busy");
        return status("Instrument seems busy.");
    }
    m_opName = kRelink;
    m_focus.clear();
    // The first program is read below to set up the dialog, so an empty list has to end here.
    if (programs.empty())
        return 1;
    // The programs may have been chosen before a question that is over (the dependency's) or before the
    // request waited; the sound dialog below lets the instrument change under it too.
    if (Changed(chosenPrograms))
        return 1;
    // The first program stands for all of them in the dialog: its current link, its partition and
    // the options of its slot decide what is offered.
    const SFileSpec& first = programs.front();
    const CPartition* image = m_command.GetPartitionConst(first.partition);
    CPartition::CFile* program = nullptr;
    if (!image || image->GetFile(first, &program) != 0 || !program)
        return status("Cannot find source file.");
    const std::vector<SDepSpec> firstDeps = program->GetDeps();
    if (index >= firstDeps.size())
        return status("Incorrect dep index.");
    IReplaceDialogMaker* maker = ReplaceDetail::Maker();
    if (!maker)
        return 1;

    const SDepSpec current = firstDeps[index];
    const Util::CDepSpec describe(m_command, current, image->GetName(),
                                  ReplaceDetail::Model(current.partition).GetEntityName());
    m_dialog = maker->NewDlgReplace(m_command, describe.GetPartition(), IDlgReplace::kMode_RelinkDep,
                                    describe.GetName(), ReplaceDetail::Model(first.partition).GetEntityName());
    const Product::CDepInfo info = ReplaceDetail::Model(first.partition).GetDepInfo();
    if (!info.GetEntry(index).options.empty())
        m_dialog->EnableMultiPartition(SlotPartitions(info, index));
    if (!RunDialog())
        return 1;
    SReplacement chosen;
    m_dialog->GetReplacement(chosen);
    DeleteDialog();
    // The programs are checked a second time together with the chosen sound, since both could
    // change while the dialog was open.
    std::vector<Util::SChosenSound> confirmed = chosenPrograms;
    if (chosen.isInstrumentFile && chosen.sound.IsPlace())
        confirmed.push_back(chosen.sound);
    if (Changed(confirmed))
        return 1;

    if (!m_command.Queue_Lock())
    {
        OnError(m_command.GetDetailedErrorString());
        return 1;
    }
    if (!chosen.isInstrumentFile)
    {
        m_command.Queue_Abort();
        return status("Not supported.");
    }
    // There is no delete or download here, so the operation begins in the relinking state, where
    // OnCommandCompleted counts the dependency updates.
    m_state = kState_Relinking;
    const CPartition* soundImage = m_command.GetPartitionConst(chosen.spec.partition);
    CPartition::CFile* sound = nullptr;
    if (!soundImage || soundImage->GetFile(chosen.spec, &sound) != 0 || !sound)
    {
        AbortWithError(m_command.GetDetailedErrorString());
        return 1;
    }
    const unsigned soundPartition = sound->GetPartition();
    const wxString soundName = sound->GetName();
    const SFileSpec soundAt = sound->GetSpec();

    // Every list is checked before anything is queued, so a short one sends nothing.
    std::vector<std::vector<SDepSpec>> lists;
    // The programs may differ in the length of their lists, so the slot is tested for each one and
    // not just for the first.
    for (const SFileSpec& at : programs)
    {
        const CPartition* own = m_command.GetPartitionConst(at.partition);
        CPartition::CFile* file = nullptr;
        if (!own || own->GetFile(at, &file) != 0 || !file)
        {
            m_command.Queue_Abort();
            m_state = kState_Idle;
            return status("Cannot find source file.");
        }
        if (index >= file->GetDeps().size())
        {
            m_command.Queue_Abort();
            m_state = kState_Idle;
            return status("Incorrect dep index.");
        }
        lists.push_back(file->GetDeps());
    }
    // With three programs the counter starts at 3 and each completed update takes one off; at 0
    // the state returns to idle, while m_running waits for OnReady.
    m_relinkCnt = int32_t(programs.size());
    for (size_t p = 0; p < programs.size(); ++p)
    {
        std::vector<SDepSpec>& deps = lists[p];
        // The whole list is sent, so the other links get a fresh look: one whose stored name is
        // not found, upper and lower case counting, is marked missing. A link that is found keeps
        // the status it had.
        for (SDepSpec& dep : deps)
        {
            // An unused slot stays unused.
            if (dep.status == Util::CDepSpec::kStatus_NotInUse)
                continue;
            const CPartition* pointsTo = m_command.GetPartitionConst(dep.partition);
            CPartition::CFile* found = nullptr;
            if (!pointsTo ||
                pointsTo->GetFile(Util::DepHelpersDetail::StoredName(dep), &found, CPartition::kCase_Sensitive) != 0)
                dep.status = Util::CDepSpec::kStatus_Missing;
        }
        // Done after the loop, because the loop may just have marked this slot as missing for its
        // old name. Setting it to resolved also brings a slot into use that was unused before.
        SDepSpec& dep = deps[index];
        ReplaceDetail::PointAt(dep, SFileSpec(soundPartition, soundAt.bank, soundAt.location), soundName);
        dep.status = Util::CDepSpec::kStatus_Resolved;
        if (m_command.SetDependencyAsync(programs[p], deps) != ICommand::kResult_Success)
        {
            AbortWithError(m_command.GetDetailedErrorString());
            return 1;
        }
    }
    m_command.Queue_UnLock();
    m_running = true;
    m_owner.Feature_OnStarted(this);
    return 0;
}

void CReplace::OnState(unsigned, ICallback::EState state, const wxString& text)
{
    // Ends the modal loop with a cancel and leaves the deletion to RunDialog, which is still
    // waiting inside ShowModal; deleting the dialog here would pull it from under that call.
    if (m_state == kState_Choosing && state == ICallback::kState_Disconnected)
    {
        if (m_dialog && m_dialog->GetDialog().IsModal())
            m_dialog->GetDialog().EndModal(wxID_CANCEL);
        return;
    }
    // Failures after the last confirmed step (the end of the frame) and the
    // instrument going away end the operation as failed too.
    if (m_running && (state == ICallback::kState_Error || state == ICallback::kState_Unrecoverable ||
                      state == ICallback::kState_Disconnected))
        OnError(text);
}

void CReplace::OnCommandStarted(unsigned, ECommand command, const wxString& text)
{
    if (m_state == kState_Idle)
        return;
    // Once asked for, the sound may be gone, also when no answer comes.
    if (m_running && command == ICallback::kCommand_Delete && !m_deleteAsked && !m_deletesLeft.empty())
    {
        // Deletes are answered in queue order, so the front name belongs to this command. The flag
        // keeps a repeated start notice from moving a second name before the answer comes.
        m_gone.push_back(m_deletesLeft.front());
        m_deletesLeft.erase(m_deletesLeft.begin());
        m_deleteAsked = true;
    }
    m_owner.Feature_SetStatusLabel(this, text);
    m_owner.Feature_CancelEnable(this, m_command.IsCancelSupported(command));
}

bool CReplace::OnCommandProgress(unsigned, ECommand, const SInfo& info)
{
    // The owner's nonzero answer is handed back as true; with no operation under way the answer is
    // false.
    if (m_state == kState_Idle)
        return false;
    return m_owner.Feature_SetProgress(this, info) != 0;
}

void CReplace::OnCommandCompleted(const SCmdInfo& info)
{
    if (!m_running)
        return;
    const bool ok = info.result == ICallback::kResult_Success;
    const bool cancelled = info.result == ICallback::kResult_Cancelled;
    // A cancelled command gets its own wording but ends the operation just as an error does.
    const auto fail = [&] { cancelled ? OnCancel(info.text) : OnError(info.text); };
    // The deletes run in the order they were queued; a refused one left its
    // sound in place, and the download ends the gap.
    if (info.command == ICallback::kCommand_Delete)
    {
        // If the start was announced, the name is already in m_gone and a refusal takes it out
        // again. If it was not, a successful answer moves the name now. Either way m_gone holds
        // the right names before a failure is reported below.
        if (std::exchange(m_deleteAsked, false))
        {
            if (!ok && !m_gone.empty())
                m_gone.pop_back();
        }
        else if (ok && !m_deletesLeft.empty())
        {
            m_gone.push_back(m_deletesLeft.front());
            m_deletesLeft.erase(m_deletesLeft.begin());
        }
    }
    // Whatever the step, a request of the operation that fails fails the operation.
    if (!ok)
        return fail();
    // The replacement has been written, so a failing dependency update after this must not report
    // the deleted sounds as unreplaced.
    if (info.command == ICallback::kCommand_Download)
        ForgetDeleted();
    switch (m_state)
    {
    // The first finished delete is enough to move on; when a copy and the old sound are both
    // deleted, the second answer arrives in the deleted state and changes nothing.
    case kState_Started:
        if (info.command == ICallback::kCommand_Delete)
            m_state = kState_Deleted;
        return;
    case kState_Deleted:
        if (info.command == ICallback::kCommand_Download)
        {
            // The place is taken from the completed command, so the focus goes to where the sound
            // was put even when the file manager chose the bank.
            m_focus.push_back(info.spec);
            m_state = kState_Relinking;
        }
        return;
    case kState_Relinking:
        if (info.command != ICallback::kCommand_SetDependency)
            return;
        if (m_relinkCnt > 0)
            --m_relinkCnt;
        // Idle here means that the last update is confirmed; m_running stays set so that an error
        // at the end of the batch still reaches OnError.
        if (m_relinkCnt == 0)
            m_state = kState_Idle;
        return;
    default:
        return;
    }
}

void CReplace::OnReady()
{
    if (!m_running)
        return;
    // Cleared first, so that later state changes are no longer taken for a failure of this
    // operation, and a ready notice without an operation ends at the test above.
    m_running = false;
    ForgetDeleted();
    if (!m_focus.empty())
    {
        m_owner.Feature_SetFocus(this, m_focus);
        m_focus.clear();
    }
    m_state = kState_Idle;
    m_owner.Feature_OnCompleted(this);
    SInfo done;
    done.percent = 100;
    m_owner.Feature_SetProgress(this, done);
    m_owner.Feature_SetStatusLabel(this, wxString::Format(wxS("%s completed successfully."), m_opName));
}

void CReplace::OnBusy() { m_owner.Feature_OnCompleted(this); }

// Closing ends the operation quietly: the owner is told that it is over, but no status text or
// error box follows.
void CReplace::OnClose()
{
    m_running = false;
    m_state = kState_Idle;
    m_owner.Feature_OnCompleted(this);
}

// The first format takes the operation's name and then the text, the caption takes the name alone,
// so changed wording must keep the number and order of the placeholders.
void CReplace::OnError(const wxString& text) { End(wxS("%s failed: %s"), wxS("%s Failed"), text); }

void CReplace::OnCancel(const wxString& text) { End(wxS("%s not completed: %s"), wxS("%s Not Completed"), text); }

void CReplace::ForgetDeleted()
{
    m_deletesLeft.clear();
    m_gone.clear();
    m_deleteAsked = false;
}

void CReplace::End(const wxString& format, const wxString& caption, const wxString& text)
{
    wxString message = wxString::Format(format, m_opName, text);
    // For a sound "A" deleted ahead of "B", the message adds that A was deleted and B not written.
    // The names have to be used here, before ForgetDeleted clears them.
    for (const wxString& gone : m_gone)
        message += wxString::Format(wxS(" \"%s\" was deleted, but \"%s\", which was to replace it, was not "
                                        "written: the programs that use \"%s\" still name it."),
                                    gone, m_newName, gone);
    ForgetDeleted();
    // Errors found while a request is still being prepared arrive here as well, with the state
    // idle; the owner has not been told of a start then, so it gets no completion either.
    if (m_state != kState_Idle || m_running)
        m_owner.Feature_OnCompleted(this);
    // Reset before the error box opens, because callbacks can arrive while it is shown; with
    // m_running false, answers to the remaining commands are ignored and do not raise further
    // boxes.
    m_state = kState_Idle;
    m_running = false;
    m_owner.Feature_SetStatusLabel(this, message);
    m_owner.Feature_ShowErrorDialog(this, message, wxString::Format(caption, m_opName));
}
}  // namespace Brusk::FileManager::Feature
