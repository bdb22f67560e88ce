/*
 * Groups plain structs with default values under one owner, CAttributes. The common and map parts
 * exist from the start, while the optional parts are null until their Add call. A map is filled in
 * order, each zone followed by its strokes, because the link between them is only a count. Setters
 * that take a note number check its range; the plain field setters store what they are given.
 */
#pragma once

// The in-memory description of one sample file apart from its sample data:
// common header, keyboard map, and the optional category, preset, meta and
// program parts. The section readers fill it; the section writers write it.

#include "instrument-protocol/TavloSmp/Category.h"
#include "instrument-protocol/TavloSmp/Preset.h"
#include "instrument-protocol/TavloSmp/TavloSmp.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Brusk::Codec
{
// The program that transcoded a file; application 0 means not transcoded.
struct STranscodeInfo
{
    // Non-zero here is what marks a file as transcoded; the build number alone does not.
    int app = 0;
    int build = 0;
};

// The embedded-name bit and the conversion code share the flags word, so the calls that change
// flags affect each other and their order matters.
struct SCommonAttributes
{
    // Flags bit 0: the embedded name is used (also read as the factory-sound flag).
    static constexpr uint32_t kFlagEmbeddedName = 0x1;
    // Flags bits 1-2: the generation the file was converted from (6 = 1, 4 = 2, 2 = 3, 0 = not converted).
    static constexpr uint32_t kFlagConvertedMask = 0x6;

    void SetEditorVersion(int version, int build)
    {
        editorVersion = version;
        editorBuild = build;
    }
    int GetEditorVersion() const { return editorVersion; }
    int GetEditorBuild() const { return editorBuild; }

    void SetTranscodeInfo(const STranscodeInfo& info)
    {
        transcodeApp = info.app;
        transcodeBuild = info.build;
    }
    bool IsTranscoded() const { return transcodeApp != 0; }
    int GetTranscodeApp() const { return transcodeApp; }
    int GetTranscodeBuild() const { return transcodeBuild; }

    void SetRevision(uint32_t value) { revision = value; }
    uint32_t GetRevision() const { return revision; }

    // Changes bit 0 alone: flags of 6 become 7 when switched on and go back to 6 when switched
    // off, so the conversion code survives.
    void UseEmbeddedName(bool embedded) { flags = embedded ? (flags | kFlagEmbeddedName) : (flags & ~kFlagEmbeddedName); }
    bool IsEmbeddedName() const { return (flags & kFlagEmbeddedName) != 0; }
    bool IsFactorySound() const { return (flags & kFlagEmbeddedName) != 0; }

    // Also sets or clears the embedded-name flag, so a SetFlags call made afterwards can undo that
    // part.
    void SetName(const std::string& text1, const std::string& text2, const std::string& text3, bool embedded)
    {
        name1 = text1;
        name2 = text2;
        name3 = text3;
        UseEmbeddedName(embedded);
    }
    const std::string& GetName1() const { return name1; }
    const std::string& GetName2() const { return name2; }
    const std::string& GetName3() const { return name3; }

    // Replaces the whole word, conversion code included. Call it before UseEmbeddedName, SetName
    // or SetConvertedFromFormat, or their bits are lost: SetFlags(1) on flags of 7 drops the code
    // 6.
    void SetFlags(uint32_t value) { flags = value; }
    uint32_t GetFlags() const { return flags; }

    // A format without a code of its own clears the conversion bits and reads back as
    // kFormat_None; the other flags stay.
    void SetConvertedFromFormat(Pellix::TavloSmp::EFormat format);
    Pellix::TavloSmp::EFormat GetConvertedFromFormat() const;

    int editorVersion = 0;
    int editorBuild = 0;
    int transcodeApp = 0;
    int transcodeBuild = 0;
    uint32_t revision = 0;
    std::string name1;
    std::string name2;
    std::string name3;
    uint32_t flags = 0;
};

// Strokes lie in one flat list without a reference to their zone. A zone's first stroke is found
// by adding up the counts of the zones before it: with counts 2 and 3, the second zone owns
// strokes 2 to 4.
struct SMapAttributes
{
    static constexpr unsigned kNoteCnt = 128;
    // The largest global level a map keeps, in dB.
    static constexpr double kMaxGlobalLevel = 9.00000021183401;

    // The values serve as the second index into noteUnison, so they have to stay 0 and 1.
    enum EUnisonNote : unsigned { kUnisonNote_0 = 0, kUnisonNote_1 = 1 };
    enum ERandomNote : unsigned { kRandomNote_0 = 0, kRandomNote_1 = 1 };

    // One key zone; its strokes follow each other in the map's stroke list.
    struct SZoneParams
    {
        // Explicit, so that a bare key number passed to AddZone does not silently become a zone.
        explicit SZoneParams(unsigned root = 0) : rootKey(root) {}

        unsigned GetRootKey() const { return rootKey; }
        void SetRootKey(unsigned key) { rootKey = key; }
        void SetNoteExtend_Hi(int note) { noteExtendHi = note; }
        int GetNoteExtend_Hi() const { return noteExtendHi; }
        void SetNoteExtend_Lo(int note) { noteExtendLo = note; }
        int GetNoteExtend_Lo() const { return noteExtendLo; }
        void SetZoneMode(Pellix::TavloSmp::EZoneMode mode) { zoneMode = mode; }
        Pellix::TavloSmp::EZoneMode GetZoneMode() const { return zoneMode; }
        void SetZonePlayback(Pellix::TavloSmp::EZonePlayback playback) { zonePlayback = playback; }
        Pellix::TavloSmp::EZonePlayback GetZonePlayback() const { return zonePlayback; }
        void SetZoneIsOneShot(bool oneShot) { isOneShot = oneShot; }
        bool GetZoneIsOneShot() const { return isOneShot; }
        unsigned GetStrokeCnt() const { return strokeCnt; }

        unsigned rootKey = 0;
        int noteExtendHi = 0;
        int noteExtendLo = 0;
        Pellix::TavloSmp::EZoneMode zoneMode{};
        Pellix::TavloSmp::EZonePlayback zonePlayback{};
        bool isOneShot = false;
        // Raised by AddStroke. A zone added with a count already set keeps it and counts on from
        // there, so a zone copied from another map needs a reset to 0 first.
        unsigned strokeCnt = 0;
    };

    // One stroke of a zone; the id ties the map to the stroke sections.
    struct SStrokeParams
    {
        // The id has no setter, so it is normally given here.
        explicit SStrokeParams(int strokeId = 0) : id(strokeId) {}

        int GetId() const { return id; }
        void SetLevel(double dB) { level = dB; }
        double GetLevel() const { return level; }
        void SetDetune(int cents) { detune = cents; }
        int GetDetune() const { return detune; }
        void SetStrength(int value) { strength = value; }
        int GetStrength() const { return strength; }
        void SetVelocityMin(unsigned v) { velocityMin = v; }
        unsigned GetVelocityMin() const { return velocityMin; }
        void SetVelocityMax(unsigned v) { velocityMax = v; }
        unsigned GetVelocityMax() const { return velocityMax; }

        int id = 0;
        double level = 0;
        int detune = 0;
        int strength = 32767;
        // The defaults 0 and 127 span the full MIDI velocity range. The setters do not compare the
        // two ends, so keeping the minimum at or below the maximum is up to the caller.
        unsigned velocityMin = 0;
        unsigned velocityMax = 127;
    };

    // Fills the unison and random note tables with each note's own number; note 60, for instance,
    // starts as 60 in both slots.
    SMapAttributes();

    // Levels above kMaxGlobalLevel are lowered to it without notice, so the getter may return less
    // than was set; there is no lower limit.
    void SetGlobalLevel(double dB);
    double GetGlobalLevel() const { return globalLevel; }
    void SetGlobalDetune(int cents) { globalDetune = cents; }
    int GetGlobalDetune() const { return globalDetune; }

    // Notes are MIDI note numbers 0..127; others are ignored (and read as 0).
    void SetNoteLevel(unsigned note, double dB);
    double GetNoteLevel(unsigned note) const { return note < kNoteCnt ? noteLevel[note] : 0.0; }
    void SetNoteDetune(unsigned note, int cents);
    int GetNoteDetune(unsigned note) const { return note < kNoteCnt ? noteDetune[note] : 0; }
    void SetNoteUnison(unsigned note, EUnisonNote which, int value);
    // The 0 returned for a note out of range is also a valid note number, so a caller that needs
    // to tell them apart has to check the range itself.
    int GetNoteUnison(unsigned note, EUnisonNote which) const { return note < kNoteCnt && which < 2 ? noteUnison[note][which] : 0; }
    void SetNoteRandom(unsigned note, ERandomNote which, int value);
    int GetNoteRandom(unsigned note, ERandomNote which) const { return note < kNoteCnt && which < 2 ? noteRandom[note][which] : 0; }

// Makes a Set and a Get function for the public field of the same name declared further down. The
// type given here must match the field's type: a double field listed as unsigned would lose its
// fraction without an error.
#define BRUSK_CODEC_MAP_FIELD(Type, Name) \
    void Set##Name(Type value) { Name = value; } \
    Type Get##Name() const { return Name; }
    BRUSK_CODEC_MAP_FIELD(Pellix::TavloSmp::EUnisonBlockMode, SampleUnisonBlockMode)
    BRUSK_CODEC_MAP_FIELD(Pellix::TavloSmp::EUnisonMode, SampleUnisonMode)
    BRUSK_CODEC_MAP_FIELD(unsigned, SampleUnisonTopKey)
    BRUSK_CODEC_MAP_FIELD(unsigned, SampleUnisonDetuneMax)
    BRUSK_CODEC_MAP_FIELD(unsigned, SampleUnisonSameDetuneMin)
    BRUSK_CODEC_MAP_FIELD(unsigned, SampleUnisonPanMax)
    BRUSK_CODEC_MAP_FIELD(unsigned, SampleUnisonDetuneMax2)
    BRUSK_CODEC_MAP_FIELD(unsigned, SampleUnisonPanMax2)
    BRUSK_CODEC_MAP_FIELD(unsigned, SampleUnisonDetuneMax3)
    BRUSK_CODEC_MAP_FIELD(unsigned, SampleUnisonPanMax3)
    BRUSK_CODEC_MAP_FIELD(unsigned, SampleUnisonNumVoice1)
    BRUSK_CODEC_MAP_FIELD(unsigned, SampleUnisonNumVoice2)
    BRUSK_CODEC_MAP_FIELD(unsigned, SampleUnisonNumVoice3)
    BRUSK_CODEC_MAP_FIELD(unsigned, SampleUnisonNumVoiceSame)
    BRUSK_CODEC_MAP_FIELD(double, SampleUnisonGainX3_1)
    BRUSK_CODEC_MAP_FIELD(double, SampleUnisonGainX3_2)
    BRUSK_CODEC_MAP_FIELD(double, SampleUnisonGainX3_3)
    BRUSK_CODEC_MAP_FIELD(double, SampleUnisonGainX3_Same)
    BRUSK_CODEC_MAP_FIELD(Pellix::TavloSmp::ERandomMode, RandomStrokeMode)
    BRUSK_CODEC_MAP_FIELD(bool, BlockRandomSustPed)
#undef BRUSK_CODEC_MAP_FIELD

    void AddZone(const SZoneParams& zone) { zones.push_back(zone); }
    unsigned GetZoneCnt() const { return unsigned(zones.size()); }
    const std::vector<SZoneParams>& GetZoneList() const { return zones; }
    // Removing or reordering zones through this reference shifts which strokes belong to which
    // zone, unless the stroke list is changed to match. AddZone may move the vector's storage, so
    // references to single zones do not survive it.
    std::vector<SZoneParams>& GetZoneList() { return zones; }

    // Appends the stroke and counts it into the last zone, if there is one.
    void AddStroke(const SStrokeParams& stroke);
    const std::vector<SStrokeParams>& GetStrokeList() const { return strokes; }
    // Also includes strokes added before the first zone, which no zone counts, so this can exceed
    // the sum of the zones' counts.
    unsigned GetStrokeCnt() const { return unsigned(strokes.size()); }

    // Assigning the field directly goes around the upper limit that SetGlobalLevel applies.
    double globalLevel = 0;
    int globalDetune = 0;
    double noteLevel[kNoteCnt] = {};
    int noteDetune[kNoteCnt] = {};
    // Has no initialiser here, nor has noteRandom; the constructor fills both, so any added
    // constructor must do the same.
    int noteUnison[kNoteCnt][2];
    int noteRandom[kNoteCnt][2];
    Pellix::TavloSmp::EUnisonBlockMode SampleUnisonBlockMode{};
    Pellix::TavloSmp::EUnisonMode SampleUnisonMode{};
    unsigned SampleUnisonTopKey = 0;
    unsigned SampleUnisonDetuneMax = 0;
    unsigned SampleUnisonSameDetuneMin = 0;
    unsigned SampleUnisonPanMax = 0;
    unsigned SampleUnisonDetuneMax2 = 0;
    unsigned SampleUnisonPanMax2 = 0;
    unsigned SampleUnisonDetuneMax3 = 0;
    unsigned SampleUnisonPanMax3 = 0;
    unsigned SampleUnisonNumVoice1 = 2;
    unsigned SampleUnisonNumVoice2 = 2;
    unsigned SampleUnisonNumVoice3 = 2;
    unsigned SampleUnisonNumVoiceSame = 2;
    double SampleUnisonGainX3_1 = 0;
    double SampleUnisonGainX3_2 = 0;
    double SampleUnisonGainX3_3 = 0;
    double SampleUnisonGainX3_Same = 0;
    Pellix::TavloSmp::ERandomMode RandomStrokeMode{};
    bool BlockRandomSustPed = false;
    std::vector<SZoneParams> zones;
    std::vector<SStrokeParams> strokes;
};

// One stroke (one recorded sample of the map) as the coders see it.
struct SStrokeAttributes
{
    void SetID(int value) { id = value; }
    void SetType(Pellix::TavloSmp::EStrokeType value) { type = value; }
    void SetRootKey(int value) { rootKey = value; }
    void SetDetune(int cents) { detune = cents; }
    // Narrowed to float, while the map's stroke level is a double. A value such as 0.1 does not
    // come back exactly, so the two should not be compared for equality.
    void SetLevel(double dB) { level = float(dB); }
    void EnableLoop(bool enable) { loop = enable; }
    void SetAttackLen(unsigned value) { attackLen = value; }
    void SetEmphasisMode(Pellix::TavloSmp::EEmphasisMode value) { emphasisMode = value; }
    void SetLoopDecay(double seconds) { loopDecay = float(seconds); }
    // Kept apart from the time itself: SetLoopDecay alone does not switch the decay on, and
    // switching it off keeps the stored time.
    void EnableLoopDecay(bool enable) { loopDecayEnabled = enable; }

    // Stays -1 until SetID is called, which differs from the default id 0 of a stroke in the map.
    int id = -1;
    Pellix::TavloSmp::EStrokeType type{};
    int rootKey = 64;
    int detune = 0;
    float level = 0;
    bool loop = false;
    float loopDecay = 0;
    bool loopDecayEnabled = false;
    unsigned attackLen = 0;
    Pellix::TavloSmp::EEmphasisMode emphasisMode{};
};

struct SCategoryAttributes
{
    // The constant does not limit text1 and text2 by itself; they are ordinary strings and can
    // hold longer text.
    static constexpr unsigned kMaxTextLen = 64;

    Pellix::TavloSmp::EMainCat mainCategory = Pellix::TavloSmp::kMainCat_Misc;
    uint8_t subCategory = 0;
    // Carried only by generation 2 files.
    uint8_t extra1 = 0;
    uint8_t extra2 = 0;
    uint32_t extra3 = 0;  // the section keeps only its low byte
    std::string text1;
    std::string text2;
};

// A program embedded in a generation-1 sample file.
struct SProgramAttributes
{
    static constexpr unsigned kNameLen = 32;

    // Sets the name to "unnamed"; the array has no initialiser and would otherwise hold random
    // bytes.
    SProgramAttributes();
    // Needs a terminated, non-null string. Text beyond 32 characters is cut off, and a shorter
    // name leaves the rest of the array zero.
    void SetName(const char* text);
    void SetType(unsigned value) { type = value; }
    void SetDate(int value) { date = value; }
    // Both values are set together; until then both are -1.
    void SetSourceLocation(int a, int b)
    {
        sourceLocation[0] = a;
        sourceLocation[1] = b;
    }
    void SetCategory(int value) { category = value; }
    void SetBinaryVersion(int value) { binaryVersion = value; }
    // Copies the bytes and replaces earlier content, so the caller may free its buffer afterwards.
    // A length of 0 leaves the binary empty.
    void SetBinary(const uint8_t* data, size_t length) { binary.assign(data, data + length); }
    const std::vector<uint8_t>& GetBinary() const { return binary; }

    // One byte longer than the limit, so that a name of the full 32 characters still ends in a
    // zero.
    char name[kNameLen + 1];
    unsigned type = 0;
    int date = 0;
    int sourceLocation[2] = {-1, -1};
    int category = 0;
    int binaryVersion = 0;
    std::vector<uint8_t> binary;
};

// Carried by the meta section of generations 3 and 4.
struct SMetaAttributes
{
    uint32_t metricId = 0;  // read from 16 bits
    uint32_t dataSize = 0;
    uint32_t fillerSize = 0;
};

// The owning pointers make this class movable but not copyable. After a move the source has no
// optional parts left.
class CAttributes
{
public:
    CAttributes() = default;

    SCommonAttributes& GetCommon() { return m_common; }
    const SCommonAttributes& GetCommon() const { return m_common; }
    // Unlike the Add calls for the optional parts, this returns the existing part without
    // resetting it, so values set earlier remain. AddMap behaves the same way.
    SCommonAttributes& AddCommon() { return m_common; }
    SMapAttributes& GetMap() { return m_map; }
    const SMapAttributes& GetMap() const { return m_map; }
    SMapAttributes& AddMap() { return m_map; }

    // Each Add creates the part with its defaults, replacing one that exists.
    SCategoryAttributes* AddCategory();
    SProgramAttributes* AddProgram();
    Pellix::TavloSmp::SPreset* AddPreset();
    SMetaAttributes* AddMeta();

    // True from the first AddCategory call on, even while the part still has nothing but its
    // defaults.
    bool HasCategory() const { return m_category != nullptr; }
    bool HasProgram() const { return m_program != nullptr; }
    bool HasPreset() const { return m_preset != nullptr; }
    bool HasMeta() const { return m_meta != nullptr; }

    // Null until the part is added. The pointer stays owned here and ends with the next Add of the
    // same part. Being const protects only the pointer: the part can be changed even through a
    // const CAttributes.
    SCategoryAttributes* GetCategory() const { return m_category.get(); }
    SProgramAttributes* GetProgram() const { return m_program.get(); }
    Pellix::TavloSmp::SPreset* GetPreset() const { return m_preset.get(); }
    SMetaAttributes* GetMeta() const { return m_meta.get(); }

private:
    SCommonAttributes m_common;
    SMapAttributes m_map;
    std::unique_ptr<SCategoryAttributes> m_category;
    std::unique_ptr<Pellix::TavloSmp::SPreset> m_preset;
    std::unique_ptr<SMetaAttributes> m_meta;
    std::unique_ptr<SProgramAttributes> m_program;
};
}  // namespace Brusk::Codec
