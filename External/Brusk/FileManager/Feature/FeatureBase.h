#pragma once

// The common base of the user-level features, and the owner interface
// through which a feature reports its start and end, texts, progress, the
// cancel button and the files the views are to select.

#include "External/Brusk/FileManager/Command/Callback.h"

#include <vector>

namespace Brusk::FileManager
{
class ICommandEx;
}

namespace Brusk::FileManager::Feature
{
class CFeatureBase;

// Nothing is ever deleted through this interface.
class IFeature
{
public:
    virtual void Feature_OnStarted(CFeatureBase* feature) = 0;
    virtual void Feature_OnCompleted(CFeatureBase* feature) = 0;
    virtual void Feature_SetStatusLabel(CFeatureBase* feature, const wxString& text) = 0;
    virtual void Feature_ShowErrorDialog(CFeatureBase* feature, const wxString& message, const wxString& caption) = 0;
    // 1 when the user pressed the cancel button, else 0.
    virtual int Feature_SetProgress(CFeatureBase* feature, const ICallback::SInfo& info) = 0;
    virtual void Feature_CancelEnable(CFeatureBase* feature, bool enable) = 0;
    virtual void Feature_SetFocus(CFeatureBase* feature, const std::vector<SFileSpec>& files) = 0;

protected:
    ~IFeature() = default;
};

class CFeatureBase : public ICallback
{
public:
    CFeatureBase(ICommandEx& command, IFeature& owner) : m_command(command), m_owner(owner) {}
    ~CFeatureBase() override;

    // The connection calls these on the working feature.
    virtual void OnReady() = 0;
    virtual void OnBusy() = 0;
    virtual void OnClose() = 0;
    virtual void OnError(const wxString& text) = 0;

protected:
    ICommandEx& m_command;
    IFeature& m_owner;
};

// What the features do until they are built: every report is ignored.
class CFeatureStandIn : public CFeatureBase
{
public:
    using CFeatureBase::CFeatureBase;

    void OnReady() override {}
    void OnBusy() override {}
    void OnClose() override {}
    void OnError(const wxString&) override {}
    void OnState(unsigned, EState, const wxString&) override {}
    void OnCommandStarted(unsigned, ECommand, const wxString&) override {}
    bool OnCommandProgress(unsigned, ECommand, const SInfo&) override { return false; }
    void OnCommandCompleted(const SCmdInfo&) override {}
    void OnPartitionState(unsigned, EResult, const Protocol::FileTransfer::CPartInfo&,
                          const Protocol::FileTransfer::CFilePtrList&, const wxString&, bool) override
    {
    }
    void OnFileState(unsigned, const Protocol::FileTransfer::CFile&) override {}
};
}  // namespace Brusk::FileManager::Feature
