/*
 * Tests the partition checks against a small partition held in memory. A table row lists files as
 * SFileRow, CTestPartition turns them into CFile objects, and a CCheckList or a single check reads
 * them through GetFileListConst. The tests then compare the verdict and, after a failure, the kind
 * and message of the check that failed. The pedal check is judged by the statuses it leaves on the
 * files, so those are read after it has run. The last test covers copies made by Clone.
 */
#include "External/Brusk/Product/Check.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Brusk::Product;
using Brusk::FileSystem::CFileType;
using Brusk::Protocol::FileTransfer::CFile;
using Brusk::Protocol::FileTransfer::CFilePtrList;
namespace FT = Pellix::Protocol::FileTransfer;

namespace CheckTests
{
// Holds just the three values that vary between rows; CTestPartition gives every file the same
// name, size and dates.
struct SFileRow
{
    FT::EFileStatus status;
    unsigned version;
    CFileType type;
};

// A cached partition as the checks read it: its files in address order.
class CTestPartition
{
public:
    explicit CTestPartition(std::vector<SFileRow> const& rows)
    {
        unsigned location = 0;
        for (SFileRow const& row : rows)
        {
            // The location rises by one for each row, so three rows sit at 0, 1 and 2. No two
            // files share an address, and "first file" in the tables below means the first row.
            auto* file = new CFile(FT::SFileSpec(0, 0, location++), wxS("f"), 0, 10, row.type, wxDateTime(),
                                   row.version, 0, 0, row.status);
            m_files.Add(file);
        }
    }
    ~CTestPartition() { m_files.Free(); }

    // The class has no base, so the checks rely on this method's name and result. The list is
    // const but its files can still change, which is how the pedal check can rewrite their status.
    CFilePtrList const& GetFileListConst() const { return m_files; }
    // Reads the status each file holds now, not the one its row started with, so changes made by a
    // check show up here.
    std::vector<FT::EFileStatus> Statuses() const
    {
        std::vector<FT::EFileStatus> out;
        for (auto it = m_files.Begin(); it != m_files.End(); ++it)
            out.push_back(it->second->GetStatus());
        return out;
    }

private:
    CFilePtrList m_files;
};

// The pedal check acts on files of this type; kOther stands for a file it must leave alone.
const CFileType kPiano = CFileType::s_kTPNO;
const CFileType kOther = CFileType::s_kTPDL;
constexpr FT::EFileStatus kOk = FT::eFileStatusOK;
constexpr FT::EFileStatus kUnknown = FT::eFileStatusUnknown;
constexpr FT::EFileStatus kBroken = FT::eFileStatusInvalidChecksum;
constexpr FT::EFileStatus kVersion = FT::eFileStatusUnsupportedVersion;

// These texts are compared in full, so a change of wording in the checks must be repeated here.
// The word "program" is the entity name the tests hand to the check, which adds the plural.
const wxString kBrokenText = wxS("Warning: One or more programs are broken.\nPlease delete the broken programs and "
                                 "restart your Tavlo unit.");
const wxString kUnsupportedText = wxS("Warning: One or more programs are not supported.\nPlease replace those "
                                      "programs, or upgrade the OS in your Tavlo unit.");
const wxString kSeemText = wxS("Warning: One or more programs seem to be broken.\nPlease delete the broken programs "
                               "and restart your Tavlo unit.");
}  // namespace CheckTests

using namespace CheckTests;

TEST(CheckList, FirstFailingCheckWins)
{
    enum EList
    {
        eStatusThenCount,   // file status, exact count 2
        eCountThenStatus,   // exact count 2, file status
        eNonZero,           // file status, not empty
        eVersionThenPedal,  // version 6, old pedal sounds
    };
    struct Row
    {
        const char* name;
        EList list;
        std::vector<SFileRow> files;
        bool ok;
        // Read only when ok is false. Passing rows carry kCheckFileStatus and an empty message as
        // fillers.
        ECheck kind;
        wxString message;  // empty: not compared
    };
    const wxString countText = wxS("Warning: This partition does not contain 2 programs.\nPlease download apropriate "
                                   "content from ") +
                               kContentSource + wxS(" and download it to your Tavlo unit.");
    const wxString emptyText = wxS("Warning: This partition does not contain any programs.\nPlease download "
                                   "apropriate content from ") +
                               kContentSource + wxS(" and download it to your Tavlo unit.");
    // Two things decide the answer: the order of the checks and the order of the files. A single
    // broken file fails both the status check and the count of 2, so eStatusThenCount reports
    // kCheckFileStatus and eCountThenStatus reports kCheckFileCnt. With a broken and an
    // unsupported file, the message follows whichever comes first. An empty partition has no file
    // with a bad status, so it gets past that check and fails on the count. Version 6 meets the
    // minimum of 6, while a single file at 5 fails the partition.
    const Row rows[] = {
        {"all pass", eStatusThenCount, {{kOk, 6, kOther}, {kOk, 6, kOther}}, true, kCheckFileStatus, wxString()},
        {"broken first file decides", eStatusThenCount, {{kBroken, 6, kOther}, {kVersion, 6, kOther}}, false,
         kCheckFileStatus, kBrokenText},
        {"unsupported first file decides", eStatusThenCount, {{kVersion, 6, kOther}, {kBroken, 6, kOther}}, false,
         kCheckFileStatus, kUnsupportedText},
        {"unknown status", eStatusThenCount, {{kUnknown, 6, kOther}, {kOk, 6, kOther}}, false, kCheckFileStatus,
         kSeemText},
        {"status above the known ones", eStatusThenCount, {{FT::EFileStatus(9), 6, kOther}, {kOk, 6, kOther}}, false,
         kCheckFileStatus, kSeemText},
        {"status before count", eStatusThenCount, {{kBroken, 6, kOther}}, false, kCheckFileStatus, kBrokenText},
        {"count before status", eCountThenStatus, {{kBroken, 6, kOther}}, false, kCheckFileCnt, countText},
        {"wrong count", eStatusThenCount, {{kOk, 6, kOther}}, false, kCheckFileCnt, countText},
        {"empty partition fails the count", eStatusThenCount, {}, false, kCheckFileCnt, countText},
        {"empty partition fails the non-empty check", eNonZero, {}, false, kCheckFileCntNonZero, emptyText},
        {"one file passes the non-empty check", eNonZero, {{kOk, 0, kOther}}, true, kCheckFileStatus, wxString()},
        {"version equal to the minimum", eVersionThenPedal, {{kOk, 6, kOther}}, true, kCheckFileStatus, wxString()},
        {"version one below", eVersionThenPedal, {{kOk, 6, kOther}, {kOk, 5, kOther}}, false, kCheckFileVersion,
         wxS("convert them")},
        {"empty partition passes version and pedal", eVersionThenPedal, {}, true, kCheckFileStatus, wxString()},
        {"broken pianos do not fail the pedal check", eVersionThenPedal, {{kBroken, 7, kPiano}}, true,
         kCheckFileStatus, wxString()},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new list for each row, because a list remembers its last failure and would carry it
        // into the next row.
        CCheckList list;
        switch (row.list)
        {
        case eStatusThenCount:
            // The check is a temporary that is gone after this statement, so the list has to keep
            // a copy of its own.
            list.Add(CCheckFileStatus(wxS("program")));
            list.Add(CCheckFileCnt(wxS("program"), 2));
            break;
        case eCountThenStatus:
            list.Add(CCheckFileCnt(wxS("program"), 2));
            list.Add(CCheckFileStatus(wxS("program")));
            break;
        case eNonZero:
            list.Add(CCheckFileStatus(wxS("program")));
            list.Add(CCheckFileCntNonZero(wxS("program")));
            break;
        case eVersionThenPedal:
            list.Add(CCheckFileVersion(6, wxS("convert them")));
            list.Add(CCheckOldPedalSounds());
            break;
        }
        CTestPartition partition(row.files);
        EXPECT_EQ(list.IsOk(partition), row.ok);
        if (!row.ok)
        {
            EXPECT_EQ(list.GetErrorCheck(), row.kind);
            EXPECT_EQ(list.GetErrorMessage(), row.message);
        }
    }
}

// The stored kind and message change only on a failure. After the broken partition and then the
// fine one they still describe the broken one, so a caller must look at the result of IsOk before
// it reads them.
TEST(CheckList, PassingRunKeepsTheLastFailure)
{
    CCheckList list;
    list.Add(CCheckFileStatus(wxS("program")));
    CTestPartition broken({{kBroken, 0, kOther}});
    CTestPartition fine({{kOk, 0, kOther}});
    EXPECT_FALSE(list.IsOk(broken));
    EXPECT_TRUE(list.IsOk(fine));
    EXPECT_EQ(list.GetErrorCheck(), kCheckFileStatus);
    EXPECT_EQ(list.GetErrorMessage(), kBrokenText);
}

TEST(CheckOldPedalSounds, OneRefusedPianoMarksEveryPiano)
{
    struct Row
    {
        const char* name;
        std::vector<SFileRow> files;
        std::vector<FT::EFileStatus> after;
    };
    // The status found on the refused piano is the one that spreads: unsupported in the first row,
    // broken in the third. Files of other types neither pass on their status nor receive one, so
    // the OK file at the end of the third row stays OK.
    const Row rows[] = {
        {"second piano unsupported",
         {{kOk, 0, kPiano}, {kVersion, 0, kPiano}, {kOk, 0, kPiano}},
         {kVersion, kVersion, kVersion}},
        {"all pianos fine", {{kOk, 0, kPiano}, {kOk, 0, kPiano}}, {kOk, kOk}},
        {"other kinds keep their status", {{kBroken, 0, kOther}, {kBroken, 0, kPiano}, {kOk, 0, kOther}},
         {kBroken, kBroken, kOk}},
        {"a broken pedal file alone changes nothing", {{kBroken, 0, kOther}, {kOk, 0, kPiano}}, {kBroken, kOk}},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        CTestPartition partition(row.files);
        CCheckOldPedalSounds check;
        // True even with refused pianos: this check marks files and does not fail the partition.
        // It must run before Statuses is read.
        EXPECT_TRUE(check.IsOk(partition));
        EXPECT_EQ(partition.Statuses(), row.after);
    }
}

TEST(Check, CloneKeepsKindMessageAndSettings)
{
    const CCheckFileCnt count(wxS("sample"), 3);
    // Clone returns a new object that the caller owns, hence the unique_ptr.
    std::unique_ptr<CCheck> clone(count.Clone());
    EXPECT_EQ(clone->GetType(), kCheckFileCnt);
    EXPECT_EQ(clone->GetErrorMessage(), count.GetErrorMessage());
    EXPECT_TRUE(clone->Equals(count));
    // Three files match the count of 3 given to the original, which shows that the setting was
    // copied along with the message.
    CTestPartition three({{kOk, 0, kOther}, {kOk, 0, kOther}, {kOk, 0, kOther}});
    EXPECT_TRUE(clone->IsOk(three));

    const CCheckFileVersion version(6, wxS("tip"));
    std::unique_ptr<CCheck> versionClone(version.Clone());
    EXPECT_FALSE(versionClone->Equals(count));
    // IsOk also takes a single file. Version 5 is below the cloned minimum of 6, so it is refused.
    CFile old(FT::SFileSpec(0, 0, 0), wxS("old"), 0, 0, kOther, wxDateTime(), 5, 0, 0, kOk);
    EXPECT_FALSE(versionClone->IsOk(old));
    EXPECT_EQ(versionClone->GetErrorMessage(), wxS("tip"));
}
