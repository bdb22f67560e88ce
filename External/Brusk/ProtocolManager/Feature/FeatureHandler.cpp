/*
 * Keeps one object for each user-level feature and passes calls and reports between the features
 * and the owner. A feature's slot is the position of its bit, and the same slot indexes both the
 * feature pointers and the working flags. Create fills the slots; until then most calls into a
 * feature just return 1. Calls go down through Acting, reports come back through the Feature_
 * methods, and both note the feature in m_acting, so that GetActing can tell whose work is going
 * on. Destroy clears flags and slots, and OnClose warns the features before it does so.
 */
#include "External/Brusk/ProtocolManager/Feature/FeatureHandler.h"

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Feature/Backup.h"
#include "External/Brusk/FileManager/Feature/Bank.h"
#include "External/Brusk/FileManager/Feature/Bundle.h"
#include "External/Brusk/FileManager/Feature/Export.h"
#include "External/Brusk/FileManager/Feature/ProgramConvert.h"
#include "External/Brusk/FileManager/Feature/Replace.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/Product/ProductBase.h"

#include <cmath>

namespace Brusk::ProtocolManager
{
using namespace Brusk::FileManager::Feature;
using Brusk::FileManager::CLocalFileCollection;
using Brusk::FileManager::CLocalFilePtr;
using Brusk::FileManager::ICommandEx;

namespace FeatureHandlerDetail
{
// A default wxDateTime is not valid, which stands for no override.
wxDateTime& TodayOverride()
{
    static wxDateTime day;
    return day;
}

// An empty function stands for no override.
CFeatureHandler::Factory& FactoryOverride()
{
    static CFeatureHandler::Factory factory;
    return factory;
}

wxDateTime Today()
{
    const wxDateTime& day = TodayOverride();
    return day.IsValid() ? day : wxDateTime::Today();
}
}  // namespace FeatureHandlerDetail

double log2(double value) { return std::log(value) / std::log(2.0); }

// The day is static, so it holds for later handlers too until it is set again; an invalid date
// brings back the real one.
void CFeatureHandler::S_SetTodayForTests(const wxDateTime& day) { FeatureHandlerDetail::TodayOverride() = day; }

// Like the day, this outlasts the handler. It affects features created from now on, and an empty
// factory brings back the built-in ones.
void CFeatureHandler::S_SetFactoryForTests(Factory factory)
{
    FeatureHandlerDetail::FactoryOverride() = std::move(factory);
}

CFeatureHandler::CFeatureHandler(CFeatureSpec enabled, IFeatureHandler& owner) : m_owner(owner), m_enabled(enabled)
{
    Init();
}

CFeatureHandler::~CFeatureHandler() { Destroy(); }

void CFeatureHandler::Init()
{
    for (unsigned i = 0; i < s_kSlotCnt; ++i)
    {
        m_working[i] = false;
        m_features[i] = nullptr;
    }
    m_acting = 0;
}

// The bit's position is its logarithm to base 2: the backup's 2 gives slot 1, the bank's 64 gives
// slot 6. Only meaningful for a single bit, which SlotOf checks first.
unsigned CFeatureHandler::Feature2Index(EFeatureSpec feature) { return unsigned(log2(double(feature))); }

// Gives -1 for anything that is not exactly one feature, and callers must test for it before they
// index. A single bit shares no bit with the number below it: 8 & 7 is 0 and passes as slot 3,
// while 6 & 5 is 4 and is turned away.
int CFeatureHandler::SlotOf(uint32_t feature)
{
    // log2 would turn a sum of bits into the slot of its highest bit (3 into
    // the backup's) and 128 into a slot past the end, so only the single bits
    // of the six features count.
    if (feature < 2 || (feature & (feature - 1)) != 0 || feature >= (1u << s_kSlotCnt))
        return -1;
    return int(Feature2Index(EFeatureSpec(feature)));
}

// The cast is not checked, so T must be the class that belongs to the bit. Null when the slot is
// empty.
template <class T>
T* CFeatureHandler::Feature(EFeatureSpec feature) const
{
    return static_cast<T*>(Get(feature));
}

// For calls that start work. The feature is noted even if its slot is empty; GetActing passes over
// a noted feature that is not working.
template <class T>
T* CFeatureHandler::Acting(EFeatureSpec feature)
{
    m_acting = feature;
    return Feature<T>(feature);
}

// Notes the sender of a report. Null or a feature that is in no slot leaves the earlier note as it
// was.
void CFeatureHandler::Heard(const CFeatureBase* feature)
{
    const uint32_t bit = Get(feature);
    if (bit != s_kNoSlot)
        m_acting = bit;
}

// Dereferences the current product, so one must be set by now.
void CFeatureHandler::Create(ICommandEx& manager) { Create(manager, *Brusk::Product::Get()); }

void CFeatureHandler::Create(EFeatureSpec feature, ICommandEx& manager)
{
    Create(feature, manager, *Brusk::Product::Get());
}

void CFeatureHandler::Create(ICommandEx& manager, const Brusk::Product::CProductBase& model)
{
    for (unsigned slot = 0; slot < s_kSlotCnt; ++slot)
    {
        const auto feature = EFeatureSpec(Index2Feature(slot));
        if (IsEnabled(feature))
            Create(feature, manager, model);
    }
}

// A filled slot is left alone, so calling this again neither replaces a feature nor disturbs its
// work. The override factory is asked first; if it returns null, the built-in class is created.
void CFeatureHandler::Create(EFeatureSpec feature, ICommandEx& manager, const Brusk::Product::CProductBase& model)
{
    const int slot = SlotOf(feature);
    if (slot < 0 || m_features[slot])
        return;
    CFeatureBase* created = nullptr;
    if (const Factory& factory = FeatureHandlerDetail::FactoryOverride())
        created = factory(feature, manager, *this);
    if (created)
    {
        m_features[slot] = created;
        return;
    }
    switch (feature)
    {
    case eFeature_Backup:
    {
        CBackup::SConfig config;
        config.workingDir = manager.GetWorkingDir();
        config.ext = model.GetExt_Backup();
        config.desc = model.GetDesc_Backup();
        // The name holds the day but no time, so two backups of one day are offered the same name.
        config.defaultName =
            "Backup " + FeatureHandlerDetail::Today().Format("%Y-%m-%d") + "." + config.ext.GetString();
        for (unsigned i = 0; i < manager.GetPartitionCnt(); ++i)
        {
            const Brusk::Product::SPartition* description = model.GetPartition(i);
            // Partitions the product does not describe, or does not mark for backup, stay out of
            // the configuration.
            if (!description || !description->m_backup)
                continue;
            const Brusk::FileManager::CPartition* image = manager.GetPartitionConst(i);
            // Comparing by date needs all three: a known partition, unique names and the
            // compare-by-date property. If one is lacking, the partition is still backed up, in
            // the other mode.
            const bool byDate = image && image->IsNamesUnique() && image->GetProps().IsCompareByDate();
            config.partitions.push_back({i, byDate ? CBackup::eMode_UniqueByDate : CBackup::eMode_Other});
        }
        created = new CBackup(manager, *this, std::move(config));
        break;
    }
    case eFeature_Bundle:
        created = new CBundle(manager, *this, model.IsSamplesSupported() ? kSampleSupport_Yes : kSampleSupport_No);
        break;
    case eFeature_Replace:
        created = new CReplace(manager, *this);
        break;
    case eFeature_Export:
        created = new CExport(manager, *this);
        break;
    case eFeature_ProgramConvert:
        created = new CProgramConvert(manager, *this);
        break;
    case eFeature_Bank:
        created = new CBank(manager, *this);
        break;
    default:
        return;
    }
    m_features[slot] = created;
}

void CFeatureHandler::Destroy()
{
    for (unsigned slot = 0; slot < s_kSlotCnt; ++slot)
    {
        if (!IsEnabled(EFeatureSpec(Index2Feature(slot))) || !m_features[slot])
            continue;
        // The flag falls before the deletion and the slot is emptied after it. Whoever asks in
        // between finds the feature no longer working but can still look it up.
        m_working[slot] = false;
        CFeatureBase::S_Delete(m_features[slot]);
        m_features[slot] = nullptr;
    }
}

void CFeatureHandler::Destroy(EFeatureSpec feature)
{
    const int slot = SlotOf(feature);
    if (slot < 0 || (IsEnabled(feature) && !m_features[slot]))
        return;
    m_working[slot] = false;
    CFeatureBase::S_Delete(m_features[slot]);
    m_features[slot] = nullptr;
}

// The order matters. The working feature hears of the closing while it is still in its slot, and
// the flags must be set before Destroy, which empties the slots that MarkClosing walks through.
void CFeatureHandler::OnClose()
{
    if (CFeatureBase* working = GetWorking())
        working->OnClose();
    // A feature inside a modal call outlives this; when the call returns it
    // finds the flag and stops.
    MarkClosing();
    Destroy();
}

void CFeatureHandler::MarkClosing()
{
    for (CFeatureBase* feature : m_features)
        if (feature)
            feature->SetClosing();
}

// Reaches each working feature, not just the first as OnClose does. Slots and flags are read
// afresh on each turn, so a feature may complete inside its OnError.
void CFeatureHandler::OnError(const wxString& text)
{
    for (unsigned slot = 0; slot < s_kSlotCnt; ++slot)
        if (IsEnabled(EFeatureSpec(Index2Feature(slot))) && m_working[slot] && m_features[slot])
            m_features[slot]->OnError(text);
}

bool CFeatureHandler::IsWorking() const
{
    for (unsigned slot = 0; slot < s_kSlotCnt; ++slot)
        if (IsEnabled(EFeatureSpec(Index2Feature(slot))) && m_working[slot])
            return true;
    return false;
}

// A value that is not a single feature, such as 0 or 6, counts as not working.
bool CFeatureHandler::IsWorking(EFeatureSpec feature) const
{
    const int slot = SlotOf(feature);
    return slot >= 0 && m_working[slot];
}

void CFeatureHandler::SetWorking(EFeatureSpec feature, bool working)
{
    const int slot = SlotOf(feature);
    if (slot >= 0)
        m_working[slot] = working;
}

// True while a working feature sits inside a modal call, so its code has yet to return.
bool CFeatureHandler::IsWaiting() const
{
    for (unsigned slot = 0; slot < s_kSlotCnt; ++slot)
        if (IsEnabled(EFeatureSpec(Index2Feature(slot))) && m_working[slot] && m_features[slot] &&
            m_features[slot]->IsInModal())
            return true;
    return false;
}

// The feature last called or heard from wins as long as it works; otherwise the lowest working
// slot is taken, and 0 means that none works. With backup (2) and replace (8) both working and 8
// noted, the answer is 8; once replace completes, it is 2.
uint32_t CFeatureHandler::GetActing() const
{
    if (m_acting != 0 && IsEnabled(EFeatureSpec(m_acting)) && IsWorking(EFeatureSpec(m_acting)))
        return m_acting;
    CFeatureBase* const working = GetWorking();
    return working ? Get(working) : 0;
}

// If several work, the one in the lowest slot is returned.
CFeatureBase* CFeatureHandler::GetWorking() const
{
    for (unsigned slot = 0; slot < s_kSlotCnt; ++slot)
        if (IsEnabled(EFeatureSpec(Index2Feature(slot))) && m_working[slot])
            return m_features[slot];
    return nullptr;
}

// All bits of the value must be enabled: for 6 both backup and bundle. The value 0 asks for
// nothing and passes.
bool CFeatureHandler::IsEnabled(EFeatureSpec feature) const { return (m_enabled.Get() & feature) == feature; }

// Tells whether the slot is as it should be. A disabled feature is not expected to exist and
// passes; an enabled one must have been created.
bool CFeatureHandler::Verify(EFeatureSpec feature) const
{
    const int slot = SlotOf(feature);
    if (slot < 0)
        return false;
    if (!IsEnabled(feature))
        return true;
    return m_features[slot] != nullptr;
}

CFeatureBase* CFeatureHandler::Get(EFeatureSpec feature) const
{
    const int slot = SlotOf(feature);
    return slot < 0 ? nullptr : m_features[slot];
}

uint32_t CFeatureHandler::Get(const CFeatureBase* feature) const
{
    // The test for null keeps a null pointer from matching the first empty slot.
    for (unsigned slot = 0; slot < s_kSlotCnt; ++slot)
        if (feature && m_features[slot] == feature)
            return Index2Feature(slot);
    return s_kNoSlot;
}

// The 1 for a missing feature is the same in the other calls that return int.
int CFeatureHandler::Backup()
{
    CBackup* backup = Acting<CBackup>(eFeature_Backup);
    return backup ? int(backup->Backup()) : 1;
}

int CFeatureHandler::Restore()
{
    CBackup* backup = Acting<CBackup>(eFeature_Backup);
    return backup ? int(backup->Restore()) : 1;
}

int CFeatureHandler::Export()
{
    CExport* feature = Acting<CExport>(eFeature_Export);
    return feature ? feature->Export() : 1;
}

int CFeatureHandler::Bundle_Upload(const std::vector<SFileSpec>& files, CLocalFilePtr bundle, unsigned value)
{
    CBundle* feature = Acting<CBundle>(eFeature_Bundle);
    return feature ? feature->Upload(files, bundle, value) : 1;
}

int CFeatureHandler::Bundle_Download(CLocalFilePtr bundle, const SFileSpec& target, CLocalFileCollection& files)
{
    CBundle* feature = Acting<CBundle>(eFeature_Bundle);
    return feature ? feature->Download(bundle, target, files) : 1;
}

bool CFeatureHandler::Bank_Download(const CLocalFileCollection& files, const SFileSpec& target)
{
    CBank* feature = Acting<CBank>(eFeature_Bank);
    // Only a result of 1 becomes true; any other result and a missing feature both give false.
    return feature && feature->Download(files, target) == 1;
}

// A mere question, so it goes through Feature and leaves the noted feature unchanged.
uint32_t CFeatureHandler::Bank_GetDestination() const
{
    const CBank* feature = Feature<CBank>(eFeature_Bank);
    // All banks (-1) reads as the unset bank.
    return feature ? uint32_t(feature->GetDestination()) : 0xFFFFFFFF;
}

CLocalFileCollection CFeatureHandler::Bank_GetFileList() const
{
    const CBank* feature = Feature<CBank>(eFeature_Bank);
    return feature ? feature->GetFileList() : CLocalFileCollection();
}

int CFeatureHandler::Replace(const SFileSpec& file)
{
    CReplace* feature = Acting<CReplace>(eFeature_Replace);
    return feature ? feature->Replace(file) : 1;
}

int CFeatureHandler::Replace(const SFileSpec& file, CLocalFilePtr with,
                             const Brusk::FileManager::Util::SChosenSound& chosen)
{
    CReplace* feature = Acting<CReplace>(eFeature_Replace);
    return feature ? feature->Replace(file, with, chosen) : 1;
}

int CFeatureHandler::Relink(const SFileSpec& file)
{
    CReplace* feature = Acting<CReplace>(eFeature_Replace);
    return feature ? feature->Relink(file) : 1;
}

int CFeatureHandler::RelinkDep(const std::vector<SFileSpec>& files, unsigned row)
{
    CReplace* feature = Acting<CReplace>(eFeature_Replace);
    return feature ? feature->RelinkDep(files, row) : 1;
}

int CFeatureHandler::Replace(const SFileSpec& file, const Brusk::FileManager::Util::SChosenSound& chosen)
{
    CReplace* feature = Acting<CReplace>(eFeature_Replace);
    return feature ? feature->Replace(file, chosen) : 1;
}

int CFeatureHandler::Relink(const SFileSpec& file, const Brusk::FileManager::Util::SChosenSound& chosen)
{
    CReplace* feature = Acting<CReplace>(eFeature_Replace);
    return feature ? feature->Relink(file, chosen) : 1;
}

int CFeatureHandler::RelinkDep(const std::vector<SFileSpec>& files, unsigned row,
                               const std::vector<Brusk::FileManager::Util::SChosenSound>& chosen)
{
    CReplace* feature = Acting<CReplace>(eFeature_Replace);
    return feature ? feature->RelinkDep(files, row, chosen) : 1;
}

bool CFeatureHandler::Replace_IsBusy() const
{
    // The checked cast gives null if an override factory put some other class into the slot; that
    // then counts as not busy.
    const auto* feature = dynamic_cast<const CReplace*>(Get(eFeature_Replace));
    // The working flag rises only after the owner has handled the start, so the feature's own
    // state is asked as well. Either one is enough.
    return feature && (feature->GetState() != CReplace::kState_Idle || IsWorking(eFeature_Replace));
}

wxString CFeatureHandler::Replace_GetRefusal() const
{
    const auto* feature = dynamic_cast<const CReplace*>(Get(eFeature_Replace));
    return feature ? feature->GetRefusal() : wxString();
}

int CFeatureHandler::Hack_ProgramConvert(const std::vector<uint32_t>& values)
{
    CProgramConvert* feature = Acting<CProgramConvert>(eFeature_ProgramConvert);
    return feature ? feature->Convert(values) : 1;
}

// The feature is noted before the owner is told, but GetActing does not name it until the flag is
// set below. A sender without a slot is ignored altogether.
void CFeatureHandler::Feature_OnStarted(CFeatureBase* feature)
{
    const uint32_t bit = Get(feature);
    if (bit == s_kNoSlot)
        return;
    m_acting = bit;
    // The owner handles "started" before the feature counts as working.
    m_owner.FeatureHandler_OnStarted(EFeatureSpec(bit));
    SetWorking(EFeatureSpec(bit), true);
}

void CFeatureHandler::Feature_OnCompleted(CFeatureBase* feature)
{
    const uint32_t bit = Get(feature);
    if (bit == s_kNoSlot)
        return;
    // The reverse of the start: the flag falls first, so that the owner, while handling the
    // completion, already sees the feature as idle.
    SetWorking(EFeatureSpec(bit), false);
    m_owner.FeatureHandler_OnCompleted(EFeatureSpec(bit));
}

// The text is passed on even if the sender is in no slot; only the note is skipped then.
void CFeatureHandler::Feature_SetStatusLabel(CFeatureBase* feature, const wxString& text)
{
    Heard(feature);
    m_owner.FeatureHandler_SetStatusLabel(text);
}

void CFeatureHandler::Feature_ShowErrorDialog(CFeatureBase* feature, const wxString& message, const wxString& caption)
{
    // Noted before the box opens, so that GetActing can name this feature while the box is up.
    Heard(feature);
    // The box turns the event loop inside the feature's step, as the feature's own dialogs do.
    if (!feature)
        return m_owner.FeatureHandler_ShowErrorDialog(message, caption);
    feature->RunGuarded([&] {
        m_owner.FeatureHandler_ShowErrorDialog(message, caption);
        return 0;
    });
}

// The owner's return value goes straight back to the feature that reported the progress.
int CFeatureHandler::Feature_SetProgress(CFeatureBase* feature, const Brusk::FileManager::ICallback::SInfo& info)
{
    Heard(feature);
    return m_owner.FeatureHandler_SetProgress(info);
}

void CFeatureHandler::Feature_CancelEnable(CFeatureBase* feature, bool enable)
{
    Heard(feature);
    m_owner.FeatureHandler_CancelEnable(enable);
}

void CFeatureHandler::Feature_SetFocus(CFeatureBase* feature, const std::vector<SFileSpec>& files)
{
    // As in the other reports, the sender is noted first, so the owner can ask GetActing whose
    // files these are.
    Heard(feature);
    m_owner.FeatureHandler_SetFocus(files);
}
}  // namespace Brusk::ProtocolManager
