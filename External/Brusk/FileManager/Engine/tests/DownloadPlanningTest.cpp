// Download planning over partition images set up by hand: the order of the
// files, the deletes, erase and download steps with their blocks, every
// refusal with its text, the fit check, and the free-location search with
// the clavinet rule.

#include "External/Brusk/FileManager/Engine/tests/EngineFixture.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileManager/Queue/Entry.h"
#include "External/Brusk/FileManager/Queue/Queue.h"
#include "External/Brusk/FileStream/tests/FileStreamFixtures.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/Product/Product.h"

#include <wx/filefn.h>

namespace EngineFixture
{
namespace
{
using namespace Brusk::FileManager::Queue;
// Stands for "not given" in banks, locations and header entries, and as the size of a file whose
// details are unknown. Steps prints it as "-", so an erase, which has no place, reads
// "Erase(-,-)".
constexpr unsigned kNone = 0xFFFFFFFF;
// Used both as a block size and as a unit of file size, so that block counts turn into readable
// megabytes in the refusal texts: 12 blocks are 6.0 MB, and one block too few is 0.5MB.
constexpr unsigned kHalfMiB = 524288;

// One file already in the partition. The size is in bytes, not blocks; kNone there models a file
// whose details were refused. With used blocks 13 and a known file of 10 beside it, such a file is
// taken to hold the remaining 3, but with two of them the remainder cannot be divided and neither
// counts as room.
struct SImageFile
{
    unsigned bank;
    unsigned location;
    const char* name;
    unsigned size;
    unsigned attrUser = 0;
};

// A partition image: banks of the given sizes, 1024-byte blocks, no overhead.
struct SImage
{
    // One element per bank, holding its number of places; the index is the bank number. The cases
    // use designated initializers, which must follow the order of declaration, so moving a member
    // here breaks them.
    std::vector<unsigned> banks{128};
    // The block counts are stated by hand and not worked out from the files below. A case that
    // depends on room must keep usedBlocks in step with its file sizes; cases about places alone
    // leave the defaults.
    unsigned freeBlocks = 1000;
    unsigned usedBlocks = 0;
    // Where erase is supported, these blocks become room only through an Erase step, and blocks
    // freed by a Delete join them. Without erase support they do not count as room, and a Delete
    // gives its blocks back at once.
    unsigned deletedBlocks = 0;
    bool eraseSupported = true;
    bool namesMayRepeat = false;
    // Binds the search to its start bank: when that bank is full the answer is a refusal, even if
    // the other banks are empty.
    bool dedicated = false;
    bool hidden = false;
    // Zero is a case of its own: the planner has to answer with kResult_FileSystemTooSmall and a
    // maximum of 0.0 MB, although no block count can be derived from it.
    unsigned blockSize = 1024;
    std::vector<SImageFile> files{};
};

// Runs the planner against partitions filled in by Image instead of by a transfer. GoogleTest
// builds a new fixture for each test, but the cases of one table share fm and partition 1, so
// Image has to replace everything an earlier case left there.
class DownloadPlanningTest : public CEngineTest
{
protected:
    void SetUp() override
    {
        CEngineTest::SetUp();
        Connect();
    }

    // Replaces the contents of partition p by the image and marks it valid. The partition is named
    // "Part" plus its number, which is why the expected texts speak of the Part1 partition.
    CPartition& Image(unsigned p, SImage const& s)
    {
        Brusk::Protocol::FileTransfer::CPartInfo info;
        info.m_partition = p;
        info.m_props.m_name = "Part" + std::to_string(p);
        info.m_props.m_bankCnt = unsigned(s.banks.size());
        for (unsigned k = 0; k < s.banks.size(); ++k)
        {
            info.m_props.m_banks[k].SetEntryCnt(s.banks[k]);
            // Bank names carry the index counted from 0, so a refusal for bank 3 says "Bank3". A
            // bank past the table has no name, and the planner then gives its number counted from
            // 1: index 6 appears as "7".
            info.m_props.m_banks[k].SetBankName_UI("Bank" + std::to_string(k));
        }
        info.m_props.m_blockSize = s.blockSize;
        info.m_props.m_eraseSupported = s.eraseSupported;
        info.m_props.m_namesMayRepeat = s.namesMayRepeat;
        info.m_props.m_hidden = s.hidden;
        info.m_freeBlocks = s.freeBlocks;
        info.m_usedBlocks = s.usedBlocks;
        info.m_deletedBlocks = s.deletedBlocks;
        CPartition& image = *fm->GetPartition(p);
        image.SetInfo(info);
        // The previous case's files must go before new ones are added, or they would still occupy
        // places and clash by name.
        image.FreeFileList();
        for (auto const& f : s.files)
        {
            CFileManager::CFile file(SFileSpec(p, f.bank, f.location));
            file.SetName(f.name);
            file.SetSize(f.size);
            file.SetAttrUser(f.attrUser);
            image.AddFile(file);
        }
        info.m_fileCnt = unsigned(s.files.size());
        // The count is written into the partition's state directly, because info was handed over
        // before the files were added.
        image.GetState().m_fileCnt = info.m_fileCnt;
        image.SetDedicatedBanks(s.dedicated);
        // Comes last, when properties, files and count agree with one another.
        image.SetValid(true);
        return image;
    }

    // Writes a real file of the given number of bytes into the fixture's temporary folder, so a
    // 12-block file at half a MiB per block really takes 6 MiB on disk. Bank and entry are the
    // place named in the file's header; left out, the file names none.
    CLocalFilePtr Local(wxString const& name, unsigned size, unsigned bank = kNone, unsigned entry = kNone)
    {
        return WriteLocalFile(m_dir.GetDir(), name, std::vector<uint8_t>(size, 0x5A), bank, entry);
    }

    // The planned steps as "Kind(bank,location)xBlocks".
    static std::string Steps(CQueue const& queue)
    {
        std::string out;
        // PeekAt gives null past the last entry, which ends the loop. An empty queue therefore
        // yields an empty string.
        for (unsigned i = 0; CEntry const* step = queue.PeekAt(i); ++i)
        {
            // Whatever is not a delete, erase or move is printed as Download, so a new entry type
            // needs its own branch here or it will pass for a download.
            const char* kind = step->GetType() == kType_Delete  ? "Delete"
                               : step->GetType() == kType_Erase ? "Erase"
                               : step->GetType() == kType_Move  ? "Move"
                                                                : "Download";
            auto n = [](unsigned v) { return v == kNone ? std::string("-") : std::to_string(v); };
            // The bracket stays open, since a move still has its target to add while the other
            // steps close it and append their block count.
            out += (out.empty() ? "" : " ") + std::string(kind) + "(" + n(step->GetLocation().bank) + "," +
                   n(step->GetLocation().location);
            if (step->GetType() == kType_Move)
            {
                // The cast is unchecked and rests on the type test above. In the same way the else
                // branch relies on the remaining types deriving from CBlockBase.
                SFileSpec const& to = static_cast<CMove const*>(step)->GetLocation2();
                out += "->" + n(to.bank) + "," + n(to.location) + ")";
            }
            else
                out += ")x" + std::to_string(static_cast<CBlockBase const*>(step)->GetBlockCnt());
        }
        return out;
    }
};

// Mind the order of the arguments: Spec(1, 0, 1) asks for bank 0, location 1, which may be an
// occupied place to replace, while Spec(1, 3, kNone, 1) asks for any location in bank 3 and allows
// other banks.
ICommand::SDownloadSpec Spec(unsigned p, unsigned bank = kNone, unsigned location = kNone, unsigned other = 0)
{
    ICommand::SDownloadSpec s;
    s.partition = p;
    s.bank = bank;
    s.location = location;
    s.allowOtherBank = other;
    return s;
}

TEST_F(DownloadPlanningTest, Planning)
{
    // Fills the four places of bank 3 in a table of five banks with four places each. The names
    // are empty because only the places matter. With other banks allowed the search goes forward
    // to (4,0), although banks 0 to 2 are free as well.
    const std::vector<SImageFile> fourBanksFullAt3 = [] {
        std::vector<SImageFile> files;
        for (unsigned j = 0; j < 4; ++j)
            files.push_back({3, j, "", 10});
        return files;
    }();
    struct SLocal
    {
        const char* name;
        unsigned size;
        unsigned bank = kNone;
        // An entry without a bank counts only when the request supplies the bank. Entry 7 gives
        // (1,7) for Spec(1, 1), but under Spec(1) the file is placed like one with no header place
        // and gets the next free location.
        unsigned entry = kNone;
    };
    struct SCase
    {
        const char* name;
        SImage image;
        // The order matters to the plan. Without erase and with 10 free blocks, Grand before Bass
        // is written beside its old file and Bass uses the blocks that frees; with Bass first the
        // 10 blocks are spent, so the old Grand has to be deleted at the start.
        std::vector<SLocal> files;
        ICommand::SDownloadSpec spec;
        ICommand::EReplace replace;
        ICommand::EResult result;
        // On success this is the whole plan in the format of Steps, otherwise the complete
        // detailed error, compared word for word.
        std::string steps;  // or the detailed error
    };
    const wxString full = "The Part1 partition is full.\n\nPlease delete some files, and try again.";
    // Room for a replacement is tried beside the old file first. Twelve blocks with 4 free and 10
    // deleted fit, as 4 + 10 = 14, and the erase covers 12 - 4 = 8. With 1 free and 4 deleted
    // there are only 5, so the old 10 blocks are deleted first, giving 15, and the erase covers
    // 11. Without erase the 4 deleted blocks drop out: 1 + 10 = 11 is one short of 12, hence 5.5
    // MB against 6.0 MB.
    const SCase cases[] = {
        {"files naming their place go first",
         SImage{.banks = {8, 8, 8}},
         {{"Free", 100}, {"Both", 100, 2, 5}, {"Entry", 100, kNone, 7}},
         Spec(1),
         ICommand::kReplaceNever,
         ICommand::kResult_Success,
         "Download(2,5)x1 Download(0,0)x1 Download(0,1)x1"},
        {"the request's bank takes the header's entry",
         SImage{.banks = {8, 8, 8}},
         {{"Entry", 100, kNone, 7}},
         Spec(1, 1),
         ICommand::kReplaceNever,
         ICommand::kResult_Success,
         "Download(1,7)x1"},
        {"two free places for three files",
         SImage{.banks = {128}, .files = [] {
                    // Takes 126 of the 128 places and leaves 126 and 127. The first two files
                    // would fit, but the third finds no place, and then the request as a whole is
                    // refused.
                    std::vector<SImageFile> f;
                    for (unsigned j = 0; j < 126; ++j)
                        f.push_back({0, j, "", 10});
                    return f;
                }()},
         {{"A", 10}, {"B", 10}, {"C", 10}},
         Spec(1),
         ICommand::kReplaceNever,
         ICommand::kResult_PartitionListFull,
         full.ToStdString()},
        {"a replacement is written beside the old file, then takes its place; the lack is erased",
         SImage{.freeBlocks = 4, .usedBlocks = 10, .deletedBlocks = 10, .blockSize = kHalfMiB,
                .files = {{0, 3, "Grand", 10 * kHalfMiB}}},
         {{"Grand", 12 * kHalfMiB}},
         Spec(1),
         ICommand::kReplaceAlways,
         ICommand::kResult_Success,
         "Erase(-,-)x8 Download(0,4)x12 Delete(0,3)x10 Move(0,4->0,3)"},
        {"without room for both the replaced file is deleted first and the lack erased",
         SImage{.freeBlocks = 1, .usedBlocks = 10, .deletedBlocks = 4, .blockSize = kHalfMiB,
                .files = {{0, 3, "Grand", 10 * kHalfMiB}}},
         {{"Grand", 12 * kHalfMiB}},
         Spec(1),
         ICommand::kReplaceAlways,
         ICommand::kResult_Success,
         "Delete(0,3)x10 Erase(-,-)x11 Download(0,3)x12"},
        {"a replacement of the same size in the same room",
         SImage{.freeBlocks = 1, .usedBlocks = 10, .deletedBlocks = 4, .blockSize = kHalfMiB,
                .files = {{0, 3, "Grand", 10 * kHalfMiB}}},
         {{"Grand", 10 * kHalfMiB}},
         Spec(1),
         ICommand::kReplaceAlways,
         ICommand::kResult_Success,
         "Delete(0,3)x10 Erase(-,-)x9 Download(0,3)x10"},
        {"a replacement larger than the free blocks, nothing deleted",
         SImage{.freeBlocks = 6, .usedBlocks = 10, .blockSize = kHalfMiB, .files = {{0, 3, "Grand", 10 * kHalfMiB}}},
         {{"Grand", 11 * kHalfMiB}},
         Spec(1),
         ICommand::kReplaceAlways,
         ICommand::kResult_Success,
         "Delete(0,3)x10 Erase(-,-)x5 Download(0,3)x11"},
        {"the same without erase: the delete frees its blocks at once",
         SImage{.freeBlocks = 6, .usedBlocks = 10, .eraseSupported = false, .blockSize = kHalfMiB,
                .files = {{0, 3, "Grand", 10 * kHalfMiB}}},
         {{"Grand", 11 * kHalfMiB}},
         Spec(1),
         ICommand::kReplaceAlways,
         ICommand::kResult_Success,
         "Delete(0,3)x10 Download(0,3)x11"},
        {"without erase the deleted blocks do not count",
         SImage{.freeBlocks = 1, .usedBlocks = 10, .deletedBlocks = 4, .eraseSupported = false,
                .blockSize = kHalfMiB, .files = {{0, 3, "Grand", 10 * kHalfMiB}}},
         {{"Grand", 12 * kHalfMiB}},
         Spec(1),
         ICommand::kReplaceAlways,
         ICommand::kResult_FileSystemFull,
         "You tried to download 6.0 MB of files, but the Part1 partition only has 5.5 MB of free space.\n\nPlease "
         "delete some files (at least 0.5MB) and try again."},
        {"every place taken: a replacement of the same blocks takes the old place",
         SImage{.banks = {4}, .files = {{0, 0, "", 10}, {0, 1, "", 10}, {0, 2, "Grand", 1024}, {0, 3, "", 10}}},
         {{"Grand", 1024}},
         Spec(1),
         ICommand::kReplaceAlways,
         ICommand::kResult_Success,
         "Delete(0,2)x1 Download(0,2)x1"},
        {"every place taken: a larger replacement takes the old place",
         SImage{.banks = {4}, .files = {{0, 0, "", 10}, {0, 1, "", 10}, {0, 2, "Grand", 1024}, {0, 3, "", 10}}},
         {{"Grand", 2048}},
         Spec(1),
         ICommand::kReplaceAlways,
         ICommand::kResult_Success,
         "Delete(0,2)x1 Download(0,2)x2"},
        {"a full dedicated bank: the replacement takes the old place",
         SImage{.banks = {4, 4, 4, 4, 4}, .dedicated = true,
                .files = {{3, 0, "Grand", 10}, {3, 1, "", 10}, {3, 2, "", 10}, {3, 3, "", 10}}},
         {{"Grand", 10}},
         Spec(1),
         ICommand::kReplaceAlways,
         ICommand::kResult_Success,
         "Delete(3,0)x1 Download(3,0)x1"},
        {"one replacement beside its old file, the next one in the place its old file leaves",
         SImage{.banks = {8}, .freeBlocks = 13, .usedBlocks = 12,
                .files = {{0, 0, "Grand", 10 * 1024}, {0, 1, "Upright", 2 * 1024}}},
         {{"Grand", 12 * 1024}, {"Upright", 3 * 1024}},
         Spec(1),
         ICommand::kReplaceAlways,
         ICommand::kResult_Success,
         "Delete(0,1)x2 Erase(-,-)x2 Download(0,2)x12 Delete(0,0)x10 Move(0,2->0,0) Download(0,1)x3"},
        {"without erase two replacements dropped together are each written beside, as one after the other",
         SImage{.banks = {8}, .freeBlocks = 10, .usedBlocks = 20, .eraseSupported = false,
                .files = {{0, 0, "Grand", 10 * 1024}, {0, 1, "Upright", 10 * 1024}}},
         {{"Grand", 10 * 1024}, {"Upright", 10 * 1024}},
         Spec(1),
         ICommand::kReplaceAlways,
         ICommand::kResult_Success,
         "Download(0,2)x10 Delete(0,0)x10 Move(0,2->0,0) Download(0,2)x10 Delete(0,1)x10 Move(0,2->0,1)"},
        {"with erase the blocks a replacement written beside frees wait for the next erase",
         SImage{.banks = {8}, .freeBlocks = 10, .usedBlocks = 20,
                .files = {{0, 0, "Grand", 10 * 1024}, {0, 1, "Upright", 10 * 1024}}},
         {{"Grand", 10 * 1024}, {"Upright", 10 * 1024}},
         Spec(1),
         ICommand::kReplaceAlways,
         ICommand::kResult_Success,
         "Delete(0,1)x10 Erase(-,-)x10 Download(0,2)x10 Delete(0,0)x10 Move(0,2->0,0) Download(0,1)x10"},
        {"without erase a new file after a replacement uses the blocks the old file frees",
         SImage{.banks = {8}, .freeBlocks = 10, .usedBlocks = 10, .eraseSupported = false,
                .files = {{0, 0, "Grand", 10 * 1024}}},
         {{"Grand", 10 * 1024}, {"Bass", 10 * 1024}},
         Spec(1),
         ICommand::kReplaceAlways,
         ICommand::kResult_Success,
         "Download(0,1)x10 Delete(0,0)x10 Move(0,1->0,0) Download(0,1)x10"},
        {"without erase a new file before a replacement leaves it no room beside",
         SImage{.banks = {8}, .freeBlocks = 10, .usedBlocks = 10, .eraseSupported = false,
                .files = {{0, 0, "Grand", 10 * 1024}}},
         {{"Bass", 10 * 1024}, {"Grand", 10 * 1024}},
         Spec(1),
         ICommand::kReplaceAlways,
         ICommand::kResult_Success,
         "Delete(0,0)x10 Download(0,1)x10 Download(0,0)x10"},
        {"replaced at the target: written at its own place, then the old file deleted",
         SImage{.banks = {8, 8}, .freeBlocks = 20, .usedBlocks = 10, .files = {{0, 3, "Grand", 10 * 1024}}},
         {{"Grand", 10 * 1024}},
         Spec(1, 1),
         ICommand::kReplaceAtTarget,
         ICommand::kResult_Success,
         "Download(1,0)x10 Delete(0,3)x10"},
        {"replaced at the target without room for both: the old file is deleted first",
         SImage{.banks = {8, 8}, .freeBlocks = 0, .usedBlocks = 10, .eraseSupported = false,
                .files = {{0, 3, "Grand", 10 * 1024}}},
         {{"Grand", 10 * 1024}},
         Spec(1, 1),
         ICommand::kReplaceAtTarget,
         ICommand::kResult_Success,
         "Delete(0,3)x10 Download(1,0)x10"},
        {"replaced at the target where names may repeat: found by its name",
         SImage{.banks = {8, 8}, .freeBlocks = 20, .usedBlocks = 10, .namesMayRepeat = true,
                .files = {{0, 3, "Grand", 10 * 1024}}},
         {{"Grand", 10 * 1024}},
         Spec(1, 1),
         ICommand::kReplaceAtTarget,
         ICommand::kResult_Success,
         "Download(1,0)x10 Delete(0,3)x10"},
        {"a file whose details were refused holds the used blocks the other files leave",
         SImage{.banks = {8}, .freeBlocks = 2, .usedBlocks = 13, .eraseSupported = false, .namesMayRepeat = true,
                .blockSize = kHalfMiB, .files = {{0, 0, "Grand", 10 * kHalfMiB}, {0, 1, "(Unknown name)", kNone}}},
         {{"Pad", 5 * kHalfMiB}},
         Spec(1, 0, 1),
         ICommand::kReplaceAlways,
         ICommand::kResult_Success,
         "Delete(0,1)x3 Download(0,1)x5"},
        {"a replacement larger than those blocks and the free ones is refused before anything is deleted",
         SImage{.banks = {8}, .freeBlocks = 2, .usedBlocks = 13, .eraseSupported = false, .namesMayRepeat = true,
                .blockSize = kHalfMiB, .files = {{0, 0, "Grand", 10 * kHalfMiB}, {0, 1, "(Unknown name)", kNone}}},
         {{"Pad", 6 * kHalfMiB}},
         Spec(1, 0, 1),
         ICommand::kReplaceAlways,
         ICommand::kResult_FileSystemFull,
         "You tried to download 3.0 MB of files, but the Part1 partition only has 2.5 MB of free space.\n\nPlease "
         "delete some files (at least 0.5MB) and try again."},
        {"two files whose details were refused: neither is counted as room",
         SImage{.banks = {8}, .freeBlocks = 2, .usedBlocks = 13, .eraseSupported = false, .namesMayRepeat = true,
                .blockSize = kHalfMiB, .files = {{0, 0, "(Unknown name)", kNone}, {0, 1, "(Unknown name)", kNone}}},
         {{"Pad", 3 * kHalfMiB}},
         Spec(1, 0, 1),
         ICommand::kReplaceAlways,
         ICommand::kResult_FileSystemFull,
         "You tried to download 1.5 MB of files, but the Part1 partition only has 1.0 MB of free space.\n\nPlease "
         "delete some files (at least 0.5MB) and try again."},
        {"an existing name is not replaced",
         SImage{.files = {{0, 3, "Grand", 100}}},
         {{"Grand", 100}},
         Spec(1),
         ICommand::kReplaceNever,
         ICommand::kResult_FileExists,
         "File \"Grand.tpip\" does already exist."},
        {"names that may repeat take a free place",
         SImage{.namesMayRepeat = true, .files = {{0, 0, "Grand", 100}}},
         {{"Grand", 100}},
         Spec(1),
         ICommand::kReplaceNever,
         ICommand::kResult_Success,
         "Download(0,1)x1"},
        {"a full bank refuses another bank",
         SImage{.banks = {4, 4, 4, 4, 4}, .files = fourBanksFullAt3},
         {{"A", 10}},
         Spec(1, 3),
         ICommand::kReplaceNever,
         ICommand::kResult_BankTooSmall,
         "The bank \"Bank3\" is full.\n\nPlease delete some files, or choose another bank for download."},
        {"another bank where allowed",
         SImage{.banks = {4, 4, 4, 4, 4}, .files = fourBanksFullAt3},
         {{"A", 10}},
         Spec(1, 3, kNone, 1),
         ICommand::kReplaceNever,
         ICommand::kResult_Success,
         "Download(4,0)x1"},
        {"a dedicated bank that is full",
         SImage{.banks = {4, 4, 4, 4, 4}, .dedicated = true, .files = fourBanksFullAt3},
         {{"A", 10}},
         Spec(1, 3),
         ICommand::kReplaceNever,
         ICommand::kResult_BankTooSmall,
         "The bank \"Bank3\" is full.\n\nPlease delete some files, and try again."},
        {"a dedicated start bank past the table names it by number",
         SImage{.banks = {4}, .dedicated = true},
         {{"A", 10}},
         Spec(1, 6),
         ICommand::kReplaceNever,
         ICommand::kResult_BankTooSmall,
         "The bank \"7\" is full.\n\nPlease delete some files, and try again."},
        {"a partition without block size",
         SImage{.blockSize = 0},
         {{"A", 10}},
         Spec(1),
         ICommand::kReplaceNever,
         ICommand::kResult_FileSystemTooSmall,
         "You tried to download 0.0 MB of files, but the Part1 partition can only contain a maximum of 0.0 MB.\n\n"
         "Please try again with files of smaller size."},
        {"more blocks than the partition has",
         SImage{.freeBlocks = 1, .usedBlocks = 1},
         {{"A", 3 * 1048576}},
         Spec(1),
         ICommand::kReplaceNever,
         ICommand::kResult_FileSystemTooSmall,
         "You tried to download 3.0 MB of files, but the Part1 partition can only contain a maximum of 0.0 MB.\n\n"
         "Please try again with files of smaller size."},
    };
    // Deletes that must come first and a single erase stand ahead of the downloads. For Grand (10
    // to 12 blocks) and Upright (2 to 3) with 13 free, Grand fits beside its old file and leaves 1
    // block, too few for Upright. The 10 blocks Grand frees would need another erase, so Upright's
    // old 2 are deleted in advance and erased: 13 + 2 = 15 = 12 + 3.
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Image(1, c.image);
        CLocalFileCollection files;
        for (auto const& f : c.files)
            files.Add(Local(f.name, f.size, f.bank, f.entry));
        CQueue out;
        const ICommand::EResult result = fm->Queue_SetupDownload(c.spec, files, c.replace, out);
        EXPECT_EQ(result, c.result);
        // Branches on the actual result, not the expected one, so a case that fails still shows
        // the plan or the error text it really got.
        if (result == ICommand::kResult_Success)
            EXPECT_EQ(Steps(out), c.steps);
        else
        {
            EXPECT_EQ(fm->GetDetailedErrorString().ToStdString(), c.steps);
            // A refusal must leave no steps behind, or a caller could run the first half of a
            // request that cannot be completed.
            EXPECT_TRUE(out.IsEmpty());
        }
    }
}

TEST_F(DownloadPlanningTest, FitAndChecks)
{
    SImage image;
    image.banks = {2};
    image.files = {{0, 0, "One", 10}, {0, 1, "Two", 10}};
    Image(1, image);
    SFileFitDeficit deficit;
    // A leftover value that DoesFileFit has to overwrite: the same deficit object is reused for
    // the calls below, and each must report its own result only.
    deficit.blocksMissing = 9;
    EXPECT_EQ(fm->DoesFileFit(Local("A", 10), SFileSpec(1), ICommand::kReplaceNever, deficit),
              ICommand::kResult_FileSystemFull);
    // Both places of the bank are taken while 1000 blocks are free. The result code is the same as
    // for missing blocks, so only the deficit tells a full file list from full memory.
    EXPECT_EQ(deficit.noFreeLocation, 1u);
    EXPECT_EQ(deficit.blocksMissing, 0u);
    // Replacing a file gives back its place.
    EXPECT_EQ(fm->DoesFileFit(Local("One", 10), SFileSpec(1), ICommand::kReplaceAlways, deficit),
              ICommand::kResult_Success);
    EXPECT_EQ(deficit.noFreeLocation, 0u);
    // The list is still full here, yet the answer is that the file exists: the name clash is
    // reported ahead of the missing place.
    EXPECT_EQ(fm->DoesFileFit(Local("One", 10), SFileSpec(1), ICommand::kReplaceNever, deficit),
              ICommand::kResult_FileExists);
    // Eight places rule out a full list, so the next refusal can come only from the blocks.
    image.banks = {8};
    image.freeBlocks = 2;
    Image(1, image);
    EXPECT_EQ(fm->DoesFileFit(Local("B", 4 * 1024), SFileSpec(1), ICommand::kReplaceNever, deficit),
              ICommand::kResult_FileSystemFull);
    EXPECT_EQ(deficit.noFreeLocation, 0u);
    // 4 * 1024 bytes need four blocks of 1024, and two are free.
    EXPECT_EQ(deficit.blocksMissing, 2u);
    EXPECT_EQ(deficit.bytesMissing, 1024u);
    // ... and its blocks: 10 replaced by 12 with 1 free and 4 deleted.
    Image(1, SImage{.freeBlocks = 1, .usedBlocks = 10, .deletedBlocks = 4, .files = {{0, 3, "Grand", 10 * 1024}}});
    EXPECT_EQ(fm->DoesFileFit(Local("Grand", 12 * 1024), SFileSpec(1), ICommand::kReplaceAlways, deficit),
              ICommand::kResult_Success);
    EXPECT_EQ(fm->DoesFileFit(Local("Grand", 16 * 1024), SFileSpec(1), ICommand::kReplaceAlways, deficit),
              ICommand::kResult_FileSystemFull);
    // The old file's 10 blocks, 4 deleted and 1 free make 15, enough for the 12 above but one
    // short of 16.
    EXPECT_EQ(deficit.blocksMissing, 1u);

    // Two files of one name from two folders: refused only where names are
    // unique. The generic model's partitions take every file of any version.
    Brusk::Product::SetGenericAllowed(true);
    Brusk::Product::SetAllFileVersionsAllowed(true);
    ASSERT_EQ(Brusk::Product::Set(Brusk::Product::SCaps{0x7FFF, 100, 100, 0, 0}), 0);
    // One folder cannot hold two files of the same name, so the twins need a folder each.
    ASSERT_TRUE(wxMkdir(m_dir.GetDir() + "/a") && wxMkdir(m_dir.GetDir() + "/b"));
    CLocalFileCollection twins;
    for (const char* folder : {"/a", "/b"})
        twins.Add(WriteLocalFile(m_dir.GetDir() + folder, "Bright", std::vector<uint8_t>(10, 1)));
    for (bool repeat : {false, true})
    {
        SCOPED_TRACE(repeat ? "names may repeat" : "names are unique");
        // The partition is empty, so the clash can only be between the two files of the request.
        // Nothing but namesMayRepeat differs between the passes.
        Image(1, SImage{.namesMayRepeat = repeat});
        wxString text;
        EXPECT_EQ(fm->PreDownload_IsOk(twins, SFileSpec(1), &text),
                  repeat ? ICommand::kResult_Success : ICommand::kResult_InputArgument);
        EXPECT_EQ(text, repeat ? "" : "The files your are trying to download contains a duplicate name: \"Bright\"");
    }
    // The product and the two switches are global state, set for the twins alone. They are put
    // back so that the checks below and later tests do not run with them.
    Brusk::Product::g_product.Dispose();
    Brusk::Product::SetGenericAllowed(false);
    Brusk::Product::SetAllFileVersionsAllowed(false);

    CLocalFileCollection none;
    // An empty request is answered with the bare number 20, and the next check pins that this code
    // has no text of its own.
    EXPECT_EQ(fm->DownloadAsyncEx(Spec(1), none, ICommand::kReplaceNever), ICommand::EResult(20));
    EXPECT_EQ(ICommand::S_GetCommandErrorString(ICommand::EResult(20)), "Unknown error");
}

// Asks the search directly, without the planner. Places in the downloads queue count as taken and
// those in the deletes queue as free, so that one request can be planned file by file before any
// step has run.
TEST_F(DownloadPlanningTest, FreeLocations)
{
    struct SCase
    {
        const char* name;
        SImage image;
        std::vector<SFileSpec> downloads;
        std::vector<SFileSpec> deletes;
        // Where the search starts. kNone for both means from the beginning, which is location 0,
        // or 1 in a hidden partition; a bank past the table starts over at bank 0.
        unsigned bank;
        unsigned location;
        CFileManager::EBankMode mode;
        const char* answer;
    };
    // Locations 2 and 4 to 7 are free. The first gap is 2; with a download queued there the answer
    // is 4, since 3 is occupied; with a delete queued for 1 it is 1.
    const SImage gaps{.banks = {8}, .files = {{0, 0, "a", 1}, {0, 1, "b", 1}, {0, 3, "c", 1}}};
    // Only location 2 is free in bank 1, and bank 2 is empty. Starting at (1,5), the search finds
    // 5 to 7 taken and returns to the start of the same bank, so (1,2) wins over (2,0).
    SImage bank1FullFrom5{.banks = {8, 8, 8}};
    for (unsigned j = 0; j < 8; ++j)
        if (j != 2)
            bank1FullFrom5.files.push_back({1, j, "", 1});
    // Adds a bank 2 with only 0 and 5 free, so the answer tells the bank modes apart: from (1,5),
    // kBankMode_StartLocation goes to (2,5), passing over both the free (1,2) and the lower (2,0).
    SImage bank2FreeAt5And0 = bank1FullFrom5;
    for (unsigned j = 1; j < 8; ++j)
        if (j != 5)
            bank2FreeAt5And0.files.push_back({2, j, "", 1});
    // Searched from the first place and from (2,3), the last one. The second start makes the
    // search wrap round, and it must still come to an end.
    SImage everyTaken{.banks = {4, 4, 4}};
    for (unsigned k = 0; k < 3; ++k)
        for (unsigned j = 0; j < 4; ++j)
            everyTaken.files.push_back({k, j, "", 1});
    // Banks 0 and 2 are empty, so the answer "none" can only come from the dedicated flag.
    SImage bank1Full{.banks = {4, 4, 4}, .dedicated = true};
    for (unsigned j = 0; j < 4; ++j)
        bank1Full.files.push_back({1, j, "", 1});
    const SCase cases[] = {
        {"the first gap", gaps, {}, {}, 0, 0, CFileManager::kBankMode_FirstLocation, "0,2"},
        {"a queued download takes its place", gaps, {SFileSpec(1, 0, 2)}, {}, 0, 0,
         CFileManager::kBankMode_FirstLocation, "0,4"},
        {"a queued delete frees its place", gaps, {}, {SFileSpec(1, 0, 1)}, 0, 0,
         CFileManager::kBankMode_FirstLocation, "0,1"},
        {"the start of the bank before the next bank", bank1FullFrom5, {}, {}, 1, 5,
         CFileManager::kBankMode_FirstLocation, "1,2"},
        {"the same location in the next bank", bank2FreeAt5And0, {}, {}, 1, 5,
         CFileManager::kBankMode_StartLocation, "2,5"},
        {"dedicated banks stay in the start bank", bank1Full, {}, {}, 1, 0, CFileManager::kBankMode_FirstLocation,
         "none"},
        {"nothing free from the start", everyTaken, {}, {}, 0, 0, CFileManager::kBankMode_FirstLocation, "none"},
        {"nothing free after two passes", everyTaken, {}, {}, 2, 3, CFileManager::kBankMode_FirstLocation, "none"},
        {"a hidden partition starts at 1", SImage{.banks = {4}, .hidden = true}, {}, {}, kNone, kNone,
         CFileManager::kBankMode_FirstLocation, "0,1"},
        {"a start bank past the table wraps", SImage{.banks = {4}}, {}, {}, 9, 0,
         CFileManager::kBankMode_FirstLocation, "0,0"},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Image(1, c.image);
        CQueue downloads;
        CQueue deletes;
        // The entries carry an empty file pointer, as the search goes by their locations.
        for (auto const& at : c.downloads)
            downloads.Enqueue(new CDownload(at, CLocalFilePtr(), 1));
        for (auto const& at : c.deletes)
            deletes.Enqueue(new CDelete(at, 1));
        unsigned bank = kNone;
        unsigned location = kNone;
        const bool found = fm->GetFirstAvailableLocation(1, &bank, &location, c.bank, c.location, downloads, deletes,
                                                         c.mode);
        // The two numbers count only when a place was found; otherwise the text is "none".
        EXPECT_EQ(found ? std::to_string(bank) + "," + std::to_string(location) : "none", c.answer);
    }
}

TEST_F(DownloadPlanningTest, ClavinetRule)
{
    fm->Hack_EnableClavinetHack(1);
    // The free runs are 0 to 1, 3 to 6 and 8 to 9, so only the one starting at 3 has four places.
    Image(1, SImage{.banks = {10}, .files = {{0, 2, "a", 1}, {0, 7, "b", 1}}});
    // Builds the reserved places anew from the files now in the partition. It has to follow each
    // change of the image, or places reserved by an earlier search would still block the next one.
    fm->RebuildClavinetDummyLocationVector();
    CQueue downloads;
    CQueue deletes;
    unsigned bank = kNone;
    unsigned location = kNone;
    ASSERT_TRUE(fm->Hack_GetFourConsecutiveLocations(1, &bank, &location, 0, 0, downloads, deletes,
                                                     CFileManager::kBankMode_FirstLocation));
    EXPECT_EQ(std::make_pair(bank, location), std::make_pair(0u, 3u));
    // A successful search reserves the three places behind its answer, but not the answer itself.
    // That one is held only once its download is queued, as the next step does.
    EXPECT_EQ(fm->GetReservedLocations(),
              (std::vector<SFileSpec>{SFileSpec(1, 0, 4), SFileSpec(1, 0, 5), SFileSpec(1, 0, 6)}));
    downloads.Enqueue(new CDownload(SFileSpec(1, 0, 3), CLocalFilePtr(), 1));
    // With 3 queued and 4 to 6 reserved, only the pairs 0 to 1 and 8 to 9 remain.
    EXPECT_FALSE(fm->Hack_GetFourConsecutiveLocations(1, &bank, &location, 0, 0, downloads, deletes,
                                                      CFileManager::kBankMode_FirstLocation));
    // Ordinary files skip the reserved places.
    ASSERT_TRUE(fm->GetFirstAvailableLocation(1, &bank, &location, 0, 3, downloads, deletes,
                                              CFileManager::kBankMode_FirstLocation));
    // From location 3 on, 3 is queued, 4 to 6 are reserved and 7 holds a file.
    EXPECT_EQ(location, 8u);

    // A clavinet file on the instrument keeps the three places behind it free.
    Image(1, SImage{.banks = {10}, .files = {{0, 4, "Clav", 1, 4}}});
    // The user attribute 4 marks the file at location 4 as a clavinet, so the rebuild reserves 5
    // to 7 and the search from 5 ends at 8.
    fm->RebuildClavinetDummyLocationVector();
    CQueue none;
    ASSERT_TRUE(fm->GetFirstAvailableLocation(1, &bank, &location, 0, 5, none, none,
                                              CFileManager::kBankMode_FirstLocation));
    EXPECT_EQ(location, 8u);
    // Another partition is not bound by them.
    Image(2, SImage{.banks = {10}, .files = {{0, 4, "Clav", 1, 4}}});
    ASSERT_TRUE(fm->GetFirstAvailableLocation(2, &bank, &location, 0, 5, none, none,
                                              CFileManager::kBankMode_FirstLocation));
    // The same file and the same start as in partition 1, but here the place right behind the
    // clavinet is handed out.
    EXPECT_EQ(location, 5u);

    // Through the planner: sound packs of main type 4 (bank 4, entry 5 in
    // their headers) need a run; the second one of a download finds none.
    FileStreamFixtures::SVtsp pack;
    const wxString first = FileStreamFixtures::WriteFile(m_dir, "ClavA.tsp", FileStreamFixtures::MakeVtsp(pack));
    const wxString second = FileStreamFixtures::WriteFile(m_dir, "ClavB.tsp", FileStreamFixtures::MakeVtsp(pack));
    // In bank 4 the only run of four is 3 to 6. The pack therefore goes to (4,3) and not to entry
    // 5 of its header, which is free but has only one free place behind it.
    Image(1, SImage{.banks = {10, 10, 10, 10, 10}, .files = {{4, 2, "a", 1}, {4, 7, "b", 1}}});
    CLocalFileCollection one;
    one.Add(CLocalFile::S_GetPtr(first));
    // A copy, so that adding the second pack leaves the first collection with one file for the
    // plan that must succeed.
    CLocalFileCollection two(one);
    two.Add(CLocalFile::S_GetPtr(second));
    fm->RebuildClavinetDummyLocationVector();
    CQueue planned;
    ASSERT_EQ(fm->Queue_SetupDownload(Spec(1), one, ICommand::kReplaceNever, planned), ICommand::kResult_Success);
    EXPECT_EQ(Steps(planned), "Download(4,3)x1");
    // Drops what the successful plan reserved, so that the refusal below comes from the two packs
    // competing within one request.
    fm->RebuildClavinetDummyLocationVector();
    CQueue refused;
    // The first pack uses up the run from 3 to 6. Banks 0 to 3 are empty and would offer runs, but
    // the search stays in the header's bank 4.
    EXPECT_EQ(fm->Queue_SetupDownload(Spec(1), two, ICommand::kReplaceNever, refused),
              ICommand::kResult_PartitionListFull);
    // The result code is the one for a full partition list, but the text differs from that for
    // ordinary files, so both have to be checked.
    EXPECT_EQ(fm->GetDetailedErrorString(),
              "Unable to find enough free locations in partition list.\n\nPlease delete some files, and try again.");

    // A clavinet pack written beside the one it replaces ends in the old
    // place: the three places behind that one stay free, not those behind the
    // place it was written to first, which two ordinary files of the same
    // request may take once it has moved on.
    Image(1, SImage{.banks = {12}, .files = {{0, 0, "ClavA", 1, 4}}});
    CLocalFileCollection replacing(one);
    replacing.Add(Local("Other1", 10));
    replacing.Add(Local("Other2", 10));
    // Reserves 1 to 3 behind the old ClavA at (0,0). The new pack then finds its run at 4 to 7 and
    // is written to 4. After the move to 0, places 4 to 7 are free again while 1 to 3 stay
    // reserved, so Other1 gets 4 and Other2 gets 5.
    fm->RebuildClavinetDummyLocationVector();
    CQueue beside;
    ASSERT_EQ(fm->Queue_SetupDownload(Spec(1), replacing, ICommand::kReplaceAlways, beside), ICommand::kResult_Success)
        << fm->GetDetailedErrorString();
    EXPECT_EQ(Steps(beside), "Download(0,4)x1 Delete(0,0)x1 Move(0,4->0,0) Download(0,4)x1 Download(0,5)x1");

    // A container that names no bank around a clavinet pack has no bank to
    // search a run in.
    CLocalFileCollection unplaced;
    // The pack's bytes become the content of a container written without bank or entry, and
    // Spec(1) adds no bank either. An ordinary file would simply take the first free place; the
    // clavinet is refused.
    unplaced.Add(WriteLocalFile(m_dir.GetDir(), "ClavC", FileStreamFixtures::MakeVtsp(pack)));
    fm->RebuildClavinetDummyLocationVector();
    CQueue nowhere;
    EXPECT_EQ(fm->Queue_SetupDownload(Spec(1), unplaced, ICommand::kReplaceNever, nowhere),
              ICommand::kResult_InputArgument);
    EXPECT_EQ(fm->GetDetailedErrorString(), "Internal Error: Destination undefined");
    EXPECT_TRUE(nowhere.IsEmpty());
}
}  // namespace
}  // namespace EngineFixture
