/*
 * Checks rules that hold for every registered layout, using the registry's figures as the expected
 * values. builtIn supplies the entries that have a config, and each test builds archives from
 * those configs. presentFields turns a buffer's table, which is indexed by parameter, into a list
 * in bit order, so that gaps, overlaps and the closing filler can be seen. rangeFitsField works
 * out whether a declared range can be stored in its width. A new layout is covered as soon as it
 * is registered, apart from the list of names, which is written out here.
 */
#include "program-converter/layouts/Layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace LayoutRulesTests
{
// The parameter number is a record's index in the buffer's table, so it has to be kept beside the
// record once the records are sorted.
struct SField
{
    int param;
    SParamInfo info;
};

// The present entries of one buffer, in ascending bit position.
std::vector<SField> presentFields(const CBuffer& buffer)
{
    std::vector<SField> fields;
    for (size_t p = 0; p < buffer.m_params.size(); ++p)
        if (buffer.m_params[p].IsPresent())
            fields.push_back({int(p), buffer.m_params[p]});
    // Records that share a position keep their parameter order, so an overlap is reported the same
    // way on each run.
    std::stable_sort(fields.begin(), fields.end(),
                     [](const SField& a, const SField& b) { return a.info.position < b.info.position; });
    return fields;
}

// Does every value of [min, max], stored with the offset, fit the field?
bool rangeFitsField(const SParamInfo& info, bool readSigned)
{
    // The sum needs 64 bits: a maximum of 2147483647 with an offset of 2147483647 gives
    // 4294967294, which overflows an int but still fits an unsigned 32-bit field.
    const int64_t low = int64_t(info.min) + info.offset;
    const int64_t high = int64_t(info.max) + info.offset;
    if (readSigned)
    {
        // Any sum of two ints fits a field this wide, and the shift below stays within the range
        // of int64_t.
        if (info.width >= 63)
            return true;
        // Two's complement range: a width of 4 gives a half of 8 and allows -8 to 7. The width
        // must be at least 1, or the shift count would be negative.
        const int64_t half = int64_t(1) << (info.width - 1);
        return low >= -half && high <= half - 1;
    }
    if (info.width >= 63)
        return low >= 0;
    // With a width of 8 and an offset of -30, the range 30 to 240 is stored as 0 to 210, within
    // the limit of 255.
    return low >= 0 && high <= (int64_t(1) << info.width) - 1;
}

// The pointers stay valid because the registry's array is static.
std::vector<const layouts::SRegistryEntry*> builtIn()
{
    std::vector<const layouts::SRegistryEntry*> entries;
    for (const layouts::SRegistryEntry& entry : layouts::registry())
        if (entry.config)
            entries.push_back(&entry);
    return entries;
}

// Both the names and their order are fixed here, so adding or moving an entry means changing this
// list.
TEST(LayoutRules, RegistryNamesTheSixModelsInOrder)
{
    std::vector<std::string_view> names;
    for (const layouts::SRegistryEntry& entry : layouts::registry())
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string_view>{"arden5", "dorsa2", "arden6", "vorta3format2", "vorta3", "vorta4"}));
    EXPECT_FALSE(builtIn().empty());
}

TEST(LayoutRules, DefaultHeaderAndVersionAsRegistered)
{
    for (const layouts::SRegistryEntry* entry : builtIn())
    {
        SCOPED_TRACE(std::string(entry->name));
        const SArchiveConfig& config = *entry->config;
        EXPECT_EQ(config.unsignedOnly, entry->unsignedOnly);
        const file_header::SBINHeader expected(
            1, {entry->binTag[0], entry->binTag[1], entry->binTag[2], entry->binTag[3]}, 0, 0, 0xFFFFFFFF,
            entry->binVersion);
        EXPECT_EQ(config.defaultHeader, expected);
        EXPECT_EQ(std::string_view(config.defaultHeader.m_formatTag.data(), 4), "VBIN");
        EXPECT_EQ(config.defaultVersion, entry->version);

        const CArchive archive(config);
        const std::vector<uint8_t>& payload = archive.GetPayload();
        // The four version bytes are indexed below, so a shorter payload has to stop the test
        // first.
        ASSERT_GT(payload.size(), 4u);
        // Version 3.13 becomes 313, or 0x139, stored with the high byte first as 0x01 and 0x39.
        const unsigned word = entry->version.format * 100u + entry->version.rev;
        EXPECT_EQ(payload[0], 0);
        EXPECT_EQ(payload[1], 0);
        EXPECT_EQ(payload[2], word >> 8);
        EXPECT_EQ(payload[3], word & 0xFF);
    }
}

TEST(LayoutRules, NamesSortedByteWiseWithReservedLast)
{
    for (const layouts::SRegistryEntry* entry : builtIn())
    {
        SCOPED_TRACE(std::string(entry->name));
        const SArchiveConfig& config = *entry->config;
        // A strict comparison also rules out two equal names. The loop stops one short of the end
        // because it reads the name at p + 1.
        for (int p = 0; p + 1 < entry->params; ++p)
            EXPECT_LT(config.paramName(p), config.paramName(p + 1)) << "member " << p;
        EXPECT_EQ(config.paramName(entry->params - 1), "XXX_Reserved");
        EXPECT_EQ(config.paramName(entry->params), "Unknown_Parameter");
        EXPECT_EQ(config.paramName(-1), "Unknown_Parameter");
        for (int b = 0; b < entry->buffers; ++b)
            EXPECT_NE(config.bufferName(b), "Unknown_Buffer") << "buffer " << b;
        EXPECT_EQ(config.bufferName(entry->buffers), "Unknown_Buffer");
        EXPECT_EQ(config.bufferName(-1), "Unknown_Buffer");
    }
}

TEST(LayoutRules, CountsAndPayloadAsRegistered)
{
    for (const layouts::SRegistryEntry* entry : builtIn())
    {
        SCOPED_TRACE(std::string(entry->name));
        const CArchive archive(*entry->config);
        EXPECT_EQ(archive.GetBufferCount(), entry->buffers);
        int declarations = 0;
        // A set, because a parameter declared in several buffers counts once here but once per
        // buffer in declarations.
        std::set<int> declared;
        for (int b = 0; b < archive.GetBufferCount(); ++b)
            for (const SField& field : presentFields(archive.GetBuffer(b)))
            {
                ++declarations;
                declared.insert(field.param);
            }
        EXPECT_EQ(declarations, entry->declarations);
        // Every member is declared somewhere, and nothing past the enumeration.
        EXPECT_EQ(int(declared.size()), entry->params);
        // The set holds as many distinct numbers as there are parameters and the highest is the
        // last one, so no number from 0 upwards is left out.
        EXPECT_EQ(*declared.rbegin(), entry->params - 1);
        EXPECT_EQ(int(archive.GetPayload().size()), entry->payloadBytes);
        EXPECT_EQ(int(archive.GetTotalSizeBytes()), entry->payloadBytes);
    }
}

TEST(LayoutRules, BuffersTileWithoutGapAndEndWithReserved)
{
    for (const layouts::SRegistryEntry* entry : builtIn())
    {
        SCOPED_TRACE(std::string(entry->name));
        const CArchive archive(*entry->config);
        const int reserved = entry->params - 1;
        // Four version bytes and the length byte of the first buffer come before the first field:
        // 5 bytes, or 40 bits.
        int expectedStart = 40;
        for (int b = 0; b < archive.GetBufferCount(); ++b)
        {
            SCOPED_TRACE("buffer " + entry->config->bufferName(b));
            const std::vector<SField> fields = presentFields(archive.GetBuffer(b));
            ASSERT_FALSE(fields.empty());
            const int start = fields.front().info.position;
            EXPECT_EQ(start, expectedStart);
            EXPECT_EQ(start % 8, 0);
            int next = start;
            for (const SField& field : fields)
            {
                // Each field must begin where the one before it ended, which rules out both gaps
                // and overlaps.
                EXPECT_EQ(field.info.position, next) << entry->config->paramName(field.param);
                EXPECT_GT(field.info.width, 0) << entry->config->paramName(field.param);
                next = field.info.position + field.info.width;
            }
            const SField& last = fields.back();
            // The filler closes the buffer and brings its end to a whole byte. Its range is 0 to
            // 0, so 0 is its one legal value.
            EXPECT_EQ(last.param, reserved);
            EXPECT_EQ(last.info.isSigned, 0);
            EXPECT_EQ(last.info.offset, 0);
            EXPECT_EQ(last.info.min, 0);
            EXPECT_EQ(last.info.max, 0);
            EXPECT_EQ(last.info.defaultValue, 0);
            EXPECT_EQ(std::count_if(fields.begin(), fields.end(), [&](const SField& f) { return f.param == reserved; }),
                      1);
            EXPECT_EQ(next % 8, 0);
            // The byte just before a buffer holds its length in bytes, not counting itself. In
            // arden5 the first buffer starts at bit 40, so byte 4 holds 12.
            EXPECT_EQ(archive.GetPayload()[size_t(start / 8 - 1)], (next - start) / 8);
            // Skips the length byte of the next buffer: in arden5, 40 + 96 + 8 gives 144 for the
            // second one.
            expectedStart = next + 8;
        }
        // No buffer follows the last one, so the 8 bits added for its length byte are taken off
        // again.
        EXPECT_EQ(int(archive.GetPayload().size()) * 8, expectedStart - 8);
    }
}

TEST(LayoutRules, DefaultsWithinRangeAndRangesFitWidth)
{
    for (const layouts::SRegistryEntry* entry : builtIn())
    {
        SCOPED_TRACE(std::string(entry->name));
        CArchive archive(*entry->config);
        for (int b = 0; b < archive.GetBufferCount(); ++b)
            for (const SField& field : presentFields(archive.GetBuffer(b)))
            {
                const SParamInfo& info = field.info;
                SCOPED_TRACE(entry->config->bufferName(b) + " " + entry->config->paramName(field.param));
                EXPECT_LE(info.min, info.defaultValue);
                EXPECT_LE(info.defaultValue, info.max);
                // With unsignedOnly set to 1, a field marked signed is still checked as an
                // unsigned one.
                EXPECT_TRUE(rangeFitsField(info, info.isSigned != 0 && entry->config->unsignedOnly != 1));
                // A fresh archive holds the default, and both ends of the range read back.
                EXPECT_EQ(archive.GetValue(b, field.param), info.defaultValue);
                for (int value : {info.min, info.max})
                {
                    ASSERT_TRUE(archive.SetValue(b, field.param, value));
                    EXPECT_EQ(archive.GetValue(b, field.param), value);
                }
                // Puts the default back, so that each later field is tested in an otherwise fresh
                // archive.
                archive.SetValue(b, field.param, info.defaultValue);
            }
    }
}

// The config is copied by value, so an archive must depend on its contents and not on the address
// of the registered object.
TEST(LayoutRules, CopyOfEntryBuildsTheSameArchive)
{
    for (const layouts::SRegistryEntry* entry : builtIn())
    {
        SCOPED_TRACE(std::string(entry->name));
        SArchiveConfig copy = *entry->config;
        const CArchive fromCopy(copy);
        const CArchive fromEntry(*entry->config);
        EXPECT_EQ(fromCopy.GetPayload(), fromEntry.GetPayload());
        EXPECT_EQ(fromCopy.GetBufferCount(), fromEntry.GetBufferCount());
    }
}
}  // namespace LayoutRulesTests
