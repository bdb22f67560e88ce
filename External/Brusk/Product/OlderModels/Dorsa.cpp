#include "External/Brusk/Product/OlderModels/Dorsa.h"

#include "External/Brusk/Product/OlderModels/ModelSetup.h"

namespace Brusk::Product
{
using FileSystem::CFileExtension;
using FileSystem::CFileType;
using ModelSetup::TypeSpec;

namespace DorsaDetail
{
// Main piano type 1 to 16 to the piano bank.
constexpr unsigned kPianoBanks[] = {0, 2, 2, 3, 0, 1, 3, 5, 5, 5, 5, 5, 5, 4, 4, 5};
constexpr unsigned kPianoBankOther = 5;

struct SR2Names
{
    wxChar const* name;
    wxChar const* backupExt;
    wxChar const* backupDesc;
    unsigned recommended;
    wxChar const* program;
    wxChar const* live;
    wxChar const* system;
    bool pipeOpen;  // the native pipe partition takes every file and the pipe partition is backed up
};

constexpr SR2Names kR2 = {wxS("Tavlo R2"), wxS("trb"), wxS("Tavlo R2 Backup"), 132,
                          wxS("trpg"), wxS("trli"), wxS("trsy"), true};
constexpr SR2Names kR2D = {wxS("Tavlo R2D"), wxS("tr2b"), wxS("Tavlo R2D Backup"), 112,
                           wxS("tr2p"), wxS("tr2l"), wxS("tr2s"), false};

void AddR2Partitions(CProductBase& model, SR2Names const& names)
{
    auto* native = new SPartition(kPartitionTypeNative, wxS("Pipe (Native)"), wxS("file"));
    native->m_acceptAnyFile = names.pipeOpen;
    native->m_backup = false;
    native->m_hidden = true;
    native->m_clavinetHack = false;
    native->m_splitPane = false;
    native->m_dedicatedBanks = false;
    native->m_colDate = true;
    native->m_colCategory = false;
    native->m_colVersion = true;
    model.Add(native);

    auto* pipe = new SPartitionROMFlash(kPartitionTypeROMFlash, wxS("Pipe"), wxS("file"),
                                        CFileSpec(FileSystem::FileExtension_kTPIP, CFileType::s_kTPIP));
    pipe->m_colCategory = false;
    if (names.pipeOpen)
        pipe->m_backup = true;
    model.Add(pipe);

    auto* program = new SPartitionProgram(TypeSpec(names.program));
    program->m_noSetCategory = true;
    ModelSetup::AddCategories(*program, {{18}, {20}, {19}, {26}, {17}});
    model.Add(program);

    auto* live = new SPartitionLive(TypeSpec(names.live));
    live->m_backup = false;
    model.Add(live);
    model.Add(new SPartitionSettings(wxS("System"), TypeSpec(names.system)));
}
}  // namespace DorsaDetail

SPartitionProgramDorsa::SPartitionProgramDorsa() : SPartitionProgramBanked(TypeSpec(wxS("tdp")), 5) {}

CDorsa::CDorsa(SCaps const& caps) : CProductBase(wxS("Tavlo Dorsa"), caps)
{
    m_versionMin = 150;
    m_versionRecommended = 150;
    m_versionMax = kVersionUnlimited;
    m_backupExt = CFileExtension(wxS("tdb"));
    m_backupDesc = wxS("Tavlo Dorsa Backup");

    auto* piano = new SPartitionPianoV6;
    ModelSetup::AddPianoAndPedal(*this, piano);
    m_sampLib = ModelSetup::AddSampLibV3(*this);

    auto* program = new SPartitionProgramDorsa;
    ModelSetup::AddProgramBundle(*program, piano, m_sampLib, 1, wxS("tdpbundle"));
    ModelSetup::AddClassicProgramCategories(*program);
    Add(program);
    ModelSetup::AddLiveSettingsE2P(*this, wxS("tdl"), wxS("tds"));
}

bool CDorsa::IsClipforge3Supported() const
{
    return m_caps.osVersion >= 109 && m_caps.build >= 231;
}

bool CDorsa::IsTranscode(FileSystem::CFile const& file) const
{
    return m_sampLib->IsTranscodeSupported(file.GetExtension());
}

int CDorsa::SetModel(unsigned short model)
{
    m_keyboardLoKey = 21;
    m_keyboardHiKey = 108;
    return model == 0 ? 0 : 5;
}

int CDorsa::ConvertLocation(CFileType const& type, FileStream::EStreamType stream, unsigned, unsigned bank,
                            unsigned entry, unsigned* newBank, unsigned* newEntry) const
{
    return ModelSetup::ConvertPianoLocation(type, stream, bank, entry, DorsaDetail::kPianoBanks,
                                            DorsaDetail::kPianoBankOther, newBank, newEntry);
}

CR2Base::CR2Base(SCaps const& caps, DorsaDetail::SR2Names const& names) : CProductBase(names.name, caps)
{
    m_versionMin = 100;
    m_versionRecommended = names.recommended;
    m_versionMax = kVersionUnlimited;
    m_backupExt = CFileExtension(names.backupExt);
    m_backupDesc = names.backupDesc;
    DorsaDetail::AddR2Partitions(*this, names);
}

CR2::CR2(SCaps const& caps) : CR2Base(caps, DorsaDetail::kR2) {}

CR2D::CR2D(SCaps const& caps) : CR2Base(caps, DorsaDetail::kR2D) {}
}  // namespace Brusk::Product
