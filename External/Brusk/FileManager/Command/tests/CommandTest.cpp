/*
 * Checks the text tables, the cancel rule and the default bodies of the command interface. The
 * enum values are written as plain numbers and cast, so renumbering an enum or shifting a table
 * entry makes a test fail, and values outside the enums can be tried as well. Two compile-time
 * checks cover what other code requires of ICommandEx, and a minimal implementation of ICommand
 * gives access to its non-pure methods.
 */
#include "External/Brusk/FileManager/Command/Command.h"

#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Util/PostInfoHook.h"
#include "External/Brusk/Product/ProductBase.h"

#include <gtest/gtest.h>

using namespace Brusk::FileManager;

// The connection hands its command interface to the model when the
// instrument connects.
static_assert(Brusk::Product::PartitionCommand<ICommandEx>);
// Nothing runs here: the build fails unless GetPartition returns something with a SetInfoPostHook
// that takes a pointer to a const hook. Command.h only forward declares CPartition, so this needs
// the Partition.h include.
static_assert(requires(ICommandEx& command, IPostInfoHook const* hook) {
    command.GetPartition(0u)->SetInfoPostHook(hook);
});

namespace
{
TEST(CommandTexts, CommandResults)
{
    // The position is the result value: entries 0 to 19 are the named results, and the last two,
    // 20 and 21, lie just past the table.
    const char* expect[] = {
        "Success",
        "Instrument is not ready",
        "Instrument is up to date",
        "Cancelled by user",
        "Generic error",
        "Input argument error",
        "File already exists",
        "Unable to access local file",
        "File has invalid checksum",
        "File has unsupported version",
        "Unable to access local folder",
        "File is not of the required type",
        "File operations over several partitions not permitted",
        "File system is too small for files",
        "Bank is too small for files",
        "File system is full",
        "Partition is not registered",
        "Partition list is full",
        "Operation is not allowed",
        "Instrument is not connected",
        "Unknown error",
        "Unknown error",
    };
    for (uint32_t value = 0; value < std::size(expect); ++value)
    {
        // Adds the value to a failure message, since the loop shares one expectation among all
        // entries.
        SCOPED_TRACE(value);
        EXPECT_EQ(ICommand::S_GetCommandErrorString(ICommand::EResult(value)), expect[value]);
    }
    // The largest value the enum's uint32_t can hold must meet the range check too, not index the
    // table.
    EXPECT_EQ(ICommand::S_GetCommandErrorString(ICommand::EResult(0xFFFFFFFF)), "Unknown error");
}

TEST(CommandTexts, CompletionNamesResultsAndStates)
{
    // Values 11 and 12 lie inside the table but have empty entries, while 20 is the first value
    // past its end; all three must give the same fallback.
    struct
    {
        uint32_t value;
        const char* name;
    } const names[] = {
        {0, "Begin"},          {1, "End"},           {2, "Download"},       {3, "Upload"},
        {4, "Upload (cached)"}, {5, "Delete"},       {6, "Swap"},           {7, "Move"},
        {8, "Rename"},         {9, "Clean"},         {10, "Format"},        {11, "Unknown command"},
        {12, "Unknown command"}, {13, "Get dependency"}, {14, "Set dependency"}, {15, "Select"},
        {16, "Get Selected"},  {17, "Set category"}, {18, "Copy"},          {19, "Convert"},
        {20, "Unknown command"},
    };
    for (const auto& c : names)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ICallback::S_GetCommandName(ICallback::ECommand(c.value)), c.name);
    }
    // The fifth text belongs to value 4, one past the four known results.
    const char* results[] = {"Success", "Cancelled by user", "Unknown error", "Local file error", "Unknown result"};
    for (uint32_t value = 0; value < std::size(results); ++value)
        EXPECT_EQ(ICallback::S_GetResultString(ICallback::EResult(value)), results[value]) << value;
    // Values 5 and 6 are past the five states and must give an empty text, not an "Unknown" one.
    const char* states[] = {"Ready", "Busy", "Busy", "Instrument connected.", "Instrument disconnected.", "", ""};
    for (uint32_t value = 0; value < std::size(states); ++value)
        EXPECT_EQ(ICallback::S_GetStateText(ICallback::EState(value)), states[value]) << value;
}

TEST(CommandCancel, ByCommandAndProtocolVersion)
{
    // Clean is tried at 4 and 5, the two sides of the version limit. The commands that can always
    // be cancelled run at version 4, where a version check applied to them by mistake would show,
    // and those that never can run at 10, where a high version must not help them.
    struct
    {
        const char* name;
        uint32_t command;
        int version;
        bool cancel;
    } const cases[] = {
        {"download", 2, 4, true},        {"upload", 3, 4, true},         {"cached upload", 4, 4, true},
        {"delete", 5, 4, true},          {"convert", 19, 4, true},       {"clean at 4", 9, 4, false},
        {"clean at 5", 9, 5, true},      {"format at 4", 10, 4, false},  {"format at 10", 10, 10, true},
        {"begin", 0, 10, false},         {"rename", 8, 10, false},       {"queue progress", 12, 10, false},
        {"beyond the table", 20, 10, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ICommandEx::S_IsCancelSupported(ICallback::ECommand(c.command), c.version), c.cancel);
    }
}

// Answers every command with success, converting included unless overridden.
class CPlainCommand : public ICommand
{
public:
    // Just the pure virtual methods are overridden, which is what makes the class instantiable;
    // ConvertAsync and GetCommandErrorString keep the bodies of ICommand so that the test below
    // can reach them.
    EResult RegisterCallback(unsigned, ICallback*) override { return kResult_Success; }
    EResult DownloadAsyncEx(SDownloadSpec const&, CLocalFileCollection const&, EReplace) override
    {
        return kResult_Success;
    }
    EResult DownloadAsyncStrict(SDownloadSpec const&, CLocalFileCollection const&, EReplace) override
    {
        return kResult_Success;
    }
    EResult UploadAsync(SFileSpecList const&, EFolderMode, Brusk::FileSystem::CFolder const&) override
    {
        return kResult_Success;
    }
    EResult UploadStreamAsync(SFileSpec const&, Brusk::Stream::IOutput*) override { return kResult_Success; }
    EResult DeleteAsync(SFileSpecList const&) override { return kResult_Success; }
    EResult SwapAsync(SFileSpecList const&, SFileSpecList const&) override { return kResult_Success; }
    EResult MoveAsync(SFileSpecList const&, SFileSpecList const&) override { return kResult_Success; }
    EResult CopyAsync(SFileSpecList const&, SFileSpecList const&) override { return kResult_Success; }
    EResult SetFilePropsAsync(uint32_t, SFileSpecList const&, wxArrayString const&,
                              std::vector<unsigned> const&) override
    {
        return kResult_Success;
    }
    EResult EraseDeletedBlocksAsync(unsigned) override { return kResult_Success; }
    EResult FormatAsync(unsigned) override { return kResult_Success; }
    EResult GetDependencyAsync(SFileSpecList const&) override { return kResult_Success; }
    EResult SetDependencyAsync(SFileSpec const&, std::vector<SDepSpec> const&) override { return kResult_Success; }
    EResult GetPartitionStateAndFileListAsync(unsigned) override { return kResult_Success; }
    EResult SetFocusAsync(SFileSpec const&) override { return kResult_Success; }
    EResult GetFocusAsync(unsigned) override { return kResult_Success; }
    wxString GetDetailedErrorString() const override { return wxString(); }
};

// Since the other commands of CPlainCommand answer 0, the 4 from ConvertAsync can only come from
// the interface's own body. The list holds one file, so the refusal does not depend on an empty
// argument.
TEST(CommandDefaults, ConvertIsRefusedAndTextsComeFromTheTable)
{
    CPlainCommand command;
    ICommand& asked = command;
    EXPECT_EQ(asked.ConvertAsync(SFileSpecList{SFileSpec(0, 0, 0)}), ICommand::kResult_GenericError);
    EXPECT_EQ(asked.GetCommandErrorString(ICommand::kResult_NotConnected), "Instrument is not connected");
    // A target left as constructed names no bank and does not allow another one; a caller has to
    // opt in to both.
    const ICommand::SDownloadSpec target;
    EXPECT_EQ(target.bank, 0xFFFFFFFFu);
    EXPECT_EQ(target.allowOtherBank, 0u);
}
}  // namespace
