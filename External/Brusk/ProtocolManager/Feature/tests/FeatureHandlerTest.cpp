/*
 * Checks how CFeatureHandler maps feature bits to slots, creates and deletes the features, tracks
 * which of them work and passes their reports to an owner. The tests fill CImages and CModel,
 * build a handler with Make, and then call Create, which puts the enabled features into their
 * slots. From there the tests act as the features: they call the Feature_ methods directly, and
 * COwner writes down what arrives. No command has to succeed for this, so CImages only has to
 * describe partitions. Tests that leave out Create look at a handler whose slots are still empty.
 */
#include "External/Brusk/ProtocolManager/Feature/FeatureHandler.h"

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Feature/Backup.h"
#include "External/Brusk/FileManager/Feature/Bank.h"
#include "External/Brusk/FileManager/Feature/Bundle.h"
#include "External/Brusk/FileManager/Feature/Export.h"
#include "External/Brusk/FileManager/Feature/ProgramConvert.h"
#include "External/Brusk/FileManager/Feature/Replace.h"
#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/Product/ProductBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Brusk::ProtocolManager;
using namespace Brusk::FileManager::Feature;
using Brusk::FileManager::CLocalFileCollection;
using Brusk::FileManager::CPartition;
using Brusk::FileManager::ICommandEx;
using Pellix::Protocol::FileTransfer::SFileSpec;

namespace FeatureHandlerTests
{
// The connection's command interface over real partition images; every
// command refuses, since no feature here sends one.
class CImages : public ICommandEx
{
public:
    // name, whether names may repeat, whether dates decide whether files match
    void AddImage(const wxString& name, bool namesMayRepeat, bool compareByDate)
    {
        auto image = std::make_unique<CPartition>();
        Brusk::Protocol::FileTransfer::CPartInfo info;
        // The count before push_back is the index the image is about to get, so the first image is
        // partition 0, the second 1. GetPartition looks images up by that same index, and the two
        // must stay equal.
        info.m_partition = unsigned(m_images.size());
        info.m_props.m_name = name;
        info.m_props.m_namesMayRepeat = namesMayRepeat;
        // m_flag8 is the property that carries the choice between comparing by date and by
        // checksum; together with m_namesMayRepeat it decides the mode a backup partition is
        // registered with.
        info.m_props.m_flag8 = compareByDate;
        image->SetInfo(info);
        m_images.push_back(std::move(image));
    }

    bool IsConnected() const override { return true; }
    unsigned GetPartitionCnt() const override { return unsigned(m_images.size()); }
    wxString GetSubFolderName(EFolderMode, unsigned, unsigned) const override { return {}; }
    wxString GetWorkingDir() const override { return "/work/folder"; }
    void SetWorkingDir(const wxString&) override {}
    // A number past the last image yields null instead of reading beyond the vector.
    CPartition* GetPartition(unsigned p) override { return p < m_images.size() ? m_images[p].get() : nullptr; }
    const CPartition* GetPartitionConst(unsigned p) const override
    {
        return p < m_images.size() ? m_images[p].get() : nullptr;
    }
    EResult GetPartitionStatesAndFileListsAsync() override { return kResult_NotReady; }
    bool IsCancelSupported(Brusk::FileManager::ICallback::ECommand) const override { return false; }
    bool Queue_IsLocked() const override { return false; }
    bool Queue_Lock() override { return false; }
    bool Queue_UnLock() override { return false; }
    bool Queue_Abort() override { return false; }
    bool PreDownload_IsExtsOk(unsigned, const CLocalFileCollection&, wxString&) const override { return false; }
    EResult DownloadBankAsync(const CLocalFileCollection&, unsigned, unsigned) override { return kResult_NotReady; }
    EResult RegisterCallback(unsigned, Brusk::FileManager::ICallback*) override { return kResult_NotReady; }
    EResult DownloadAsyncEx(const SDownloadSpec&, const CLocalFileCollection&, EReplace) override
    {
        return kResult_NotReady;
    }
    EResult DownloadAsyncStrict(const SDownloadSpec&, const CLocalFileCollection&, EReplace) override
    {
        return kResult_NotReady;
    }
    EResult UploadAsync(const Brusk::FileManager::SFileSpecList&, EFolderMode,
                        const Brusk::FileSystem::CFolder&) override
    {
        return kResult_NotReady;
    }
    EResult UploadStreamAsync(const SFileSpec&, Brusk::Stream::IOutput*) override { return kResult_NotReady; }
    EResult DeleteAsync(const Brusk::FileManager::SFileSpecList&) override { return kResult_NotReady; }
    EResult SwapAsync(const Brusk::FileManager::SFileSpecList&, const Brusk::FileManager::SFileSpecList&) override
    {
        return kResult_NotReady;
    }
    EResult MoveAsync(const Brusk::FileManager::SFileSpecList&, const Brusk::FileManager::SFileSpecList&) override
    {
        return kResult_NotReady;
    }
    EResult CopyAsync(const Brusk::FileManager::SFileSpecList&, const Brusk::FileManager::SFileSpecList&) override
    {
        return kResult_NotReady;
    }
    EResult SetFilePropsAsync(uint32_t, const Brusk::FileManager::SFileSpecList&, const wxArrayString&,
                              const std::vector<unsigned>&) override
    {
        return kResult_NotReady;
    }
    EResult EraseDeletedBlocksAsync(unsigned) override { return kResult_NotReady; }
    EResult FormatAsync(unsigned) override { return kResult_NotReady; }
    EResult GetDependencyAsync(const Brusk::FileManager::SFileSpecList&) override { return kResult_NotReady; }
    EResult SetDependencyAsync(const SFileSpec&, const std::vector<Brusk::FileManager::SDepSpec>&) override
    {
        return kResult_NotReady;
    }
    EResult GetPartitionStateAndFileListAsync(unsigned) override { return kResult_NotReady; }
    EResult SetFocusAsync(const SFileSpec&) override { return kResult_NotReady; }
    EResult GetFocusAsync(unsigned) override { return kResult_NotReady; }
    wxString GetDetailedErrorString() const override { return {}; }

private:
    // Held by pointer, so the addresses GetPartition hands out stay valid when a later AddImage
    // makes the vector grow.
    std::vector<std::unique_ptr<CPartition>> m_images;
};

// A model whose partitions are named like the images; each is in the backup or not.
class CModel : public Brusk::Product::CProductBase
{
public:
    // The extension and the description are set to values the tests can recognise, since both have
    // to turn up in the backup's configuration and the extension also in its default file name.
    CModel() : CProductBase("Test", Brusk::Product::SCaps{})
    {
        m_backupExt = Brusk::FileSystem::CFileExtension("tv3b");
        m_backupDesc = "Test Backup";
    }
    void AddPartition(const wxString& name, bool inBackup)
    {
        auto* partition = new Brusk::Product::SPartition(Brusk::Product::kPartitionTypeProgram, name, "file");
        // Set before Add, so the partition is complete when the model receives it. Nothing in this
        // class deletes it afterwards.
        partition->m_backup = inBackup;
        Add(partition);
    }
};

// Turns every report into one line of text, so a test can compare the whole sequence, order
// included, with a single vector. For a start and a completion it also asks the handler, from
// inside the call, whether the feature counts as working; that shows on which side of the state
// change the owner is told.
class COwner : public IFeatureHandler
{
public:
    void FeatureHandler_OnStarted(EFeatureSpec f) override
    {
        log.push_back("started " + std::to_string(f) + (handler->IsWorking(f) ? " working" : " idle"));
    }
    void FeatureHandler_OnCompleted(EFeatureSpec f) override
    {
        log.push_back("completed " + std::to_string(f) + (handler->IsWorking(f) ? " working" : " idle"));
    }
    void FeatureHandler_SetStatusLabel(const wxString& text) override { log.push_back(("status " + text).ToStdString()); }
    void FeatureHandler_ShowErrorDialog(const wxString& message, const wxString& caption) override
    {
        log.push_back(("dialog " + message + "|" + caption).ToStdString());
    }
    void FeatureHandler_CancelEnable(bool enable) override { log.push_back(enable ? "cancel on" : "cancel off"); }
    void FeatureHandler_SetFocus(const std::vector<SFileSpec>& files) override
    {
        log.push_back("focus " + std::to_string(files.size()));
    }
    int FeatureHandler_SetProgress(const Brusk::FileManager::ICallback::SInfo& info) override
    {
        // The cast drops any fraction, so 42 and 42.9 would both be logged as "progress 42".
        log.push_back("progress " + std::to_string(int(info.percent)));
        // The return value travels back through the handler to the feature that reported, which is
        // why a test can choose it.
        return answer;
    }

    // Not owned. Make has to set it before the first start or completion is reported, because
    // those two methods use it without a null check.
    CFeatureHandler* handler = nullptr;
    std::vector<std::string> log;
    int answer = 0;
};

// Make is called by each test rather than by a SetUp, because the set of enabled features differs
// between tests and is fixed when the handler is constructed.
class FeatureHandler : public ::testing::Test
{
protected:
    void Make(uint32_t enabled)
    {
        handler = std::make_unique<CFeatureHandler>(CFeatureSpec(enabled), owner);
        // Needed after every Make: a second call destroys the previous handler during the
        // assignment and would leave the owner with a dangling pointer.
        owner.handler = handler.get();
    }
    // The day is set through a static call and so outlives the handler. Handing in a default
    // wxDateTime, which is invalid, keeps a day fixed by one test from reaching the next.
    void TearDown() override { CFeatureHandler::S_SetTodayForTests(wxDateTime()); }

    CImages images;
    CModel model;
    COwner owner;
    // Declared last and therefore destroyed first, while the owner, the model and the images it
    // was given still exist.
    std::unique_ptr<CFeatureHandler> handler;
};
}  // namespace FeatureHandlerTests

using FeatureHandlerTests::FeatureHandler;

// Slot and bit have to convert both ways without loss: slot 6 gives 1 << 6 = 64, and 64 gives slot
// 6 again.
TEST_F(FeatureHandler, SlotOfEachBitIsItsBase2Logarithm)
{
    for (unsigned slot = 0; slot < CFeatureHandler::s_kSlotCnt; ++slot)
    {
        const uint32_t bit = CFeatureHandler::Index2Feature(slot);
        EXPECT_EQ(bit, 1u << slot);
        EXPECT_EQ(CFeatureHandler::Feature2Index(EFeatureSpec(bit)), slot);
        // The qualified name selects the project's log2 rather than the one of the C library. The
        // comparison has no tolerance, so a result slightly below 6 for 64 would fail.
        EXPECT_EQ(Brusk::ProtocolManager::log2(double(bit)), double(slot));
    }
}

// The six bits are 2 + 4 + 8 + 16 + 32 + 64 = 126. Bit 1, which is slot 0, belongs to no feature
// and is missing from the sum.
TEST_F(FeatureHandler, AllSixFeaturesFillSlotsOneToSix)
{
    Make(CFeatureSpec::s_kAll);
    EXPECT_EQ(CFeatureSpec::s_kAll, 126u);
    handler->Create(images, model);
    EXPECT_EQ(handler->Get(eFeature_None), nullptr);
    EXPECT_NE(dynamic_cast<CBackup*>(handler->Get(eFeature_Backup)), nullptr);
    EXPECT_NE(dynamic_cast<CBundle*>(handler->Get(eFeature_Bundle)), nullptr);
    EXPECT_NE(dynamic_cast<CReplace*>(handler->Get(eFeature_Replace)), nullptr);
    EXPECT_NE(dynamic_cast<CExport*>(handler->Get(eFeature_Export)), nullptr);
    EXPECT_NE(dynamic_cast<CProgramConvert*>(handler->Get(eFeature_ProgramConvert)), nullptr);
    EXPECT_NE(dynamic_cast<CBank*>(handler->Get(eFeature_Bank)), nullptr);
    for (unsigned slot = 1; slot < 7; ++slot)
    {
        const auto bit = EFeatureSpec(CFeatureHandler::Index2Feature(slot));
        // Get works in both directions: the inner call finds the feature of a bit, the outer one
        // searches for the bit of that feature. The round trip fails if a feature sits in a slot
        // other than its own.
        EXPECT_EQ(handler->Get(handler->Get(bit)), bit);
    }
    // The cast picks the overload that takes a feature. The answer for null has to differ from a
    // real bit, as an empty slot also holds null and could otherwise be taken for a match.
    EXPECT_EQ(handler->Get(static_cast<const CFeatureBase*>(nullptr)), CFeatureHandler::s_kNoSlot);

    // A second Create keeps the features it has.
    CFeatureBase* backup = handler->Get(eFeature_Backup);
    handler->Create(images, model);
    EXPECT_EQ(handler->Get(eFeature_Backup), backup);
}

// Mode 0 needs both unique names and comparison by date; if either is missing, the mode is 1. With
// the five cases below the expected pairs of partition and mode are (0,0), (1,1), (2,1) and (3,1),
// while the fifth partition is left out because the model does not mark it for backup.
TEST_F(FeatureHandler, BackupRegistersTheInBackupPartitionsWithTheirMode)
{
    struct SCase
    {
        const char* name;
        bool inBackup;
        bool namesMayRepeat;
        bool compareByDate;
        int mode;  // -1: not registered
    };
    const SCase cases[] = {
        {"unique names compared by date", true, false, true, 0},
        {"names that may repeat, compared by date", true, true, true, 1},
        {"unique names compared by checksum", true, false, false, 1},
        {"names that may repeat, compared by checksum", true, true, false, 1},
        {"not in the backup", false, false, true, -1},
    };
    std::vector<std::pair<uint32_t, int>> expected;
    for (const SCase& c : cases)
    {
        // Must run before AddImage, while the count still equals the number this case's image will
        // receive.
        if (c.mode >= 0)
            expected.push_back({images.GetPartitionCnt(), c.mode});
        images.AddImage(c.name, c.namesMayRepeat, c.compareByDate);
        model.AddPartition(c.name, c.inBackup);
    }
    model.OnConnect(images);
    // The default file name contains the current day, so the day is fixed here. Month and day both
    // have one digit, which makes the expected name prove the zero padding too.
    CFeatureHandler::S_SetTodayForTests(wxDateTime(9, wxDateTime::Apr, 2025));
    Make(eFeature_Backup);
    handler->Create(images, model);

    auto* backup = dynamic_cast<CBackup*>(handler->Get(eFeature_Backup));
    ASSERT_NE(backup, nullptr);
    const CBackup::SConfig& config = backup->GetConfig();
    std::vector<std::pair<uint32_t, int>> registered;
    for (const CBackup::SRegPartition& r : config.partitions)
        registered.push_back({r.partition, int(r.mode)});
    // Comparing vectors also checks the number and the order of the registrations, not just that
    // each is present.
    EXPECT_EQ(registered, expected);
    EXPECT_EQ(config.workingDir, "/work/folder");
    EXPECT_EQ(config.ext.GetString(), "tv3b");
    EXPECT_EQ(config.desc, "Test Backup");
    EXPECT_EQ(config.defaultName, "Backup 2025-04-09.tv3b");
}

// The image has unique names and is compared by date, so it would qualify for mode 0 if the model
// described it. An empty list therefore comes from the model alone, and it does not stop the
// feature from being created.
TEST_F(FeatureHandler, ModelWithoutBackupPartitionsStillGetsTheBackup)
{
    images.AddImage("Program", false, true);
    Make(CFeatureSpec::s_kAll);
    // The model of no connected instrument describes no partition.
    handler->Create(images);
    auto* backup = dynamic_cast<CBackup*>(handler->Get(eFeature_Backup));
    ASSERT_NE(backup, nullptr);
    EXPECT_TRUE(backup->GetConfig().partitions.empty());
}

// IsEnabled asks whether all bits of the value are enabled, so 0 passes with nothing to miss and 6
// passes as 2 + 4, but 3 fails on its bit 1. Verify asks whether the one feature named is present
// exactly when enabled: the disabled export passes before and after Create, the enabled backup
// only after. Values that name no single feature fail both times.
TEST_F(FeatureHandler, ValuesThatNameNoFeatureTouchNoSlot)
{
    struct SCase
    {
        const char* name;
        uint32_t value;
        bool enabled;
        bool verifyBefore;
        bool verifyAfter;
        bool exists;
    };
    // Export is the one feature left disabled.
    const SCase cases[] = {
        {"no bits", 0, true, false, false, false},
        {"bit 1 holds no feature", 1, false, false, false, false},
        {"slot 0 and backup together", 3, false, false, false, false},
        {"two enabled features together", 6, true, false, false, false},
        {"one past the last slot", 128, false, false, false, false},
        {"enabled backup", 2, true, false, true, true},
        {"disabled export", 16, false, true, true, false},
        {"enabled bank", 64, true, false, true, true},
    };
    // Leaves 126 - 16 = 110 as the enabled bits.
    Make(CFeatureSpec::s_kAll & ~uint32_t(eFeature_Export));
    for (const SCase& c : cases)
    {
        EXPECT_EQ(handler->IsEnabled(EFeatureSpec(c.value)), c.enabled) << c.name;
        EXPECT_EQ(handler->Verify(EFeatureSpec(c.value)), c.verifyBefore) << c.name;
    }
    handler->Create(images, model);
    for (const SCase& c : cases)
    {
        const auto value = EFeatureSpec(c.value);
        EXPECT_EQ(handler->Verify(value), c.verifyAfter) << c.name;
        EXPECT_EQ(handler->Get(value) != nullptr, c.exists) << c.name;
        // What follows expects calls without effect, which holds only for values that do not name
        // exactly one feature.
        if (c.value == eFeature_Backup || c.value == eFeature_Export || c.value == eFeature_Bank)
            continue;
        // With 3 or 6 the backup's bit is part of the value; neither marking it as working nor
        // destroying it may act on the backup through such a combination.
        handler->SetWorking(value, true);
        EXPECT_FALSE(handler->IsWorking(value)) << c.name;
        EXPECT_FALSE(handler->IsWorking()) << c.name;
        EXPECT_FALSE(handler->IsWorking(eFeature_Backup)) << c.name;
        handler->Destroy(value);
        EXPECT_NE(handler->Get(eFeature_Backup), nullptr) << c.name;
    }
}

TEST_F(FeatureHandler, ReportsReachTheOwnerWithTheFeatureBit)
{
    Make(CFeatureSpec::s_kAll);
    handler->Create(images, model);
    CFeatureBase* bank = handler->Get(eFeature_Bank);
    CFeatureBase* bundle = handler->Get(eFeature_Bundle);

    handler->Feature_OnStarted(bank);
    EXPECT_TRUE(handler->IsWorking(eFeature_Bank));
    EXPECT_EQ(handler->GetWorking(), bank);
    handler->Feature_OnStarted(bundle);
    // Bank, bit 64, started first, but bundle has bit 4. The choice goes by bit and not by the
    // order of starting.
    EXPECT_EQ(handler->GetWorking(), bundle) << "the lowest bit wins";
    handler->Feature_SetStatusLabel(bank, "Working");
    handler->Feature_ShowErrorDialog(bank, "Message", "Title");
    Brusk::FileManager::ICallback::SInfo info;
    info.percent = 42;
    // Differs from the owner's default of 0, so the 1 returned below can only have come from the
    // owner.
    owner.answer = 1;
    EXPECT_EQ(handler->Feature_SetProgress(bank, info), 1);
    handler->Feature_CancelEnable(bank, true);
    handler->Feature_SetFocus(bank, {SFileSpec(0, 1, 2), SFileSpec(0, 1, 3)});
    handler->Feature_OnCompleted(bundle);
    handler->Feature_OnCompleted(bank);
    EXPECT_FALSE(handler->IsWorking());

    // Each start and completion reads "idle": the owner hears of a start before the feature is
    // marked as working, and of a completion after the mark is cleared. Swapping either order in
    // the handler changes these lines.
    EXPECT_EQ(owner.log, (std::vector<std::string>{"started 64 idle", "started 4 idle", "status Working",
                                                   "dialog Message|Title", "progress 42", "cancel on", "focus 2",
                                                   "completed 4 idle", "completed 64 idle"}));
}

// Closing must not depend on a feature having finished: in the second pass Replace is started and
// never completed, and its working mark still has to go along with the feature.
TEST_F(FeatureHandler, ClosingDeletesEveryFeatureWithOrWithoutAWorkingOne)
{
    for (const bool working : {false, true})
    {
        SCOPED_TRACE(working ? "a feature works" : "no feature works");
        Make(CFeatureSpec::s_kAll);
        handler->Create(images, model);
        if (working)
            handler->Feature_OnStarted(handler->Get(eFeature_Replace));
        handler->OnError("failed");
        handler->OnClose();
        EXPECT_FALSE(handler->IsWorking());
        EXPECT_EQ(handler->GetWorking(), nullptr);
        for (unsigned slot = 0; slot < 7; ++slot)
            EXPECT_EQ(handler->Get(EFeatureSpec(CFeatureHandler::Index2Feature(slot))), nullptr);
        // The backup is still enabled but its slot is empty now, and that mismatch makes Verify
        // fail.
        EXPECT_FALSE(handler->Verify(eFeature_Backup));
    }
}

// Create is left out on purpose: every feature is enabled, yet no slot holds one. Each forwarding
// call then has to answer by itself instead of using a null feature, with 1, false, 0xFFFFFFFF or
// an empty list depending on its return type.
TEST_F(FeatureHandler, ForwardingWithoutTheFeatureRefuses)
{
    Make(CFeatureSpec::s_kAll);
    const SFileSpec file(0, 0, 0);
    const auto bundle = Brusk::FileManager::CLocalFile::S_GetPtr("/nonexistent/bundle.tv3b");
    EXPECT_EQ(handler->Backup(), 1);
    EXPECT_EQ(handler->Restore(), 1);
    EXPECT_EQ(handler->Export(), 1);
    EXPECT_EQ(handler->Bundle_Upload({file}, bundle, 0), 1);
    CLocalFileCollection downloaded;
    EXPECT_EQ(handler->Bundle_Download(bundle, file, downloaded), 1);
    EXPECT_FALSE(handler->Bank_Download(CLocalFileCollection(), file));
    EXPECT_EQ(handler->Bank_GetDestination(), 0xFFFFFFFFu);
    EXPECT_EQ(handler->Bank_GetFileList().GetCnt(), 0u);
    EXPECT_EQ(handler->Replace(file), 1);
    EXPECT_EQ(handler->Replace(file, bundle, Brusk::FileManager::Util::SChosenSound()), 1);
    EXPECT_EQ(handler->Relink(file), 1);
    EXPECT_EQ(handler->RelinkDep({file}, 0), 1);
    EXPECT_EQ(handler->Hack_ProgramConvert({1, 2}), 1);
}
