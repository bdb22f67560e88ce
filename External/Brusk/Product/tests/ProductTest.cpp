/*
 * Checks the registry that picks a model description from an instrument's id and capabilities. The
 * test brings its own table and small models: an entry is found by id, its rule is applied, and
 * its function then builds a model or refuses. Result 0 hands out a model, 1 refuses the id or
 * model number, and 2 refuses an instrument whose id is known but whose OS version or model check
 * fails. The last tests turn to the built-in table and to the process-wide registry, whose flags
 * and current model outlive each test.
 */
#include "External/Brusk/Product/Generic.h"
#include "External/Brusk/Product/Product.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace Brusk::Product;
using Pellix::EInstrumentId;

namespace ProductTests
{
// The registry creates the model itself, so SetModel leaves its argument here for the tests to
// read. They reset it to 0 first, so a value from an earlier call cannot pass for a new one.
unsigned short g_lastModel = 0;

// A description that only carries a name and OS versions.
template <int Min, int Recommended>
class CFake : public CProductBase
{
public:
    CFake(wxString const& name, SCaps const& caps) : CProductBase(name, caps)
    {
        // The versions are template arguments because the family functions receive only a
        // constructor function per candidate, so each set of versions needs a type of its own.
        m_versionMin = unsigned(Min);
        m_versionRecommended = unsigned(Recommended);
    }
    int SetModel(unsigned short model) override
    {
        g_lastModel = model;
        return 0;
    }
};

// Makes a type that can be built from the capabilities alone, with its name and versions fixed, as
// NewModel needs.
#define PRODUCT_TEST_MODEL(Class, Name, Min, Rec)                                          \
    struct Class : CFake<Min, Rec>                                                         \
    {                                                                                      \
        explicit Class(SCaps const& caps) : CFake<Min, Rec>(wxS(Name), caps) {}           \
    };
// The three family minimums divide the OS versions: 500 and up is Newest, 300 to 499 is Middle,
// 100 to 299 is Oldest.
PRODUCT_TEST_MODEL(CNewest, "Newest", 500, 520)
PRODUCT_TEST_MODEL(CMiddle, "Middle", 300, 320)
PRODUCT_TEST_MODEL(COldest, "Oldest", 100, 120)
PRODUCT_TEST_MODEL(CSingle, "Single", 200, 210)
PRODUCT_TEST_MODEL(CMinVersion, "MinVersion", 400, 410)
PRODUCT_TEST_MODEL(CPlain, "Plain", 0, 0)
PRODUCT_TEST_MODEL(CFtOld, "FtOld", 100, 112)
PRODUCT_TEST_MODEL(CFtNew, "FtNew", 113, 130)
#undef PRODUCT_TEST_MODEL

int NewFamily(SCaps const& caps, CProductBase** out)
{
    // The function checks the id itself, so a table entry that wires it to another id is refused
    // before any candidate is tried.
    if (caps.id != 3)
        return 1;
    // The order matters, because the first candidate whose minimum is reached wins. OS 499 misses
    // 500 and takes Middle; with Oldest in front, each OS version from 100 up would end there.
    static constexpr ModelNewFn kCandidates[] = {&NewModel<CNewest>, &NewModel<CMiddle>, &NewModel<COldest>};
    return NewNewestFirst(caps, kCandidates, true, out);
}

int NewSingle(SCaps const& caps, CProductBase** out)
{
    static constexpr ModelNewFn kCandidates[] = {&NewModel<CSingle>};
    return NewNewestFirst(caps, kCandidates, true, out);
}

int NewModelChecked(SCaps const& caps, CProductBase** out)
{
    // Refuses without touching out, so it is up to the registry to hand its caller a null pointer.
    if (caps.model == 7)
        return 2;
    return NewModel<CPlain>(caps, out);
}

int NewByFt(SCaps const& caps, CProductBase** out)
{
    // Chooses by transfer version alone: 7 gives the old model and 8 the new one. The OS minimums
    // of the two models play no part, as the rows with OS 0 show.
    return caps.ftVersion < 8 ? NewModel<CFtOld>(caps, out) : NewModel<CFtNew>(caps, out);
}

bool FamilyVersions(EInstrumentId id, unsigned* min, unsigned* recommended)
{
    if (id != 3)
        return false;
    // The minimum comes from the oldest candidate and the recommended version from the newest,
    // which gives 100 and 520 for this family.
    return FamilyVersionMinAndRecommended(id, &NewModel<COldest>, &NewModel<CNewest>, min, recommended);
}

// A null build function marks an id that is known but not built in; it is refused even in generic
// mode. A null version function makes the registry take the versions from the description itself.
// Id 8 borrows the functions of id 3, which both refuse it.
const SModelEntry kTable[] = {
    {3, wxS("Family"), eFactoryRule_Build, &NewFamily, &FamilyVersions},
    {5, wxS("Not built"), eFactoryRule_Build, nullptr, nullptr},
    {8, wxS("Foreign family"), eFactoryRule_Build, &NewFamily, &FamilyVersions},
    {33, wxS("Plain"), eFactoryRule_Build, &NewModel<CPlain>, nullptr},
    {34, wxS("Single"), eFactoryRule_Build, &NewSingle, nullptr},
    {35, wxS("Model range"), eFactoryRule_ModelRange, &NewModel<CPlain>, nullptr},
    {36, wxS("By transfer version"), eFactoryRule_Build, &NewByFt, nullptr},
    {38, wxS("Model check"), eFactoryRule_Build, &NewModelChecked, nullptr},
    {39, wxS("Minimum"), eFactoryRule_MinVersion, &NewModel<CMinVersion>, nullptr},
};

// Build defaults to 0, so a row gets the development exception, OS 1 with build 1, only by asking
// for it.
SCaps Caps(uint32_t id, uint32_t os, uint32_t build = 0, uint32_t ft = 5, uint32_t model = 0)
{
    return SCaps{id, os, build, ft, model};
}
}  // namespace ProductTests

using namespace ProductTests;

TEST(ProductRegistry, FactoryTable)
{
    struct Row
    {
        const char* name;
        bool generic;
        SCaps caps;
        int result;
        const wchar_t* model;  // the description built, when accepted
    };
    // The development exception asks for both numbers: OS 1 with build 1 gives the newest
    // candidate, while build 2 is judged by its OS version and refused. The minimum-version rule
    // knows no such exception, so id 39 refuses the same pair. The model range rule takes models 1
    // to 3.
    const Row rows[] = {
        {"family: newest for a new OS", false, Caps(3, 600), 0, L"Newest"},
        {"family: newest at its minimum", false, Caps(3, 500), 0, L"Newest"},
        {"family: next one below", false, Caps(3, 499), 0, L"Middle"},
        {"family: oldest", false, Caps(3, 100), 0, L"Oldest"},
        {"family: below every candidate", false, Caps(3, 99), 2, nullptr},
        {"family: development instrument", false, Caps(3, 1, 1), 0, L"Newest"},
        {"family: OS 1 with another build", false, Caps(3, 1, 2), 2, nullptr},
        {"family refuses a foreign id", false, Caps(8, 600), 1, nullptr},
        {"single with the development exception", false, Caps(34, 1, 1), 0, L"Single"},
        {"single below its minimum", false, Caps(34, 199), 2, nullptr},
        {"minimum without exception", false, Caps(39, 1, 1), 2, nullptr},
        {"minimum reached", false, Caps(39, 400), 0, L"MinVersion"},
        {"minimum missed by one", false, Caps(39, 399), 2, nullptr},
        {"model 0 out of range", false, Caps(35, 100, 0, 5, 0), 1, nullptr},
        {"model 1", false, Caps(35, 100, 0, 5, 1), 0, L"Plain"},
        {"model 3", false, Caps(35, 100, 0, 5, 3), 0, L"Plain"},
        {"model 4 out of range", false, Caps(35, 100, 0, 5, 4), 1, nullptr},
        {"model refused by the model's check", false, Caps(38, 100, 0, 5, 7), 2, nullptr},
        {"model taken by the model's check", false, Caps(38, 100, 0, 5, 1), 0, L"Plain"},
        {"transfer version 7", false, Caps(36, 0, 0, 7), 0, L"FtOld"},
        {"transfer version 8", false, Caps(36, 0, 0, 8), 0, L"FtNew"},
        {"plain ignores the OS version", false, Caps(33, 0), 0, L"Plain"},
        {"unknown id", false, Caps(99, 500), 1, nullptr},
        {"unknown id in generic mode", true, Caps(99, 500), 0, L"Generic"},
        {"known id not built in", true, Caps(5, 500), 1, nullptr},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new registry for each row, so neither the generic flag nor a current model carries
        // over.
        CProduct registry(kTable);
        registry.SetGenericAllowed(row.generic);
        // Starts as a non-null value so that a refusal has to write null to pass. It must be
        // overwritten in any case, since the unique_ptr below takes over whatever is left here.
        CProductBase* model = reinterpret_cast<CProductBase*>(1);
        EXPECT_EQ(registry.New(row.caps, &model), row.result);
        std::unique_ptr<CProductBase> owned(model);
        if (row.model)
        {
            ASSERT_NE(model, nullptr);
            EXPECT_EQ(model->GetName(), wxString(row.model));
            EXPECT_EQ(model->GetCaps().osVersion, row.caps.osVersion);
        }
        else
        {
            EXPECT_EQ(model, nullptr);
        }
    }
}

TEST(ProductRegistry, RefusedSetLeavesThePlaceholder)
{
    CProduct registry(kTable);
    // Get gives a placeholder even before the first Set, so callers need no null check.
    ASSERT_NE(registry.Get(), nullptr);
    EXPECT_EQ(registry.Get()->GetName(), wxS("Generic"));
    EXPECT_EQ(registry.GetId(), 0);

    g_lastModel = 0;
    // The low 16 bits of 0x10002 are 2, which would be in range. The refusal shows that the check
    // sees the whole number.
    EXPECT_EQ(registry.Set(Caps(35, 100, 0, 5, 0x10002)), 1) << "the model's low 16 bits are not what is checked";
    EXPECT_EQ(registry.Set(Caps(35, 100, 0, 5, 2)), 0);
    EXPECT_EQ(registry.Get()->GetName(), wxS("Plain"));
    EXPECT_EQ(g_lastModel, 2);
    EXPECT_EQ(registry.GetId(), 35);

    g_lastModel = 0;
    // This entry has no model range, so the large number gets through and only its low half, 4,
    // reaches the model.
    EXPECT_EQ(registry.Set(Caps(33, 100, 0, 5, 0x10004)), 0);
    EXPECT_EQ(g_lastModel, 4) << "SetModel gets the low 16 bits";

    // A refused Set does not keep the previous model: the plain one accepted above is gone and the
    // placeholder is current again.
    EXPECT_EQ(registry.Set(Caps(3, 1, 2)), 2);
    ASSERT_NE(registry.Get(), nullptr);
    EXPECT_EQ(registry.Get()->GetName(), wxS("Generic"));
    EXPECT_EQ(int32_t(registry.Get()->GetCaps().id), -2);
    // The placeholder shares the name "Generic" with the model built in generic mode, but it has
    // no partitions and carries the id -2.
    EXPECT_TRUE(registry.Get()->GetPartitions().empty());
    EXPECT_EQ(registry.GetId(), 3) << "a refused id is still remembered";

    EXPECT_EQ(registry.Set(Caps(99, 1)), 1);
    EXPECT_EQ(registry.GetId(), 99);
    registry.Dispose();
    ASSERT_NE(registry.Get(), nullptr);
    EXPECT_EQ(registry.Get()->GetName(), wxS("Generic"));
}

TEST(ProductRegistry, CreateForReadOnlyTakesTheNewestAndLeavesTheCurrent)
{
    CProduct registry(kTable);
    ASSERT_EQ(registry.Set(Caps(33, 100)), 0);
    // Kept to compare addresses after each row: creating a model for reading must change neither
    // the current model nor the remembered id.
    CProductBase* current = registry.Get();

    struct Row
    {
        const char* name;
        bool generic;
        EInstrumentId id;
        int result;
        const wchar_t* model;
    };
    const Row rows[] = {
        {"family gives its newest", false, EInstrumentId(3), 0, L"Newest"},
        {"model range asks for model 1", false, Pellix::eInstrumentId_Kaldo4, 0, L"Plain"},
        {"minimum passes", false, EInstrumentId(39), 0, L"MinVersion"},
        {"unknown id", false, EInstrumentId(99), 1, nullptr},
        {"unknown id in generic mode", true, EInstrumentId(99), 0, L"Generic"},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        registry.SetGenericAllowed(row.generic);
        CProductBase* model = nullptr;
        EXPECT_EQ(registry.CreateForReadOnly(row.id, &model), row.result);
        std::unique_ptr<CProductBase> owned(model);
        if (row.model)
        {
            ASSERT_NE(model, nullptr);
            EXPECT_EQ(model->GetName(), wxString(row.model));
            // An OS version this high reaches every minimum in the table, which is why the family
            // gives its newest model.
            EXPECT_EQ(model->GetCaps().osVersion, 0xEFFFFFFFu);
        }
        EXPECT_EQ(registry.Get(), current);
        EXPECT_EQ(registry.GetId(), 33);
    }
}

TEST(ProductRegistry, VersionMinAndRecommended)
{
    CProduct registry(kTable);
    struct Row
    {
        const char* name;
        EInstrumentId id;
        int result;
        unsigned min, recommended;
    };
    // Result 5 means that the family's version function itself refused the id. An id without a
    // build function gives 1, just like an unknown one.
    const Row rows[] = {
        {"family: oldest minimum, newest recommended", EInstrumentId(3), 0, 100, 520},
        {"family function with a foreign id", EInstrumentId(8), 5, 0, 0},
        {"plain description", EInstrumentId(39), 0, 400, 410},
        {"unknown id", EInstrumentId(99), 1, 0, 0},
        {"known id not built in", EInstrumentId(5), 1, 0, 0},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Both start at 0, and the failing rows expect them to be 0 afterwards as well.
        unsigned min = 0, recommended = 0;
        EXPECT_EQ(registry.GetVersionMinAndRecommended(row.id, &min, &recommended), row.result);
        EXPECT_EQ(min, row.min);
        EXPECT_EQ(recommended, row.recommended);
    }
}

TEST(ProductRegistry, ModelTableNamesEveryKnownId)
{
    const auto table = GetModelTable();
    // Has to hold before the loop, which uses the same index for the table and for the list of
    // ids.
    ASSERT_EQ(table.size(), Pellix::kKnownInstrumentIdCnt);
    std::set<int32_t> ids;
    for (size_t i = 0; i < table.size(); ++i)
    {
        SModelEntry const& entry = table[i];
        SCOPED_TRACE(entry.id);
        EXPECT_EQ(entry.id, Pellix::kKnownInstrumentIds[i]) << "same order as the id list";
        // The insert reports false for an id seen before, so a duplicate entry fails here.
        EXPECT_TRUE(ids.insert(entry.id).second);
        EXPECT_TRUE(wxString(entry.name).StartsWith(wxS("Tavlo ")));
        // Ids 35, 39 and 45 are the exceptions. Giving a model another rule in the table means
        // changing this expression too.
        const EFactoryRule expected = entry.id == 35                   ? eFactoryRule_ModelRange
                                      : entry.id == 39 || entry.id == 45 ? eFactoryRule_MinVersion
                                                                         : eFactoryRule_Build;
        EXPECT_EQ(entry.rule, expected);
    }
    EXPECT_FALSE(Pellix::IsKnownInstrumentId(Pellix::eInstrumentId_Any));
    EXPECT_FALSE(Pellix::IsKnownInstrumentId(99));
    EXPECT_TRUE(Pellix::IsKnownInstrumentId(58));
}

TEST(ProductRegistry, ProcessWideRegistryStartsOnThePlaceholder)
{
    // Expects that nothing earlier in the same process has set a model or changed the flags.
    ASSERT_NE(Get(), nullptr);
    EXPECT_EQ(Get()->GetName(), wxS("Generic"));
    EXPECT_EQ(Get()->GetCaps().osVersion, 0xFFFFFFFFu);
    EXPECT_FALSE(IsAllFileVersionsAllowed());
    SetAllFileVersionsAllowed(true);
    EXPECT_TRUE(IsAllFileVersionsAllowed());
    // The flag belongs to the whole process, so it is put back for the tests that follow.
    SetAllFileVersionsAllowed(false);

    // This form returns the model directly, null on refusal, where the registry's method returns a
    // code and fills a pointer.
    EXPECT_EQ(CreateForReadOnly(EInstrumentId(99)), nullptr);
    SetGenericAllowed(true);
    std::unique_ptr<CProductBase> generic(CreateForReadOnly(EInstrumentId(99)));
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->GetExt_Backup().GetString(), wxS("tbackup"));
    // The same id is accepted here only because generic mode is on; the Set at the end repeats it
    // with the mode off and gets 1.
    EXPECT_EQ(Set(Caps(99, 0)), 0);
    EXPECT_EQ(GetId(), 99);
    EXPECT_EQ(Get()->GetName(), wxS("Generic"));
    EXPECT_EQ(Get()->GetDesc_Backup(), wxS("Tavlo Generic Backup"));
    // Switched off before the last Set so that its refusal can be checked, and so that later tests
    // do not start in generic mode.
    SetGenericAllowed(false);
    EXPECT_EQ(Set(Caps(99, 0)), 1);
    EXPECT_NE(Get(), nullptr);
}

TEST(ProductRegistry, ProcessWideRegistryFindsEveryKnownModelByItsId)
{
    for (EInstrumentId id : Pellix::kKnownInstrumentIds)
    {
        SCOPED_TRACE(int(id));
        std::unique_ptr<CProductBase> model(CreateForReadOnly(id));
        ASSERT_NE(model, nullptr);
        // Generic mode would give a model for an id missing from the table as well, so a non-null
        // pointer alone does not prove that the id has a description of its own.
        EXPECT_NE(model->GetName(), wxS("Generic"));
        unsigned min = 0, recommended = 0;
        EXPECT_TRUE(GetVersionMinAndRecommended(id, &min, &recommended));
    }
}
