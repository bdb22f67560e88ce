/*
 * Builds the partitions of one instrument model and places piano and sample files into its banks.
 * The constructor creates the piano and sample library partitions first, since the program, synth
 * preset and piano preset partitions record pointers to them as dependencies. ConvertLocation then
 * works in two ways: sample files get a bank from their category, looked up in the table that
 * SampleBankCategories returns, and other types go to the shared piano conversion. The sample
 * library pointer is kept for IsTranscode, while the set list answer is the same for every object.
 */
#include "External/Brusk/Product/NewerModels/Vorta4.h"

#include "External/Brusk/Product/BankCategories.h"
#include "External/Brusk/Product/OlderModels/ModelSetup.h"
#include "External/Brusk/Product/NewerModels/ModelCommon.h"

namespace Brusk::Product
{
using FileSystem::CFileExtension;
using ModelSetup::TypeSpec;

namespace Vorta4Detail
{
constexpr unsigned kPianoBanks[] = {0, 2, 2, 3, 0, 1, 3, 5, 5, 5, 5, 5, 5, 4, 4};
// Passed with the table to ConvertPianoLocation. The table gives 5 at indexes 7 to 12 and 4 at the
// last two.
constexpr unsigned kPianoBankOther = 5;
// The last of the 26 sample banks, counted from 0. It also bounds the category search, so a
// category listed for this bank reaches it by default and not by a match.
constexpr unsigned kSampleBankOther = 25;
// Reported as the new entry when a sample changes bank, because its old entry number means nothing
// in the new one.
constexpr unsigned kNoEntry = 0xFFFFFFFF;

// Used for both programs and synth presets, so the two partitions offer the same categories under
// the same names. The ids are not in numeric order; changing one would give another category that
// name.
void AddProgramCategories(SPartition& partition)
{
    ModelSetup::AddCategories(
        partition, {{9, wxS("Piano Acoustic")}, {23, wxS("Piano Electric")}, {7, wxS("Organ/Acc")},
                    {2, wxS("Wind/Brass")},     {47, wxS("Wind/Brass Solo")}, {11, wxS("Strings")},
                    {48, wxS("Strings Solo")},  {42, wxS("Guitar/Plucked")}, {3, wxS("Tuned Perc")},
                    {13, wxS("Choir/Vocal")},   {1, wxS("Bass")},             {44, wxS("Synth Bass")},
                    {52, wxS("Synth Brass")},   {6, wxS("Synth Lead")},       {45, wxS("Synth Classic")},
                    {46, wxS("Synth Pad")},     {51, wxS("Synth Piano")},     {49, wxS("Synth Strings")},
                    {30, wxS("Seq/Arp")},       {50, wxS("Mellotron")},       {41, wxS("Combi")},
                    {40, wxS("Misc")},          {14, wxS("User")},            {17, wxS("<None>")}});
}
}  // namespace Vorta4Detail

CPartitionPagedTV4::CPartitionPagedTV4(CFileSpec const& spec)
    : SPartitionUserE2P(kPartitionTypePerformance, wxS("Program"), wxS("program"), spec)
{
}

// Pages hold eight places here, against five on the Vorta 3.
wxString CPartitionPagedTV4::FormatEntry(unsigned location) const
{
    return FormatBankPlace(location, 8);
}

CVorta4::CSynthPreset::CSynthPreset(CFileSpec const& spec)
    : SPartitionUserE2P(kPartitionTypeSynth, wxS("Synth Preset"), wxS("synth preset"), spec)
{
}

COrganPresetTV4::COrganPresetTV4(CFileSpec const& spec)
    : SPartitionUserE2P(EPartitionType(5), wxS("Organ Preset"), wxS("organ preset"), spec)
{
}

CPianoPreset::CPianoPreset(CFileSpec const& spec)
    : SPartitionUserE2P(EPartitionType(6), wxS("Piano Preset"), wxS("piano preset"), spec)
{
}

// The piano and sample library partitions have to exist before the blocks below, which store
// pointers to them. A program depends on both, a synth preset on the sample library and a piano
// preset on the piano partition.
CVorta4::CVorta4(SCaps const& caps) : CProductBase(wxS("Tavlo Vorta 4"), caps)
{
    m_versionMin = 90;
    m_versionRecommended = 100;
    m_versionMax = kVersionUnlimited;
    m_backupExt = CFileExtension(wxS("tv4b"));
    m_backupDesc = wxS("Tavlo Vorta 4 Backup");

    auto* piano = new SPartitionPianoV6;
    ModelSetup::AddPianoAndPedal(*this, piano);
    m_sampLib = ModelSetup::AddSampLibV4(*this);

    auto* program = new CPartitionPagedTV4(TypeSpec(wxS("tv4p")));
    Add(program);
    // A program's five sounds come from two partitions in unequal numbers, two pianos and three
    // samples. Each dependency is therefore added by itself with its own label, not as a slot
    // count and a sound count as for the presets below.
    program->AddAsym(CBundleInfo{true, wxS("Program Bundle"), CFileExtension(wxS("tv4pbundle"))});
    program->AddDepAsym(piano, wxS("Piano A"));
    program->AddDepAsym(m_sampLib, wxS("Synth A"));
    program->AddDepAsym(piano, wxS("Piano B"));
    program->AddDepAsym(m_sampLib, wxS("Synth B"));
    program->AddDepAsym(m_sampLib, wxS("Synth C"));
    Vorta4Detail::AddProgramCategories(*program);

    auto* synth = new CSynthPreset(TypeSpec(wxS("tv4y")));
    Add(synth);
    Vorta4Detail::AddProgramCategories(*synth);
    // Three layers with one sample each, so a synth preset refers to at most three sounds.
    SPartition::SDepInfo synthDeps;
    synthDeps.partition2 = m_sampLib;
    synthDeps.slotCount = 3;
    synthDeps.soundsPerSlot = 1;
    synthDeps.slotWord = wxS("Layer");
    synthDeps.slotFmt = SPartition::SDepInfo::eSlotFmt_Letter;
    synth->Add(CBundleInfo{true, wxS("Synth Preset Bundle"), CFileExtension(wxS("tv4ybundle"))}, synthDeps);

    auto* organ = new COrganPresetTV4(TypeSpec(wxS("tv4o")));
    Add(organ);
    // Organ presets get categories but no bundle, as they name no piano or sample that would have
    // to travel with them.
    ModelSetup::AddCategories(*organ, {{18}, {20}, {19}, {26}, {17}});

    auto* pianoPreset = new CPianoPreset(TypeSpec(wxS("tv4n")));
    Add(pianoPreset);
    ModelSetup::AddCategories(*pianoPreset, {{21}, {22}, {23}, {27}, {40}, {24, wxS("Digital")}});
    // Two layers with one piano each, taken from partition1, where the synth presets above fill
    // partition2.
    SPartition::SDepInfo pianoDeps;
    pianoDeps.partition1 = piano;
    pianoDeps.slotCount = 2;
    pianoDeps.soundsPerSlot = 1;
    pianoDeps.slotWord = wxS("Layer");
    pianoDeps.slotFmt = SPartition::SDepInfo::eSlotFmt_Letter;
    pianoPreset->Add(CBundleInfo{true, wxS("Piano Preset Bundle"), CFileExtension(wxS("tv4nbundle"))}, pianoDeps);

    SPartitionSettings* settings = ModelSetup::AddLiveSettingsE2P(*this, wxS("tv4l"), wxS("tv4t"));
    // The settings partition takes a second file type beside the one it was made with, so it is
    // also marked as holding mixed types.
    settings->m_fileSpecs.Add(TypeSpec(wxS("tv4g")));
    settings->m_mixedFileTypes = true;
}

std::span<unsigned const> CVorta4::SampleBankCategories()
{
    return GetSampleBankCategoryTable();
}

int CVorta4::BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                              std::vector<SoundLibrary::CategoryID>& out) const
{
    return Product::BankToCategories(kind, bank, kPianoBanks_Arden6, out);
}

bool CVorta4::IsTranscode(FileSystem::CFile const& file) const
{
    return ModelSetup::IsTranscode(m_sampLib, file, true);
}

// Models 0 and 1 span 29 to 101, which is 73 keys; higher numbers span 21 to 108, which is 88. The
// result is 0 for every number.
int CVorta4::SetModel(unsigned short model)
{
    const bool narrow = model <= 1;
    m_keyboardLoKey = narrow ? 29 : 21;
    m_keyboardHiKey = narrow ? 101 : 108;
    return 0;
}

// One constant object serves all callers, since the answer depends on neither the content version
// nor the caps. The pointer stays good after the model is gone.
SSetListInfo const* CVorta4::GetSetListInfo() const
{
    static const SSetListInfo s_info{true, 0};
    return &s_info;
}

// Returns 0 with newBank and newEntry set for a sample file. A sample that already lies in its
// category's bank keeps its entry: if the category matches index 4, bank 4 entry 7 stays as it is,
// while the same entry in bank 2 becomes bank 4 with kNoEntry.
int CVorta4::ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                             unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const
{
    if (type == FileSystem::CFileType::s_kTSMP)
    {
        // Samples in any other stream type are turned down with 1, and both outputs keep the
        // values the caller put there.
        if (stream != FileStream::kStreamType_VBIN)
            return 1;
        // Banks 0 to 24 are dedicated to one category each; the rest share the last bank.
        const std::span<unsigned const> banks = SampleBankCategories();
        // Clears bits 8 to 15, which the table codes do not use: 0x000C0301 is looked up as
        // 0x000C0001.
        const unsigned code = (category & 0xFFFF0000u) | (category & 0xFF);
        unsigned target = Vorta4Detail::kSampleBankOther;
        // Bounded by the table size as well, so a shorter table cannot be read past its end. The
        // first match wins, and no match leaves the shared last bank.
        for (unsigned i = 0; i < Vorta4Detail::kSampleBankOther && i < banks.size(); ++i)
            if (banks[i] == code)
            {
                target = i;
                break;
            }
        *newBank = target;
        *newEntry = bank == target ? entry : Vorta4Detail::kNoEntry;
        return 0;
    }
    return ModelSetup::ConvertPianoLocation(type, stream, bank, entry, Vorta4Detail::kPianoBanks, Vorta4Detail::kPianoBankOther, newBank,
                                            newEntry);
}
}  // namespace Brusk::Product
