/*
 * Describes an instrument with set lists, numbering its sample locations itself and adapting its
 * partitions to the installed OS, build and file-transfer version. The constructor creates piano,
 * samples, programs and set list in that order, because each bundle takes pointers to partitions
 * made earlier. After a backup is unpacked, Archive_OnPostUnZip renames its set list folders
 * through Backup_RenameFolder. Piano files are moved by the table below, while the categories of a
 * bank come from a separate one.
 */
#include "External/Brusk/Product/NewerModels/Kaldo5.h"

#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/Product/BankCategories.h"
#include "External/Brusk/FileManager/FileUtil/LocalFileUtil.h"
#include "External/Brusk/Product/OlderModels/ModelSetup.h"
#include "External/Brusk/Product/NewerModels/ModelCommon.h"

namespace Brusk::Product
{
using FileSystem::CFileExtension;
using ModelCommon::Key;
using ModelSetup::TypeSpec;

namespace Kaldo5Detail
{
constexpr unsigned kPianoBanks[] = {0, 2, 2, 4, 0, 1, 5, 3, 3, 3, 3, 3, 3, 3};
constexpr unsigned kPianoBankOther = 3;
constexpr unsigned kNumberedLocations = 99;
}  // namespace Kaldo5Detail

// Locations count from 0, so 0 shows as 1 and 98 as 99. Past that, ten share a letter: 99 is A0,
// 108 is A9, 109 is B0, and Z9 is location 358.
wxString SPartitionSampLibKaldo5_V2::FormatEntry(unsigned location) const
{
    if (location < Kaldo5Detail::kNumberedLocations)
        return wxString::Format(wxS("%d"), int(location + 1));
    const unsigned n = location - Kaldo5Detail::kNumberedLocations;
    return wxString::Format(wxS("%c%d"), wxChar(wxS('A') + wxChar(n / 10)), int(n % 10));
}

CKaldo5::CKaldo5(SCaps const& caps) : CProductBase(wxS("Tavlo Kaldo 5"), caps)
{
    m_versionMin = 100;
    m_versionRecommended = 140;
    m_versionMax = kVersionUnlimited;
    m_backupExt = CFileExtension(wxS("tk5b"));
    m_backupDesc = wxS("Tavlo Kaldo 5 Backup");

    Add(new SPartitionNative(wxS("Piano (Native)")));
    SPartition* piano = ModelSetup::NewPiano(caps.osVersion >= 145);
    Add(piano);
    Add(new SPartitionNative(wxS("Samp Lib (Native)")));
    auto* sampLib = new SPartitionSampLibKaldo5_V2;
    // Both must hold: OS 101 with build 378 leaves the category column off.
    sampLib->m_colCategory = caps.osVersion >= 101 && caps.build >= 379;
    Add(sampLib);

    auto* program = new SPartitionProgram(TypeSpec(wxS("tk5p")));
    program->m_colCategory = false;
    Add(program);
    ModelSetup::AddProgramBundle(*program, piano, sampLib, 1, wxS("tk5pbundle"));
    ModelSetup::AddCategories(*program, {{18}, {19}, {20}, {21}, {22}, {23, wxS("EPiano1")}, {24, wxS("EPiano2")},
                                         {25}, {14}, {17}});

    auto* setList = new SPartitionUserE2P(kPartitionTypeList, wxS("Set List"), wxS("song"), TypeSpec(wxS("tk5t")));
    setList->m_colCategory = false;
    Add(setList);
    // Below file-transfer version 9 the partition is still added, but hidden and without a song
    // bundle, so the order of the partitions does not depend on the version.
    if (caps.ftVersion >= 9)
    {
        SPartition::SDepInfo setDeps;
        setDeps.partition1 = program;
        setDeps.slotCount = 4;
        setDeps.soundsPerSlot = 1;
        setDeps.slotWord = wxS("Program");
        setDeps.slotFmt = SPartition::SDepInfo::eSlotFmt_Letter;
        setList->Add(CBundleInfo{true, wxS("Song Bundle"), CFileExtension(wxS("tk5tbundle"))}, setDeps);
    }
    else
        setList->m_hidden = true;

    Add(new SPartitionLive(TypeSpec(wxS("tk5l"))));
    Add(new SPartitionSettings(wxS("Settings"), TypeSpec(wxS("tk5s"))));
}

int CKaldo5::BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                              std::vector<SoundLibrary::CategoryID>& out) const
{
    return Product::BankToCategories(kind, bank, kPianoBanks_Arden2, out);
}

void CKaldo5::MergeSynthCategories(unsigned category, std::vector<SoundLibrary::CategoryID>& out)
{
    // Without the Product:: qualifier this would call itself without end.
    Product::MergeSynthCategories(category, out);
}

void CKaldo5::AddExtraCategories(unsigned category, std::vector<SoundLibrary::CategoryID>& out) const
{
    MergeSynthCategories(category, out);
}

int CKaldo5::SetModel(unsigned short model)
{
    // A model not listed here also returns 0 and leaves the key range as it was.
    if (model == 0)
    {
        m_keyboardLoKey = 36;
        m_keyboardHiKey = 96;
    }
    else if (model == 1 || model == 2)
    {
        m_keyboardLoKey = 29;
        m_keyboardHiKey = 101;
    }
    return 0;
}

SSetListInfo const* CKaldo5::GetSetListInfo() const
{
    // Static so that the returned pointer stays valid after the call; all objects share it.
    static const SSetListInfo s_info{true, 1};
    return &s_info;
}

bool CKaldo5::Backup_RenameFolder(FileSystem::CFolder const& folder, wxString const& from, wxString const& to)
{
    const wxString source = FileManager::Util::JoinPath(folder.GetFullPath(), from);
    // A backup need not hold every bank, and a folder already renamed is gone from its old name,
    // so absence counts as success.
    if (!FileSystem::Fix_DoesDirExist(source))
        return true;
    return FileSystem::Fix_RenameFile(source, FileManager::Util::JoinPath(folder.GetFullPath(), to));
}

int CKaldo5::Archive_OnPostUnZip(EArchive kind, FileSystem::CFolder const& folder, unsigned contentVersion)
{
    if (kind == eArchive_Bundle)
        return 0;
    bool ok = true;
    // The rename stands to the left of && so that it runs even after a failure: if bank 2 fails, 3
    // and 4 are still tried and the result is 2.
    for (int n = 1; n <= 4; ++n)
        ok = Backup_RenameFolder(folder, wxString::Format(wxS("Set List%cBank %d"), wxFILE_SEP_PATH, n),
                                 wxString::Format(wxS("Set List%cSet List %d"), wxFILE_SEP_PATH, n)) &&
             ok;
    return ok ? 0 : 2;
}

int CKaldo5::ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                             unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const
{
    return ModelSetup::ConvertPianoLocation(type, stream, bank, entry, Kaldo5Detail::kPianoBanks,
                                            Kaldo5Detail::kPianoBankOther, newBank, newEntry);
}
}  // namespace Brusk::Product
