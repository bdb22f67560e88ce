#pragma once

// What a dialog that takes sample files for a partition derives from: the
// files the user picks pass through the conversion step before the dialog
// takes them.

#include "External/Brusk/FileManager/Repair/TranscodeHelper.h"

#include <memory>

namespace Brusk::FileManager
{
class ICommandEx;
}

namespace Brusk::FileManager::Util
{
class CDlgTranscodeBase : public ITranscodeHelper
{
public:
    CDlgTranscodeBase(const ICommandEx& command, unsigned partition);
    virtual ~CDlgTranscodeBase();
    CDlgTranscodeBase(const CDlgTranscodeBase&) = delete;
    CDlgTranscodeBase& operator=(const CDlgTranscodeBase&) = delete;

    void TranscodeHelper_OnDone(EResult result, const CLocalFileCollection& files) override;
    void TranscodeHelper_OnText(const wxString& text) override;
    void TranscodeHelper_OnProgress(unsigned int percent) override;

    // The deriving dialog ignores OK, Cancel and closing while this holds.
    bool IsTranscoding() const { return m_transcoding; }
    // The file chooser of the partition's own file kinds; several files when selection holds.
    void ShowDownloadDialog(bool selection);
    void OnFileList(const CLocalFileCollection& files);

protected:
    virtual void DlgTranscodeBase_OnText(const wxString& text) = 0;
    virtual void DlgTranscodeBase_EnableUI(bool enable) = 0;
    virtual void DlgTranscodeBase_SetFiles(const CLocalFileCollection& files) = 0;

    const ICommandEx& m_command;
    unsigned m_partition;

private:
    std::unique_ptr<CTranscodeHelper> m_helper;
    bool m_transcoding = false;
};
}  // namespace Brusk::FileManager::Util
