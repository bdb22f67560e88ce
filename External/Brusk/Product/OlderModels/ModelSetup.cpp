/*
 * Supplies the building steps that model constructors combine. The Add functions create
 * partitions, set them up and hand them to the model in a fixed order, some returning the pointer
 * so that the caller can adjust it or name it in a bundle rule. Other helpers edit a partition's
 * check and file kind lists in place. The last group maps banks and piano locations through tables
 * passed in by the caller, and keeps no state.
 */
#include "External/Brusk/Product/OlderModels/ModelSetup.h"

#include "External/Brusk/Product/PartitionKinds.h"
#include "External/Brusk/Product/ProductBase.h"
#include "External/Brusk/Product/SamplePeek.h"

#include <memory>
#include <vector>

namespace Brusk::Product::ModelSetup
{
CFileSpec TypeSpec(wxChar const* type)
{
    return CFileSpec(FileSystem::CFileType(wxString(type)));
}

// Categories are added in list order. With {23, "EPiano1"} the given name is used; with {0} the
// name is looked up from the id.
void AddCategories(SPartition& partition, std::initializer_list<SCategory> categories)
{
    for (SCategory const& category : categories)
        partition.Category_Add(category.id, category.name ? wxString(category.name)
                                                          : SPartition::S_Category_GetName(int(category.id)));
}

// The new partition belongs to nobody until the caller passes it to a model, as AddPianoAndPedal
// does.
SPartition* NewPiano(bool v6)
{
    if (v6)
        return new SPartitionPianoV6;
    return new SPartitionPianoV5;
}

void AddPianoAndPedal(CProductBase& model, SPartition* piano)
{
    model.Add(new SPartitionNative(wxS("Piano (Native)")));
    model.Add(piano);
    model.Add(new SPartitionNative(wxS("Pedal (Native)")));
    auto* pedal = new SPartitionPedal;
    InsertCheckFront(*pedal, CCheckOldPedalSounds());
    model.Add(pedal);
}

SPartitionSampLibV3* AddSampLibV3(CProductBase& model)
{
    model.Add(new SPartitionNative(wxS("Samp Lib (Native)")));
    auto* sampLib = new SPartitionSampLibV3;
    sampLib->EnableTranscode_TSMP2();
    model.Add(sampLib);
    return sampLib;
}

SPartitionSampLibV4* AddSampLibV4(CProductBase& model)
{
    model.Add(new SPartitionNative(wxS("Samp Lib (Native)")));
    auto* sampLib = new SPartitionSampLibV4;
    sampLib->EnableTranscode_TSMP2();
    sampLib->EnableTranscode_TSMP3();
    sampLib->m_dedicatedBanks = true;
    sampLib->m_colCategory = false;
    model.Add(sampLib);
    return sampLib;
}

// piano and sampLib are stored as pointers in the rule, so they must be the same objects the model
// holds, not copies.
void AddProgramBundle(SPartition& program, SPartition* piano, SPartition* sampLib, unsigned slotCount,
                      wxChar const* bundleExt)
{
    SPartition::SDepInfo deps;
    deps.partition1 = piano;
    deps.partition2 = sampLib;
    deps.slotCount = slotCount;
    deps.soundsPerSlot = 2;
    program.Add(CBundleInfo{true, wxS("Program Bundle"), FileSystem::CFileExtension(wxString(bundleExt))}, deps);
}

SPartitionSettings* AddLiveSettingsE2P(CProductBase& model, wxChar const* live, wxChar const* settings)
{
    model.Add(new SPartitionLive(TypeSpec(live)));
    auto* result = new SPartitionSettings(wxS("Settings"), TypeSpec(settings));
    model.Add(result);
    model.Add(new SPartitionNative(wxS("E2P FFS")));
    return result;
}

// A null library means nothing can be transcoded. The extension is tested first, so the file is
// only opened when that passes and byPeek is set.
bool IsTranscode(SPartitionSampLibV3 const* sampLib, FileSystem::CFile const& file, bool byPeek)
{
    if (!sampLib || !sampLib->IsTranscodeSupported(file.GetExtension()))
        return false;
    if (!byPeek)
        return true;
    const SSampleHeader header = PeekSampleHeader(file.GetFullPath());
    // Codec 0 or 5 gives false even though the extension matched.
    return header.codec >= 1 && header.codec <= 4;
}

void AddClassicProgramCategories(SPartition& partition)
{
    AddCategories(partition, {{0},  {1},  {27}, {30}, {4},  {5},  {21}, {28}, {6},  {7},  {8},
                              {10}, {11}, {12}, {22}, {13}, {2},  {14}, {17}, {23, wxS("EPiano1")},
                              {24, wxS("EPiano2")}});
}

void AddCategoryBankProgramCategories(SPartition& partition)
{
    AddCategories(partition, {{36}, {1}, {34}, {27}, {21}, {28}, {6}, {38}, {7}, {8}, {10}, {11}, {12}, {22}, {37},
                              {14}, {17}, {24, wxS("Electric Piano")}, {23, wxS("Digital Piano")},
                              {5, wxS("Effects")}, {13, wxS("Choir")}, {3, wxS("Percussion Tuned")}});
}

// The list offers no insertion, so it is emptied and refilled: A, B with a new P becomes P, A, B.
// The check passed in has to live outside this list, since the list is cleared before it is added.
void InsertCheckFront(SPartition& partition, CCheck const& check)
{
    std::vector<std::unique_ptr<CCheck>> kept;
    while (!partition.m_checks.IsEmpty())
    {
        // The clone is taken before Remove, which drops the original.
        kept.emplace_back(partition.m_checks.Get(0).Clone());
        partition.m_checks.Remove(0);
    }
    partition.m_checks.Add(check);
    // release gives up ownership, so the list must be the one to take it over.
    for (auto& item : kept)
        partition.m_checks.Adopt(item.release());
}

void RemoveAllChecks(SPartition& partition)
{
    while (!partition.m_checks.IsEmpty())
        partition.m_checks.Remove(0);
}

bool RemoveFileSpec(SPartition& partition, CFileSpec const& spec)
{
    const int index = partition.m_fileSpecs.Find(spec);
    // A negative index means not found and has to be caught before the cast to size_t, which would
    // turn -1 into a huge index.
    if (index < 0)
        return false;
    partition.m_fileSpecs.Remove(size_t(index));
    return true;
}

unsigned MapBank(std::span<unsigned const> table, unsigned bank, unsigned fallback)
{
    // Banks count from 1: with the table {3, 5}, bank 2 gives 5, while banks 0 and 3 give the
    // fallback.
    if (bank >= 1 && bank <= table.size())
        return table[bank - 1];
    return fallback;
}

bool IsPianoStream(FileStream::EStreamType stream)
{
    return stream == FileStream::kStreamType_VBIN || stream == FileStream::kStreamType_TSP;
}

int ConvertPianoLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned bank,
                         unsigned entry, std::span<unsigned const> table, unsigned fallback, unsigned* newBank,
                         unsigned* newEntry)
{
    // On result 1 neither output is written, so the caller must keep the location it already had.
    if (type != SPartitionPianoV5::S_GetType() || !IsPianoStream(stream))
        return 1;
    *newBank = MapBank(table, bank, fallback);
    *newEntry = entry;
    return 0;
}
}  // namespace Brusk::Product::ModelSetup
