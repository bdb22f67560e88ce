#pragma once

// Small steps the model constructors share when they build their partitions:
// file kinds named by their type alone, category lists, check-list edits and
// the table lookups of the location converters.

#include "External/Brusk/FileStream/Result.h"
#include "External/Brusk/Product/Partition.h"

#include <initializer_list>
#include <span>

namespace Brusk::Product
{
class CProductBase;
struct SPartitionSampLibV3;
struct SPartitionSampLibV4;
struct SPartitionSettings;
}  // namespace Brusk::Product

namespace Brusk::Product::ModelSetup
{
// The refusal of a backup whose sample banks are laid out otherwise than the
// connected instrument's.
inline const wxString kSampLibLayoutRefusal =
    wxS("The backup archive you have selected does not match the Samp Lib bank configuration of the connected "
        "instrument.\n\nA converter is coming...");

// A file kind whose extension is its type's text, every version accepted.
CFileSpec TypeSpec(wxChar const* type);

// One category of a partition: a program category id and, where the model
// names it differently, its own name (null takes the common name).
struct SCategory
{
    unsigned id;
    wxChar const* name = nullptr;
};

void AddCategories(SPartition& partition, std::initializer_list<SCategory> categories);

// The program category list of the Vorta 2, Dorsa, Vorta 3, Kaldo 6 and
// Arden 4: 0 Acoustic to 17 None, then 23 "EPiano1" and 24 "EPiano2".
void AddClassicProgramCategories(SPartition& partition);

// The program category list of the models with one sample bank per
// category (Arden 5 and 6, Dorsa 2): 36 Accordion/Harm to 17 None, then
// five with their own names.
void AddCategoryBankProgramCategories(SPartition& partition);

// The piano partitions of the sixth generation where v6, else of the fifth.
SPartition* NewPiano(bool v6);

// The native piano partition, piano, the native pedal partition and a pedal
// partition that first warns of old pedal sounds.
void AddPianoAndPedal(CProductBase& model, SPartition* piano);

// The native sample partition and a third-generation sample library that
// transcodes second-generation samples.
SPartitionSampLibV3* AddSampLibV3(CProductBase& model);

// The native sample partition and a fourth-generation sample library with
// one bank per sample category that transcodes second- and third-generation
// samples.
SPartitionSampLibV4* AddSampLibV4(CProductBase& model);

// A program bundle whose programs hold slotCount slots of two sounds each,
// from the piano and the sample library.
void AddProgramBundle(SPartition& program, SPartition* piano, SPartition* sampLib, unsigned slotCount,
                      wxChar const* bundleExt);

// Live and "Settings" of the given types, then the native "E2P FFS" partition.
SPartitionSettings* AddLiveSettingsE2P(CProductBase& model, wxChar const* live, wxChar const* settings);

// False unless the extension is one of the library's transcode kinds.
// With byPeek, the file's sample stream decides: generations 1 to 4 are
// transcoded, an unrecognised stream is not.
bool IsTranscode(SPartitionSampLibV3 const* sampLib, FileSystem::CFile const& file, bool byPeek);

// Puts a check before those the partition kind added.
void InsertCheckFront(SPartition& partition, CCheck const& check);
void RemoveAllChecks(SPartition& partition);

// Removes the first accepted kind equal to spec; false when there was none.
bool RemoveFileSpec(SPartition& partition, CFileSpec const& spec);

// Entry bank - 1 of the table for banks 1 to table.size(), else fallback.
unsigned MapBank(std::span<unsigned const> table, unsigned bank, unsigned fallback);

// The stream kinds piano files are read from: a container or a sound pack.
bool IsPianoStream(FileStream::EStreamType stream);

// Piano files read from a piano stream go to MapBank(table, bank, fallback)
// and keep their entry: result 0. Every other file: result 1, the location
// read stays.
int ConvertPianoLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned bank,
                         unsigned entry, std::span<unsigned const> table, unsigned fallback, unsigned* newBank,
                         unsigned* newEntry);
}  // namespace Brusk::Product::ModelSetup
