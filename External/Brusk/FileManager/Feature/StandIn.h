/*
 * Overrides the report handlers of CFeatureBase with bodies that read no argument and store
 * nothing, so the reports may arrive in any order or repeat without changing this class.
 */
#pragma once

// What the features not built yet do: every report is ignored.

#include "External/Brusk/FileManager/Feature/Feature.h"

namespace Brusk::FileManager::Feature
{
// Adds no data members, and inherits the base's constructors, so it is built with the same
// arguments.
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
    // The one report that returns an answer: false, whatever the command or its progress.
    bool OnCommandProgress(unsigned, ECommand, const SInfo&) override { return false; }
    void OnCommandCompleted(const SCmdInfo&) override {}
    // Keeps no pointer from the file list, so nothing here dangles when the partition is read
    // again.
    void OnPartitionState(unsigned, EResult, const Protocol::FileTransfer::CPartInfo&,
                          const Protocol::FileTransfer::CFilePtrList&, const wxString&, bool) override
    {
    }
    void OnFileState(unsigned, const Protocol::FileTransfer::CFile&) override {}
};
}  // namespace Brusk::FileManager::Feature
