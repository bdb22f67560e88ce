#include "program-converter/layouts/vorta3_archive.h"

#include <gtest/gtest.h>

#include <vector>

namespace Vorta3LayoutTests
{
std::vector<uint8_t> bytesAt(const CArchive& archive, size_t first, size_t count)
{
    const std::vector<uint8_t>& payload = archive.GetPayload();
    return std::vector<uint8_t>(payload.begin() + first, payload.begin() + first + count);
}

TEST(Vorta3Layout, NewArchiveKnownBytes)
{
    const CArchive archive(vorta3::ArchiveConfig);
    ASSERT_EQ(archive.GetPayload().size(), 548u);
    EXPECT_EQ(bytesAt(archive, 0, 8), (std::vector<uint8_t>{0x00, 0x00, 0x01, 0x30, 0x11, 0x04, 0x28, 0xE0}));
    // Master clock 120 stored as 90 in bits 101..108, transpose 1 stored as 7 before it.
    EXPECT_EQ(bytesAt(archive, 12, 2), (std::vector<uint8_t>{0x3A, 0xD0}));
    // Piano name hash 0 stored as 0x7FFFFFFF from bit 236 (layer A).
    EXPECT_EQ(bytesAt(archive, 29, 5), (std::vector<uint8_t>{0x07, 0xFF, 0xFF, 0xFF, 0xF0}));
    EXPECT_EQ(archive.GetValue(vorta3::PianoA, vorta3::Param_Pno_kNameHash_Private), 0);
    EXPECT_EQ(archive.GetValue(vorta3::MultiCommon, vorta3::Param_Com_kMasterClockRate), 120);
    EXPECT_EQ(archive.GetVersionHeader(), file_header::SVersion(3, 4));
}
}  // namespace Vorta3LayoutTests
