// The checks of the upload, arrangement and maintenance commands and the
// steps they plan, and their completions against the simulated instrument.

#include "External/Brusk/FileManager/Engine/tests/EngineFixture.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"

#include <wx/filefn.h>

namespace EngineFixture
{
namespace
{
using namespace Brusk::FileManager::Queue;
using Brusk::Protocol::FileTransfer::eFlagQueued;

// Turns the queue into text, so that a test can compare a whole plan, order included, with a list
// of expected lines. A step too many, a missing one or one in the wrong place then shows up as a
// plain difference between two lists.
class ArrangeTest : public CEngineTest
{
protected:
    // The folder uploads go to.
    wxString Out() const { return m_dir.GetDir() + "/out"; }

    // One line per step of the running queue; upload paths are written
    // relative to the upload folder F.
    std::vector<std::string> Steps() const
    {
        std::vector<std::string> out;
        if (!fm->GetQueue())
            return out;
        // PeekAt only looks at a step and leaves it queued, so reading the plan does not change
        // it. The loop relies on a null result past the last step to end.
        for (unsigned i = 0; CEntry const* step = fm->GetQueue()->PeekAt(i); ++i)
        {
            std::string line = Addr(step->GetLocation());
            // Kept as a lambda so that the cast runs only where it is called, in the swap, move
            // and copy cases. Those steps carry a second location; evaluating this for another
            // step type would read it as a class it is not.
            auto second = [&] { return " " + Addr(static_cast<CTwoLocations const*>(step)->GetLocation2()); };
            switch (step->GetType())
            {
            case kType_Begin: line = "Begin " + line; break;
            case kType_End: line = "End " + line; break;
            case kType_PartState: line = "PartState " + line; break;
            case kType_Download: line = "Download " + line; break;
            case kType_UploadTempFile:
            {
                wxString path = static_cast<CUploadTempFile const*>(step)->GetTempFile()->GetFullPath();
                // The upload folder lies below the test's own directory, whose path can differ
                // between runs. With F in its place the expected lines can be fixed text, as in
                // "Upload 1,0,3 F/.entry_3.temp".
                path.Replace(Out(), "F");
                line = "Upload " + line + " " + path.ToStdString();
                break;
            }
            case kType_Swap: line = "Swap " + line + second(); break;
            case kType_Move: line = "Move " + line + second(); break;
            case kType_Copy: line = "Copy " + line + second(); break;
            case kType_Rename:
                line = "Rename " + line + " " + static_cast<CRename const*>(step)->GetName().ToStdString();
                break;
            case kType_SetCategory:
                line = "SetCategory " + line + " " + std::to_string(static_cast<CSetCategory const*>(step)->GetCategory());
                break;
            case kType_Erase: line = "Erase " + line + " " + std::to_string(static_cast<CErase const*>(step)->GetBlockCnt()); break;
            case kType_Format: line = "Format " + line + " " + std::to_string(static_cast<CFormat const*>(step)->GetBlockCnt()); break;
            case kType_GetDependency: line = "GetDependency " + line; break;
            case kType_SetDependency: line = "SetDependency " + line; break;
            // A step type without a case of its own still yields a line, with its number in front,
            // so an unexpected step makes the comparison fail instead of going unnoticed.
            default: line = std::to_string(int(step->GetType())) + " " + line; break;
            }
            out.push_back(line);
        }
        return out;
    }
};

wxArrayString Names(std::vector<std::string> const& names)
{
    wxArrayString out;
    for (auto const& name : names)
        out.Add(name);
    return out;
}

// Builds one dependency with bank and location 0; a case that needs another address sets it
// afterwards. snprintf cuts a name that is too long for the field and still ends it with a null
// character.
SDepSpec Dep(uint32_t status, uint32_t refKind, uint32_t partition, const char* name = "")
{
    SDepSpec dep;
    dep.status = status;
    dep.refKind = refKind;
    dep.partition = partition;
    dep.bank = 0;
    dep.location = 0;
    std::snprintf(dep.name, sizeof dep.name, "%s", name);
    return dep;
}

// Runs a table of commands on one connected instance. Each case locks the queue, optionally plans
// a download, issues its command, compares result, message and queued steps, and aborts. Nothing
// is sent to completion here; CompletionsAgainstTheInstrument covers that part.
TEST_F(ArrangeTest, CommandChecksAndPlannedSteps)
{
    // Style (3) is full but for (1,12), (1,13) and (1,15); the clavinet file
    // at (1,11) keeps (1,12) to (1,14) free, so one place is left.
    Populate();
    // The names count through both banks, S0 to S15 and then S16 onwards, so each is unique; the
    // clavinet file at (1,11) is S27. It is the only one given the user attribute 4, the others
    // get 0.
    for (unsigned b = 0; b < 2; ++b)
        for (unsigned l = 0; l < 16; ++l)
            if (b == 0 || l <= 11 || l == 14)
                sim->PutFile(3, b, l, "S" + std::to_string(b * 16 + l), std::vector<uint8_t>(10, 1)).attrUser =
                    b == 1 && l == 11 ? 4 : 0;
    Connect();
    ASSERT_NO_FATAL_FAILURE(StartUp());
    fm->Hack_EnableClavinetHack(3);
    ASSERT_TRUE(wxMkdir(Out()));
    // The first two are files that Populate provides. The third is an empty place, which the cases
    // with plannedDownload fill with a download that is queued but not yet run.
    const SFileSpec grand(1, 0, 3), upright(1, 0, 4), queued(1, 1, 5);
    using Files = SFileSpecList;
    // Swap and move share this text for both faults, an empty list and lists of unequal length.
    // Copy has a wording of its own, spelled out in its case.
    const char* noPairs = "Internal Error: Either no files to move, or different source and destination list sizes.";
    struct SCase
    {
        const char* name;
        bool plannedDownload;  // a download to (1,1,5) is queued before the command
        std::function<EResult(CFileManager&)> command;
        EResult result;
        const char* detail;  // null: not looked at
        // What the queue holds after the command, not just what the command added. A refused
        // command therefore expects an empty list, or exactly the four lines of the planned
        // download if there was one.
        std::vector<std::string> steps;
    };
    // A plan is framed by one Begin, PartState and End, which carry the location of the first
    // file. A command that joins a queued download gets no second frame: its Move goes in after
    // the Download and before PartState, and the frame keeps 1,1,5 although the move starts at
    // 1,0,3. The cases share one instance, so a setting made by one, such as the working folder or
    // a created directory, is still there for the next.
    const SCase cases[] = {
        {"upload into bank folders", false,
         [&](CFileManager& f) { return f.UploadAsync(Files{SFileSpec(0, 1, 12)}, ICommand::kFolderModeBankName, Out()); },
         ICommand::kResult_Success, nullptr,
         {"Begin 0,1,12", "Upload 0,1,12 F/Program/B/.entry_12.temp", "PartState 0,1,12", "End 0,1,12"}},
        {"upload into the folder itself", false,
         [&](CFileManager& f) { return f.UploadAsync(Files{SFileSpec(0, 1, 12)}, ICommand::kFolderModeNone, Out()); },
         ICommand::kResult_Success, nullptr,
         {"Begin 0,1,12", "Upload 0,1,12 F/.entry_12.temp", "PartState 0,1,12", "End 0,1,12"}},
        {"upload into a missing folder", false,
         [&](CFileManager& f) { return f.UploadAsync(Files{grand}, ICommand::kFolderModeNone, Out() + "/none"); },
         ICommand::kResult_LocalFolderAccess, nullptr, {}},
        {"upload with no folder uses the working folder", false,
         [&](CFileManager& f) {
             // Set inside the command because the empty folder argument below is what makes
             // UploadAsync fall back to it. The expected path starts with F only if that fallback
             // is taken.
             f.SetWorkingDir(Out());
             return f.UploadAsync(Files{grand}, ICommand::kFolderModeNone, wxString());
         },
         ICommand::kResult_Success, nullptr, {"Begin 1,0,3", "Upload 1,0,3 F/.entry_3.temp", "PartState 1,0,3", "End 1,0,3"}},
        {"swap lists of 2 and 3", false, [&](CFileManager& f) { return f.SwapAsync(Files{grand, upright}, Files{grand, upright, queued}); },
         ICommand::kResult_InputArgument, noPairs, {}},
        {"swap", false, [&](CFileManager& f) { return f.SwapAsync(Files{grand}, Files{upright}); },
         ICommand::kResult_Success, "No detailed error message available (CFileManager).",
         {"Begin 1,0,3", "Swap 1,0,3 1,0,4", "PartState 1,0,3", "End 1,0,3"}},
        {"swap with a queued download", true, [&](CFileManager& f) { return f.SwapAsync(Files{grand}, Files{queued}); },
         ICommand::kResult_NotAllowed, "Queued downloads are not allowed to be swapped.",
         {"Begin 1,1,5", "Download 1,1,5", "PartState 1,1,5", "End 1,1,5"}},
        {"move lists of different lengths", false, [&](CFileManager& f) { return f.MoveAsync(Files{grand}, Files{}); },
         ICommand::kResult_InputArgument, noPairs, {}},
        {"move a queued download", true, [&](CFileManager& f) { return f.MoveAsync(Files{queued}, Files{SFileSpec(1, 1, 9)}); },
         ICommand::kResult_NotAllowed, "Queued downloads are not allowed to be moved.",
         {"Begin 1,1,5", "Download 1,1,5", "PartState 1,1,5", "End 1,1,5"}},
        {"move joins the frame of a running queue", true,
         [&](CFileManager& f) { return f.MoveAsync(Files{grand}, Files{SFileSpec(1, 1, 9)}); },
         ICommand::kResult_Success, nullptr,
         {"Begin 1,1,5", "Download 1,1,5", "Move 1,0,3 1,1,9", "PartState 1,1,5", "End 1,1,5"}},
        {"copy over two partitions", false, [&](CFileManager& f) { return f.CopyAsync(Files{grand}, Files{SFileSpec(2, 0, 0)}); },
         ICommand::kResult_SeveralPartitions, "Internal Error: Files to copy are spread over different partitions.", {}},
        {"copy of no files", false, [&](CFileManager& f) { return f.CopyAsync(Files{}, Files{}); },
         ICommand::kResult_InputArgument,
         "Internal Error: Either no files to copy, or different source and destination list sizes.", {}},
        {"copy to a given place", false, [&](CFileManager& f) { return f.CopyAsync(Files{grand}, Files{SFileSpec(1, 1, 2)}); },
         ICommand::kResult_Success, nullptr, {"Begin 1,0,3", "Copy 1,0,3 1,1,2", "PartState 1,0,3", "End 1,0,3"}},
        {"two copies to anywhere with one free place", false,
         [&](CFileManager& f) {
             // kNone for bank and location leaves the choice of place open. With (1,12) to (1,14)
             // reserved, only (1,15) can be given away, so the first copy would fit and the second
             // does not. The request is refused as a whole: no step is left for the first copy
             // either.
             return f.CopyAsync(Files{SFileSpec(3, 0, 0), SFileSpec(3, 0, 1)},
                                Files{SFileSpec(3, kNone, kNone), SFileSpec(3, kNone, kNone)});
         },
         ICommand::kResult_PartitionListFull, "The partition file list is full.\n\nPlease delete a file and try again.",
         {}},
        {"a copy to anywhere once a queued download took the last place", false,
         [&](CFileManager& f) {
             // Planned here and not through plannedDownload, which uses (1,1,5) in another
             // partition. The download takes (3,1,15) while still queued, so the copy finds no
             // place although the instrument's list still shows one. The refusal must leave the
             // download's own steps as they were.
             PlanDownloads({{SFileSpec(3, 1, 15), 3000}}, CFileManager::kQueueMode_New);
             return f.CopyAsync(Files{SFileSpec(3, 0, 0)}, Files{SFileSpec(3, 1, kNone)});
         },
         ICommand::kResult_PartitionListFull, "The partition file list is full.\n\nPlease delete a file and try again.",
         {"Begin 3,1,15", "Download 3,1,15", "PartState 3,1,15", "End 3,1,15"}},
        {"rename and categorise two files", false,
         [&](CFileManager& f) {
             // The first argument selects the properties to set: in these cases 1 goes with names,
             // 2 with categories and 3 with both. With both, the steps are grouped by file,
             // category before name, and not by property. The lists run parallel to the files, so
             // Grand becomes Warm with category 5 and Upright becomes Soft with category 6.
             return f.SetFilePropsAsync(3, Files{grand, upright}, Names({"Warm", "Soft"}), {5, 6});
         },
         ICommand::kResult_Success, nullptr,
         {"Begin 1,0,3", "SetCategory 1,0,3 5", "Rename 1,0,3 Warm", "SetCategory 1,0,4 6", "Rename 1,0,4 Soft",
          "PartState 1,0,3", "End 1,0,3"}},
        {"a name one character too long", false,
         [&](CFileManager& f) { return f.SetFilePropsAsync(1, Files{grand}, Names({std::string(33, 'n')}), {}); },
         ICommand::kResult_InputArgument, nullptr, {}},
        {"a name of the longest length", false,
         [&](CFileManager& f) { return f.SetFilePropsAsync(1, Files{grand}, Names({std::string(32, 'n')}), {}); },
         ICommand::kResult_Success, nullptr,
         {"Begin 1,0,3", "Rename 1,0,3 nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", "PartState 1,0,3", "End 1,0,3"}},
        {"fewer categories than files", false,
         [&](CFileManager& f) { return f.SetFilePropsAsync(2, Files{grand, upright}, wxArrayString{}, {1}); },
         ICommand::kResult_InputArgument, nullptr, {}},
        {"properties over two partitions", false,
         [&](CFileManager& f) { return f.SetFilePropsAsync(2, Files{grand, SFileSpec(2, 1, 0)}, wxArrayString{}, {1, 2}); },
         ICommand::kResult_SeveralPartitions, nullptr, {}},
        {"a category for a location of none", false,
         [&](CFileManager& f) { return f.SetFilePropsAsync(2, Files{SFileSpec(1, 0, kNone)}, wxArrayString{}, {1}); },
         ICommand::kResult_InputArgument, nullptr, {}},
        {"erase partition 32", false, [&](CFileManager& f) { return f.EraseDeletedBlocksAsync(32); },
         ICommand::kResult_InputArgument, nullptr, {}},
        {"format partition 32", false, [&](CFileManager& f) { return f.FormatAsync(32); }, ICommand::kResult_InputArgument,
         nullptr, {}},
        {"erase with no deleted blocks", false, [&](CFileManager& f) { return f.EraseDeletedBlocksAsync(1); },
         ICommand::kResult_Success, nullptr, {"Begin 1,-,-", "Erase 1,-,- 0", "PartState 1,-,-", "End 1,-,-"}},
        {"format counts every block", false, [&](CFileManager& f) { return f.FormatAsync(1); }, ICommand::kResult_Success,
         nullptr, {"Begin 1,-,-", "Format 1,-,- 4096", "PartState 1,-,-", "End 1,-,-"}},
        {"dependencies over two partitions", false,
         [&](CFileManager& f) { return f.GetDependencyAsync(Files{grand, SFileSpec(0, 0, 0)}); },
         ICommand::kResult_SeveralPartitions, nullptr, {}},
        {"dependencies of partition 32", false, [&](CFileManager& f) { return f.GetDependencyAsync(Files{SFileSpec(32, 0, 0)}); },
         ICommand::kResult_InputArgument, nullptr, {}},
        {"dependencies of two files", false, [&](CFileManager& f) { return f.GetDependencyAsync(Files{grand, upright}); },
         ICommand::kResult_Success, nullptr,
         {"Begin 1,0,3", "GetDependency 1,0,3", "GetDependency 1,0,4", "PartState 1,0,3", "End 1,0,3"}},
        {"no dependencies to set", false, [&](CFileManager& f) { return f.SetDependencyAsync(grand, {}); },
         ICommand::kResult_InputArgument, "Argument error (no deps)", {}},
        {"dependencies of no file", false, [&](CFileManager& f) { return f.SetDependencyAsync(SFileSpec(1, kNone, 3), {Dep(1, 0, kNone)}); },
         ICommand::kResult_InputArgument, "Argument error (spec)", {}},
        {"a dependency in state 4", false, [&](CFileManager& f) { return f.SetDependencyAsync(grand, {Dep(4, 0, 1, "x")}); },
         ICommand::kResult_InputArgument, "Argument error (status)", {}},
        {"a dependency in state 1 without partition", false,
         [&](CFileManager& f) { return f.SetDependencyAsync(grand, {Dep(1, 0, kNone)}); }, ICommand::kResult_Success,
         nullptr, {"Begin 1,0,3", "SetDependency 1,0,3", "PartState 1,0,3", "End 1,0,3"}},
        {"a dependency by address to no partition", false,
         [&](CFileManager& f) { return f.SetDependencyAsync(grand, {Dep(0, 1, kNone)}); }, ICommand::kResult_InputArgument,
         "Argument error (partition)", {}},
        {"a dependency by address to a partition the instrument lacks", false,
         [&](CFileManager& f) { return f.SetDependencyAsync(grand, {Dep(0, 1, 9)}); }, ICommand::kResult_InputArgument,
         "Argument error (partition)", {}},
        {"a dependency by address beyond the banks", false,
         [&](CFileManager& f) {
             // Starts from a dependency by address whose partition is accepted, so that only the
             // bank is wrong. Banks 0 and 1 are in use, and 2 is the first number past them; the
             // expected text names the location and not the partition.
             SDepSpec dep = Dep(0, 1, 2);
             dep.bank = 2;
             return f.SetDependencyAsync(grand, {dep});
         },
         ICommand::kResult_InputArgument, "Argument error (location)", {}},
        {"a dependency by name without a name", false,
         [&](CFileManager& f) { return f.SetDependencyAsync(grand, {Dep(0, 0, 2)}); }, ICommand::kResult_InputArgument,
         "Argument error (name)", {}},
        {"move of a queued file once no queue runs (the last: the mark stays)", false,
         [&](CFileManager& f) {
             CFileManager::CFile* file = nullptr;
             f.GetPartition(1)->GetFile(grand, &file);
             // Sets the flag by hand on the file in the image, with no download queued behind it.
             // The move must still go through, unlike in the case "move a queued download": a mark
             // alone does not block a file when no queue is there to back it.
             file->SetFlag(eFlagQueued);
             return f.MoveAsync(Files{grand}, Files{SFileSpec(1, 1, 9)});
         },
         ICommand::kResult_Success, nullptr, {"Begin 1,0,3", "Move 1,0,3 1,1,9", "PartState 1,0,3", "End 1,0,3"}},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Locked before anything is planned, so that the steps are still waiting when they are
        // compared below. Without the lock the queue could start on them, and the list would
        // depend on timing.
        ASSERT_TRUE(fm->Queue_Lock());
        if (c.plannedDownload)
            PlanDownloads({{queued, 3000}}, CFileManager::kQueueMode_New);
        EXPECT_EQ(c.command(*fm), c.result);
        // The message is checked only where a case names one. For a successful swap that is the
        // neutral text, which shows that the error of the case before it has been cleared.
        if (c.detail)
        {
            EXPECT_EQ(fm->GetDetailedErrorString(), c.detail);
        }
        EXPECT_EQ(Steps(), c.steps);
        // Drops the plan so that the next case can lock an empty queue; a leftover frame would be
        // joined by the next command and change its expected steps.
        ASSERT_TRUE(fm->Queue_Abort());
        // A planned download already shows in the image as a file at (1,1,5), and the abort has to
        // take it out again. If it stayed, later cases would find that place occupied.
        EXPECT_FALSE(FileAt(queued));
    }
    EXPECT_TRUE(wxDirExists(Out() + "/Program/B"));

    // A move starts from the places the clavinet partition's image reserves,
    // not from those an earlier command left.
    ASSERT_EQ(fm->GetReservedLocations(), (SFileSpecList{SFileSpec(3, 1, 12), SFileSpec(3, 1, 13), SFileSpec(3, 1, 14)}));
    // Partition 1 holds no file that reserves places. The three locations of partition 3 are still
    // listed at this point, so the list can only be empty below if the move worked the reservation
    // out anew.
    fm->Hack_EnableClavinetHack(1);
    ASSERT_TRUE(fm->Queue_Lock());
    EXPECT_EQ(fm->MoveAsync(Files{grand}, Files{SFileSpec(1, 1, 9)}), ICommand::kResult_Success);
    EXPECT_TRUE(fm->GetReservedLocations().empty());
    ASSERT_TRUE(fm->Queue_Abort());
}
// Lets each command run to its end and checks it from three sides: the completion report the owner
// received, the files on the simulated instrument, and the image the file manager keeps of them.
TEST_F(ArrangeTest, CompletionsAgainstTheInstrument)
{
    const SFileSpec grand(1, 0, 3), upright(1, 0, 4);
    using Files = SFileSpecList;
    struct SCase
    {
        const char* name;
        std::function<EResult(CFileManager&)> command;
        // The address after the @ is where the file ended up for swap, move and copy, so a move
        // from 1,0,3 reports @1,1,9. A rename reports the file's own place, and a change of
        // category alone only the partition, as @1,-,-.
        std::string completed;  // the completion report of the command's kind
        std::function<bool(CSimFileTransfer const&, CPartition const&)> after;
    };
    // Yields "-" for an empty place, so a check can say that a file has gone, as the move does for
    // (1,0,3), without handling a null pointer.
    auto nameAt = [](CSimFileTransfer const& s, unsigned b, unsigned l) {
        const SSimFile* f = s.FindFile(1, b, l);
        return f ? f->name : std::string("-");
    };
    // The counterpart of nameAt for the image. The name is read only if GetFile returned 0 and
    // also delivered a file; otherwise the result is "-" here too.
    auto imageName = [](CPartition const& image, unsigned b, unsigned l) {
        CPartition::CFile* f = nullptr;
        return image.GetFile(SFileSpec(1, b, l), &f) == 0 && f ? f->GetName().ToStdString() : std::string("-");
    };
    const SCase cases[] = {
        {"swap", [&](CFileManager& f) { return f.SwapAsync(Files{grand}, Files{upright}); },
         "Completed 6 0 @1,0,4 Swap completed successfully.",
         [&](auto const& s, auto const& image) {
             return nameAt(s, 0, 3) == "Upright" && nameAt(s, 0, 4) == "Grand" && imageName(image, 0, 3) == "Upright";
         }},
        {"move", [&](CFileManager& f) { return f.MoveAsync(Files{grand}, Files{SFileSpec(1, 1, 9)}); },
         "Completed 7 0 @1,1,9 Move completed successfully.",
         [&](auto const& s, auto const& image) {
             return nameAt(s, 0, 3) == "-" && nameAt(s, 1, 9) == "Grand" && imageName(image, 1, 9) == "Grand";
         }},
        {"copy", [&](CFileManager& f) { return f.CopyAsync(Files{upright}, Files{SFileSpec(1, 1, 2)}); },
         "Completed 18 0 @1,1,2 Copy completed successfully.",
         [&](auto const& s, auto const& image) { return nameAt(s, 1, 2) == "Upright" && imageName(image, 1, 2) == "Upright"; }},
        {"rename and category",
         [&](CFileManager& f) { return f.SetFilePropsAsync(3, Files{grand}, Names({"Warm"}), {7}); },
         "Completed 8 0 @1,0,3 Rename completed successfully.",
         [&](auto const& s, auto const& image) {
             // The order of the conditions matters: nameAt gives "Warm" only if a file is there,
             // so FindFile cannot return null in the second one. The category is checked here
             // because the expected report speaks of the rename alone.
             return nameAt(s, 0, 3) == "Warm" && s.FindFile(1, 0, 3)->category == 7 && imageName(image, 0, 3) == "Warm";
         }},
        {"category", [&](CFileManager& f) { return f.SetFilePropsAsync(2, Files{grand}, Names({}), {9}); },
         "Completed 17 0 @1,-,- Set category completed successfully.",
         [&](auto const& s, auto const&) { return s.FindFile(1, 0, 3)->category == 9; }},
        {"set dependencies", [&](CFileManager& f) { return f.SetDependencyAsync(grand, {Dep(1, 0, 2, "Strings")}); },
         "Completed 14 0 @1,0,3 Set dependency completed successfully.",
         [&](auto const& s, auto const&) { return s.FindFile(1, 0, 3)->deps.size() == 1; }},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case expects Grand at (1,0,3) and Upright at (1,0,4). The swap, the move and the
        // rename change just that, so the instrument has to be set up afresh every time.
        Restart();
        ASSERT_NO_FATAL_FAILURE(ReadyToGo());
        ASSERT_EQ(c.command(*fm), ICommand::kResult_Success);
        // Success of the command only means that its steps were accepted. The report and the files
        // may be looked at once the queue has finished, hence the wait before both checks.
        ASSERT_TRUE(WaitReady());
        EXPECT_TRUE(owner.Has(c.completed));
        EXPECT_TRUE(c.after(*sim, *fm->GetPartitionConst(1)));
    }

    // The dependencies read back land in the image.
    sim->PutFile(1, 1, 1, "Piece", std::vector<uint8_t>(10, 1)).deps = {Dep(0, 0, 2, "Strings"), Dep(1, 0, 2, "Pad")};
    // The file was put on the simulated instrument behind the file manager's back, so the image
    // does not know it yet. It has to be read again first, or the request below would ask for a
    // file the image lacks.
    ASSERT_EQ(fm->InvalidateAsync(1u), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    ASSERT_EQ(fm->GetDependencyAsync(Files{SFileSpec(1, 1, 1)}), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    EXPECT_TRUE(owner.Has("Completed 13 0 @1,1,1 Get dependency completed successfully."));
    CPartition::CFile* read = FileAt(SFileSpec(1, 1, 1));
    ASSERT_NE(read, nullptr);
    // Two entries went in with the file and two must arrive. The state is checked as well, since
    // it tells dependencies that were read from a list that merely has that size.
    EXPECT_EQ(read->GetDeps().size(), 2u);
    EXPECT_EQ(read->GetDepState(), Brusk::Protocol::FileTransfer::eDepStateValid);
}

// Copies, moves and swaps end where the image shows them: the image follows
// the place the instrument reports, and a move onto a taken place (also one a
// queued download has planned) is refused before it is sent.
TEST_F(ArrangeTest, ImageShowsWhereTheInstrumentPutTheFiles)
{
    const SFileSpec grand(1, 0, 3), upright(1, 0, 4);
    using Files = SFileSpecList;
    const char* const kTaken = "The place you are moving a file to is not empty.\n\nPlease choose an empty place, and "
                               "try again.";
    struct SCase
    {
        const char* name;
        std::function<EResult(CFileManager&)> command;
        EResult result;
        const char* text;             // the detailed error of a refusal
        // For a refusal this names a file that must still be at its old place, such as "0,3
        // Grand".
        std::string nameAt;           // "bank,location name" expected on the instrument afterwards
    };
    // A copy onto a taken place succeeds but lands elsewhere: Upright copied onto (1,0,3) ends at
    // 0,5. Two copies aimed at (1,1,2) end with the second, Grand, at 1,3. A move gets no such
    // substitute and is refused. Moves are checked in order: once Upright is planned to leave
    // (1,0,4), Grand may go there, and the same two moves the other way round would meet a taken
    // place. A swap accepts an empty place on either side and then acts like a move.
    const SCase cases[] = {
        {"copy onto a taken place", [&](CFileManager& f) { return f.CopyAsync(Files{upright}, Files{grand}); },
         ICommand::kResult_Success, "", "0,5 Upright"},
        {"two copies onto one free place",
         [&](CFileManager& f) { return f.CopyAsync(Files{upright, grand}, Files{SFileSpec(1, 1, 2), SFileSpec(1, 1, 2)}); },
         ICommand::kResult_Success, "", "1,3 Grand"},
        {"move onto a taken place", [&](CFileManager& f) { return f.MoveAsync(Files{grand}, Files{upright}); },
         ICommand::kResult_NotAllowed, kTaken, "0,3 Grand"},
        {"move onto a place an earlier move of the request takes",
         [&](CFileManager& f) {
             // (1,1,1) is empty on the instrument, but the first move has already claimed it when
             // the second is checked. The whole request is refused, so Upright and also Grand stay
             // where they were.
             return f.MoveAsync(Files{grand, upright}, Files{SFileSpec(1, 1, 1), SFileSpec(1, 1, 1)});
         },
         ICommand::kResult_NotAllowed, kTaken, "0,4 Upright"},
        {"moves into a place an earlier move of the request empties",
         [&](CFileManager& f) { return f.MoveAsync(Files{upright, grand}, Files{SFileSpec(1, 1, 1), upright}); },
         ICommand::kResult_Success, "", "0,4 Grand"},
        {"swap with an empty place", [&](CFileManager& f) { return f.SwapAsync(Files{grand}, Files{SFileSpec(1, 1, 7)}); },
         ICommand::kResult_Success, "", "1,7 Grand"},
        {"swap an empty place with a file",
         [&](CFileManager& f) { return f.SwapAsync(Files{SFileSpec(1, 1, 7)}, Files{upright}); },
         ICommand::kResult_Success, "", "1,7 Upright"},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        ASSERT_NO_FATAL_FAILURE(ReadyToGo());
        // Taken after the restart, which fills the partition again; a snapshot from before it
        // would belong to the previous case.
        const std::string before = SimContents(1);
        ASSERT_EQ(c.command(*fm), c.result);
        EXPECT_EQ(fm->GetDetailedErrorString(), c.result == ICommand::kResult_Success ? kNoErrorInfo : wxString(c.text));
        // Waits only after a success, since a refused command leaves nothing to finish. The short
        // circuit keeps WaitReady from being called at all in that case.
        ASSERT_TRUE(c.result != ICommand::kResult_Success || WaitReady());
        EXPECT_TRUE(owner.With("State 5").empty());
        // The blank added to the expected text closes the name, so "0,4 Grand" cannot match a
        // longer name that merely begins with Grand.
        EXPECT_NE(SimContents(1).find(c.nameAt + " "), std::string::npos) << SimContents(1);
        if (c.result != ICommand::kResult_Success)
            EXPECT_EQ(SimContents(1), before);
        // Compared for refusals as well: a refused move must not leave its planned places behind
        // in the image.
        EXPECT_EQ(ImageContents(1), SimContents(1));
    }

    // A place that a queued download has planned is taken, for moves and copies alike.
    Restart();
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    // Holds the download back, so that (1,1,5) is taken only by the plan while the move and the
    // copy are checked. On the instrument the place is still empty then.
    ASSERT_TRUE(fm->Queue_Lock());
    CLocalFileCollection files;
    files.Add(WriteLocalFile(m_dir.GetDir(), "Fresh", std::vector<uint8_t>(50, 3)));
    ICommand::SDownloadSpec spec;
    spec.partition = 1;
    spec.bank = 1;
    spec.location = 5;
    ASSERT_EQ(fm->DownloadAsyncStrict(spec, files, ICommand::kReplaceNever), ICommand::kResult_Success);
    EXPECT_EQ(fm->MoveAsync(Files{grand}, Files{SFileSpec(1, 1, 5)}), ICommand::kResult_NotAllowed);
    EXPECT_EQ(fm->GetDetailedErrorString(), kTaken);
    // The copy is accepted where the move was refused, as with places that are really taken. It
    // joins the queue behind the download and must not disturb it: Fresh has to be at (1,1,5) in
    // the end.
    ASSERT_EQ(fm->CopyAsync(Files{upright}, Files{SFileSpec(1, 1, 5)}), ICommand::kResult_Success);
    // Releases the download and the copy together, so they run in the order they were queued.
    ASSERT_TRUE(fm->Queue_UnLock());
    ASSERT_TRUE(WaitReady());
    EXPECT_TRUE(owner.With("State 5").empty());
    ASSERT_NE(sim->FindFile(1, 1, 5), nullptr);
    EXPECT_EQ(sim->FindFile(1, 1, 5)->name, "Fresh");
    EXPECT_EQ(ImageContents(1), SimContents(1));
}

// After a copy a partition of unique names holds two files of one name; each
// stays known by that name, so a later download of it is refused without
// replace and replaces it with.
TEST_F(ArrangeTest, CopiedNameStaysKnownInAPartitionOfUniqueNames)
{
    const SFileSpec upright(1, 0, 4), copy(1, 1, 2);
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    ASSERT_EQ(fm->CopyAsync(SFileSpecList{upright}, SFileSpecList{copy}), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    // Renames the original, which leaves the copy as the only holder of "Upright". If the rename
    // made the partition forget that name altogether, the download below would be taken for a new
    // file and the name would go unprotected.
    ASSERT_EQ(fm->SetFilePropsAsync(1, SFileSpecList{upright}, Names({"Soft"}), {}), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    ASSERT_EQ(ImageContents(1), SimContents(1));

    CLocalFileCollection files;
    files.Add(WriteLocalFile(m_dir.GetDir(), "Upright", std::vector<uint8_t>(70, 4)));
    ICommand::SDownloadSpec spec;
    // Bank and location are not set, so the request does not point at the copy's place. Only the
    // name can lead to the file at (1,1,2).
    spec.partition = 1;
    EXPECT_EQ(fm->DownloadAsyncStrict(spec, files, ICommand::kReplaceNever), ICommand::kResult_FileExists);
    EXPECT_EQ(fm->GetDetailedErrorString(), "File \"Upright.tpip\" does already exist.");
    // Same file and same spec as in the refused request; only the replace mode differs, so the
    // difference in result comes from it alone.
    ASSERT_EQ(fm->DownloadAsyncStrict(spec, files, ICommand::kReplaceAlways), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    EXPECT_TRUE(owner.With("State 5").empty());
    ASSERT_NE(sim->FindFile(1, 1, 2), nullptr);
    // The local file holds 70 bytes, so this size at (1,1,2) shows that the new data took the
    // copy's place.
    EXPECT_EQ(sim->FindFile(1, 1, 2)->size, 70u) << "the copy was replaced";
    EXPECT_EQ(ImageContents(1), SimContents(1));
}
}  // namespace
}  // namespace EngineFixture
