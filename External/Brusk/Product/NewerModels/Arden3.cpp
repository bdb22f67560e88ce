/*
 * Sets up the Tavlo Arden 3: version limits, backup format and partitions in the constructor, then
 * category and location answers through overrides. The overrides hold little logic of their own
 * and pass on to the shared setup steps and to the Vorta 3 and Kaldo 5 classes, so a change in
 * those reaches this model too.
 */
#include "External/Brusk/Product/NewerModels/Arden3.h"

#include "External/Brusk/Product/BankCategories.h"
#include "External/Brusk/Product/OlderModels/ModelSetup.h"
#include "External/Brusk/Product/NewerModels/Kaldo5.h"
#include "External/Brusk/Product/NewerModels/ModelCommon.h"
#include "External/Brusk/Product/NewerModels/Vorta3.h"

namespace Brusk::Product
{
using FileSystem::CFileExtension;
using ModelSetup::TypeSpec;

namespace Arden3Detail
{
// Indexed by the bank read minus 1: bank 4 goes to 4, bank 7 to 5, and banks 8 to 14 to 3. Bank 0
// and banks from 15 up take kPianoBankOther.
constexpr unsigned kPianoBanks[] = {0, 2, 2, 4, 0, 1, 5, 3, 3, 3, 3, 3, 3, 3};
constexpr unsigned kPianoBankOther = 3;
}  // namespace Arden3Detail

CArden3::CArden3(SCaps const& caps) : CProductBase(wxS("Tavlo Arden 3"), caps)
{
    m_versionMin = 100;
    m_versionRecommended = 122;
    m_versionMax = kVersionUnlimited;
    m_backupExt = CFileExtension(wxS("ta3b"));
    m_backupDesc = wxS("Tavlo Arden 3 Backup");

    Add(new SPartitionNative(wxS("Piano (Native)")));
    // Kept in a local because the program bundle below refers to it; the flag depends on the OS
    // version in caps.
    SPartition* piano = ModelSetup::NewPiano(caps.osVersion >= 123);
    Add(piano);
    Add(new SPartitionNative(wxS("Piano Pedal (Native)")));
    Add(new SPartitionPedal);
    Add(new SPartitionNative(wxS("Samp Lib (Native)")));
    auto* sampLib = new SPartitionSampLibV2;
    sampLib->m_colCategory = true;
    Add(sampLib);

    auto* program = new CPartitionProgramTA3(TypeSpec(wxS("ta3p")));
    program->m_colCategory = false;
    Add(program);
    // Needs the piano and sample partitions, so both are created first.
    ModelSetup::AddProgramBundle(*program, piano, sampLib, 1, wxS("ta3pbundle"));
    // Entries without a name take the common one; only 23 and 24 are renamed.
    ModelSetup::AddCategories(*program, {{21}, {22}, {23, wxS("EPiano1")}, {24, wxS("EPiano2")}, {25}, {14}, {17}});

    Add(new SPartitionLive(TypeSpec(wxS("ta3l"))));
    Add(new SPartitionSettings(wxS("Settings"), TypeSpec(wxS("ta3s"))));
}

int CArden3::BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                              std::vector<SoundLibrary::CategoryID>& out) const
{
    // Uses the table shared with other code, not the local kPianoBanks, which serves
    // ConvertLocation alone.
    return Product::BankToCategories(kind, bank, kPianoBanks_Arden2, out);
}

void CArden3::AddExtraCategories(unsigned category, std::vector<SoundLibrary::CategoryID>& out) const
{
    CVorta3::MergeWoodWindAndBrass(category, out);
    CKaldo5::MergeSynthCategories(category, out);
}

int CArden3::ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                             unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const
{
    // The category plays no part: piano files move by bank alone.
    return ModelSetup::ConvertPianoLocation(type, stream, bank, entry, Arden3Detail::kPianoBanks,
                                            Arden3Detail::kPianoBankOther, newBank, newEntry);
}
}  // namespace Brusk::Product
