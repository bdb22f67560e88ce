/*
 * Checks what a librarian pane shows and selects: bank chooser, categories, search results,
 * dependency texts, marks and file sizes. Most tests fill a simulated instrument, call Start and
 * then make their panes; what changes at the instrument later is brought to them with Report. Some
 * reactions come through the event loop with a delay, so those tests run the loop until a
 * condition holds before they compare. Selection marks live in state shared between panes, which
 * is why one pane's selection shows in another. The sorting test at the end replaces the
 * instrument with a fake that counts partition lookups.
 */
#include "External/Brusk/FileManager/Rules/tests/FakeCommand.h"
#include "External/Brusk/FileManager/View/tests/PaneFixture.h"

#include <wx/choice.h>
#include <wx/srchctrl.h>
#include <wx/stopwatch.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace Brusk::FileManager::View::PaneTest
{
namespace
{
using UsbTestSupport::RunFor;

// Copies the texts out of the control, so that a list taken before a report can be compared with
// the chooser after it.
std::vector<wxString> Entries(wxChoice* choice)
{
    std::vector<wxString> out;
    for (unsigned i = 0; i < choice->GetCount(); ++i)
        out.push_back(choice->GetString(i));
    return out;
}

// Missing dependencies come in the instrument's order: their list compares as a set.
wxString Sorted(const wxString& text)
{
    if (!text.StartsWith("Not found: "))
        return text;
    // The prefix is 11 characters long. "Not found: Samp Lib - Strings, Samp Lib - Choir" is cut
    // at the comma into two parts, the second with a blank in front.
    wxArrayString parts = wxSplit(text.Mid(11), ',');
    for (wxString& part : parts)
        part.Trim(false);
    // Sorted after the trim, since a leading blank would put a part first whatever its name. The
    // result is joined with bare commas, so both sides of a comparison have to go through this
    // function.
    parts.Sort();
    return "Not found: " + wxJoin(parts, ',');
}

using Librarian = CPaneTest;

// Follows the chooser through a choice by the user, a report with equal counts, one with changed
// counts, and one that arrives while nothing is chosen.
TEST_F(Librarian, BankChooserCountsAndKeepsItsSelection)
{
    Partitions();
    for (unsigned i = 0; i < 3; ++i)
        sim->PutFile(kProgram, 0, i, "A" + std::to_string(i), FtBytes(10));
    for (unsigned i = 0; i < 5; ++i)
        sim->PutFile(kProgram, 1, i, "B" + std::to_string(i), FtBytes(10));
    // Brings bank B to 6 files and the total to 9. It lies apart from the others at location 9, so
    // the count has to follow files and not a run of locations.
    sim->PutFile(kProgram, 1, 9, "Far", FtBytes(10)).category = 7;
    Start();
    CLibrarianCtrl* pane = Pane(kProgram);
    wxChoice* choice = pane->GetBankChoice();

    // Each entry: the bank's name, blanks, then the count; "All" last with the total.
    auto entries = Entries(choice);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].StartsWith("A ") && entries[0].EndsWith(" 3 sounds")) << entries[0];
    EXPECT_TRUE(entries[1].StartsWith("B ") && entries[1].EndsWith(" 6 sounds")) << entries[1];
    EXPECT_TRUE(entries[2].StartsWith("All ") && entries[2].EndsWith(" 9 sounds")) << entries[2];
    // The entries are A, B and All, so index 2 means the pane starts with all banks shown.
    EXPECT_EQ(choice->GetSelection(), 2);
    EXPECT_TRUE(pane->IsAllBanks());
    EXPECT_EQ(pane->GetMatchedCount(), 9u);

    // SetSelection sends no event in wxWidgets, so the choice is reported to the pane by hand.
    choice->SetSelection(1);
    wxCommandEvent chosen(wxEVT_CHOICE, CLibrarianCtrl::kBankChoiceId);
    pane->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_EQ(pane->GetCurrentBank(), 1);
    EXPECT_EQ(pane->GetMatchedCount(), 6u);

    // Equal counts leave the chooser alone; changed counts rebuild it and keep bank B.
    Report(kProgram);
    EXPECT_EQ(Entries(choice), entries);
    EXPECT_EQ(choice->GetSelection(), 1);
    sim->PanelPutFile(kProgram, 0, 5, "A5", FtBytes(10));
    Report(kProgram);
    EXPECT_TRUE(choice->GetString(0).EndsWith(" 4 sounds"));
    EXPECT_EQ(choice->GetSelection(), 1);
    EXPECT_EQ(pane->GetCurrentBank(), 1);

    // Nothing chosen: the rebuild falls to "All", and the rows shown follow it.
    choice->SetSelection(wxNOT_FOUND);
    // With A5 and A6 added to the first 9 files the total is 11, the count expected once "All" is
    // shown.
    sim->PanelPutFile(kProgram, 0, 6, "A6", FtBytes(10));
    Report(kProgram);
    EXPECT_EQ(choice->GetSelection(), 2);
    EXPECT_TRUE(pane->IsAllBanks());
    EXPECT_EQ(pane->GetMatchedCount(), 11u);
}

// A piano partition with a single bank has nothing to choose between banks. The number given to
// BankSelectionChanged then picks an entry of the category filter.
TEST_F(Librarian, OneBankPianoOffersCategories)
{
    CCategories categories;
    categories.byType["piano"] = {{"Grand", 0x10001}, {"Upright", 0x10002}, {"Electric", 0x20001}};
    Partitions();
    // The first three files have a category from the table. Plain and Unknown have ids that are
    // not in it, which decides where they show up below.
    const std::pair<const char*, uint32_t> files[] = {
        {"Concert", 0x10001}, {"Studio", 0x10002}, {"Rhodes", 0x20001}, {"Plain", 0}, {"Unknown", 0xFFFFFFFF}};
    unsigned location = 0;
    for (auto [name, category] : files)
        sim->PutFile(kPiano, 0, location++, name, FtBytes(10)).category = category;
    Start();
    SConfig config;
    config.isPiano = true;
    CLibrarianCtrl* pane = Pane(kPiano, config);

    EXPECT_FALSE(pane->GetBankChoice()->IsShown());
    // The three ids keep the order of the table, and 0xFFFFFFFF follows as a fourth entry.
    EXPECT_EQ(pane->GetCategoryFilter(), (std::vector<unsigned>{0x10001, 0x10002, 0x20001, 0xFFFFFFFF}));
    // Index 2 of the filter is 0x20001, Electric. Rhodes is shown for that category, and Plain and
    // Unknown stay in view with it because theirs is not in the table.
    pane->BankSelectionChanged(2);
    EXPECT_FALSE(pane->IsAllBanks());
    std::vector<wxString> shown;
    for (unsigned row = 0; row < pane->GetList()->GetRowCount(); ++row)
        shown.push_back(pane->GetList()->GetItemData(row)->GetName());
    // The order of the rows is not the point here, so the names are sorted before they are
    // compared.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<wxString>{"Plain", "Rhodes", "Unknown"}));
    std::vector<SCategory> current;
    pane->GetCurrentCategories(current);
    ASSERT_EQ(current.size(), 1u);
    EXPECT_EQ(current[0].id, 0x20001u);
    EXPECT_EQ(current[0].name, "Electric");

    pane->SetExpanded(true);
    // The expanded view drops the category filter: all five files count, though Electric is still
    // the one chosen.
    EXPECT_EQ(pane->GetMatchedCount(), 5u);
    // The filter has entries 0 to 3, so 4 is the position just behind them and stands for
    // everything.
    pane->BankSelectionChanged(4);
    EXPECT_TRUE(pane->IsAllBanks());
}

// Compares the categories the pane gives for each piano bank with those of the product model,
// entry by entry, so a different order fails too.
TEST_F(Librarian, BankCategoriesComeInTheViewsOrder)
{
    Partitions(6);
    Start();
    SConfig config;
    config.isPiano = true;
    CLibrarianCtrl* pane = Pane(kPiano, config);
    const Product::CProductBase* model = Product::Get();
    // Counts the comparisons made. If every bank were skipped the loop would check nothing, and
    // the test for more than 0 at the end catches that.
    unsigned checked = 0;
    for (unsigned bank = 0; bank < 6; ++bank)
    {
        std::vector<SoundLibrary::CategoryID> keys;
        // A result other than 0 means the model has no categories to compare for this bank.
        if (model->BankToCategories(Product::eCategoryIntrumentType_Piano, bank, keys) != 0)
            continue;
        pane->BankSelectionChanged(int(bank));
        std::vector<SCategory> current;
        pane->GetCurrentCategories(current);
        // An ASSERT, since the loop below reads current at each index of keys.
        ASSERT_EQ(current.size(), keys.size());
        // For example, a key of 0x00020001 has x = 1 and y = 2 and must appear in the pane as
        // 0x00010002.
        for (size_t i = 0; i < keys.size(); ++i, ++checked)
            // The model's key holds x in its low half, y in its high half; the views x * 65536 + y.
            EXPECT_EQ(current[i].id, (keys[i] & 0xFFFF) * 65536 + (keys[i] >> 16)) << "bank " << bank;
    }
    EXPECT_GT(checked, 0u);
    // With -1 no bank is chosen, and the answer is the single id 0xFFFFFFFF.
    pane->BankSelectionChanged(-1);
    std::vector<SCategory> current;
    pane->GetCurrentCategories(current);
    ASSERT_EQ(current.size(), 1u);
    EXPECT_EQ(current[0].id, 0xFFFFFFFFu);
}

// The chooser may list banks in another order than the partition holds them. The test goes through
// the translation both ways, then turns to a bank longer than the list will show.
TEST_F(Librarian, BankTranslationAndLongBanks)
{
    Partitions(6);
    // Has no effect on the chooser part. It matters for the last check, where bank 0 needs more
    // than 1024 locations.
    sim->Partition(kPiano).banks[0].entryCnt = 2000;
    for (unsigned bank = 0; bank < 6; ++bank)
        sim->PutFile(kPiano, bank, 0, "P" + std::to_string(bank), FtBytes(10));
    Start();
    CLibrarianCtrl* pane = Pane(kPiano);
    // The index is the position in the chooser and the value is the bank: position 0 stands for
    // bank 3, position 3 for bank 0.
    static const unsigned table[] = {3, 4, 5, 0, 1, 2};
    pane->Hack_SetBankTranslation(table, 6);
    // One more file changes bank 0's count. A report with equal counts would leave the chooser as
    // it was, and the new order would not be seen.
    sim->PanelPutFile(kPiano, 0, 1, "Extra", FtBytes(10));
    Report(kPiano);
    wxChoice* choice = pane->GetBankChoice();
    EXPECT_TRUE(choice->GetString(0).StartsWith("S ")) << choice->GetString(0);

    choice->SetSelection(0);
    wxCommandEvent chosen(wxEVT_CHOICE, CLibrarianCtrl::kBankChoiceId);
    pane->GetEventHandler()->ProcessEvent(chosen);
    // Position 0 leads to bank 3, whose one file is P3. Without the translation it would be bank 0
    // with P0 and Extra.
    EXPECT_EQ(pane->GetCurrentBank(), 3);
    ASSERT_EQ(pane->GetList()->GetRowCount(), 1u);
    EXPECT_EQ(pane->GetList()->GetItemData(0)->GetName(), "P3");
    // The way back: bank 0 is found at position 3 of the table.
    pane->SetBank(0);
    EXPECT_EQ(choice->GetSelection(), 3);
    // This value stands for all banks. Its entry follows the six banks at index 6 and is not
    // translated.
    pane->SetBank(0xFFFFFFFF);
    EXPECT_EQ(choice->GetSelection(), 6);

    // Organize mode lists every location of bank 0, but no more than 1024.
    pane->SetBank(0);
    pane->SetExpanded(true);
    EXPECT_EQ(pane->GetList()->GetRowCount(), 1024u);
}

// Each keystroke restarts the wait, so typing "pia" quickly must give one search and one event,
// not three.
TEST_F(Librarian, SearchWaitsForTheLastKeystroke)
{
    Partitions();
    unsigned location = 0;
    // Chosen for the searches below: "pia" is in Tapia alone, "AN" in Grand and Organ, and the
    // last name starts with a capital E acute in UTF-8.
    for (const char* name : {"Tapia", "Grand", "Organ", "\xC3\x89tude"})
        sim->PutFile(kProgram, 0, location++, name, FtBytes(10));
    Start();
    CLibrarianCtrl* pane = Pane(kProgram);
    wxSearchCtrl* search = pane->GetSearchBox();

    // A machine too slow to type the next letter within the delay cannot tell.
    long longestPause = 0;
    for (const char* typed : {"p", "pi", "pia"})
    {
        search->SetValue(typed);
        const wxStopWatch pause;
        // Keeps the event loop running for 40 ms between letters, so a search that starts too
        // early has the chance to show itself.
        RunFor(40);
        longestPause = std::max(longestPause, pause.Time());
    }
    // If one pause reached the search delay, the search may rightly have run between two letters.
    // The checks that nothing has happened yet are then left out.
    const bool quick = longestPause < CLibrarianCtrl::kSearchDelayMs;
    if (quick)
    {
        EXPECT_TRUE(lost.empty());
        EXPECT_EQ(pane->GetMatchedCount(), 4u);
    }
    ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return !lost.empty(); }));
    // Waits on after the first event, so that a second one from the earlier letters would be in
    // the list by the time it is compared.
    RunFor(300);
    if (quick)
        EXPECT_EQ(lost, std::vector<int>{20264});
    EXPECT_EQ(pane->GetMatchedCount(), 1u);
    EXPECT_EQ(progress.Last(), "Found 1 matches");

    const struct
    {
        const char* text;
        unsigned matched;
        const char* status;
    } cases[] = {
        {"zzz", 0, "Found no matches"},
        {"AN", 2, "Found 2 matches"},
        {"\xC3\xA9TU", 1, "Found 1 matches"},  // upper-cased beyond ASCII
    };
    for (const auto& c : cases)
    {
        // The number of texts is taken before typing. A new status text is the sign that this
        // search has run, even when it reads the same as the one before.
        const size_t texts = progress.status.size();
        search->SetValue(wxString::FromUTF8(c.text));
        ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return progress.status.size() > texts; })) << c.text;
        EXPECT_EQ(pane->GetMatchedCount(), c.matched) << c.text;
        EXPECT_EQ(progress.Last(), c.status) << c.text;
    }

    // Escape empties the box and the status at once; the list follows 250 ms later.
    wxKeyEvent escape(wxEVT_KEY_DOWN);
    // The event is built by hand and has no setter for the key, so its public field is filled
    // directly.
    escape.m_keyCode = WXK_ESCAPE;
    search->GetEventHandler()->ProcessEvent(escape);
    EXPECT_TRUE(search->GetValue().empty());
    EXPECT_EQ(progress.Last(), "");
    // Taken after Escape has already added its own empty text. The delayed search must add exactly
    // one more, which is empty as well.
    const size_t texts = progress.status.size();
    // One event came for "pia", three for the cases in the table, and the fifth is the one for the
    // emptied box.
    ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return lost.size() == 5; }));
    EXPECT_EQ(pane->GetMatchedCount(), 4u);
    EXPECT_EQ(progress.status.size(), texts + 1);
    EXPECT_EQ(progress.Last(), "");
}

// New files are selected when the instrument is ready again, but only if they went into the bank
// on show. Bank 1 is shown throughout, and the downloads go first to bank 1 and then to bank 0.
TEST_F(Librarian, DownloadsIntoTheShownBankAreSelectedAtReady)
{
    Partitions();
    Start();
    CLibrarianCtrl* pane = Pane(kProgram);
    pane->SetBank(1);
    const auto download = [&](unsigned bank) {
        CLocalFileCollection files;
        // The bank is part of the name, so the second download brings New0_0 to New0_2 and does
        // not meet the files of the first. That matters because nothing may be replaced.
        for (int i = 0; i < 3; ++i)
            files.Add(WriteLocalFile(m_dir.GetDir(), wxString::Format("New%u_%d", bank, i), FtBytes(100)));
        ICommand::SDownloadSpec target;
        target.partition = kProgram;
        target.bank = bank;
        // In a lambda a failed ASSERT leaves just the lambda. The test itself goes on and reports
        // what follows from it.
        ASSERT_EQ(fm->DownloadAsyncStrict(target, files, ICommand::kReplaceNever), ICommand::kResult_Success);
        ASSERT_TRUE(WaitReady());
    };
    download(1);
    const std::vector<SFileSpec> selected = Selected(pane);
    ASSERT_EQ(selected.size(), 3u);
    for (const SFileSpec& at : selected)
        EXPECT_EQ(at.bank, 1u);
    EXPECT_FALSE(pane->HasPendingFocusUpdate());

    // Clears the first download's selection, so that anything selected afterwards would have to
    // come from the second.
    pane->ListCtrlSelectNone();
    download(0);
    EXPECT_TRUE(Selected(pane).empty());
    // Still the three files of bank 1: the three new ones in bank 0 are not in view.
    EXPECT_EQ(pane->GetMatchedCount(), 3u);
}

// Asks three panes for the text and the number beside a file: what a program or set list entry is
// missing, and whether a sample is used at all.
TEST_F(Librarian, DependencyTexts)
{
    Partitions();
    const unsigned setList = sim->AddPartition("Set List", 4096, 4096);
    // Switched on by hand for the partition added here, so that its entry can depend on a program.
    sim->Partition(setList).info.depsSupported = true;
    sim->AddBank(setList, "L", 16);
    // Strings and Choir are not put into the sample partition below, so Lead misses both. Pad
    // finds its Flute there.
    sim->PutFile(kProgram, 0, 0, "Lead", FtBytes(10)).deps = {Dep(kSampLib, "Strings"), Dep(kSampLib, "Choir")};
    sim->PutFile(kProgram, 0, 1, "Pad", FtBytes(10)).deps = {Dep(kSampLib, "Flute")};
    sim->PutFile(kSampLib, 0, 0, "Flute", FtBytes(10));
    sim->PutFile(kSampLib, 0, 1, "Oboe", FtBytes(10));
    sim->PutFile(setList, 0, 0, "Gig", FtBytes(10)).deps = {Dep(kProgram, "Lead")};
    Start({kProgram, kPiano, kSampLib, setList});
    ReadDeps({SFileSpec(kProgram, 0, 0), SFileSpec(kProgram, 0, 1)});
    ReadDeps({SFileSpec(setList, 0, 0)});

    SConfig programs;
    programs.hasDependencies = true;
    CLibrarianCtrl* pane = Pane(kProgram, programs);
    SConfig samples;
    samples.hasReferences = true;
    samples.isSampLib = true;
    CLibrarianCtrl* sampLib = Pane(kSampLib, samples, 20265);
    SConfig list;
    list.hasDependencies = true;
    list.isList = true;
    CLibrarianCtrl* gigs = Pane(setList, list, 20266);

    // Gig's program Lead is present, so the fault lies one level down: the text names Lead and the
    // count is 1 program, not its 2 missing samples. For samples the count is that of their users,
    // 1 for Flute and 0 for Oboe.
    const struct
    {
        const char* name;
        CLibrarianCtrl* pane;
        bool references;
        SFileSpec at;
        const char* text;
        unsigned count;
    } cases[] = {
        {"two missing samples", pane, false, {kProgram, 0, 0},
         "Not found: Samp Lib - Choir, Samp Lib - Strings", 2},
        {"nothing missing", pane, false, {kProgram, 0, 1}, "", 0},
        {"set list entry whose program misses a sample", gigs, false, {setList, 0, 0},
         "Program Lead is missing a piano/sample", 1},
        {"a sample no program uses", sampLib, true, {kSampLib, 0, 1}, "Unused", 0},
        {"a used sample", sampLib, true, {kSampLib, 0, 0}, "", 1},
    };
    for (const auto& c : cases)
    {
        CItem* row = Row(c.pane, c.at);
        ASSERT_TRUE(row) << c.name;
        // None of the cases expects 99, so a call that leaves the count unset is noticed.
        unsigned count = 99;
        const wxString text = c.references ? c.pane->GetItemRefString(row, count) : c.pane->GetItemDepString(row, count);
        EXPECT_EQ(Sorted(text), Sorted(c.text)) << c.name << ": " << text;
        EXPECT_EQ(count, c.count) << c.name;
    }
    pane->ListCtrlRefresh(CLibrarianCtrl::kRefreshAll);
    std::vector<std::pair<wxString, unsigned>> missing;
    for (const auto& record : pane->GetMissingFiles())
        missing.emplace_back(record.name, record.partition);
    // Compared without Sorted: the list has to come as Choir before Strings, though Lead names
    // them the other way round.
    EXPECT_EQ(missing, (std::vector<std::pair<wxString, unsigned>>{{"Choir", kSampLib}, {"Strings", kSampLib}}));
}

// Selecting programs in one pane marks the samples they need in another. The needed files are kept
// in s_selectedItemDeps, shared by the panes, so one pane's change must not disturb what another
// has put there.
TEST_F(Librarian, SelectionMarksWhatItNeeds)
{
    Partitions();
    sim->PutFile(kProgram, 0, 0, "Lead", FtBytes(10)).deps = {Dep(kSampLib, "Flute")};
    sim->PutFile(kProgram, 0, 1, "Pad", FtBytes(10)).deps = {Dep(kSampLib, "Flute"), Dep(kSampLib, "Oboe")};
    sim->PutFile(kSampLib, 0, 0, "Flute", FtBytes(10));
    sim->PutFile(kSampLib, 0, 1, "Oboe", FtBytes(10));
    Start();
    ReadDeps({SFileSpec(kProgram, 0, 0), SFileSpec(kProgram, 0, 1)});
    SConfig programs;
    programs.hasDependencies = true;
    CLibrarianCtrl* pane = Pane(kProgram, programs);
    CLibrarianCtrl* sampLib = Pane(kSampLib, {}, 20265);
    // Looks the row up again on each call, so no row is held while the selection changes. Location
    // 0 is Flute and 1 is Oboe.
    const auto marked = [&](unsigned location) {
        return sampLib->GetItemSelectedString(Row(sampLib, SFileSpec(kSampLib, 0, location)));
    };
    const wxString mark = "Included in current Program/Preset selection";

    HandleSelection(pane, {SFileSpec(kProgram, 0, 1)});
    EXPECT_EQ(marked(0), mark);
    EXPECT_EQ(marked(1), mark);
    // Lead needs Flute but not Oboe. The new selection replaces the old one, so Oboe has to lose
    // the mark that Pad gave it.
    HandleSelection(pane, {SFileSpec(kProgram, 0, 0)});
    EXPECT_EQ(marked(0), mark);
    EXPECT_EQ(marked(1), "");
    HandleSelection(pane, {});
    EXPECT_EQ(marked(0), "");
    EXPECT_TRUE(s_selectedItemDeps.empty());

    // Another partition's pane changing its selection leaves this one's marks.
    CLibrarianCtrl* piano = Pane(kPiano, {}, 20266);
    HandleSelection(pane, {SFileSpec(kProgram, 0, 1)});
    // The piano pane selects and then clears, and neither step may touch the marks set for the
    // program partition.
    HandleSelection(piano, {SFileSpec(kPiano, 0, 0)});
    HandleSelection(piano, {});
    EXPECT_EQ(marked(0), mark);
    EXPECT_EQ(marked(1), mark);
    HandleSelection(pane, {});
    EXPECT_EQ(marked(1), "");

    // A disconnect takes the partition's marks away, for the next instrument.
    HandleSelection(pane, {SFileSpec(kProgram, 0, 1)});
    // Flute and Oboe, both needed by Pad. This makes sure there is something for the disconnect to
    // remove.
    ASSERT_EQ(s_selectedItemDeps.size(), 2u);
    pane->OnState(kProgram, ICallback::kState_Disconnected, wxString());
    EXPECT_TRUE(s_selectedItemDeps.empty());
    EXPECT_EQ(pane->GetList()->GetRowCount(), 0u);
}

// A finished delete announces the lost selection through the event queue, not within the call. A
// failed delete or a hidden pane announces nothing.
TEST_F(Librarian, DeleteCompletionWhileShownQueuesOneSelectionLost)
{
    Partitions();
    Start();
    CLibrarianCtrl* pane = Pane(kProgram);
    ICallback::SCmdInfo info;
    info.command = ICallback::kCommand_Delete;
    pane->OnCommandCompleted(info);
    // Still empty right after the call: the event is waiting in the queue and arrives once the
    // loop runs.
    EXPECT_TRUE(lost.empty());
    ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return !lost.empty(); }));
    RunFor(30);
    EXPECT_EQ(lost, std::vector<int>{20264});
    info.result = ICallback::kResult_UnknownError;
    // The failure is reported while the pane is shown and the success while it is hidden, so each
    // case lacks just one condition. One wait at the end covers both, and the count has to stay at
    // 1.
    pane->OnCommandCompleted(info);
    pane->Hide();
    info.result = ICallback::kResult_Success;
    pane->OnCommandCompleted(info);
    RunFor(30);
    EXPECT_EQ(lost.size(), 1u);
}

TEST_F(Librarian, DisconnectEmptiesAndTheNextReportRebuildsTheChooser)
{
    Partitions();
    sim->PutFile(kProgram, 0, 0, "Lead", FtBytes(10));
    Start();
    CLibrarianCtrl* pane = Pane(kProgram);
    // The file count is the same before and after the disconnect, and equal counts alone would
    // leave the chooser as it is. Emptied by hand, it can only be filled again if the disconnect
    // made the pane forget its old counts.
    pane->GetBankChoice()->Clear();
    pane->OnState(kProgram, ICallback::kState_Disconnected, wxString());
    EXPECT_EQ(pane->GetList()->GetRowCount(), 0u);
    Report(kProgram);
    // Bank A, bank B and "All".
    EXPECT_EQ(pane->GetBankChoice()->GetCount(), 3u);
    EXPECT_EQ(pane->GetList()->GetRowCount(), 1u);
}

// The size shown is what a file takes up on the instrument: its own size plus the overhead,
// rounded up to whole blocks.
TEST_F(Librarian, ActualFileSize)
{
    Partitions();
    sim->Partition(kProgram).info.fileOverhead = 16;
    Start();
    CLibrarianCtrl* pane = Pane(kProgram);
    // With an overhead of 16, 4080 gives 4096, exactly one block, while 4081 gives 4097 and takes
    // two. 0xFFFFFF00 becomes 0xFFFFFF10 and rounds up past 32 bits, so the sum needs 64.
    // 0xFFFFFFFF marks an unknown size and comes back unchanged.
    const struct
    {
        const char* name;
        uint64_t size, actual;
    } cases[] = {
        {"rounds up with the overhead", 4080, 4096},
        {"one byte more takes a block more", 4081, 8192},
        {"beyond 4 GiB", 0xFFFFFF00ull, 0x100000000ull},
        {"unknown stays unknown", 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pane->GetActualFileSize(c.size), c.actual) << c.name;
    // Before any report the block size is 0: sizes are shown as they are.
    EXPECT_EQ((new CLibrarianCtrl(frame, wxID_ANY))->GetActualFileSize(4081), 4081u);
}
}  // namespace
}  // namespace Brusk::FileManager::View::PaneTest

namespace Brusk::FileManager::View::PaneTest
{
namespace
{
// Counts the partition images the pane looks up, the unit of its work with
// dependencies.
class CCountingCommand final : public RulesTests::CFakeCommand
{
public:
    // Counts the call and passes it on, so the pane gets the same answer as from the plain fake.
    const CPartition* GetPartitionConst(unsigned partition) const override
    {
        ++lookups;
        return CFakeCommand::GetPartitionConst(partition);
    }
    // Mutable because the lookup it counts is a const method.
    mutable size_t lookups = 0;
};
}  // namespace

// Sorting by Info has to know for each sound whether a program uses it. The test bounds the
// lookups this takes, so that the users are gathered once and not searched again for every sound.
TEST_F(Librarian, SortingSoundsByInfoGathersTheirUsersOnce)
{
    // The programs use every odd sound, each its own by address.
    constexpr unsigned kSounds = 300;
    CCountingCommand command;
    // The order matters: the piano image becomes partition 0 and the program image partition 1,
    // the numbers used for the files and dependencies below.
    CPartition& piano = command.AddImage(wxS("Piano"));
    CPartition& programs = command.AddImage(wxS("Program"));
    programs.GetProps().m_depsSupported = true;
    Protocol::FileTransfer::CFilePtrList rows;
    for (unsigned i = 0; i < kSounds; ++i)
    {
        const auto sound = RulesTests::CFakeCommand::File(0, 0, i, wxString::Format("Sound %03u", i));
        piano.AddFile(sound);
        // The list holds pointers to files made here. They are released through rows.Free at the
        // end.
        rows.Add(new Protocol::FileTransfer::CFile(sound));
        // Even sounds get no program, which leaves 150 used and 150 unused.
        if (i % 2 == 0)
            continue;
        auto program = RulesTests::CFakeCommand::File(1, 0, i, wxString::Format("Program %03u", i));
        PFT::SDepSpec dep;
        dep.refKind = PFT::SDepSpec::eRefByAddress;
        dep.status = 0;
        dep.partition = 0;
        dep.bank = 0;
        dep.location = i;
        program.SetDeps({dep});
        // Marks the dependencies as already read, since no instrument is there to read them from.
        program.SetDepState(Protocol::FileTransfer::eDepStateValid);
        programs.AddFile(program);
    }
    auto* pane = new CLibrarianCtrl(frame, wxID_ANY, wxPoint(0, 0), wxSize(600, 400));
    pane->SetPartition(0);
    pane->Hack_ConnectCommandEx(&command);
    SConfig config;
    config.hasReferences = true;
    pane->SetConfig(config);
    pane->OnPartitionState(0, ICallback::kResult_Success, piano.GetInfo(), rows, wxString(), false);

    // Filling the pane makes lookups of its own, so counting starts afresh right before the sort.
    command.lookups = 0;
    pane->GetList()->GetSortHelper().SetSort(kColInfo, CFileListSort::kSortAscending);
    // The limit is 20 * 300 = 6000 lookups. Going through the 150 programs for each of the 300
    // sounds would take 45000.
    pane->GetList()->SortList();
    // A walk over every program for each sound would look up kSounds * kSounds / 2.
    EXPECT_LT(command.lookups, 20 * kSounds);
    // Used sounds (no Info text) before the unused ones.
    ASSERT_EQ(pane->GetList()->GetRowCount(), kSounds);
    // Rows 0 to 149 must hold odd locations, the used sounds, and rows 150 to 299 even ones. The
    // order within each half is left open.
    for (unsigned row = 0; row < kSounds; ++row)
        EXPECT_EQ(pane->GetList()->GetItemData(long(row))->GetEntry() % 2, row < kSounds / 2 ? 1u : 0u) << row;
    // The pane was connected to the local command, so it has to go before command does at the end
    // of the test.
    pane->Destroy();
    rows.Free();
}
}  // namespace Brusk::FileManager::View::PaneTest
