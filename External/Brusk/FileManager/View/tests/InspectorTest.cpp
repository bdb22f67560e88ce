// The inspector against a file manager fed by the simulated instrument: the
// empty-selection line, one panel per file up to ten and their reuse, the
// dependency lines, a selection that starts with no file, and the icons of a
// newly chosen model. Also writes the screenshots of it beside a list.
#include "External/Brusk/FileManager/View/FileListSimple.h"
#include "External/Brusk/FileManager/View/Inspector.h"
#include "External/Brusk/FileManager/View/tests/InfoFixture.h"
#include "tests/support/WindowShot.h"

#include <wx/sizer.h>

namespace InfoFixture
{
namespace
{
using Brusk::FileManager::View::CFileListSimple;
using Brusk::FileManager::View::CIconCache;
using Brusk::FileManager::View::CInspector;
using Brusk::FileManager::View::CPnlInfo;
using Brusk::FileManager::View::SConfig;

// The two flags choose what a panel reports: dependencies give the "Using" line, references the
// "Used by" line, and with neither the panel says that no information is available.
SConfig Config(const char* entity, bool dependencies, bool references, const char* related, const char* plural)
{
    SConfig config;
    config.entityName = entity;
    config.hasDependencies = dependencies;
    config.hasReferences = references;
    config.relatedEntityName = related;
    config.relatedEntityNamePlural = plural;
    return config;
}
const SConfig kSamples = Config("sample", false, true, "program", "programs");
const SConfig kPrograms = Config("program", true, false, "sample", "samples");

class Inspector : public CInfoTest
{
protected:
    // The frame owns the inspector and the sizer, so callers don't delete what they get.
    CInspector* Make()
    {
        auto* inspector = new CInspector(frame, wxID_ANY);
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(inspector, 1, wxGROW);
        frame->SetSizer(sizer);
        frame->Layout();
        inspector->SetCommandEx(fm.get());
        return inspector;
    }
    // GetPanels also returns panels that are hidden for reuse, so its size is no measure of how
    // many files are on view.
    static unsigned Shown(CInspector& inspector)
    {
        unsigned n = 0;
        for (CPnlInfo* panel : inspector.GetPanels())
            n += panel->IsShown();
        return n;
    }
};

TEST_F(Inspector, NothingSelected)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    CInspector* inspector = Make();
    EXPECT_EQ(inspector->GetEmptyLabel(), "No sound selected.");
    inspector->SetConfig(kPrograms);
    EXPECT_EQ(inspector->GetEmptyLabel(), "No sound selected.") << "rewritten only by the next change";
    inspector->OnChange({});
    EXPECT_EQ(inspector->GetEmptyLabel(), "No program selected.");
    EXPECT_TRUE(inspector->IsEmptyLabelShown());
    EXPECT_TRUE(inspector->GetPanels().empty());
}

TEST_F(Inspector, DependencyLines)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    CInspector* inspector = Make();
    // The expectations follow from the files Build puts in. Choir is used by Airy alone and Grand
    // by Warm Pad and Airy, while no program uses Strings. For programs the line counts the slots
    // in use but the list shows every slot: Warm Pad has Grand and an unused sample slot, hence 1
    // sample and 2 rows; Bare uses neither slot and still lists 2. Without a plural word the line
    // falls back to the general text and the list stays.
    struct SCase
    {
        const char* name;
        SConfig config;
        SFileSpec file;
        const char* line;
        int rows;  // -1: the list is hidden
    } const cases[] = {
        {"used by one", kSamples, SFileSpec(kSampLib, 0, 0), "Used by 1 program:", 1},
        {"used by two", kSamples, SFileSpec(kPiano, 0, 0), "Used by 2 programs:", 2},
        {"used by none", kSamples, SFileSpec(kSampLib, 0, 2), "Not used by any programs.", -1},
        {"using one", kPrograms, SFileSpec(kProgram, 0, 0), "Using 1 sample:", 2},
        {"using two", kPrograms, SFileSpec(kProgram, 0, 2), "Using 2 samples:", 2},
        {"using none still lists the slots", kPrograms, SFileSpec(kProgram, 0, 3), "Not using any samples.", 2},
        {"neither", Config("song", false, false, "sound", "sounds"), SFileSpec(kSetList, 0, 0),
         "No information available.", -1},
        {"no plural word", Config("program", true, false, "sample", ""), SFileSpec(kProgram, 0, 0),
         "No information available.", 2},
    };
    // One inspector serves all cases, so a list hidden by one case has to come back for the next,
    // as from "used by none" to "using one".
    for (SCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        inspector->SetConfig(c.config);
        inspector->OnChange({c.file});
        ASSERT_EQ(Shown(*inspector), 1u);
        EXPECT_FALSE(inspector->IsEmptyLabelShown());
        const CPnlInfo& panel = *inspector->GetPanels()[0];
        EXPECT_EQ(panel.GetDependencyLine(), c.line);
        const CFileListSimple& list = *panel.GetList();
        EXPECT_EQ(list.IsShown(), c.rows >= 0);
        if (c.rows >= 0)
            EXPECT_EQ(list.GetItemCount(), c.rows);
    }
}

TEST_F(Inspector, AtMostTenPanelsReusedAcrossSelections)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    // Build leaves Brass at location 0 of this bank; locations 1 to 10 are free and bring the
    // total from 3 samples to 13.
    for (unsigned i = 1; i <= 10; ++i)
        sim->PutFile(kSampLib, 1, i, "Extra " + std::to_string(i), std::vector<uint8_t>(10, 1));
    // PutFile changes only the simulated instrument, so the image has to be listed again before
    // its files can be collected.
    ASSERT_NO_FATAL_FAILURE(Relist(kSampLib));
    std::vector<SFileSpec> all;
    for (auto it = fm->GetPartitionConst(kSampLib)->Begin(); it != fm->GetPartitionConst(kSampLib)->End(); ++it)
        all.push_back(it->second->GetSpec());
    ASSERT_EQ(all.size(), 13u);

    CInspector* inspector = Make();
    inspector->SetConfig(kSamples);
    const std::vector<SFileSpec> twelve(all.begin(), all.begin() + 12);
    inspector->OnChange(twelve);
    ASSERT_EQ(inspector->GetPanels().size(), 10u);
    EXPECT_EQ(Shown(*inspector), 10u);
    EXPECT_EQ(inspector->GetPanels()[9]->GetList()->GetParent(), inspector->GetPanels()[9]);

    // A copy of the pointers, so that the comparison in the loop notices a replaced panel as well
    // as a changed count.
    const std::vector<CPnlInfo*> built = inspector->GetPanels();
    struct SStep
    {
        size_t count;
        unsigned shown;
    } const steps[] = {{5, 5}, {2, 2}, {5, 5}};
    for (SStep const& s : steps)
    {
        SCOPED_TRACE(s.count);
        // Starting one file later gives panel 0 a different file than before. Choir is the one
        // sample here that a program uses, so a panel still showing it would fail the last check.
        inspector->OnChange(std::vector<SFileSpec>(all.begin() + 1, all.begin() + 1 + s.count));
        EXPECT_EQ(inspector->GetPanels(), built) << "no panel made or destroyed";
        EXPECT_EQ(Shown(*inspector), s.shown);
        for (unsigned i = 0; i < 10; ++i)
            EXPECT_EQ(built[i]->IsShown(), i < s.shown) << "panel " << i;
    }
    // The panels show the files in selection order.
    EXPECT_EQ(built[0]->GetDependencyLine(), "Not used by any programs.");
}

TEST_F(Inspector, FirstAddressWithoutAFileShowsNothing)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    CInspector* inspector = Make();
    inspector->SetConfig(kSamples);
    inspector->OnChange({SFileSpec(kSampLib, 0, 0), SFileSpec(kSampLib, 0, 2)});
    ASSERT_EQ(Shown(*inspector), 2u);
    // Bank 1 holds only Brass at location 0, so 1:9 has no file. Choir after it isn't reached, the
    // two panels of the previous selection are hidden, and the empty label stays away because the
    // selection does hold addresses.
    inspector->OnChange({SFileSpec(kSampLib, 1, 9), SFileSpec(kSampLib, 0, 0)});
    EXPECT_EQ(Shown(*inspector), 0u);
    EXPECT_FALSE(inspector->IsEmptyLabelShown());
    inspector->OnChange({SFileSpec(kSampLib, 0, 0), SFileSpec(kSampLib, 1, 9), SFileSpec(kSampLib, 0, 2)});
    EXPECT_EQ(Shown(*inspector), 1u) << "the walk ends at the first address without a file";
}

TEST_F(Inspector, NewModelIconsAfterSetConfig)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    CInspector* inspector = Make();
    inspector->SetConfig(kSamples);
    inspector->OnChange({SFileSpec(kSampLib, 0, 0)});
    std::vector<Brusk::Art::EIcon> before;
    for (unsigned p = 0; p < 8; ++p)
        before.push_back(CIconCache::Get().GetIcon(p));
    ASSERT_EQ(before[kSampLib], Brusk::Art::kSample);
    // Switching the product alone doesn't touch the icon cache; the inspector's SetConfig is what
    // refreshes it.
    ASSERT_EQ(Brusk::Product::Set(Brusk::Product::SCaps{57, 100, 400, 9, 1}), 0);
    Brusk::Product::Get()->OnConnect(*fm);
    std::vector<Brusk::Art::EIcon> model;
    for (unsigned p = 0; p < 8; ++p)
        model.push_back(Brusk::Product::Get()->GetPartition(p)->GetIcon());
    ASSERT_NE(model, before) << "the second model must differ somewhere";
    for (unsigned p = 0; p < 8; ++p)
        EXPECT_EQ(CIconCache::Get().GetIcon(p), before[p]) << "kept until the next configuration";
    inspector->SetConfig(kSamples);
    for (unsigned p = 0; p < 8; ++p)
        EXPECT_EQ(CIconCache::Get().GetIcon(p), model[p]) << "partition " << p;
    // The cache is shared by the whole process, so the second model's icons are dropped before
    // another test reads it.
    CIconCache::Get().Reset();
}

TEST_F(Inspector, Screenshots)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    frame->SetSize(1100, 700);
    for (bool dark : {false, true})
    {
        appearance.dark = dark;
        // The colors are held in a shared object, so they are refreshed before this pass creates
        // its windows.
        Brusk::FileManager::View::CColors::S_Get().Refresh();
        frame->DestroyChildren();
        frame->SetBackgroundColour(dark ? wxColour(40, 40, 40) : wxColour(240, 240, 240));
        auto* list = new CFileListSimple(frame, wxID_ANY, wxSize(520, 400),
                                         CFileListSimple::SConfig(CFileListSimple::kModeReplace), *wxNORMAL_FONT);
        list->Populate(*fm, kProgram);
        list->EnableMultiSelection(true);
        // Rows 0 to 2 need files in them: the inspector stops at the first address without one,
        // and the count below would fall short.
        list->Select(0);
        list->Select(1);
        list->Select(2);
        auto* inspector = new CInspector(frame, wxID_ANY);
        inspector->SetCommandEx(fm.get());
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(list, 1, wxGROW | wxALL, 20);
        sizer->Add(inspector, 0, wxGROW | wxTOP | wxRIGHT | wxBOTTOM, 20);
        inspector->SetMinSize(wxSize(450, -1));
        frame->SetSizer(sizer);
        frame->Layout();
        inspector->SetConfig(kPrograms);
        std::vector<SFileSpec> selected;
        list->GetSelectedItems(selected);
        inspector->OnChange(selected);
        EXPECT_EQ(Shown(*inspector), 3u);
        frame->Raise();
        // Lets pending layout and paint events run before the window is captured.
        UsbTestSupport::RunFor(300);
        TestSupport::SaveScreenshot(frame, dark ? "inspector-dark.png" : "inspector-light.png");
    }
    // The color object outlives this test, so it is set back to light.
    appearance.dark = false;
    Brusk::FileManager::View::CColors::S_Get().Refresh();
}
}  // namespace
}  // namespace InfoFixture
