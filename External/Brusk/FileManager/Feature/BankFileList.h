#pragma once

// The source files of a bank download: whether they may go into a bank at
// all (one kind, readable, one bank), whether they are laid out as whole
// banks on disk, and which of them the instrument does not hold yet.

#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileManager/Rules/CmpFiles.h"

#include <cstdint>
#include <vector>

namespace Brusk::FileManager::Feature
{
class CFileList
{
public:
    struct SCheck
    {
        bool dedicatedBanks = false;  // the bank check ran
        int32_t bank = -1;            // the bank the files carry, -1 while none is known
        bool allBanksPermitted = false;
    };

    CFileList(const ICommandEx& command, unsigned partition) : m_command(command), m_partition(partition) {}

    void Clear();
    // 1 the kinds are refused, else the result of CheckBanks.
    int SetFileList(const CLocalFileCollection& files, SCheck* check);
    int Check(SCheck* check);
    // True when refused; the user has then been told why.
    bool CheckTypes();
    // 0 one bank (or none needed), 2 several banks, 3 a file cannot be read.
    int CheckBanks(SCheck* check);
    // Every file lies directly in the folder named after its bank.
    bool IsAllBanksPermitted() const;
    // replace: instrument files inside bank do not count as present, since
    // the bank is cleared first. Each source file is compared with the
    // partition once while the partition stays as it was; a new choice only
    // sorts the files again.
    void Filter(bool allBanks, bool replace, unsigned bank);

    bool IsFiltered() const { return m_original.GetCnt() != m_filtered.GetCnt(); }
    bool IsEmpty() const { return m_original.GetCnt() == 0; }
    const CLocalFileCollection& GetOriginal() const { return m_original; }
    const CLocalFileCollection& GetFiltered() const { return m_filtered; }
    const CLocalFileCollection& GetDiffs() const { return m_diffs; }

private:
    const ICommandEx& m_command;
    unsigned m_partition;
    CLocalFileCollection m_original;
    CLocalFileCollection m_filtered;
    CLocalFileCollection m_diffs;

    struct SCompared
    {
        ICommand::EResult result = ICommand::kResult_Success;
        Util::SDownloadActionResult action;
    };
    std::vector<SCompared> m_compared;  // one per source file, in source order
    uint64_t m_comparedWith = 0;        // the partition's fingerprint at that time
};
}  // namespace Brusk::FileManager::Feature
