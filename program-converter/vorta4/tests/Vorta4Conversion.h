#pragma once

// Vorta 3 programs built through their layout with a few values set, converted
// with convertFromVorta3 and read back through the Vorta 4 layout; conversion
// cases as rows of source values, expected target values and remarks.

#include "program-converter/arden6/tests/Conversion.h"
#include "program-converter/layouts/vorta3_archive.h"
#include "program-converter/layouts/vorta3format2_archive.h"
#include "program-converter/layouts/vorta4_archive.h"
#include "program-converter/vorta4/Vorta4Convert.h"

#include <gtest/gtest.h>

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
    CArchive program{vorta4::ArchiveConfig};

    int value(vorta4::EBuffer buffer, vorta4::EParam param) const { return program.GetValue(buffer, param); }
    Strings remarks() const { return Conversion::remarks(report); }
};

inline SConverted convert(CArchive source)
{
    SConverted converted;
    converted.result = vorta4::convertFromVorta3(converted.program, source, converted.report, {});
    return converted;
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

inline void expectCase(const SCase& c)
{
    SCOPED_TRACE(c.name);
    const SConverted converted = convert(program(c.source));
    EXPECT_EQ(converted.result, c.result);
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
