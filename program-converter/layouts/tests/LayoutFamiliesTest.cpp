/*
 * Checks that the repeated parts of a program, such as the two piano layers, have field tables
 * that are shifted copies of one another. A case lists the buffers of one kind with the first bit
 * expected of each. The test builds a fresh archive from the case's config and compares the
 * records of each listed buffer with those of the first. It writes no values; only the declared
 * tables are read.
 */
#include "program-converter/layouts/arden5_archive.h"
#include "program-converter/layouts/arden6_archive.h"
#include "program-converter/layouts/dorsa2_archive.h"
#include "program-converter/layouts/vorta3format2_archive.h"
#include "program-converter/layouts/vorta4_archive.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace LayoutFamiliesTests
{
// Lowest position of the buffer's present records, or -1 when it has none.
int firstBit(const CBuffer& buffer)
{
    // Bit positions count from 0, so -1 is free to mean that no present record has been found yet.
    int first = -1;
    // The records are ordered by parameter number, not by position, so the whole table has to be
    // searched for the lowest bit.
    for (const SParamInfo& info : buffer.m_params)
        if (info.IsPresent() && (first == -1 || info.position < first))
            first = info.position;
    return first;
}
}  // namespace LayoutFamiliesTests

using namespace LayoutFamiliesTests;

// Buffers of one kind declare the same members with the same encoding at the
// same distance from their first bit; only where they start differs.
TEST(LayoutFamilies, MembersRepeatTheFirstMemberShifted)
{
    struct SCase
    {
        const char* name;
        const SArchiveConfig* config;
        // The first pair is the reference for the rest. Bits count from the start of the payload,
        // so arden5 PianoA at 464 begins at byte 58.
        std::vector<std::pair<int, int>> members;  // buffer, first bit
    };
    // The distance between neighbours includes the length byte before each buffer: dorsa2 SynA at
    // 800 and SynB at 968 lie 168 bits apart, which is 20 bytes of fields and one length byte.
    const SCase cases[] = {
        {"arden5 piano", &arden5::ArchiveConfig, {{arden5::PianoA, 464}, {arden5::PianoB, 720}}},
        {"arden5 synth", &arden5::ArchiveConfig, {{arden5::SynthA, 976}, {arden5::SynthB, 1440}}},
        {"dorsa2 piano", &dorsa2::ArchiveConfig, {{dorsa2::PnoA, 176}, {dorsa2::PnoB, 288}}},
        {"dorsa2 synth", &dorsa2::ArchiveConfig, {{dorsa2::SynA, 800}, {dorsa2::SynB, 968}}},
        {"dorsa2 effects",
         &dorsa2::ArchiveConfig,
         {{dorsa2::PnoFxA, 400}, {dorsa2::PnoFxB, 576}, {dorsa2::SynFxA, 1136}, {dorsa2::SynFxB, 1312}}},
        {"arden6 piano", &arden6::ArchiveConfig, {{arden6::PnoA, 176}, {arden6::PnoB, 288}}},
        {"arden6 synth", &arden6::ArchiveConfig, {{arden6::SynA, 800}, {arden6::SynB, 968}}},
        {"arden6 effects",
         &arden6::ArchiveConfig,
         {{arden6::PnoFxA, 400}, {arden6::PnoFxB, 576}, {arden6::SynFxA, 1136}, {arden6::SynFxB, 1312}}},
        // Layer B lies 2104 bits after layer A, each PresetII 216 bits after its PresetI.
        {"vorta3format2 piano", &vorta3format2::ArchiveConfig, {{vorta3format2::PianoA, 184}, {vorta3format2::PianoB, 2288}}},
        {"vorta3format2 synth common",
         &vorta3format2::ArchiveConfig,
         {{vorta3format2::SynthCommonA, 312}, {vorta3format2::SynthCommonB, 2416}}},
        {"vorta3format2 synth", &vorta3format2::ArchiveConfig, {{vorta3format2::SynthA, 656}, {vorta3format2::SynthB, 2760}}},
        {"vorta3format2 organ", &vorta3format2::ArchiveConfig, {{vorta3format2::OrganA, 1088}, {vorta3format2::OrganB, 3192}}},
        {"vorta3format2 presets",
         &vorta3format2::ArchiveConfig,
         {{vorta3format2::PresetIA, 1168},
          {vorta3format2::PresetIIA, 1384},
          {vorta3format2::PresetIB, 3272},
          {vorta3format2::PresetIIB, 3488}}},
        {"vorta3format2 extern", &vorta3format2::ArchiveConfig, {{vorta3format2::ExternA, 1600}, {vorta3format2::ExternB, 3704}}},
        {"vorta3format2 effects",
         &vorta3format2::ArchiveConfig,
         {{vorta3format2::EffectsA, 1784}, {vorta3format2::EffectsB, 3888}}},
        {"vorta3format2 mixer", &vorta3format2::ArchiveConfig, {{vorta3format2::MixerA, 2240}, {vorta3format2::MixerB, 4344}}},
        {"vorta4 organ layer", &vorta4::ArchiveConfig, {{vorta4::OrgA_buf, 544}, {vorta4::OrgB_buf, 792}}},
        {"vorta4 drawbars", &vorta4::ArchiveConfig, {{vorta4::OrgA_drawbar, 576}, {vorta4::OrgB_drawbar, 824}}},
        {"vorta4 vibrato and percussion", &vorta4::ArchiveConfig, {{vorta4::OrgA_vibperc, 768}, {vorta4::OrgB_vibperc, 1016}}},
        {"vorta4 effects",
         &vorta4::ArchiveConfig,
         {{vorta4::OrgFx, 1040},
          {vorta4::PnoA_fx, 1776},
          {vorta4::PnoB_fx, 2216},
          {vorta4::SynA_fx, 5280},
          {vorta4::SynB_fx, 5720},
          {vorta4::SynC_fx, 6160}}},
        {"vorta4 piano", &vorta4::ArchiveConfig, {{vorta4::PnoA, 1584}, {vorta4::PnoB, 1680}}},
        {"vorta4 synth", &vorta4::ArchiveConfig, {{vorta4::SynA, 2904}, {vorta4::SynB, 3312}, {vorta4::SynC, 3720}}},
        {"vorta4 synth sound",
         &vorta4::ArchiveConfig,
         {{vorta4::SynA_sound, 4128}, {vorta4::SynB_sound, 4512}, {vorta4::SynC_sound, 4896}}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CArchive archive(*c.config);
        const CBuffer& first = archive.GetBuffer(c.members.front().first);
        // The reference is also compared with itself at shift 0, so its own first bit is checked
        // as well.
        for (const auto& [buffer, bit] : c.members)
        {
            SCOPED_TRACE(c.config->bufferName(buffer));
            const CBuffer& member = archive.GetBuffer(buffer);
            // A wrong start would give a wrong shift and make nearly every record below fail too,
            // so the test stops here.
            ASSERT_EQ(firstBit(member), bit);
            // The loop below uses one index for both tables, so they must be equally long.
            ASSERT_EQ(member.m_params.size(), first.m_params.size());
            // For arden6 effects the reference starts at 400, so SynFxB at 1312 is expected 912
            // bits further on.
            const int shift = bit - c.members.front().second;
            for (size_t p = 0; p < first.m_params.size(); ++p)
            {
                // A copy is shifted, because the reference record is needed unchanged for the next
                // member. Absent records are compared without a shift, so a parameter missing from
                // the first buffer must be missing from the others too.
                SParamInfo expected = first.m_params[p];
                if (expected.IsPresent())
                    expected.position += shift;
                EXPECT_EQ(member.m_params[p], expected) << c.config->paramName(int(p));
            }
        }
    }
}
