/*
 * Gives rule and dependency code a command object that has real CPartition contents but no
 * instrument behind it. Tests call AddImage once per partition, fill the partitions with files
 * made by File, and call Connect when the images are in place. Code under test then reads them
 * through GetPartition, GetPartitionConst and GetPartitionCnt. Requests that would change or
 * transfer something return an error at once and leave the images as they were.
 */
#pragma once

// Partition images behind a file-command interface whose commands are never
// run; Connect tells the current model which partition each image stands for.

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/Product/Product.h"

#include <memory>
#include <vector>

namespace RulesTests
{
using namespace Brusk::FileManager;
namespace PFT = Pellix::Protocol::FileTransfer;
using CInstrFile = Brusk::Protocol::FileTransfer::CFile;

// State is limited to the image list and the working folder. A test that needs different content
// changes the partitions directly, as no command does it.
class CFakeCommand : public ICommandEx
{
public:
    // The callback is refused and not kept, so nothing will be reported through it.
    EResult RegisterCallback(unsigned, ICallback*) override { return kResult_GenericError; }
    EResult DownloadAsyncEx(SDownloadSpec const&, CLocalFileCollection const&, EReplace) override
    {
        return kResult_GenericError;
    }
    EResult DownloadAsyncStrict(SDownloadSpec const&, CLocalFileCollection const&, EReplace) override
    {
        return kResult_GenericError;
    }
    EResult UploadAsync(SFileSpecList const&, EFolderMode, Brusk::FileSystem::CFolder const&) override
    {
        return kResult_GenericError;
    }
    EResult UploadStreamAsync(SFileSpec const&, Brusk::Stream::IOutput*) override { return kResult_GenericError; }
    EResult DeleteAsync(SFileSpecList const&) override { return kResult_GenericError; }
    EResult SwapAsync(SFileSpecList const&, SFileSpecList const&) override { return kResult_GenericError; }
    EResult MoveAsync(SFileSpecList const&, SFileSpecList const&) override { return kResult_GenericError; }
    EResult CopyAsync(SFileSpecList const&, SFileSpecList const&) override { return kResult_GenericError; }
    EResult SetFilePropsAsync(uint32_t, SFileSpecList const&, wxArrayString const&,
                              std::vector<unsigned> const&) override
    {
        return kResult_GenericError;
    }
    EResult EraseDeletedBlocksAsync(unsigned) override { return kResult_GenericError; }
    EResult FormatAsync(unsigned) override { return kResult_GenericError; }
    EResult GetDependencyAsync(SFileSpecList const&) override { return kResult_GenericError; }
    EResult SetDependencyAsync(SFileSpec const&, std::vector<SDepSpec> const&) override
    {
        return kResult_GenericError;
    }
    EResult GetPartitionStateAndFileListAsync(unsigned) override { return kResult_GenericError; }
    EResult SetFocusAsync(SFileSpec const&) override { return kResult_GenericError; }
    EResult GetFocusAsync(unsigned) override { return kResult_GenericError; }
    wxString GetDetailedErrorString() const override { return wxString(); }

    // Reports a connection from the start, whether or not Connect has been called.
    bool IsConnected() const override { return true; }
    // Valid partition numbers run from 0 to one below this count.
    unsigned GetPartitionCnt() const override { return unsigned(m_images.size()); }
    wxString GetSubFolderName(EFolderMode, unsigned, unsigned) const override { return wxString(); }
    wxString GetWorkingDir() const override { return m_workingDir; }
    void SetWorkingDir(wxString const& folder) override { m_workingDir = folder; }
    // Returns null for a number past the last image: with two images, 1 is found and 2 is not. The
    // fake keeps ownership, so callers must not delete the result.
    CPartition* GetPartition(unsigned partition) override
    {
        return partition < m_images.size() ? m_images[partition].get() : nullptr;
    }
    CPartition const* GetPartitionConst(unsigned partition) const override
    {
        return partition < m_images.size() ? m_images[partition].get() : nullptr;
    }
    EResult GetPartitionStatesAndFileListsAsync() override { return kResult_GenericError; }
    bool IsCancelSupported(ICallback::ECommand) const override { return false; }
    bool Queue_IsLocked() const override { return false; }
    // The lock is refused, so code that needs the queue to itself cannot go ahead with this fake.
    bool Queue_Lock() override { return false; }
    bool Queue_UnLock() override { return false; }
    bool Queue_Abort() override { return false; }
    // Refuses whatever files it is given and leaves the text argument unchanged.
    bool PreDownload_IsExtsOk(unsigned, CLocalFileCollection const&, wxString&) const override { return false; }
    EResult DownloadBankAsync(CLocalFileCollection const&, unsigned, unsigned) override
    {
        return kResult_GenericError;
    }

    // A registered image named like the model partition it stands for.
    CPartition& AddImage(wxString const& name)
    {
        Brusk::Protocol::FileTransfer::CPartInfo info;
        // Taken before the image is appended, so the number equals its index in the list: the
        // first image gets 0, the next 1.
        info.m_partition = unsigned(m_images.size());
        info.m_props.m_name = name;
        info.m_props.m_bankCnt = 8;
        // Names the banks from "Bank A" to "Bank H". Bank 2 is thus "Bank C", a name the expected
        // texts in the rule tests depend on.
        for (unsigned bank = 0; bank < 8; ++bank)
            info.m_props.m_banks[bank].SetBankName_UI(wxString::Format(wxS("Bank %c"), char('A' + bank)));
        // Each partition has its own allocation, so references returned earlier stay valid when
        // the vector grows.
        m_images.push_back(std::make_unique<CPartition>());
        m_images.back()->SetInfo(info);
        return *m_images.back();
    }

    // Builds a file without adding it to a partition; the caller does that with AddFile, which
    // should match the partition number given here. The fixed default date keeps results
    // independent of the clock.
    static CInstrFile File(unsigned partition, unsigned bank, unsigned location, wxString const& name,
                           unsigned crc = 0xFFFFFFFF, wxDateTime const& date = wxDateTime(1, wxDateTime::Jan, 2020))
    {
        return CInstrFile(SFileSpec(partition, bank, location), name, crc, 100, Brusk::FileSystem::CFileType::s_kTSMP,
                          date, 200, 0, 0, PFT::eFileStatusOK);
    }

    // Tells the model which of its partitions each image stands for.
    void Connect() { Brusk::Product::Get()->OnConnect(*this); }

private:
    // The index is the partition number, so entries must not be reordered or removed.
    std::vector<std::unique_ptr<CPartition>> m_images;
    wxString m_workingDir;
};
}  // namespace RulesTests
