// A converted program is a file that the Vorta 4 model's Program partition
// takes, by its type and its version, as the download check reads them.

#include "External/Brusk/Product/NewerModels/Vorta4.h"
#include "program-converter/arden6/tests/PartitionCheck.h"
#include "program-converter/vorta4/tests/Vorta4Conversion.h"

#include <gtest/gtest.h>

TEST(Vorta4ProgramPartition, TakesConvertedPrograms)
{
    struct SCase
    {
        const char* name;
        CArchive source;
    };
    CArchive format2 = ProgramFiles::program(vorta3format2::ArchiveConfig, {2, 4});
    // Bank 4 makes layer A a sample, slot value 3 puts both layers in use, and extern B is on, so
    // this file carries more than default values.
    CArchive withSounds = Vorta4Conversion::program({{vorta3::SynthA, vorta3::Edt_Syn_kOscBank, 4},
                                                     {vorta3::MultiCommon, vorta3::Param_Com_kSlotEnable, 3},
                                                     {vorta3::ExternB, vorta3::Param_Ext_kEnable, 1}});
    const SCase cases[] = {
        {"Vorta 3 format 3", Vorta4Conversion::program({})},
        {"Vorta 3 format 2", format2},
        {"sample layer and extern", withSounds},
    };
    ProgramFiles::CFolder folder("vorta4_partition");
    // Each system number gets its own model and partition lookup, and all three sources are tried
    // against both, which makes six conversions.
    for (uint32_t os : {90u, 100u})
    {
        Brusk::Product::CVorta4 model(Brusk::Product::SCaps{46, os});
        const Brusk::Product::SPartition* program = model.GetPartitionByName(wxS("Program"));
        // The partition is dereferenced below, so a missing one has to end the test here.
        ASSERT_NE(program, nullptr);
        for (const SCase& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + ", system " + std::to_string(os));
            const std::string path = folder / "converted.tv4p";
            const Vorta4Conversion::SConverted converted =
                Vorta4Conversion::convertFile(c.source, {}, &Vorta4Conversion::quietLookup(), path);
            // Every case writes to the same path, so without this stop a failed conversion could
            // leave the partition check reading the file of an earlier case.
            ASSERT_TRUE(converted.written);
            PartitionCheck::expectTaken(*program, path, wxS("tv4p"), 313);
        }
    }
}
