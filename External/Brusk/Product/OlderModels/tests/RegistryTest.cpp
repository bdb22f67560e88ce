#include "External/Brusk/Product/OlderModels/Arden.h"
#include "External/Brusk/Product/OlderModels/Dorsa.h"
#include "External/Brusk/Product/OlderModels/Kaldo3.h"
#include "External/Brusk/Product/OlderModels/Quenta.h"
#include "External/Brusk/Product/OlderModels/Vorta.h"
#include "External/Brusk/Product/OlderModels/tests/ModelTestUtil.h"

#include <gtest/gtest.h>

using namespace Brusk::Product;
using namespace ModelTestUtil;

// Every model of these families is found by its instrument id, with the
// display name of the id table and its newest class for read-only use.
TEST(ModelRegistryTest, EveryFamilyModelIsFoundByItsId)
{
    struct SRow
    {
        Pellix::EInstrumentId id;
        bool (*is)(CProductBase const*);
        unsigned min, recommended;
    };
    const SRow rows[] = {
        {Pellix::eInstrumentId_Vorta, &Is<CVorta>, 312, 508},
        {Pellix::eInstrumentId_Quenta, &Is<CQuenta>, 200, 214},
        {Pellix::eInstrumentId_Kaldo3, &Is<CKaldo3>, 100, 314},
        {Pellix::eInstrumentId_VortaEX, &Is<CVortaEX>, 400, 608},
        {Pellix::eInstrumentId_R2, &Is<CR2>, 100, 132},
        {Pellix::eInstrumentId_Kaldo3HP, &Is<CKaldo3HP>, 100, 314},
        {Pellix::eInstrumentId_R2D, &Is<CR2D>, 100, 112},
        {Pellix::eInstrumentId_Arden, &Is<CArden>, 100, 148},
        {Pellix::eInstrumentId_Vorta2, &Is<CVorta2>, 100, 300},
        {Pellix::eInstrumentId_Arden2, &Is<CArden2>, 100, 120},
        {Pellix::eInstrumentId_Dorsa, &Is<CDorsa>, 150, 150},
        {Pellix::eInstrumentId_Quenta2, &Is<CQuenta2>, 80, 100},
        {Pellix::eInstrumentId_Arden5, &Is<CArden5>, 100, 100},
        {Pellix::eInstrumentId_Arden6, &Is<CArden6>, 100, 100},
    };
    EXPECT_EQ(GetModelMakers().size(), std::size(rows));
    CRegistry registry;
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(int(row.id));
        CProductBase* model = nullptr;
        ASSERT_EQ(registry.Get().CreateForReadOnly(row.id, &model), 0);
        std::unique_ptr<CProductBase> owned(model);
        EXPECT_TRUE(row.is(model));
        for (SModelEntry const& entry : GetModelTable())
        {
            if (entry.id == row.id)
            {
                EXPECT_EQ(model->GetName(), entry.name);
            }
        }
        unsigned min = 0, recommended = 0;
        EXPECT_EQ(registry.Get().GetVersionMinAndRecommended(row.id, &min, &recommended), 0);
        EXPECT_EQ(min, row.min);
        EXPECT_EQ(recommended, row.recommended);

        // A connection sets the model variant and keeps the description.
        EXPECT_EQ(registry.Get().Set(Caps(uint32_t(row.id), 0xEFFFFFFF, 0xEFFFFFFF, 7, 3)), 0);
        EXPECT_TRUE(row.is(registry.Get().Get()));
        EXPECT_EQ(registry.Get().GetId(), int(row.id));
    }
}

// A model the registry builds describes every partition it lists; each is
// found by name and, after the instrument reported them, by number; none is
// an unnamed fallback and each accepts at least the kinds it lists.
TEST(ModelRegistryTest, EveryModelBuildsItsPartitions)
{
    CRegistry registry;
    for (SModelMaker const& maker : GetModelMakers())
        for (uint32_t ft : {6u, 7u})
        {
            SCOPED_TRACE(testing::Message() << "id " << maker.id << " ft " << ft);
            CProductBase* raw = nullptr;
            ASSERT_EQ(registry.Get().New(Caps(uint32_t(maker.id), 0xEFFFFFFF, 0xEFFFFFFF, ft), &raw), 0);
            std::unique_ptr<CProductBase> model(raw);
            std::vector<wxString> names = PartitionNames(*model);
            ASSERT_FALSE(names.empty());
            // The instrument's own order is another than the name order.
            std::reverse(names.begin(), names.end());
            ExpectPartitionsFound(*model, names);
            for (auto const& entry : model->GetPartitions())
            {
                SCOPED_TRACE(entry.first);
                SPartition const& partition = *entry.second;
                EXPECT_EQ(partition.GetName(), entry.first);
                EXPECT_FALSE(partition.GetEntityName().empty());
                for (CFileSpec const* spec : partition.m_fileSpecs)
                    EXPECT_EQ(partition.GetFileExtensionSupported(spec->GetExt()), 0);
            }
            EXPECT_EQ(model->GetFileDesc(model->GetExt_Backup()), model->GetName() + wxS(" Backup"));
        }
}
