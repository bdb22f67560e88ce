#pragma once

// The steps a librarian pane reaches outside the views: the conversion of
// dropped sample files, the restore of missing dependencies, the conversion of
// program files of other models and the Sound Library's download list. Each is
// a narrow interface with a default that does nothing; the real ones are
// registered at start-up, and tests register fakes.

#include "External/Brusk/FileManager/Repair/Listeners.h"
#include "instrument-protocol/Common/InstrumentId.h"
#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <wx/string.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace Brusk::FileManager
{
class CLocalFileCollection;
class ICommandEx;
}  // namespace Brusk::FileManager

namespace Brusk::FileManager::View
{
using SPaneSpec = Pellix::Protocol::FileTransfer::SFileSpec;

// Brings dropped sample files into the generation the connected model takes.
class ITranscodeStep
{
public:
    enum EMode
    {
        kModeAsk = 0,  // ask the user before converting
        kModeSilent = 1
    };
    enum EAnswer
    {
        kNothingToConvert = 1,
        kStarted = 2,  // TranscodeHelper_OnDone follows
        kDeclined = 3,
        kCannotStart = 4  // GetErrorText says why
    };

    virtual ~ITranscodeStep() = default;
    virtual int OnFilesDropped(const CLocalFileCollection& files, EMode mode) = 0;
    virtual wxString GetErrorText() const = 0;
};

// Fetches missing dependencies from the Sound Library and downloads them.
class IRestoreStep
{
public:
    enum EResult
    {
        kRestoreStarted = 0,
        kRestoreNotReady = 2
    };

    virtual ~IRestoreStep() = default;
    virtual void Hack_ConnectCommandEx(ICommandEx* command) = 0;
    virtual int RestoreFiles(const std::set<Util::SRepairFile>& files, const std::set<SPaneSpec>& programs,
                             unsigned partition) = 0;
};

// Converts program and bundle files of other models for the connected one.
class IProgramConverter
{
public:
    virtual bool ProgramRequiresConversion(Pellix::EInstrumentId target, const std::string& extension) = 0;
    // Appends the converted files to out; 0 converted, 1 with remarks, 2 or more failed or cancelled.
    virtual int ConvertFiles(const wxString& entityWord, Pellix::EInstrumentId target,
                             const CLocalFileCollection& in, CLocalFileCollection& out) = 0;
    virtual bool IsBundleExtension(Pellix::EInstrumentId target, const std::string& extension) = 0;
    virtual bool IsKeepDependencies(Pellix::EInstrumentId target, const std::string& extension) = 0;

protected:
    ~IProgramConverter() = default;
};

// The Sound Library's list of downloads to the instrument.
class IDownloadLog
{
public:
    // Both return how many entries they added.
    virtual unsigned AddBundleFilesToDownloadLog() = 0;
    virtual unsigned AddDroppedFilesToDownloadLog(const CLocalFileCollection& files) = 0;

protected:
    ~IDownloadLog() = default;
};

using TranscodeStepFactory = std::function<std::unique_ptr<ITranscodeStep>(Util::ITranscodeHelper& owner)>;
using RestoreStepFactory = std::function<std::unique_ptr<IRestoreStep>(Util::IRestore& owner)>;

// Registration, on the GUI thread; an empty factory or a null pointer puts the default back.
void RegisterTranscodeStep(TranscodeStepFactory factory);
void RegisterRestoreStep(RestoreStepFactory factory);
void RegisterProgramConverter(IProgramConverter* converter);
void RegisterDownloadLog(IDownloadLog* log);

// What a pane uses: the registered step, or the default (nothing to convert,
// restore not ready, no program needs conversion, nothing logged).
std::unique_ptr<ITranscodeStep> MakeTranscodeStep(Util::ITranscodeHelper& owner);
std::unique_ptr<IRestoreStep> MakeRestoreStep(Util::IRestore& owner);
IProgramConverter& GetProgramConverter();
IDownloadLog& GetDownloadLog();
}  // namespace Brusk::FileManager::View
