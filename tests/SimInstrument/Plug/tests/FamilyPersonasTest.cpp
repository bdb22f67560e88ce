// Every family persona through the real connection: it reaches Ready with
// the family's model (generic mode for a maker's instrument outside the
// model table), lists the partitions the model shows, and every file it
// holds comes back to the computer in a form the program's own readers take.

#include "tests/SimInstrument/Plug/FamilyPersonas.h"

#include "External/Brusk/Codec/IO/TavloFile.h"
#include "External/Brusk/Codec/Probe.h"
#include "External/Brusk/Codec/SmpStream.h"
#include "External/Brusk/Codec/TQ1/Factory.h"
#include "External/Brusk/Codec/TQ1/Input.h"
#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/FileStream/TSPFileInputStream.h"
#include "External/Brusk/FileManager/Util/NameUtil.h"
#include "External/Brusk/FileStream/TavloFileInput.h"
#include "External/Brusk/ProtocolManager/Manager/tests/ConnectionFixture.h"
#include "External/Brusk/Product/Generic.h"
#include "External/Brusk/Product/Product.h"
#include "program-converter/layouts/Layout.h"

#include <wx/dir.h>

#include <map>
#include <set>

namespace
{
using namespace ManagerTests;
namespace Sim = SimInstrument;

// What the program's own reader for the file's kind makes of an uploaded
// file; empty when it reads well.
std::string ReadBack(const wxString& path)
{
    const wxString ext = wxFileName(path).GetExt();
    Brusk::FileStream::CMetaData meta;
    Brusk::FileStream::CTavloFileInputStreamBase* raw = nullptr;
    const auto opened = Brusk::FileStream::CTavloFileInput(path).CreateStream(
        &raw, meta, Brusk::FileStream::IConvert::GetDefault(), Brusk::FileStream::kVerify_Check);
    std::unique_ptr<Brusk::FileStream::CTavloFileInputStreamBase> stream(raw);
    if (opened != Brusk::FileStream::kResult_Success || !stream)
        return "container " + std::to_string(opened);

    for (const layouts::SRegistryEntry& layout : layouts::registry())
        if (layout.config && ext == wxString(std::string(layout.binTag)))
        {
            CArchive program(*layout.config);
            const int loaded = program.LoadFile(path.ToStdString());
            return loaded == CArchive::LoadOk ? "" : "program " + std::to_string(loaded);
        }
    if (ext == "tpno" || ext == "tpdl")
    {
        unsigned version = 0;
        const auto probed = Brusk::FileStream::CTSPFileInputStream::S_GetVersion(*stream, &version);
        return probed == Brusk::FileStream::kResult_Success && version == meta.GetVersion()
                   ? ""
                   : "sound " + std::to_string(probed) + " version " + std::to_string(version);
    }
    if (ext.StartsWith("tsmp"))
    {
        Brusk::Codec::Util::RUzuInputTavloFile file(path);
        std::vector<uint8_t> bytes(size_t(file.GetSize()));
        if (!file.IsOpened() || bytes.empty() || file.Get(bytes.data(), int(bytes.size())) != int(bytes.size()))
            return "sample payload";
        Brusk::Codec::RUzuStreamMemory payload;
        payload.AssignCopy(bytes.data(), bytes.size());
        const Brusk::Codec::SCodec codec = Brusk::Codec::ProbeCodec(payload);
        if (codec.format == Pellix::TavloSmp::kFormat_None)
            return "sample codec";
        auto decoder = Brusk::Codec::CreateDecoder(codec, {});
        Brusk::Codec::CAttributes attributes;
        Brusk::Codec::SStrokeAttributes stroke;
        Brusk::Codec::CSmpStreamBridgeDecode samples;
        try
        {
            decoder->DecodeBegin(payload, &attributes);
            decoder->DecodeStroke(1, payload, &stroke, &samples);
            decoder->DecodeEnd(payload, &attributes);
        }
        catch (Brusk::Codec::CSmpDecode::EException e)
        {
            return "sample decode " + std::to_string(int(e));
        }
        return samples.GetLength() > 0 ? "" : "sample without samples";
    }
    return "";  // a kind the container alone describes
}

class FamilyPersonas : public LocalFiles
{
protected:
    void TearDown() override
    {
        LocalFiles::TearDown();
        Brusk::Product::SetGenericAllowed(false);
        Brusk::Product::SetAllFileVersionsAllowed(false);
    }
    // The connection as the program starts it, generic mode on or off.
    void StartAs(bool generic)
    {
        manager.reset();
        instrument.reset();
        window = CWindow();
        Brusk::Product::SetGenericAllowed(generic);
        Brusk::Product::SetAllFileVersionsAllowed(generic);
        const Brusk::USB::CDeviceSpec filter =
            generic ? Brusk::USB::CDeviceSpec(Brusk::USB::kAnyInstrument, Pellix::USB::EInterfaceType(0))
                    : Brusk::USB::CDeviceSpec(Pellix::USB::EInterfaceType(0), Pellix::kKnownInstrumentIds,
                                              Pellix::kKnownInstrumentIdCnt);
        Brusk::FileManager::SConfig config;
        config.cacheFolder = CacheFolder();
        config.cacheSize = 2048;
        manager = std::make_unique<CManager>(filter, CProtocolSpec(CProtocolSpec::eFileTransfer | CProtocolSpec::eDisplay),
                                             CFeatureSpec(features), window, window, config, ePortMode_Single);
        window.manager = manager.get();
    }
};

TEST_F(FamilyPersonas, EachFamilyReachesReadyAsItsModelAndItsFilesReadBack)
{
    ASSERT_EQ(Sim::FamilyPersonaNames().size(), 8u);
    for (const std::string& family : Sim::FamilyPersonaNames())
    {
        SCOPED_TRACE(family);
        const bool generic = family == "Generic";
        const Sim::SInstrumentPersona persona = Sim::MakeFamilyPersona(family);
        StartAs(generic);
        Plug(persona);
        ASSERT_TRUE(RunUntil([&] { return window.Heard("ready 0"); })) << Trace();
        ASSERT_TRUE(WaitIdle());

        Brusk::Product::CProductBase* model = Brusk::Product::Get();
        ASSERT_NE(model, nullptr);
        if (generic)
            EXPECT_NE(dynamic_cast<Brusk::Product::CGeneric*>(model), nullptr) << model->GetName();
        else
            EXPECT_EQ(model->GetName(), "Tavlo " + family);

        // The instrument lists the persona's partitions, every one known to
        // the model, and shows exactly those the model shows.
        ASSERT_EQ(manager->GetPartitionCnt(), persona.files.partitions.size());
        std::set<wxString> shown;
        std::vector<SFileSpec> files;
        int renaming = 0;
        for (unsigned i = 0; i < manager->GetPartitionCnt(); ++i)
        {
            const auto* image = manager->GetPartitionConst(i);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->GetName(), persona.files.partitions[i].name);
            const Brusk::Product::SPartition* description = model->GetPartition(i);
            if (!generic)
            {
                EXPECT_EQ(description->GetName(), image->GetName());
            }
            if (image->GetProps().IsHidden() || description->m_hidden)
                continue;
            shown.insert(image->GetName());
            const bool renames = image->GetProps().IsRenameSupported();
            renaming += renames;
            std::lock_guard<std::mutex> lock(instrument->FileSystem()->Lock());
            const Sim::SSimPartition& stored = instrument->FileSystem()->Partition(i);
            for (unsigned b = 0; b < stored.banks.size(); ++b)
                for (const auto& [location, file] : stored.banks[b].files)
                {
                    files.push_back(SFileSpec(i, b, location));
                    // Where the instrument renames, a name goes through the program's rename and download
                    // unchanged only when it holds none but the characters those keep.
                    if (renames)
                    {
                        EXPECT_EQ(Brusk::FileManager::Util::FileNameStripIllegalCharacters(wxString::FromUTF8(file.name)).utf8_string(),
                                  file.name)
                            << image->GetName();
                    }
                }
        }
        // The user can rename the files of the partition the model's programs (or a maker's files) live in.
        EXPECT_GT(renaming, 0);
        // Every dependency a file carries names a file the instrument holds,
        // so a bundle of it carries its sounds.
        {
            std::lock_guard<std::mutex> lock(instrument->FileSystem()->Lock());
            int needs = 0;
            const auto holds = [&](const SimFT::SDepSpec& dep) {
                const Sim::SSimPartition& p = instrument->FileSystem()->Partition(dep.partition);
                if (dep.refKind == SimFT::SDepSpec::eRefByAddress)
                    return dep.bank < p.banks.size() && p.banks[dep.bank].files.count(dep.location) > 0;
                for (const Sim::SSimBank& bank : p.banks)
                    for (const auto& [location, file] : bank.files)
                        if (file.name == dep.name)
                            return true;
                return false;
            };
            for (unsigned i = 0; i < manager->GetPartitionCnt(); ++i)
                for (const Sim::SSimBank& bank : instrument->FileSystem()->Partition(i).banks)
                    for (const auto& [location, file] : bank.files)
                    {
                        // Programs are filed under categories their model names.
                        if (!generic && persona.files.partitions[i].name == "Program")
                        {
                            EXPECT_NE(model->GetPartition(i)->Category_GetName(file.category), "Undefined") << file.name;
                        }
                        for (const SimFT::SDepSpec& dep : file.deps)
                            if (dep.status == 0)
                            {
                                ++needs;
                                EXPECT_TRUE(holds(dep)) << file.name << " needs " << dep.name;
                            }
                    }
            EXPECT_EQ(needs > 0, !generic);
        }

        std::set<wxString> modelShows;
        for (const auto& [name, description] : model->GetPartitions())
            if (!description->m_hidden && !generic)
                modelShows.insert(name);
        if (!generic)
        {
            EXPECT_EQ(shown, modelShows);
        }
        EXPECT_GE(files.size(), generic ? 100u : 150u);

        // Every file of the shown partitions, uploaded to the computer, reads
        // with the reader of its kind.
        const wxString folder = m_dir->GetDir() + "/" + family;
        ASSERT_TRUE(wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        ASSERT_EQ(manager->UploadAsync(files, ICommand::kFolderModeNone, Brusk::FileSystem::CFolder(folder)),
                  ICommand::kResult_Success);
        ASSERT_TRUE(WaitIdle()) << Trace();
        wxArrayString uploaded;
        wxDir::GetAllFiles(folder, &uploaded);
        EXPECT_EQ(uploaded.size(), files.size());
        // ... and names, read in the model's numbering, the place the file lies
        // at: the model files sounds into banks by their main type or category,
        // and a restore puts them back where their files say.
        std::multimap<std::string, std::pair<unsigned, unsigned>> places;
        for (const SFileSpec& spec : files)
            places.emplace(instrument->FileSystem()->FindFile(spec.partition, spec.bank, spec.location)->name,
                           std::make_pair(spec.bank, spec.location));
        for (const wxString& path : uploaded)
        {
            EXPECT_NE(wxFileName(path).GetExt(), "*") << path;
            EXPECT_EQ(ReadBack(path), "") << path;
            Brusk::FileManager::CLocalFilePtr local = Brusk::FileManager::CLocalFile::S_GetPtr(path);
            const Brusk::FileStream::CMetaData* meta = local->GetMetaData();
            const auto [first, last] = places.equal_range(meta->GetName().utf8_string());
            EXPECT_NE(first, last) << path;
            EXPECT_TRUE(std::any_of(first, last, [&](const auto& place) {
                return place.second == std::make_pair(meta->GetBank(), meta->GetEntry());
            })) << path << " reads as bank " << meta->GetBank() << " entry " << int(meta->GetEntry());
        }
    }
}
}  // namespace
