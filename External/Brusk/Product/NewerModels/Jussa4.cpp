/*
 * Describes a synthesizer whose performances sit either in one bank of 100 or in two banks of 50,
 * and translates between the two layouts. New picks the class from the file-transfer version; the
 * shared base constructor builds the partitions and the derived one then sets the OS limits.
 * Location conversion and the backup check both ask the virtual ContentVersion_IsSupported(1), so
 * one object gives the same answer for single files and whole backups.
 */
#include "External/Brusk/Product/NewerModels/Jussa4.h"

#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileManager/FileUtil/LocalFileUtil.h"
#include "External/Brusk/Product/OlderModels/ModelSetup.h"
#include "External/Brusk/Product/NewerModels/ModelCommon.h"
#include "External/Brusk/Product/PartitionKinds.h"

namespace Brusk::Product
{
using FileSystem::CFileExtension;
using ModelSetup::TypeSpec;

namespace Jussa4Detail
{
// Content version 0 keeps 100 performances in bank 0; version 1 splits them
// into banks of 50.
constexpr unsigned kBankSize = 50;
constexpr unsigned kAskLimits = 0xFFFFFFFF;

void AddCategories(SPartition& partition)
{
    ModelSetup::AddCategories(partition, {{30}, {1}, {34}, {33}, {3}, {4}, {5}, {6}, {8}, {10}, {32}, {11}, {13},
                                          {14}, {15}, {16}, {17}});
}
}  // namespace Jussa4Detail

CJussa4Base::CJussa4Base(SCaps const& caps)
    : CProductBase(wxS("Tavlo Jussa 4"), caps), m_performanceType(wxString(wxS("tj4p")))
{
    // Both derived constructors run after this one and replace these three limits.
    m_versionMin = 100;
    m_versionRecommended = 130;
    m_versionMax = kVersionUnlimited;
    m_backupExt = CFileExtension(wxS("tj4b"));
    m_backupDesc = wxS("Tavlo Jussa 4 Backup");
    m_keyboardLoKey = 36;
    m_keyboardHiKey = 84;

    // Built from m_performanceType, the same member ConvertLocation compares against, so the two
    // cannot drift apart.
    auto* performance = new SPartitionUserE2P(kPartitionTypePerformance, wxS("Performance"), wxS("performance"),
                                              CFileSpec(m_performanceType));
    performance->Add(CBundleInfo{true, wxS("Performance Bundle"), CFileExtension(wxS("tj4pbundle"))},
                     SPartition::SDepInfo{});
    Jussa4Detail::AddCategories(*performance);
    Add(performance);

    auto* program = new SPartitionProgram(TypeSpec(wxS("tj4s")));
    program->Add(CBundleInfo{true, wxS("Program Bundle"), CFileExtension(wxS("tj4sbundle"))}, SPartition::SDepInfo{});
    Jussa4Detail::AddCategories(*program);
    Add(program);

    Add(new SPartitionSettings(wxS("Settings"), TypeSpec(wxS("tj4t"))));
}

CJussa4_FTv7::CJussa4_FTv7(SCaps const& caps) : CJussa4Base(caps)
{
    m_versionMin = 100;
    m_versionRecommended = 112;
    // Ends just below the 113 at which CJussa4_FTv8 starts; move both limits together, or OS
    // versions fall into a gap or an overlap.
    m_versionMax = 112;
}

CJussa4_FTv8::CJussa4_FTv8(SCaps const& caps) : CJussa4Base(caps)
{
    m_versionMin = 113;
    m_versionRecommended = 130;
    m_versionMax = kVersionUnlimited;
}

int CJussa4Base::New(SCaps const& caps, CProductBase** out)
{
    if (caps.ftVersion < 8)
        *out = new CJussa4_FTv7(caps);
    else
        *out = new CJussa4_FTv8(caps);
    return 0;
}

bool CJussa4Base::GetVersionMinAndRecommended(Pellix::EInstrumentId id, unsigned* min, unsigned* recommended)
{
    if (id != Pellix::eInstrumentId_Jussa4)
        return false;
    // The limits are constants in the two constructors, so throwaway objects are enough to read
    // them: the result is minimum 100 from the older class and recommended 130 from the newer.
    const SCaps caps{uint32_t(id), Jussa4Detail::kAskLimits, Jussa4Detail::kAskLimits, 0, 0};
    const CJussa4_FTv7 oldest(caps);
    const CJussa4_FTv8 newest(caps);
    *min = oldest.GetVersion_Min();
    *recommended = newest.GetVersion_Recommended();
    return true;
}

int CJussa4Base::ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream,
                                 unsigned category, unsigned bank, unsigned entry, unsigned* newBank,
                                 unsigned* newEntry) const
{
    if (!(type == m_performanceType))
        return 1;
    *newBank = bank;
    *newEntry = entry;
    const bool split = ContentVersion_IsSupported(1);
    // Bank 1 is settled here in full. Without the split, bank 1 entry 12 becomes bank 0 entry 62;
    // with it, the location stays as it is.
    if (bank == 1)
    {
        if (!split)
        {
            *newBank = 0;
            *newEntry = entry + Jussa4Detail::kBankSize;
        }
        return 0;
    }
    // The reverse case: entry 62 of bank 0 becomes entry 12 of bank 1. An instrument without the
    // split keeps entry 62.
    if (entry >= Jussa4Detail::kBankSize && split)
    {
        *newBank = bank + 1;
        *newEntry = entry - Jussa4Detail::kBankSize;
    }
    return 0;
}

int CJussa4Base::Archive_OnPostUnZip(EArchive kind, FileSystem::CFolder const& folder, unsigned contentVersion)
{
    if (kind != eArchive_Backup)
        return 0;
    const wxString bankB =
        FileManager::Util::JoinPath(FileManager::Util::JoinPath(folder.GetFullPath(), wxS("Performance")), wxS("Bank B"));
    // The Bank B folder on disk marks a backup with two banks; contentVersion is not consulted.
    if (FileSystem::Fix_DoesDirExist(bankB) && !ContentVersion_IsSupported(1))
    {
        m_archiveResult = wxS("The backup archive you have selected was created with a more recent Tavlo Jussa 4 OS "
                              "version than you have installed.\n\nTo use this backup archive, please update your "
                              "Tavlo Jussa 4 OS.\n\n") +
                          DownloadSentence();
        return 1;
    }
    return 0;
}
}  // namespace Brusk::Product
