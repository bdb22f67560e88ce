// A converted program is a file that the Arden 6 model's Program partition
// takes, by its type and its version, as the download check reads them.

#include "External/Brusk/Product/OlderModels/tests/ModelTestUtil.h"
#include "program-converter/arden6/tests/Conversion.h"
#include "program-converter/arden6/tests/PartitionCheck.h"

#include <gtest/gtest.h>

#include <memory>

using Brusk::Product::CProductBase;
using Brusk::Product::SPartition;

TEST(Arden6ProgramPartition, TakesConvertedPrograms)
{
    // Declared before the model, so it is destroyed after it.
    ModelTestUtil::CRegistry registry;
    CProductBase* raw = nullptr;
    ASSERT_EQ(registry.Get().New(ModelTestUtil::Caps(57, 100, 300), &raw), 0);
    // Takes ownership of the raw pointer once New has reported 0, so the model is freed on each
    // later way out of the test, a failed assertion included.
    std::unique_ptr<CProductBase> model(raw);
    const SPartition& program = ModelTestUtil::Part(*model, wxS("Program"));

    struct SCase
    {
        const char* name;
        CArchive source;
        const char* ext;
    };
    const SCase cases[] = {
        {"Dorsa 2 1.2", Conversion::quietDorsa2(), "td2p"},
        {"Dorsa 2 1.0", ProgramFiles::program(dorsa2::ArchiveConfig, {1, 0}), "td2p"},
        {"Arden 5", Conversion::quietArden5(), "ta5p"},
    };
    ProgramFiles::CFolder folder("arden6_partition");
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one path, so the assertion on the written flag has to come before the
        // check; otherwise a file left by the previous case could be examined instead.
        const std::string path = folder / "converted.ta6p";
        Conversion::SConverted converted = Conversion::convert(c.source, c.ext, path);
        ASSERT_TRUE(converted.written);
        // Type and version are the same for all three cases: they belong to the converted file,
        // whatever the model or version of the source.
        PartitionCheck::expectTaken(program, path, wxS("ta6p"), 102);
    }
}
