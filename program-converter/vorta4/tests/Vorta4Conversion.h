#pragma once

// Vorta 3 programs built through their layout with a few values set, converted
// with convertFromVorta3 or, as a user's file, through convertProgram, and read
// back through the Vorta 4 layout; conversion cases as rows of source values,
// expected target values and remarks. Sounds are looked up in a small table.

#include "program-converter/arden6/tests/Conversion.h"
#include "program-converter/entry/ConvertProgram.h"
#include "program-converter/layouts/vorta3_archive.h"
#include "program-converter/layouts/vorta3format2_archive.h"
#include "program-converter/layouts/vorta4_archive.h"
#include "program-converter/vorta4/SoundMapping.h"
#include "program-converter/vorta4/Vorta4Convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Vorta4Conversion
{
using Strings = std::vector<std::string>;

struct SSource
{
    vorta3::EBuffer buffer;
    vorta3::EParam param;
    int value;
    bool damaged = false;  // outside the declared range, as only a damaged file holds
};

struct STarget
{
    vorta4::EBuffer buffer;
    vorta4::EParam param;
    int value;
};

// Sound look-up over a table; a hash not in it is unknown. Records each call.
class CFakeSoundLookup : public soundMapping::ISoundLookup
{
public:
    struct SSound
    {
        uint32_t hash;
        int result;
        uint32_t newHash;
        std::string name;
    };
    struct SCall
    {
        uint32_t hash;
        long instrumentId;
    };

    explicit CFakeSoundLookup(std::vector<SSound> sounds) : m_sounds(std::move(sounds)) {}

    int LatestVersionOfSoundHash(uint32_t& newHash, uint32_t hash, long instrumentId, std::string& name) override
    {
        calls.push_back({hash, instrumentId});
        for (const SSound& sound : m_sounds)
            if (sound.hash == hash)
            {
                newHash = sound.newHash;
                name = sound.name;
                return sound.result;
            }
        newHash = hash;
        name.clear();
        return 1;
    }

    std::vector<SCall> calls;

private:
    std::vector<SSound> m_sounds;
};

// Knows the sounds of a program at its defaults (hash 0), which are not in the
// catalogue: they convert without a remark.
inline CFakeSoundLookup& quietLookup()
{
    static CFakeSoundLookup lookup({{0, 2, 0, "Default Sound"}});
    return lookup;
}

// Installs a look-up for the life of the object; null tests the conversion without one.
class CUseLookup
{
public:
    explicit CUseLookup(soundMapping::ISoundLookup* lookup) { soundMapping::SetSoundLookup(lookup); }
    ~CUseLookup() { soundMapping::SetSoundLookup(nullptr); }
    CUseLookup(const CUseLookup&) = delete;
    CUseLookup& operator=(const CUseLookup&) = delete;
};

inline CArchive program(const std::vector<SSource>& values)
{
    CArchive source = ProgramFiles::program(vorta3::ArchiveConfig, {3, 4});
    for (const SSource& v : values)
    {
        if (v.damaged)
            Conversion::setDamaged(source, v.buffer, v.param, v.value);
        else
            EXPECT_TRUE(source.SetValue(v.buffer, v.param, v.value))
                << vorta3::EBuffer_toString(v.buffer) << " - " << vorta3::EParam_toString(v.param) << " = " << v.value;
    }
    return source;
}

struct SConverted
{
    int result = -1;
    programConverter::SProgramReport report{"program"};
    bool written = false;
    bool throughEntry = false;  // result is the entry's: 5 for any failure, the driver's code in the report
    CArchive program{vorta4::ArchiveConfig};  // what the driver wrote, or the saved file

    int value(vorta4::EBuffer buffer, vorta4::EParam param) const { return program.GetValue(buffer, param); }
    Strings remarks() const { return Conversion::remarks(report); }
};

inline SConverted convert(CArchive source, soundMapping::ISoundLookup* lookup = &quietLookup())
{
    CUseLookup use(lookup);
    SConverted converted;
    converted.result = vorta4::convertFromVorta3(converted.program, source, converted.report, {});
    return converted;
}

// As a user's file: saved, converted by the entry, and read back when written.
inline SConverted convertFile(const CArchive& source, programConverter::SConfig config = {},
                              soundMapping::ISoundLookup* lookup = &quietLookup(), const std::string& saveAs = {})
{
    CUseLookup use(lookup);
    ProgramFiles::CFolder folder("vorta4_conversion");
    SConverted converted;
    CArchive file = source;
    EXPECT_TRUE(file.SaveFile(folder / "in.tv3f"));
    const std::string out = saveAs.empty() ? folder / "out.tv4p" : saveAs;
    std::filesystem::remove(out);
    converted.result = programConverter::convertProgram(out, folder / "in.tv3f", converted.report, config);
    converted.throughEntry = true;
    converted.written = std::filesystem::exists(out);
    if (converted.written)
    {
        EXPECT_EQ(converted.program.LoadFile(out), 0);
    }
    return converted;
}

using Converter = std::function<SConverted(CArchive)>;

// Through the entry with these options and look-up.
inline Converter viaEntry(programConverter::SConfig config = {}, soundMapping::ISoundLookup* lookup = &quietLookup())
{
    return [=](CArchive source) { return convertFile(source, config, lookup); };
}

// One conversion: the source's values, the target values it must give, and
// every remark of the report ("layer: message").
struct SCase
{
    const char* name;
    std::vector<SSource> source;
    std::vector<STarget> expected;
    Strings remarks = {};
    int result = programConverter::Ok;
};

inline void expectCase(const SCase& c, const Converter& convertWith = [](CArchive source) { return convert(source); })
{
    SCOPED_TRACE(c.name);
    const SConverted converted = convertWith(program(c.source));
    const bool failed = c.result >= programConverter::Failed;
    EXPECT_EQ(converted.result, converted.throughEntry && failed ? int(programConverter::UnknownError) : c.result);
    if (converted.throughEntry && failed)
    {
        EXPECT_EQ(converted.report.result, c.result);
    }
    EXPECT_EQ(converted.remarks(), c.remarks);
    for (const STarget& t : c.expected)
        EXPECT_EQ(converted.value(t.buffer, t.param), t.value)
            << vorta4::EBuffer_toString(t.buffer) << " - " << vorta4::EParam_toString(t.param);
}

// The value that the Vorta 4 layout declares as the parameter's default.
inline int targetDefault(vorta4::EBuffer buffer, vorta4::EParam param)
{
    return CArchive(vorta4::ArchiveConfig).GetValue(buffer, param);
}
}  // namespace Vorta4Conversion
