/*
 * Checks how a partition description turns raw numbers into text, keeps its categories, links to
 * the partitions it depends on, and fills the configuration of a file view. Partitions are wired
 * together through a rule that holds raw pointers: adding the rule to one partition also changes
 * the partitions it points to, so the order of calls can show in the results. The table tests name
 * the failing row through SCOPED_TRACE and build new partitions for a row wherever a call would
 * leave state behind for the next one.
 */
#include "External/Brusk/Product/PartitionKinds.h"
#include "External/Brusk/Widget/Wildcard.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Brusk::Product;
using Brusk::FileSystem::CFileExtension;
using Brusk::FileSystem::CFileType;
using Brusk::FileManager::View::SConfig;
using Brusk::Protocol::FileTransfer::CPartInfo;

namespace PartitionTests
{
SPartition* Program()
{
    // The caller owns the result; both tests that call this put it in a unique_ptr at once.
    return new SPartitionProgram(CFileSpec(CFileExtension(wxS("tv2p")), CFileType(wxString(wxS("tv2p")))));
}
}  // namespace PartitionTests

using namespace PartitionTests;

TEST(Partition, FormatTable)
{
    const SPartition p(kPartitionTypeProgram, wxS("Program"), wxS("program"));
    struct Row
    {
        const char* name;
        enum
        {
            eSize,
            eVersion,
            eEntry
        } op;
        unsigned value;
        const wchar_t* text;
    };
    // The size unit changes at 4096 bytes and again at a decimal million, while the divisors stay
    // binary. So 999999 / 1024 = 976.6 gives "977 KB", and one byte more gives 1000000 / 1048576 =
    // 0.95, shown as "1.0 MB".
    const Row rows[] = {
        {"size 0", Row::eSize, 0, L"0 B"},
        {"size 4095", Row::eSize, 4095, L"4095 B"},
        {"size 4096", Row::eSize, 4096, L"4 KB"},
        {"size rounds to whole KB", Row::eSize, 999999, L"977 KB"},
        {"size switches at one million", Row::eSize, 1000000, L"1.0 MB"},
        {"size in MB", Row::eSize, 5 * 1048576 + 524288, L"5.5 MB"},
        {"version none", Row::eVersion, 0xFFFFFFFF, L""},
        {"version 0", Row::eVersion, 0, L"0"},
        {"version 99", Row::eVersion, 99, L"99"},
        {"version 100", Row::eVersion, 100, L"1.0"},
        {"version 500", Row::eVersion, 500, L"5.0"},
        {"version 510", Row::eVersion, 510, L"5.1"},
        {"version 505", Row::eVersion, 505, L"5.05"},
        {"version 1230", Row::eVersion, 1230, L"12.3"},
        {"entry 0", Row::eEntry, 0, L"1"},
        {"entry 41", Row::eEntry, 41, L"42"},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        wxString text;
        switch (row.op)
        {
        case Row::eSize:
            text = p.FormatSize(row.value);
            break;
        case Row::eVersion:
            // Versions below 100 are printed as they are; from 100 on the number counts
            // hundredths. A trailing zero is dropped but one decimal stays: 510 gives "5.1", 505
            // gives "5.05" and 500 gives "5.0". 0xFFFFFFFF means no version and gives empty text,
            // unlike 0.
            text = p.FormatVersion(row.value);
            break;
        case Row::eEntry:
            // Entries count from zero inside and from one on screen, so 41 is shown as "42".
            text = p.FormatEntry(row.value);
            break;
        }
        EXPECT_EQ(text, wxString(row.text));
    }
}

TEST(Partition, CategorySortPutsNoneLast)
{
    SPartition p(kPartitionTypeProgram, wxS("Program"), wxS("program"));
    // The entries go in out of order on purpose. The list sorts by name, and equal names sort by
    // id, so 48 comes before 52 although it was added later. "None" would fall between "Bass
    // again" and "Undefined" by name, but is kept at the end.
    p.Category_Add(17, wxS("None"));
    p.Category_Add(1, wxS("Bass"));
    p.Category_Add(0, wxS("Acoustic"));
    p.Category_Add(30, wxS("Arpeggio"));
    p.Category_Add(52, wxS("Undefined"));
    p.Category_Add(48, wxS("Undefined"));
    p.Category_Add(1, wxS("Bass again"));
    const std::vector<std::pair<unsigned, wxString>> expected = {
        {0, wxS("Acoustic")}, {30, wxS("Arpeggio")},  {1, wxS("Bass")},      {1, wxS("Bass again")},
        {48, wxS("Undefined")}, {52, wxS("Undefined")}, {17, wxS("None")},
    };
    // An ASSERT, because the loop below indexes the partition's list by the expected size and
    // would read past the end of a shorter one.
    ASSERT_EQ(p.GetCategories().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.GetCategories()[i].id, expected[i].first);
        EXPECT_EQ(p.GetCategories()[i].name, expected[i].second);
    }
    // Id 1 was added twice and both entries stay in the list, so a lookup by id has to choose
    // between them. An id that was never added still gets a printable name.
    EXPECT_EQ(p.Category_GetName(1), wxS("Bass")) << "the first name of an id stays";
    EXPECT_EQ(p.Category_GetName(99), wxS("Undefined"));
    EXPECT_EQ(p.FormatCategory(30), wxS("Arpeggio"));
}

TEST(Partition, ProgramCategoryNames)
{
    // The static lookup needs no partition object. -1 stands apart as "no category" with empty
    // text, while other values outside the named range 0 to 46, such as 47 and -2, give
    // "Undefined".
    EXPECT_EQ(SPartition::S_Category_GetName(-1), wxString());
    EXPECT_EQ(SPartition::S_Category_GetName(0), wxS("Acoustic"));
    EXPECT_EQ(SPartition::S_Category_GetName(17), wxS("None"));
    EXPECT_EQ(SPartition::S_Category_GetName(46), wxS("Synth Pad"));
    EXPECT_EQ(SPartition::S_Category_GetName(47), wxS("Undefined"));
    EXPECT_EQ(SPartition::S_Category_GetName(-2), wxS("Undefined"));
}

TEST(Partition, SetCategoryNeedsCategoriesAndTheColumn)
{
    SPartition p(kPartitionTypeProgram, wxS("Program"), wxS("program"));
    // Setting a category needs three things at once: the category column, at least one category,
    // and m_noSetCategory being off. The test breaks one condition at a time.
    EXPECT_TRUE(p.m_colCategory);
    EXPECT_FALSE(p.IsSetCategorySupported()) << "no categories";
    p.Category_Add(1, wxS("Bass"));
    EXPECT_TRUE(p.IsSetCategorySupported());
    p.m_noSetCategory = true;
    EXPECT_FALSE(p.IsSetCategorySupported());
    // Switched back before the column is hidden, so that the last check can fail for the column
    // alone.
    p.m_noSetCategory = false;
    p.m_colCategory = false;
    EXPECT_FALSE(p.IsSetCategorySupported());
}

TEST(Partition, DependencyRuleEntries)
{
    struct SEntry
    {
        const wchar_t* partition;
        const wchar_t* slot;
    };
    struct Row
    {
        const char* name;
        bool withPiano, withSamples;
        unsigned slotCount, soundsPerSlot;
        SPartition::SDepInfo::ESlotFmt fmt;
        std::vector<SEntry> entries;
        const wchar_t* slotWord;
        std::vector<wxString> options;  // of entry 0
    };
    using F = SPartition::SDepInfo;
    // Entries run slot by slot, and within a slot partition1 comes before partition2. Only a
    // single slot with a single sound merges both partitions into one entry, "Piano/Samp Lib",
    // with the two names as its options; the six-slot rule also has one sound per slot and still
    // gets separate entries. With one slot, both the slot name and the slot word stay empty. Six
    // slots of two partitions would make 12 entries, so the list ends at nine, on the Piano of
    // slot 5.
    const Row rows[] = {
        {"two slots with letters", true, true, 2, 2, F::eSlotFmt_Letter,
         {{L"Piano", L"A"}, {L"Samp Lib", L"A"}, {L"Piano", L"B"}, {L"Samp Lib", L"B"}}, L"Layer", {}},
        {"three slots with numbers", true, false, 3, 1, F::eSlotFmt_Number,
         {{L"Piano", L"1"}, {L"Piano", L"2"}, {L"Piano", L"3"}}, L"Layer", {}},
        {"one shared slot", true, true, 1, 1, F::eSlotFmt_Letter, {{L"Piano/Samp Lib", L""}}, L"",
         {wxS("Piano"), wxS("Samp Lib")}},
        {"one slot per partition", true, true, 1, 2, F::eSlotFmt_Letter, {{L"Piano", L""}, {L"Samp Lib", L""}}, L"",
         {}},
        {"only samples", false, true, 1, 1, F::eSlotFmt_Letter, {{L"Samp Lib", L""}}, L"", {}},
        {"no partition", false, false, 2, 1, F::eSlotFmt_Letter, {}, L"Layer", {}},
        {"a rule past nine entries stops at nine", true, true, 6, 1, F::eSlotFmt_Number,
         {{L"Piano", L"1"}, {L"Samp Lib", L"1"}, {L"Piano", L"2"}, {L"Samp Lib", L"2"}, {L"Piano", L"3"},
          {L"Samp Lib", L"3"}, {L"Piano", L"4"}, {L"Samp Lib", L"4"}, {L"Piano", L"5"}},
         L"Layer", {}},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        // New objects for each row, because Add marks the partitions it links as referenced and
        // that mark would carry over to the next row. They are declared before the program, so
        // they are destroyed after it.
        SPartitionPianoV5 piano;
        SPartitionSampLibV3 samples;
        std::unique_ptr<SPartition> program(Program());
        F rule;
        // A null pointer leaves that partition out of the rule. With both null the rule gives no
        // entries, yet the slot word is still kept when there are two slots.
        rule.partition1 = row.withPiano ? &piano : nullptr;
        rule.partition2 = row.withSamples ? &samples : nullptr;
        rule.slotCount = row.slotCount;
        rule.soundsPerSlot = row.soundsPerSlot;
        rule.slotWord = wxS("Layer");
        rule.slotFmt = row.fmt;
        program->Add(CBundleInfo{true, wxS("Program Bundle"), CFileExtension(wxS("tbundle"))}, rule);

        CDepInfo const& info = program->GetDepInfo();
        // Stops the row on a wrong count, since the loop below uses the count from the program to
        // index the expected entries.
        ASSERT_EQ(info.GetCnt(), row.entries.size());
        for (unsigned i = 0; i < info.GetCnt(); ++i)
        {
            EXPECT_EQ(info.GetEntryPartitionName(i), wxString(row.entries[i].partition)) << i;
            EXPECT_EQ(info.GetEntrySlotName(i), wxString(row.entries[i].slot)) << i;
            const wxString slot(row.entries[i].slot);
            // The description is the partition name, then a space and the slot name if there is
            // one: "Piano A", but plain "Samp Lib" without a trailing space.
            EXPECT_EQ(info.GetDesc(i), wxString(row.entries[i].partition) + (slot.empty() ? wxS("") : wxS(" ") + slot))
                << i;
        }
        EXPECT_EQ(info.GetSlotWord(), wxString(row.slotWord));
        // Rows that leave the options empty do not check them at all.
        if (!row.options.empty())
        {
            ASSERT_EQ(info.GetEntry(0).options.size(), row.options.size());
            for (size_t i = 0; i < row.options.size(); ++i)
                EXPECT_EQ(info.GetEntry(0).options[i], row.options[i]);
        }
        // Bundle support and the dialog filter come from the CBundleInfo given to Add, so they
        // hold even for the row whose rule names no partition.
        EXPECT_TRUE(program->IsBundleSupported());
        EXPECT_EQ(program->GetDialogWildcard_Bundle().GetFormatted(), wxS("Program Bundle files (*.tbundle)|*.tbundle"));
        EXPECT_EQ(piano.m_referenced, row.withPiano);
        EXPECT_EQ(samples.m_referenced, row.withSamples);
    }
}

TEST(Partition, DepInfoRefusesATenthEntry)
{
    CDepInfo info;
    // Add reports through its result whether the entry was taken. The slot text differs each time
    // while the partition name repeats, which is what the name count further down relies on.
    for (unsigned i = 0; i < CDepInfo::s_kMaxEntries; ++i)
        EXPECT_TRUE(info.Add(wxS("Piano"), wxString::Format(wxS("%u"), i)));
    EXPECT_FALSE(info.Add(wxS("Samp Lib"), wxS("x")));
    EXPECT_EQ(info.GetCnt(), CDepInfo::s_kMaxEntries);
    // Nine entries of the same partition give one name. The refused "Samp Lib" must not show up
    // here either, so a failed Add leaves nothing behind.
    EXPECT_EQ(info.GetPartitionNames().size(), 1u);
    // An index equal to the count is one past the last entry and gives empty text instead of
    // reading beyond the list.
    EXPECT_EQ(info.GetEntryPartitionName(CDepInfo::s_kMaxEntries), wxString());

    const CDepInfo none;
    EXPECT_EQ(none.GetEntryPartitionName(0), wxString()) << "no entry, no name";
    EXPECT_EQ(none.GetEntrySlotName(0), wxString());
}

TEST(Partition, ReferenceAndDependencyWords)
{
    struct Row
    {
        const char* name;
        bool programFirst;
        const wchar_t* reference;
        const wchar_t* referencePlural;
    };
    // Reference words collect in the order in which partitions add the rule, joined by a slash.
    // When the synth comes first, the result stays "synth program", which already contains the
    // word "program"; the other way round both are listed.
    const Row rows[] = {
        {"program then synth program", true, L"program/synth program", L"programs/synth programs"},
        {"synth program then program", false, L"synth program", L"synth programs"},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        SPartitionPianoV5 piano;
        SPartitionSampLibV3 samples;
        SPartition program(kPartitionTypeProgram, wxS("Program"), wxS("program"));
        SPartition synth(kPartitionTypeSynth, wxS("Synth"), wxS("synth program"));
        SPartition::SDepInfo rule;
        rule.partition1 = &piano;
        rule.partition2 = &samples;
        if (row.programFirst)
        {
            program.Add(CBundleInfo(), rule);
            synth.Add(CBundleInfo(), rule);
        }
        else
        {
            synth.Add(CBundleInfo(), rule);
            program.Add(CBundleInfo(), rule);
        }
        EXPECT_EQ(piano.GetEntityName_Reference(), wxString(row.reference));
        EXPECT_EQ(piano.GetEntityName_Reference_Plural(), wxString(row.referencePlural));
        // The dependency words are built from the entity names of the linked partitions, in rule
        // order, and not from their partition names: "sample", not "Samp Lib". They do not depend
        // on which partition was added first.
        EXPECT_EQ(program.GetEntityName_Dependency(), wxS("piano/sample"));
        EXPECT_EQ(program.GetEntityName_Dependency_Plural(), wxS("pianos/samples"));
    }

    SPartition program(kPartitionTypeProgram, wxS("Program"), wxS("program"));
    SPartitionPianoV5 piano;
    program.AddDepAsym(&piano, wxS("Main"));
    EXPECT_EQ(program.GetDepInfo().GetCnt(), 1u);
    EXPECT_TRUE(program.GetDepInfo().HasNamedSlots());
    EXPECT_EQ(program.GetEntityName_Dependency(), wxS("piano"));
    // AddAsym without a dependency clears the words that AddDepAsym set just before, so the order
    // of these two calls matters.
    program.AddAsym(CBundleInfo());
    EXPECT_EQ(program.GetEntityName_Dependency(), wxString());
}

TEST(Partition, BankTranslationStaysInsideItsTable)
{
    struct Row
    {
        const char* name;
        unsigned count;  // entries given
        bool index;      // Index2Bank, else Bank2Index
        unsigned in, out;
    };
    // Index2Bank reads the table at the index, and Bank2Index searches for the position that holds
    // the bank: index 5 gives bank 2, and bank 2 gives index 5. Whatever the table does not cover
    // comes back unchanged, including the two special values 0xFFFFFFFF and 0xFFFFFFFE.
    const Row rows[] = {
        {"index 0", 6, true, 0, 3},
        {"index 5", 6, true, 5, 2},
        {"index past the table", 6, true, 6, 6},
        {"index none", 6, true, 0xFFFFFFFF, 0xFFFFFFFF},
        {"index all", 6, true, 0xFFFFFFFE, 0xFFFFFFFE},
        {"bank 3", 6, false, 3, 0},
        {"bank 2", 6, false, 2, 5},
        {"bank not in the table", 6, false, 7, 7},
        {"short table translates what it has", 2, true, 1, 4},
        {"short table does not read past its end", 2, true, 2, 2},
        {"short table bank past its end", 2, false, 5, 5},
    };
    // The array always has six elements, even when a row passes a count of 2. Reading past that
    // count would turn index 2 into 5 instead of leaving it at 2, so an overrun shows up as a
    // wrong value.
    const unsigned table[] = {3, 4, 5, 0, 1, 2};
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        SPartition p(kPartitionTypePiano, wxS("Piano"), wxS("piano"));
        EXPECT_EQ(p.Index2Bank(row.in), row.in) << "off until enabled";
        p.EnableBankTranslation(table, row.count);
        EXPECT_EQ(row.index ? p.Index2Bank(row.in) : p.Bank2Index(row.in), row.out);
    }
}

TEST(Partition, GetConfigPerKind)
{
    struct Row
    {
        const char* name;
        std::unique_ptr<SPartition> partition;
        int ftVersion;
        bool depsSupported;
        bool colDate, colExtra, colCategory, setCategory, setFocus, colDependencies, cleanFormat, dedicatedBanks,
            splitPane, colReferences, isSampLib, isPiano, isList, transfer;
        const wchar_t* entity;
    };
    std::vector<Row> rows;
    // Each row owns its partition through a unique_ptr and so can only be moved. A braced list for
    // the vector would have to copy the rows, which is why they are pushed one by one.
    auto add = [&rows](Row row) { rows.push_back(std::move(row)); };
    //   name, partition, ft, deps, date extra cat setCat focus colDeps clean dedicated split refs samp piano list transfer
    add({"native ft 3", std::make_unique<SPartitionNative>(wxS("Generic")), 3, false, true, false, true, false, false,
         false, false, false, true, false, false, false, false, true, L"file"});
    add({"program ft 5 with categories", std::unique_ptr<SPartition>(Program()), 5, true, false, false, true, true,
         true, true, true, false, true, false, false, false, false, true, L"program"});
    add({"piano ft 6 without deps", std::make_unique<SPartitionPianoV6>(), 6, false, false, false, false, false, true,
         false, true, true, false, true, false, true, false, true, L"piano"});
    // Differs from the row above only in depsSupported, which trades the references column for the
    // dependencies column.
    add({"piano ft 6 with deps", std::make_unique<SPartitionPianoV6>(), 6, true, false, false, false, false, true,
         true, true, true, false, false, false, true, false, true, L"piano"});
    // With transfer version 5 and no dependency support, this piano shows neither of those two
    // columns.
    add({"piano ft 5", std::make_unique<SPartitionPianoV5>(), 5, false, false, false, false, false, true, false, true,
         true, false, false, false, true, false, true, L"piano"});
    add({"samples V1", std::make_unique<SPartitionSampLibV1>(), 6, false, false, true, false, false, true, false,
         true, false, false, true, true, false, false, true, L"sample"});
    add({"samples V4", std::make_unique<SPartitionSampLibV4>(), 6, false, false, true, true, false, true, false, true,
         false, false, true, true, false, false, true, L"sample"});
    add({"pedal", std::make_unique<SPartitionPedal>(), 6, false, false, false, false, false, true, false, true, false,
         false, false, false, false, false, true, L"file"});
    // The one kind that does not allow transfers, and the one with isList set.
    add({"list", std::make_unique<SPartitionUserE2P>(kPartitionTypeList, wxS("Set List"), wxS("set list"),
                                                     CFileSpec(CFileType(wxString(wxS("tsl"))))),
         4, false, false, false, true, false, true, false, false, false, true, false, false, false, true, false,
         L"set list"});
    add({"live", std::make_unique<SPartitionLive>(CFileSpec(CFileType(wxString(wxS("tlv"))))), 4, false, false,
         false, false, false, true, false, false, false, false, false, false, false, false, true, L"file"});
    // Both partitions are found by position: back() is the live row and rows[1] the program row.
    // New rows therefore belong between these two.
    rows.back().partition->Category_Add(1, wxS("Bass"));  // categories alone do not show a hidden column
    rows[1].partition->Category_Add(1, wxS("Bass"));

    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Apart from depsSupported these properties are the same for all rows, so differences in
        // the result come from the partition kind, the transfer version and that one flag.
        CPartInfo info;
        info.m_props.m_depsSupported = row.depsSupported;
        info.m_props.m_flag3 = true;
        info.m_props.m_namesMayRepeat = false;
        SConfig config;
        row.partition->GetConfig(info, row.ftVersion, &config);
        // The configuration points back to the partition itself as its formatter, so the partition
        // has to outlive it; here the rows vector sees to that.
        EXPECT_EQ(config.formatter, row.partition.get());
        EXPECT_EQ(config.showColDate, row.colDate);
        EXPECT_EQ(config.showColExtra, row.colExtra);
        EXPECT_EQ(config.showColCategory, row.colCategory);
        EXPECT_TRUE(config.showColVersion);
        EXPECT_EQ(config.setCategorySupported, row.setCategory);
        EXPECT_EQ(config.setFocusSupported, row.setFocus);
        EXPECT_EQ(config.hasDependencies, row.colDependencies);
        EXPECT_EQ(config.cleanFormatCancellable, row.cleanFormat);
        EXPECT_EQ(config.dedicatedBanks, row.dedicatedBanks);
        EXPECT_FALSE(config.clavinetHack);
        EXPECT_EQ(config.dualViewSupported, row.splitPane);
        EXPECT_EQ(config.hasReferences, row.colReferences);
        EXPECT_EQ(config.entityName, wxString(row.entity));
        EXPECT_EQ(config.isSampLib, row.isSampLib);
        EXPECT_EQ(config.isPiano, row.isPiano);
        EXPECT_EQ(config.isList, row.isList);
        EXPECT_TRUE(config.duplicateSupported);
        EXPECT_EQ(config.transfersAllowed, row.transfer);
        EXPECT_FALSE(config.duplicateNamesAllowed);
    }
}

TEST(Partition, RelatedWordsFollowTheRole)
{
    SPartitionPianoV5 piano;
    SPartition program(kPartitionTypeProgram, wxS("Program"), wxS("program"));
    SPartition::SDepInfo rule;
    // partition2 keeps its default, so the piano is the only dependency and the words below have
    // one part each.
    rule.partition1 = &piano;
    program.Add(CBundleInfo(), rule);
    SConfig config;
    piano.GetConfig(CPartInfo(), 6, &config);
    // The same two fields change meaning with the side of the link: a piano names what refers to
    // it, and a program names what it depends on.
    EXPECT_EQ(config.relatedEntityName, wxS("program"));
    EXPECT_EQ(config.relatedEntityNamePlural, wxS("programs"));
    program.GetConfig(CPartInfo(), 6, &config);
    EXPECT_EQ(config.relatedEntityName, wxS("piano"));
    EXPECT_EQ(config.relatedEntityNamePlural, wxS("pianos"));
}

TEST(Partition, FileRulesAndWildcards)
{
    SPartitionSampLibV4 samples;
    // Has to run before the checks below: it makes tsmp3 transcodable and adds it to the dialog
    // filter, but does not make it a directly supported extension.
    samples.EnableTranscode_TSMP3();
    struct Row
    {
        const char* name;
        CFileType type;
        unsigned version;
        int answer;
    };
    // Answer 0 accepts the file, 3 means the type fits but the version does not, and 4 means that
    // no rule knows the type. A missing version, 0xFFFFFFFF, counts as a wrong version.
    const Row rows[] = {
        {"fourth generation", CFileType::s_kTSMP, 450, 0},
        {"third generation refused for its version", CFileType::s_kTSMP, 350, 3},
        {"no version refused", CFileType::s_kTSMP, 0xFFFFFFFF, 3},
        {"other type", CFileType::s_kTPNO, 450, 4},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(samples.GetFileTypeSupported(row.type, row.version), row.answer);
    }
    EXPECT_EQ(samples.GetFileExtensionSupported(CFileExtension(wxS("tsmp4"))), 0);
    EXPECT_EQ(samples.GetFileExtensionSupported(CFileExtension(wxS("tsmp3"))), 4) << "only after transcoding";
    // Extensions are compared without regard to case, and "*" is taken literally instead of
    // matching everything.
    EXPECT_TRUE(samples.IsTranscodeSupported(CFileExtension(wxS("TSMP3"))));
    EXPECT_FALSE(samples.IsTranscodeSupported(CFileExtension(wxS("*"))));
    EXPECT_EQ(samples.GetFileExtWildcard(), wxS("*.tsmp4;*.tsmp3"));

    const Brusk::Widget::CWildcard wildcard = samples.GetDialogWildcard();
    EXPECT_EQ(wildcard.GetFormatted(), wxS("Samp Lib files (*.tsmp4;*.tsmp3)|*.tsmp4;*.tsmp3"));

    // The starting state of a search has its own code, apart from the 0, 3 and 4 seen above.
    EXPECT_EQ(TranslateResult(CFileSpecList::eResult_Initial), 5);
}
