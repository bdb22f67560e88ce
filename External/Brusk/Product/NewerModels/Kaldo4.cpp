/*
 * Describes an instrument whose variants differ in backup kind and key range. The constructor
 * reads caps to choose the backup kind and the sample library partition, and creates the piano and
 * sample partitions before the program bundle, which points at both. SetModel supplies the key
 * range separately, and ConvertLocation moves piano files using the table in this file.
 */
#include "External/Brusk/Product/NewerModels/Kaldo4.h"

#include "External/Brusk/Product/BankCategories.h"
#include "External/Brusk/Product/OlderModels/ModelSetup.h"
#include "External/Brusk/Product/NewerModels/ModelCommon.h"

namespace Brusk::Product
{
using FileSystem::CFileExtension;
using ModelSetup::TypeSpec;

namespace Kaldo4Detail
{
// Used for moving files only; the categories of a bank come from kPianoBanks_Kaldo3HP in
// BankToCategories.
constexpr unsigned kPianoBanks[] = {0, 2, 3, 4, 0, 1, 4};
constexpr unsigned kPianoBankOther = 3;
}  // namespace Kaldo4Detail

CKaldo4::CKaldo4(SCaps const& caps) : CProductBase(wxS("Tavlo Kaldo 4"), caps)
{
    m_versionMin = 100;
    m_versionRecommended = 120;
    m_versionMax = kVersionUnlimited;
    // Model 1 is the stage model; its backups have kept their own kind.
    if (caps.model == 1)
    {
        m_backupExt = CFileExtension(wxS("tk4db"));
        m_backupDesc = wxS("Tavlo Kaldo 4D Backup");
    }
    else
    {
        m_backupExt = CFileExtension(wxS("tk4b"));
        m_backupDesc = wxS("Tavlo Kaldo 4SW/HP Backup");
    }

    Add(new SPartitionNative(wxS("Piano (Native)")));
    Add(new SPartitionNative(wxS("Samp Lib (Native)")));
    auto* piano = new SPartitionPianoV5;
    Add(piano);
    // SPartitionSampLibV2 needs both numbers to be high enough: OS 119 with build 203 still gets
    // SPartitionSampLibV1. The casts give both arms of the conditional one common type.
    SPartition* sampLib = caps.osVersion < 119 || caps.build < 204 ? static_cast<SPartition*>(new SPartitionSampLibV1)
                                                                   : static_cast<SPartition*>(new SPartitionSampLibV2);
    Add(sampLib);

    auto* program = new CPartitionProgramK4(TypeSpec(wxS("tk4p")));
    Add(program);
    SPartition::SDepInfo deps;
    deps.partition1 = piano;
    deps.partition2 = sampLib;
    deps.slotCount = 1;
    deps.soundsPerSlot = 1;
    deps.slotWord = wxS("Slot");
    deps.slotFmt = SPartition::SDepInfo::eSlotFmt_Letter;
    program->Add(CBundleInfo{true, wxS("Program Bundle"), CFileExtension(wxS("tk4pb"))}, deps);
    ModelSetup::AddCategories(*program, {{18}, {19}, {20}, {21}, {22}, {23, wxS("EPiano1")}, {24, wxS("EPiano2")},
                                         {25}, {14}, {17}});

    Add(new SPartitionLive(TypeSpec(wxS("tk4l"))));
    Add(new SPartitionSettings(wxS("Settings"), TypeSpec(wxS("tk4s"))));
}

int CKaldo4::BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                              std::vector<SoundLibrary::CategoryID>& out) const
{
    // The qualified name is needed: a plain call would find this member function, which takes no
    // bank table.
    return Product::BankToCategories(kind, bank, kPianoBanks_Kaldo3HP, out);
}

int CKaldo4::SetModel(unsigned short model)
{
    if (model == 1)
    {
        m_keyboardLoKey = 36;
        m_keyboardHiKey = 96;
        return 0;
    }
    if (model == 2 || model == 3)
    {
        m_keyboardLoKey = 29;
        m_keyboardHiKey = 101;
        return 0;
    }
    // Reached by model 0 too, which CKaldo5 and CKaldo6 accept.
    return 5;
}

int CKaldo4::ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                             unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const
{
    // The category plays no part in the result, unlike in CDorsa2, where it places samples.
    return ModelSetup::ConvertPianoLocation(type, stream, bank, entry, Kaldo4Detail::kPianoBanks,
                                            Kaldo4Detail::kPianoBankOther, newBank, newEntry);
}
}  // namespace Brusk::Product
