#include "External/Brusk/FileManager/View/PaneServices.h"

namespace Brusk::FileManager::View
{
namespace
{
class CNoTranscode final : public ITranscodeStep
{
public:
    // This answer sends a drop straight on to the substitute offer and the download.
    int OnFilesDropped(const CLocalFileCollection&, EMode) override { return kNothingToConvert; }
    wxString GetErrorText() const override { return {}; }
};

class CNoRestore final : public IRestoreStep
{
public:
    void Hack_ConnectCommandEx(ICommandEx*) override {}
    int RestoreFiles(const std::set<Util::SRepairFile>&, const std::set<SPaneSpec>&, unsigned) override
    {
        return kRestoreNotReady;
    }
};

// Since no file is said to require conversion, the drop never reaches ConvertFiles, whose 2 would
// count as cancelled.
class CNoConverter final : public IProgramConverter
{
public:
    bool ProgramRequiresConversion(Pellix::EInstrumentId, const std::string&) override { return false; }
    int ConvertFiles(const wxString&, Pellix::EInstrumentId, const CLocalFileCollection&,
                     CLocalFileCollection&) override
    {
        return 2;
    }
    bool IsBundleExtension(Pellix::EInstrumentId, const std::string&) override { return false; }
    bool IsKeepDependencies(Pellix::EInstrumentId, const std::string&) override { return true; }
};

class CNoLog final : public IDownloadLog
{
public:
    unsigned AddBundleFilesToDownloadLog() override { return 0; }
    unsigned AddDroppedFilesToDownloadLog(const CLocalFileCollection&) override { return 0; }
};

struct SRegistry
{
    TranscodeStepFactory transcode;
    RestoreStepFactory restore;
    // Converter and log are borrowed, not owned, so they must outlive their registration.
    IProgramConverter* converter = nullptr;
    IDownloadLog* log = nullptr;
};

SRegistry& Registry()
{
    // Built on first use, so registering from a static initialiser elsewhere does not depend on
    // initialisation order.
    static SRegistry registry;
    return registry;
}
}  // namespace

void RegisterTranscodeStep(TranscodeStepFactory factory)
{
    Registry().transcode = std::move(factory);
}

void RegisterRestoreStep(RestoreStepFactory factory)
{
    Registry().restore = std::move(factory);
}

void RegisterProgramConverter(IProgramConverter* converter)
{
    Registry().converter = converter;
}

void RegisterDownloadLog(IDownloadLog* log)
{
    Registry().log = log;
}

std::unique_ptr<ITranscodeStep> MakeTranscodeStep(Util::ITranscodeHelper& owner)
{
    if (Registry().transcode)
        return Registry().transcode(owner);
    return std::make_unique<CNoTranscode>();
}

std::unique_ptr<IRestoreStep> MakeRestoreStep(Util::IRestore& owner)
{
    if (Registry().restore)
        return Registry().restore(owner);
    return std::make_unique<CNoRestore>();
}

IProgramConverter& GetProgramConverter()
{
    static CNoConverter none;
    return Registry().converter ? *Registry().converter : none;
}

IDownloadLog& GetDownloadLog()
{
    static CNoLog none;
    return Registry().log ? *Registry().log : none;
}
}  // namespace Brusk::FileManager::View
