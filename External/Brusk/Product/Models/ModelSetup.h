#pragma once

// Small steps the model constructors share when they build their partitions:
// file kinds named by their type alone, category lists, check-list edits and
// the table lookups of the location converters.

#include "External/Brusk/FileStream/Result.h"
#include "External/Brusk/Product/Partition.h"

#include <initializer_list>
#include <span>

namespace Brusk::Product::ModelSetup
{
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
