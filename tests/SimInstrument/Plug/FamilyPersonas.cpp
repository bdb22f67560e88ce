#include "tests/SimInstrument/Plug/FamilyPersonas.h"

#include "tests/SimInstrument/Plug/DependencyPersona.h"

#include "External/Brusk/Codec/Attributes.h"
#include "External/Brusk/Codec/TQ1/Encode.h"
#include "External/Brusk/Codec/TQ1/Input.h"
#include "External/Brusk/FileStream/TavloFileInput.h"
#include "External/Brusk/Product/OlderModels/SampleBanks.h"
#include "External/Brusk/Product/Product.h"
#include "program-converter/layouts/Layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace SimInstrument
{
namespace FamilyPersonaDetail
{
namespace Smp = Pellix::TavloSmp;

// What a partition holds, which decides its flags and how its files are made.
enum class ERole
{
    eNative,   // the instrument's own files, hidden
    ePiano,    // piano sounds
    ePedal,    // pedal sounds
    eSample,   // sample library
    eWave,     // the instrument's fixed waves (samples)
    eProgram,  // programs that use sounds
    eList,     // set lists of programs
    ePreset,   // presets, some of which use sounds
    eUser,     // live sets and settings
    ePlain,    // plain files of a maker's instrument
};

struct SPartRow
{
    const char* name;
    ERole role;
    const char* ext;  // file type text of the files it holds
    uint32_t banks;
    uint32_t bankSize;
    uint32_t files;
    // The dependency slots of each file: 'P' a piano, 'S' a sample, 'G' a
    // program by name, 'g' a program by location; empty for none.
    const char* deps = "";
};

struct SFamilyRow
{
    const char* family;
    uint16_t id;
    const char* product;
    uint16_t osVersion;
    uint16_t build;
    uint16_t model;
    unsigned fileTransferVersion;
    uint32_t contentVersion;
    const char* serial;
    Smp::EFormat sampleFormat;  // generation of the sample files
    const char* programLayout;  // the program layout's registry name; null: no layout
    bool categoryBanks;         // one sample bank per category
    std::vector<SPartRow> partitions;
    std::vector<uint32_t> programCategories;  // a few of the model's program categories
};

// The piano, pedal and sample partitions most models share, with their native ones.
std::vector<SPartRow> Sounds(uint32_t sampleBanks, uint32_t samples, std::initializer_list<SPartRow> own)
{
    std::vector<SPartRow> rows = {{"Piano (Native)", ERole::eNative, "tpno", 1, 16, 2},
                                  {"Piano", ERole::ePiano, "tpno", 6, 16, 18},
                                  {"Pedal (Native)", ERole::eNative, "tpdl", 1, 16, 2},
                                  {"Piano Pedal", ERole::ePedal, "tpdl", 1, 8, 3},
                                  {"Samp Lib (Native)", ERole::eNative, "tsmp", 1, 16, 2},
                                  {"Samp Lib", ERole::eSample, "tsmp", sampleBanks, 16, samples}};
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
}

// The Arden 5 and 6 and the Dorsa 2: sounds in banks by category, programs
// of two slots of a piano and a sample each, live sets and settings.
std::vector<SPartRow> CategoryBankModel(const char* program, uint32_t bankSize, const char* live, const char* settings)
{
    return Sounds(26, 52, {{"Program", ERole::eProgram, program, 8, bankSize, 128, "PSPS"},
                           {"Live", ERole::eUser, live, 1, 8, 2},
                           {"Settings", ERole::eUser, settings, 1, 8, 2},
                           {"E2P FFS", ERole::eNative, "e2pf", 1, 16, 2}});
}

const std::vector<SFamilyRow>& Families()
{
    using enum ERole;
    static const std::vector<SFamilyRow> s_rows = {
        {"Vorta 4", 46, "Tavlo Vorta 4", 110, 12, 2, 10, 0, "V4-1001", Smp::kFormat_4, "vorta4", true,
         Sounds(26, 52, {{"Program", eProgram, "tv4p", 8, 64, 96, "PSPSS"},
                         {"Synth Preset", ePreset, "tv4y", 2, 32, 24, "SSS"},
                         {"Organ Preset", ePreset, "tv4o", 2, 32, 16},
                         {"Piano Preset", ePreset, "tv4n", 2, 32, 16, "PP"},
                         {"Live", eUser, "tv4l", 1, 8, 2},
                         {"Settings", eUser, "tv4t", 1, 8, 2},
                         {"E2P FFS", eNative, "e2pf", 1, 16, 2}}),
         {9, 23, 7, 2, 11, 42, 1, 6, 46, 14}},
        {"Vorta 3", 38, "Tavlo Vorta 3", 254, 12, 2, 10, 5, "V3-1001", Smp::kFormat_3, "vorta3", false,
         Sounds(8, 48, {{"SWave", eWave, "tsmp", 1, 8, 8},
                        {"Program", eProgram, "tv3f", 4, 25, 80, "PSPS"},
                        {"Song", eList, "tv3s", 4, 25, 20, "GGGGG"},
                        {"Synth", ePreset, "tv3y", 2, 32, 24, "S"},
                        {"Live", eUser, "tv3l", 1, 8, 2},
                        {"Settings", eUser, "tv3t", 1, 8, 2},
                        {"E2P FFS", eNative, "e2pf", 1, 16, 2}}),
         {0, 1, 21, 22, 7, 8, 11, 12, 14}},
        {"Arden 6", 57, "Tavlo Arden 6", 120, 30, 0, 10, 0, "A6-1001", Smp::kFormat_4, "arden6", true,
         CategoryBankModel("ta6p", 36, "ta6l", "ta6t"), {36, 1, 34, 21, 22, 7, 8, 12, 14}},
        {"Arden 5", 45, "Tavlo Arden 5", 110, 25, 0, 10, 0, "A5-1001", Smp::kFormat_4, "arden5", true,
         CategoryBankModel("ta5p", 25, "ta5l", "ta5t"), {36, 1, 34, 21, 22, 7, 8, 12, 14}},
        {"Dorsa 2", 56, "Tavlo Dorsa 2", 105, 40, 0, 10, 0, "D2-1001", Smp::kFormat_4, "dorsa2", true,
         CategoryBankModel("td2p", 36, "td2l", "td2t"), {36, 1, 34, 21, 22, 7, 8, 12, 14}},
        {"Kaldo 5", 39, "Tavlo Kaldo 5", 150, 400, 0, 10, 1, "K5-1001", Smp::kFormat_2, nullptr, false,
         {{"Piano (Native)", eNative, "tpno", 1, 16, 2},
          {"Piano", ePiano, "tpno", 6, 16, 18},
          {"Samp Lib (Native)", eNative, "tsmp", 1, 16, 2},
          {"Samp Lib", eSample, "tsmp", 1, 160, 60},
          {"Program", eProgram, "tk5p", 4, 32, 100, "PS"},
          {"Set List", eList, "tk5t", 2, 16, 24, "gggg"},
          {"Live", eUser, "tk5l", 1, 8, 2},
          {"Settings", eUser, "tk5s", 1, 8, 2}},
         {18, 19, 20, 21, 22, 25, 14}},
        {"Quenta 2", 44, "Tavlo Quenta 2", 100, 400, 0, 10, 0, "Q2-1001", Smp::kFormat_3, nullptr, true,
         {{"Samp Lib (Native)", eNative, "tsmp", 1, 16, 2},
          {"Samp Lib", eSample, "tsmp", 26, 16, 78},
          {"Program", eProgram, "tq2p", 4, 50, 120, "SSSS"},
          {"Live", eUser, "tq2l", 1, 8, 2},
          {"Settings", eUser, "tq2s", 1, 8, 2},
          {"E2P FFS", eNative, "e2pf", 1, 16, 2}},
         {30, 36, 1, 34, 7, 8, 9, 11, 12, 14}},
        // A maker's instrument this program has no model for.
        {"Generic", 99, "Tavlo Workstation", 100, 1, 0, 10, 0, "G-1001", Smp::kFormat_None, nullptr, false,
         {{"User", ePlain, "dat", 4, 64, 160}, {"System", ePlain, "sys", 2, 32, 40}},
         {}},
    };
    return s_rows;
}

uint32_t TypeCode(const char* ext)
{
    char code[4] = {};
    std::memcpy(code, ext, std::min<size_t>(4, std::strlen(ext)));
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}

void PutBe(FtBytes& bytes, size_t at, uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (8 * (count - 1 - i)));
}

// A piano or pedal sound as the instrument keeps it: the sound header of
// format 6.1 with its byte sum, main type and entry, then the sound's data.
SPersonaFile MakeSound(uint32_t index, unsigned location, uint8_t mainType)
{
    constexpr size_t kHeader = 125;
    FtBytes bytes(kHeader + 1024 + index % 7 * 64, 0);
    std::memcpy(bytes.data(), "VTSP", 4);
    PutBe(bytes, 4, 0x464, 2);
    PutBe(bytes, 22, 0x464, 2);
    bytes[24] = mainType;
    bytes[26] = 1;  // minor format version
    bytes[124] = uint8_t(location % 255 + 1);
    for (size_t i = kHeader; i < bytes.size(); ++i)
        bytes[i] = uint8_t((i * 13 + index * 7) & 0xFF);
    uint32_t sum = 0;
    for (size_t i = 22; i < bytes.size(); ++i)
        sum += bytes[i];
    PutBe(bytes, 6, sum, 4);
    SPersonaFile file;
    file.data = std::move(bytes);
    file.version = 610;
    return file;
}

// One stroke of a short tone with a loop, written by the sample encoder of
// the given generation; a few KB.
SPersonaFile MakeSample(Smp::EFormat format, const std::string& name, uint32_t category, uint32_t index)
{
    const Brusk::Codec::SCodec codec{format, Smp::kSubFormat_Normal,
                                     format >= Smp::kFormat_3 ? Smp::kMetric_Sharc : Smp::kMetric_Freescale, 0};
    Brusk::Codec::CAttributes attributes;
    attributes.GetCommon().SetName(name, "", "", false);
    attributes.GetCommon().SetRevision(1);
    Brusk::Codec::SCategoryAttributes* cat = attributes.AddCategory();
    cat->mainCategory = Smp::EMainCat(category >> 16);
    cat->subCategory = uint8_t(category & 0xFF);
    Brusk::Codec::SMapAttributes::SZoneParams zone(60);
    zone.SetNoteExtend_Hi(127);
    attributes.GetMap().AddZone(zone);
    attributes.GetMap().AddStroke(Brusk::Codec::SMapAttributes::SStrokeParams(1));

    const int frames = 1600 + int(index % 5) * 200;
    std::vector<int32_t> values(size_t(frames), 0);
    int32_t peak = 1;
    for (int f = 0; f < frames; ++f)
    {
        values[size_t(f)] = int32_t(std::lround(std::sin(2 * M_PI * (220.0 + 20 * (index % 11)) * f / 44100.0) * 5000.0));
        peak = std::max(peak, std::abs(values[size_t(f)]));
    }
    Brusk::Codec::CSmpStreamBridgeDecode source;
    source.Write(values.data(), unsigned(values.size()));
    Brusk::Codec::SSmpAttributes smp;
    smp.sampleRate = 44100;
    smp.channelCnt = 1;
    smp.srcBitDepth = 14;
    smp.loopBegin = frames / 2;
    smp.loopEnd = frames;
    smp.srcPeakRef = smp.srcPeakTrue = peak;
    source.SetAttributes(smp);

    Brusk::Codec::SEncodeAttributes params;
    params.tgtBitDepth = 14;
    Brusk::Codec::CProgress progress;
    Brusk::Codec::TQ1::CEncode encoder(codec, params, progress);
    encoder.EncodeBegin(attributes);
    Brusk::Codec::SStrokeAttributes stroke;
    stroke.SetID(1);
    stroke.EnableLoop(true);
    stroke.SetRootKey(60);
    encoder.EncodeStroke(stroke, source);
    Brusk::Codec::RUzuStreamMemory out;
    encoder.EncodeEnd(&out);

    SPersonaFile file;
    file.data.assign(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    file.version = unsigned(Brusk::Codec::GetBinHdrVersion(codec, 1));
    file.category = category;
    return file;
}

const SArchiveConfig* ProgramLayout(const char* name)
{
    for (const layouts::SRegistryEntry& entry : layouts::registry())
        if (name && entry.name == name)
            return entry.config;
    return nullptr;
}

// A program of the model's layout at its defaults, with one value of the
// first section set from index so that programs differ, as the payload of
// its program file.
SPersonaFile MakeProgram(const SArchiveConfig& layout, uint32_t index, unsigned bank, unsigned location)
{
    CArchive archive(layout);
    file_header::SBINHeader place = archive.GetBINHeader();
    place.m_bank = uint16_t(bank);
    place.m_entry = uint16_t(location);
    archive.SetDefaultHeaderAt(layout, place);
    const CBuffer& first = archive.GetBuffer(0);
    for (size_t p = 0; p < first.m_params.size(); ++p)
    {
        const SParamInfo& info = first.m_params[p];
        if (info.IsPresent() && info.max > info.min && info.width > 1 && info.width < 16)
        {
            archive.SetValue(0, int(p), info.min + int(index % uint32_t(info.max - info.min + 1)));
            break;
        }
    }
    std::vector<uint8_t> bytes;
    SPersonaFile file;
    file.version = archive.GetBINHeader().m_binVersion;
    if (!archive.SaveBytes(bytes))
        return file;
    file_header::SBINHeader header;
    const size_t start = file_header::readHeader(bytes, header);
    file.data.assign(bytes.begin() + long(start), bytes.end());
    return file;
}

// Bytes of a file of a kind without a writer here: a pattern of its own.
SPersonaFile MakePlain(uint32_t index, uint32_t size)
{
    SPersonaFile file;
    file.data.resize(size);
    for (uint32_t i = 0; i < size; ++i)
        file.data[i] = uint8_t((index * 31 + i * 7) & 0xFF);
    file.version = 1;
    return file;
}

// Made files are kept for the process: every persona of a family is the same.
SPersonaFile Cached(const std::string& key, const std::function<SPersonaFile()>& make)
{
    static std::mutex s_lock;
    static std::map<std::string, SPersonaFile> s_made;
    std::lock_guard<std::mutex> lock(s_lock);
    auto it = s_made.find(key);
    if (it == s_made.end())
        it = s_made.emplace(key, make()).first;
    return it->second;
}

// Whether the model's reading of a sound of that kind, main type (pianos) or
// category (samples) puts it into the bank at the entry it is stored at.
bool FiledIn(const Brusk::FileStream::IConvert* convert, const Brusk::FileSystem::CFileType& type, unsigned category,
             unsigned bank, unsigned stored)
{
    unsigned newBank = 0, newEntry = 0;
    if (convert &&
        convert->ConvertLocation(type, Brusk::FileStream::kStreamType_VBIN, category, bank, 0, &newBank, &newEntry) == 0)
        return newBank == stored && newEntry == 0;
    return bank == stored;
}

// The main types the model keeps in each piano bank, as the instrument files
// its pianos: a sound's main type decides its bank.
std::vector<std::vector<uint8_t>> PianoTypes(const Brusk::FileStream::IConvert* convert, uint32_t banks)
{
    std::vector<std::vector<uint8_t>> types(banks);
    for (unsigned b = 0; b < banks; ++b)
        for (unsigned type = 1; type <= 16; ++type)
            if (convert && FiledIn(convert, Brusk::FileSystem::CFileType::s_kTPNO, 0, type, b))
                types[b].push_back(uint8_t(type));
    return types;
}

uint32_t SampleCategory(uint32_t pickedBy)
{
    const auto banks = Brusk::Product::SampleBanks::ManyBanksV2();
    const auto& pick = banks[pickedBy % banks.size()];
    return Smp::EncodeCategory(pick.main, uint8_t(std::max(0, pick.sub)));
}

// For a model with a sample bank per category: the category of each bank, as
// the model files samples.
std::vector<uint32_t> SampleBankCategories(const Brusk::FileStream::IConvert* convert, uint32_t banks)
{
    std::vector<uint32_t> categories(banks);
    const auto sample = Brusk::FileSystem::CFileType::s_kTSMP;
    for (unsigned b = 0; b < banks; ++b)
    {
        categories[b] = SampleCategory(b);
        if (FiledIn(convert, sample, categories[b], b, b))
            continue;
        // The model files samples by other categories: one it keeps in this bank.
        bool found = false;
        for (unsigned main = 0; main <= Smp::kMainCat_Last && !found; ++main)
            for (unsigned sub = 0; sub < 8 && !found; ++sub)
                if (const uint32_t category = Smp::EncodeCategory(Smp::EMainCat(main), uint8_t(sub));
                    FiledIn(convert, sample, category, b, b))
                {
                    categories[b] = category;
                    found = true;
                }
    }
    return categories;
}

// Where ApplyPersona puts file i of the partition.
std::pair<unsigned, unsigned> Place(const SPersonaPartition& p, uint32_t index)
{
    for (unsigned b = 0; b < p.banks.size(); ++b)
    {
        const uint32_t inBank = PersonaBankFill(p, b);
        if (index < inBank)
            return {b, index};
        index -= inBank;
    }
    return {0, 0};
}

int FindRole(const SFamilyRow& family, ERole role)
{
    for (size_t i = 0; i < family.partitions.size(); ++i)
        if (family.partitions[i].role == role)
            return int(i);
    return -1;
}

void SetFlags(SPersonaPartition& p, const SPartRow& row)
{
    switch (row.role)
    {
    case ERole::eNative:
        p.hidden = true;
        p.namePrefix = "Native";
        break;
    case ERole::ePiano:
    case ERole::ePedal:
    case ERole::eSample:
    case ERole::eWave:
        p.versionedNames = row.role != ERole::eWave;
        p.cacheable = true;
        // Sound names carry a version tag ("1.3") outside the characters a renamed or downloaded name
        // keeps: the instrument renames no sounds.
        // Sounds go into their banks a few at a time, so every bank holds some.
        p.filesPerBank = std::max<uint32_t>(1, (row.files + row.banks - 1) / row.banks);
        break;
    case ERole::eProgram:
    case ERole::eList:
    case ERole::ePreset:
    case ERole::eUser:
        // Counted in locations: every file takes one block, and the
        // partition holds as many as its banks have locations.
        p.depsSupported = *row.deps != 0;
        p.compareByCRC = true;
        // The user's own files are named on the instrument and by the program alike.
        p.stripIllegalChars = true;
        p.blockSize = 4096;
        p.totalBlocks = row.banks * row.bankSize;
        break;
    case ERole::ePlain:
        p.compareByDate = true;
        p.stripIllegalChars = true;
        break;
    }
}

SPersonaPartition MakePartition(const SFamilyRow& family, const std::vector<SPersonaPartition>& made, size_t at,
                                const Brusk::FileStream::IConvert* convert)
{
    const SPartRow& row = family.partitions[at];
    SPersonaPartition p;
    p.name = row.name;
    p.fileType = TypeCode(row.ext);
    p.fileCnt = row.files;
    p.totalBlocks = 1u << 14;  // 64 MB of flash in 4 KB blocks
    p.namePrefix = row.name;
    for (uint32_t b = 0; b < row.banks; ++b)
        p.banks.push_back({std::string(row.name) + " " + std::to_string(b + 1), row.bankSize});
    SetFlags(p, row);

    const std::string key = std::string(family.family) + "/" + row.name + "/";
    const SPersonaPartition spec = p;  // the names the content refers to
    switch (row.role)
    {
    case ERole::ePiano:
    case ERole::ePedal:
        p.content = [key, types = PianoTypes(row.role == ERole::ePiano ? convert : nullptr, row.banks)](
                        uint32_t i, unsigned b, unsigned l) {
            // Pedals, and pianos of a model without piano banks, take any main type.
            const uint8_t type =
                b < types.size() && !types[b].empty() ? types[b][i % types[b].size()] : uint8_t(1 + i % 15);
            return Cached(key + std::to_string(i) + "/" + std::to_string(type), [&] { return MakeSound(i, l, type); });
        };
        break;
    case ERole::eSample:
    case ERole::eWave:
        p.content = [key, spec, format = family.sampleFormat,
                     banks = family.categoryBanks ? SampleBankCategories(convert, row.banks) : std::vector<uint32_t>{}](
                        uint32_t i, unsigned b, unsigned) {
            const uint32_t category = b < banks.size() ? banks[b] : SampleCategory(i);
            return Cached(key + std::to_string(i) + "/" + std::to_string(category),
                          [&] { return MakeSample(format, PersonaFileName(spec, i), category, i); });
        };
        break;
    default:
        break;
    }
    if (row.role == ERole::eProgram || row.role == ERole::ePreset || row.role == ERole::eList)
    {
        const SArchiveConfig* layout = row.role == ERole::eProgram ? ProgramLayout(family.programLayout) : nullptr;
        // The partitions and names the dependency slots take their sounds from.
        std::vector<std::pair<int, SPersonaPartition>> targets;
        for (const char* d = row.deps; *d; ++d)
        {
            const int target = FindRole(family, *d == 'P' ? ERole::ePiano : *d == 'S' ? ERole::eSample : ERole::eProgram);
            targets.emplace_back(target, target >= 0 && size_t(target) < made.size() ? made[size_t(target)] : SPersonaPartition{});
        }
        const bool byLocation = *row.deps == 'g';
        const std::vector<uint32_t> categories =
            row.role == ERole::eProgram ? family.programCategories : std::vector<uint32_t>{};
        p.content = [key, layout, targets, byLocation, categories](uint32_t i, unsigned b, unsigned l) {
            SPersonaFile file =
                layout ? Cached(key + std::to_string(i), [&] { return MakeProgram(*layout, i, b, l); }) : MakePlain(i, 96 + i % 5 * 8);
            if (!categories.empty())
                file.category = categories[i % categories.size()];
            for (size_t slot = 0; slot < targets.size(); ++slot)
            {
                const auto& [partition, target] = targets[slot];
                if (partition < 0 || target.fileCnt == 0)
                {
                    file.deps.push_back(DepNone());
                    continue;
                }
                const uint32_t used = (i * 3 + uint32_t(slot) * 7) % target.fileCnt;
                const auto [bank, location] = Place(target, used);
                file.deps.push_back(byLocation ? DepByAddress(unsigned(partition), bank, location)
                                               : DepByName(unsigned(partition), PersonaFileName(target, used), uint32_t(0)));
            }
            return file;
        };
    }
    else if (!p.content)
        p.content = [size = row.role == ERole::ePlain ? 512u : 160u](uint32_t i, unsigned, unsigned) {
            return MakePlain(i, size);
        };
    return p;
}
// An older model kept out of the families' sweep: a Vorta 2 whose programs and
// synth programs are of a version before dependency links, so that the program
// asks to convert them.
const SFamilyRow& Vorta2()
{
    using enum ERole;
    static const SFamilyRow s_row = {
        "Vorta 2", 33, "Tavlo Vorta 2", 300, 800, 1, 10, 0, "V2-1001", Smp::kFormat_2, nullptr, false,
        Sounds(4, 24, {{"Program", eProgram, "tv2p", 4, 25, 40, "PS"},
                       {"Synth", ePreset, "tv2s", 2, 32, 12, "S"},
                       {"Live", eUser, "tv2l", 1, 8, 2},
                       {"Settings", eUser, "tv2y", 1, 8, 2}}),
        {}};
    return s_row;
}

SInstrumentPersona MakePersona(const SFamilyRow& family)
{
    SInstrumentPersona persona;
    persona.identity =
        MakeIdentity(family.id, family.osVersion, family.build, family.model, 0, family.product, family.serial);
    persona.sides.protocols = {{6, 1}, {7, 0}, {12, family.fileTransferVersion}};
    persona.sides.display = true;
    persona.sides.fileTransfer = true;
    persona.files.contentVersion = family.contentVersion;
    // The model, where the program has one, files sounds into banks by their kind.
    const std::unique_ptr<Brusk::Product::CProductBase> model(
        Brusk::Product::CreateForReadOnly(Pellix::EInstrumentId(family.id)));
    const Brusk::FileStream::IConvert* convert = model ? model->GetLocationConverter() : nullptr;
    for (size_t i = 0; i < family.partitions.size(); ++i)
        persona.files.partitions.push_back(MakePartition(family, persona.files.partitions, i, convert));
    return persona;
}
}  // namespace FamilyPersonaDetail

const std::vector<std::string>& FamilyPersonaNames()
{
    static const std::vector<std::string> s_names = [] {
        std::vector<std::string> names;
        for (const auto& row : FamilyPersonaDetail::Families())
            names.push_back(row.family);
        return names;
    }();
    return s_names;
}

SInstrumentPersona MakeFamilyPersona(const std::string& name)
{
    using namespace FamilyPersonaDetail;
    const auto& rows = Families();
    const auto family = std::find_if(rows.begin(), rows.end(), [&](const SFamilyRow& r) { return name == r.family; });
    return family == rows.end() ? SInstrumentPersona{} : MakePersona(*family);
}

SInstrumentPersona MakeVorta2Persona()
{
    return FamilyPersonaDetail::MakePersona(FamilyPersonaDetail::Vorta2());
}

unsigned FamilyPartitionIndex(const SInstrumentPersona& persona, const std::string& partition)
{
    const auto& parts = persona.files.partitions;
    const auto it = std::find_if(parts.begin(), parts.end(), [&](const SPersonaPartition& p) { return p.name == partition; });
    return it == parts.end() ? ~0u : unsigned(it - parts.begin());
}
}  // namespace SimInstrument
