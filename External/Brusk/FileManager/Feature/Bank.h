#pragma once

// Bank download: the user picks files (or a folder of banks), the bank they
// go to and whether they are added to it or replace what it holds.

#include "External/Brusk/FileManager/Feature/Feature.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"

#include <memory>

namespace Brusk::FileManager::Feature
{
// The bank download dialog as the feature drives it (CDlgBankDownload).
class IDlgBankDownload
{
public:
    virtual ~IDlgBankDownload() = default;
    virtual wxDialog& GetDialog() = 0;
    // -2 all banks.
    virtual int GetDestinationBank() const = 0;
    virtual bool IsReplaceBank() const = 0;
    // The files to download.
    virtual const CLocalFileCollection& GetFileList() const = 0;
};

// The dialog lives above this component, with the sample conversion step it
// derives from; its component installs the maker when the program starts.
// Without one a bank download does nothing.
class IBankDialogMaker
{
public:
    virtual std::unique_ptr<IDlgBankDownload> NewDlgBankDownload(const CLocalFileCollection& files,
                                                                 const wxString& entity, const ICommandEx& command,
                                                                 unsigned partition, unsigned bank) = 0;

protected:
    ~IBankDialogMaker() = default;
};

void SetBankDialogMaker(IBankDialogMaker* maker);

class CBank : public CFeatureBase
{
public:
    enum EDownload : int
    {
        kResult_Nothing = 0,  // cancelled, or the bank replacement started
        kResult_Add = 1,      // the caller downloads GetFileList into GetDestination
        kResult_Failed = 3,   // the bank replacement could not be started
    };

    CBank(ICommandEx& command, IFeature& owner) : CFeatureBase(command, owner) {}

    // The work happens inside Download, and the file manager carries out a
    // replacement of the bank; only its interruption is followed here.
    void OnState(unsigned partition, EState state, const wxString& text) override;
    using ICallback::OnState;
    void OnCommandStarted(unsigned, ECommand, const wxString&) override {}
    bool OnCommandProgress(unsigned, ECommand, const SInfo&) override { return false; }
    void OnCommandCompleted(const SCmdInfo&) override {}
    void OnPartitionState(unsigned, EResult, const Protocol::FileTransfer::CPartInfo&,
                          const Protocol::FileTransfer::CFilePtrList&, const wxString&, bool) override
    {
    }
    void OnFileState(unsigned, const Protocol::FileTransfer::CFile&) override {}
    void OnReady() override {}
    void OnBusy() override {}
    void OnClose() override {}
    void OnError(const wxString&) override {}

    // Runs the dialog for the partition and bank of address (its location is
    // not used) with files as the first source list.
    int Download(const CLocalFileCollection& files, const SFileSpec& address);
    // The bank of the last confirmed choice; all banks read as -1.
    int GetDestination() const { return m_destination == kAllBanks ? -1 : m_destination; }
    const CLocalFileCollection& GetFileList() const { return m_files; }

    static constexpr int kAllBanks = -2;

private:
    int m_destination = -1;
    CLocalFileCollection m_files;
    // Partitions whose reports this feature hears, one bit each.
    uint32_t m_listening = 0;
    // A replacement of a bank the connection has taken, until the file
    // manager reports its end.
    bool m_running = false;
    // The download ended on a failure with no other state since: a
    // disconnection next is still its own.
    bool m_failedAsItWent = false;
};
}  // namespace Brusk::FileManager::Feature
