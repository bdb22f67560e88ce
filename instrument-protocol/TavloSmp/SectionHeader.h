/*
 * Gives section headers a common form of tag, version and size, and lists the known combinations
 * as compile-time constants. The tags are packed from string literals by MakeTag, and the section
 * constants are built from those tags, so a tag is spelled in one place. A constant without an
 * explicit size carries kAnySize and so constrains the tag and version alone. Several constants
 * are equal in value under different names, so a match on one does not identify a single format
 * stage.
 */
#pragma once

// Section headers of the sample section streams and the table of every known
// tag and version. Tags are the ASCII letters packed big-endian, first letter
// in the most significant byte.

#include <cstdint>

namespace Pellix::TavloSmp
{
struct SSectionHeader
{
    // As an expectation, this size accepts any section size.
    static constexpr uint32_t kAnySize = 0xFFFFFFFF;

    constexpr SSectionHeader() = default;
    // Leaves size at kAnySize; the constructor with three arguments is for sections whose size
    // matters.
    constexpr SSectionHeader(uint32_t t, uint32_t v) : tag(t), version(v) {}
    constexpr SSectionHeader(uint32_t t, uint32_t v, uint32_t s) : tag(t), version(v), size(s) {}

    uint32_t tag = 0;
    uint32_t version = 0;
    uint32_t size = kAnySize;
};

// The array length counts the terminating zero, so this overload takes three letters. They fill
// the low 24 bits and leave the top byte 0: "hdr" gives 0x00686472. The cast to uint8_t keeps a
// negative char from spreading sign bits over the other letters.
constexpr uint32_t MakeTag(const char (&name)[4]) { return uint32_t(uint8_t(name[0])) << 16 | uint32_t(uint8_t(name[1])) << 8 | uint8_t(name[2]); }
constexpr uint32_t MakeTag(const char (&name)[5])
{
    // Four letters fill the whole word: "TSMP" gives 0x54534D50. The nonzero top byte keeps such a
    // tag distinct from the three-letter ones.
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 | uint8_t(name[3]);
}

constexpr uint32_t kTagTQS = MakeTag("TQS");
constexpr uint32_t kTagTSMP = MakeTag("TSMP");
constexpr uint32_t kTagCommon = MakeTag("hdr");
constexpr uint32_t kTagMap = MakeTag("map");
constexpr uint32_t kTagStroke = MakeTag("stk");
constexpr uint32_t kTagProgram = MakeTag("par");
constexpr uint32_t kTagPreset = MakeTag("sty");
constexpr uint32_t kTagCategory = MakeTag("cat");
constexpr uint32_t kTagMeta = MakeTag("meta");

// First sections.
constexpr SSectionHeader kSecTavloSmp_f1{kTagTQS, 8, 0};
constexpr SSectionHeader kSecTavloSmp_f2{kTagTQS, 11, 0};
constexpr SSectionHeader kSecTavloSmp_f3{kTagTSMP, 30, 4};
// Shares tag and version with kSecTavloSmp_f3, so the size, 0 against 4, is what tells the two
// apart.
constexpr SSectionHeader kSecTavloSmp_f3_Beta9{kTagTSMP, 30, 0};
constexpr SSectionHeader kSecTavloSmp_f4_Beta{kTagTSMP, 40, 4};

constexpr SSectionHeader kSecCommon_f1{kTagCommon, 8};
constexpr SSectionHeader kSecCommon_f2{kTagCommon, 9};
constexpr SSectionHeader kSecCommon_f3{kTagCommon, 10};
constexpr SSectionHeader kSecCommon_f4{kTagCommon, 11};

constexpr SSectionHeader kSecMap_f1{kTagMap, 9};
constexpr SSectionHeader kSecMap_f2{kTagMap, 10};
constexpr SSectionHeader kSecMap_f3_Beta9{kTagMap, 11};
// Version 12 marks the normal generation-3 map; ESubFormat sets another map version of that
// generation apart.
constexpr SSectionHeader kSecMap_f3{kTagMap, 12};
constexpr SSectionHeader kSecMap_f31{kTagMap, 13};
constexpr SSectionHeader kSecMap_f32{kTagMap, 14};
constexpr SSectionHeader kSecMap_f4{kTagMap, 15};
constexpr SSectionHeader kSecMap_f41{kTagMap, 16};
constexpr SSectionHeader kSecMap_f42{kTagMap, 17};
constexpr SSectionHeader kSecMap_f43{kTagMap, 18};
constexpr SSectionHeader kSecMap_f44{kTagMap, 19};
constexpr SSectionHeader kSecMap_f45{kTagMap, 20};
constexpr SSectionHeader kSecMap_f46{kTagMap, 21};

constexpr SSectionHeader kSecStroke_f1{kTagStroke, 8};
constexpr SSectionHeader kSecStroke_f2{kTagStroke, 9};
constexpr SSectionHeader kSecStroke_f3{kTagStroke, 10};
constexpr SSectionHeader kSecStroke_f31{kTagStroke, 11};

constexpr SSectionHeader kSecProgram_f1{kTagProgram, 9};

constexpr SSectionHeader kSecPreset_f1{kTagPreset, 5};
// Equal to kSecPreset_f1: the preset version stays 5 across both, so the generation has to come
// from elsewhere, such as the first section.
constexpr SSectionHeader kSecPreset_f2{kTagPreset, 5};
constexpr SSectionHeader kSecPreset_f3_beta11{kTagPreset, 6};
constexpr SSectionHeader kSecPreset_f3_beta12{kTagPreset, 7};
// Equal to kSecPreset_f3_beta12, both version 7.
constexpr SSectionHeader kSecPreset_f3{kTagPreset, 7};
constexpr SSectionHeader kSecPreset_f4_beta{kTagPreset, 8};
constexpr SSectionHeader kSecPreset_f4_beta2{kTagPreset, 9};
constexpr SSectionHeader kSecPreset_f4_beta3{kTagPreset, 10};
constexpr SSectionHeader kSecPreset_f4_beta4{kTagPreset, 11};
constexpr SSectionHeader kSecPreset_f4_beta5{kTagPreset, 12};
constexpr SSectionHeader kSecPreset_f4_beta6{kTagPreset, 13};
constexpr SSectionHeader kSecPreset_f4_beta7{kTagPreset, 14};
constexpr SSectionHeader kSecPreset_f4_beta8{kTagPreset, 15};
constexpr SSectionHeader kSecPreset_f4_beta9{kTagPreset, 16};
constexpr SSectionHeader kSecPreset_f4_beta10{kTagPreset, 17};

constexpr SSectionHeader kSecCategory_f1{kTagCategory, 4};
constexpr SSectionHeader kSecCategory_f2{kTagCategory, 5};
constexpr SSectionHeader kSecCategory_f3{kTagCategory, 7};
constexpr SSectionHeader kSecCategory_f3_Beta11{kTagCategory, 6};
// Equal to kSecCategory_f3_Beta11, both version 6; kSecCategory_f3 has version 7.
constexpr SSectionHeader kSecCategory_f3_Beta12{kTagCategory, 6};

constexpr SSectionHeader kSecMeta_f3{kTagMeta, 1};
}  // namespace Pellix::TavloSmp
