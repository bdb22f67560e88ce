// A whole instrument backed up, wiped at its panel and restored from the
// archive, for an instrument of every model family: every file of every
// backed-up partition comes back with its name, bytes, kind, category,
// version, date, bank and place, also files whose names the computer's file
// system cannot take as they are.
#include "tests/journeys/JourneyFixture.h"
#include "tests/SimInstrument/Plug/FamilyPersonas.h"
#include "tests/SimInstrument/Plug/Scramble.h"

#include "External/Brusk/FileManager/Partition/Partition.h"

#include <algorithm>
#include <sstream>

namespace JourneyTests
{
namespace Product = Brusk::Product;

namespace
{
// Names a file system refuses or changes, or that come to one name once made safe.
std::vector<std::string> HostileNames(unsigned limit)
{
    return {"a/b",
            "a_b",
            "\\",
            ".",
            "..",
            ".hidden",
            std::string("bad \xff\xfe name"),
            std::string("bad \xc3\x28 name"),
            "Case Only",
            "CASE ONLY",
            "tab\tand\x01",
            "100% Piano%2F",
            std::string(limit, 'L')};
}
}  // namespace

class RoundTrip : public CJourney, public ::testing::WithParamInterface<std::string>
{
protected:
    // Partitions the model backs up.
    std::vector<unsigned> BackedUp()
    {
        std::vector<unsigned> parts;
        for (unsigned p = 0; p < persona.files.partitions.size(); ++p)
            if (const Product::SPartition* model = Product::Get()->GetPartition(p); model && model->m_backup)
                parts.push_back(p);
        return parts;
    }
    // The visible partition that takes names as they are and holds the most files.
    int NamesPartition()
    {
        int best = -1;
        size_t most = 0;
        for (unsigned p = 0; p < persona.files.partitions.size(); ++p)
        {
            const SimInstrument::SPersonaPartition& part = persona.files.partitions[p];
            std::lock_guard lock(instrument->FileSystem()->Lock());
            size_t count = 0;
            for (const SimInstrument::SSimBank& bank : instrument->FileSystem()->Partition(p).banks)
                count += bank.files.size();
            if (!part.hidden && !part.stripIllegalChars && count > most)
                best = int(p), most = count;
        }
        return best;
    }
    // Gives the partition's first files the hostile names, as the instrument's panel names them.
    size_t NameHostile(unsigned partition)
    {
        std::lock_guard lock(instrument->FileSystem()->Lock());
        SimInstrument::SSimPartition& p = instrument->FileSystem()->Partition(partition);
        const std::vector<std::string> names = HostileNames(p.info.nameLimit);
        size_t given = 0;
        for (SimInstrument::SSimBank& bank : p.banks)
            for (auto& [location, file] : bank.files)
                if (given < names.size())
                    file.name = names[given++];
        return given;
    }
    // The first two files of every partition get a category no bank is kept for, as a
    // sound moved at the panel into a bank of another kind has: only its place tells where it lies.
    void Misfile()
    {
        std::lock_guard lock(instrument->FileSystem()->Lock());
        for (unsigned p = 0; p < persona.files.partitions.size(); ++p)
        {
            unsigned given = 0;
            for (SimInstrument::SSimBank& bank : instrument->FileSystem()->Partition(p).banks)
                for (auto& [location, file] : bank.files)
                    if (given++ < 2)
                        file.category = 0x7E00007E;
        }
    }
    SimInstrument::CKept Kept(const std::vector<unsigned>& parts)
    {
        return SimInstrument::TakeKept(*instrument->FileSystem(), parts);
    }
};

TEST_P(RoundTrip, WipeThenRestoreBringsEveryFileBack)
{
    persona = SimInstrument::MakeFamilyPersona(GetParam());
    // A small instrument of the family keeps the run short: every partition
    // keeps files in several banks, the most it has in one is enough for the names.
    for (SimInstrument::SPersonaPartition& partition : persona.files.partitions)
        partition.fileCnt = std::min<uint32_t>(partition.fileCnt, 16);
    const auto table = Product::GetModelTable();
    const bool known = std::any_of(table.begin(), table.end(),
                                   [&](const Product::SModelEntry& e) { return e.id == persona.identity.productId; });
    // A model the program does not know is taken as a generic instrument.
    Start(known ? std::vector<const char*>{} : std::vector<const char*>{"-g"});
    ASSERT_TRUE(frame);
    instrument = SimInstrument::PlugPersona(*bus, persona);
    // Named before the program lists the instrument. A model whose partitions
    // all keep names to a few characters has no such names.
    const int named = NamesPartition();
    if (named >= 0)
        ASSERT_EQ(NameHostile(unsigned(named)), HostileNames(0).size()) << "too few files to name";
    Misfile();
    ASSERT_TRUE(WaitReady(20000) && frame->GetNotebook()->GetPageCount() > 0);
    const std::vector<unsigned> parts = BackedUp();
    ASSERT_TRUE(named < 0 || std::find(parts.begin(), parts.end(), unsigned(named)) != parts.end())
        << "the named partition is not backed up";
    const SimInstrument::CKept before = Kept(parts);

    const wxString archive = work + "/Whole." + Product::Get()->GetExt_Backup().GetString();
    answerFeature = [&](wxDialog& dialog) {
        if (auto* chooser = dynamic_cast<wxFileDialog*>(&dialog))
            PickPath(*chooser, archive);
        return int(wxID_OK);
    };
    std::vector<std::string> boxes;
    const auto idleWith = [&](const char* status) {
        return frame->GetStatusLabel().StartsWith(status) && frame->GetConnection()->IsIdle();
    };
    wxTEST_DIALOG(
        {
            Menu("ID_MENUITEM_BACKUP");
            RunUntil([&] { return idleWith("Backup"); }, 60000);
        },
        CExpectBox(&boxes).Optional());
    ASSERT_EQ(frame->GetStatusLabel().utf8_string(), "Backup completed successfully.")
        << ::testing::PrintToString(boxes) << ::testing::PrintToString(featureDialogs);
    ASSERT_TRUE(wxFileExists(archive));

    // Wiped at the instrument's panel, which then reports each partition changed.
    {
        std::lock_guard lock(instrument->FileSystem()->Lock());
        for (unsigned p : parts)
            for (SimInstrument::SSimBank& bank : instrument->FileSystem()->Partition(p).banks)
                bank.files.clear();
    }
    for (unsigned p : parts)
        instrument->FileSystem()->NotifyPartition(p);
    ASSERT_TRUE(Kept(parts).empty());
    // Until the program has heard of every deletion.
    ASSERT_TRUE(RunUntil(
        [&] {
            PM::CManager* connection = frame->GetConnection();
            for (unsigned p : parts)
                if (const Brusk::FileManager::CPartition* image = connection->GetPartitionConst(p); image && image->GetFileCnt())
                    return false;
            return frame->IsConnected() && connection->IsIdle() && frame->GetMenuHandler()->IsMenusEnabled();
        },
        30000));

    wxTEST_DIALOG(
        {
            Menu("ID_MENUITEM_RESTORE");
            RunUntil([&] { return idleWith("Restore"); }, 60000);
        },
        CExpectBox(&boxes).Optional());
    EXPECT_EQ(frame->GetStatusLabel().utf8_string(), "Restore completed successfully.")
        << ::testing::PrintToString(boxes) << ::testing::PrintToString(featureDialogs);
    ASSERT_TRUE(WaitReady());
    for (const std::string& difference : SimInstrument::KeptDifferences(before, Kept(parts)))
        ADD_FAILURE() << difference;
    answerFeature = {};
}

INSTANTIATE_TEST_SUITE_P(Families, RoundTrip, ::testing::ValuesIn(SimInstrument::FamilyPersonaNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });
}  // namespace JourneyTests
