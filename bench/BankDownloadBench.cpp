// The bank download dialog over 2,000 sample files laid out in a bank folder,
// half of them already on the instrument under the same names: the first
// SetFiles of a new list (every header read, the checksums of the files whose
// names the instrument holds computed, compared and shown) is the reference;
// a later OnChange (the add or replace choice changed: the list re-filtered
// against the instrument and shown again) is our figure.
// Goal: a re-filter costs at most 5% of the first SetFiles.
// Needs a display (run it under xvfb-run where there is none).
#include "External/Brusk/FileManager/BankDialog/DlgBankDownload.h"
#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/FileManager/Rules/tests/FakeCommand.h"
#include "External/Brusk/FileStream/tests/FileStreamFixtures.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "bench/BestTime.h"
#include "bench/GuiBench.h"

#include <wx/filename.h>
#include <wx/radiobut.h>

#include <cstdio>

namespace BankDownloadBench
{
using namespace RulesTests;
using namespace FileStreamFixtures;
using Brusk::FileManager::Feature::CDlgBankDownload;
using BenchSupport::BestSeconds;
using BenchSupport::BestSecondsPerRun;

constexpr unsigned kSampLib = 1;
constexpr unsigned kFiles = 2000;

class CCommand : public CFakeCommand
{
public:
    bool PreDownload_IsExtsOk(unsigned, CLocalFileCollection const&, wxString&) const override { return true; }
};

int Run()
{
    if (Brusk::Product::Set(Brusk::Product::SCaps{39, 120, 400, 9, 1}) != 0)
    {
        std::fprintf(stderr, "the model is not available\n");
        return 1;
    }
    CCommand command;
    for (const wchar_t* name : {L"Piano", L"Samp Lib", L"Program"})
        command.AddImage(name);
    command.Connect();
    CPartition& samples = *command.GetPartition(kSampLib);
    auto& props = samples.GetProps();
    props.m_blockSize = 4096;
    // The instrument lists checksums and files are compared by date, then
    // by checksum where the dates differ.
    props.m_crcSupported = true;
    props.m_flag8 = true;
    for (unsigned bank = 0; bank < props.m_bankCnt; ++bank)
    {
        props.m_banks[bank].SetBankName(wxString::Format(wxS("Bank %c"), char('A' + bank)));
        props.m_banks[bank].SetEntryCnt(4096);
    }
    samples.GetState().m_freeBlocks = 1u << 24;
    for (unsigned i = 0; i < kFiles; i += 2)
        samples.AddFile(CFakeCommand::File(kSampLib, 1, i / 2, wxString::Format(wxS("S%04u"), i), 0x12345678));

    Brusk::FileSystem::CTempFolder dir(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    const wxString folder = props.m_banks[0].GetBankName_FS();
    wxFileName::Mkdir(dir.GetDir() + wxS("/") + folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    wxArrayString paths;
    for (unsigned i = 0; i < kFiles; ++i)
    {
        SVbin v;
        v.type = "tsmp";
        v.bank = 0;
        v.entry = uint16_t(i);
        v.payload = Bytes(16 * 1024, uint8_t(i));
        paths.Add(WriteFile(dir, (folder + wxString::Format(wxS("/S%04u.tsmp"), i)).ToStdString(), MakeVbin(v)));
    }
    const auto fresh = [&] {
        CLocalFileCollection files;
        for (const wxString& path : paths)
            files.Add(Brusk::FileManager::CLocalFile::S_GetPtr(path));
        return files;
    };

    CDlgBankDownload dialog(CLocalFileCollection(), wxS("sample"), command, kSampLib, 0,
                            CDlgBankDownload::kAction_Add);
    CLocalFileCollection files;
    const bool met = BenchSupport::MeasureUntilMet("bench_bank_download", [&] {
        const double first = BestSeconds([&] { dialog.SetFiles(files); }, 3, [&] { files = fresh(); });
        std::printf("(%u of %u files to download, %u differ)\n", dialog.GetFileList().GetCnt(), kFiles,
                    dialog.GetSourceModel().GetDiffs().GetCnt());
        bool replace = false;
        // A re-filter takes about a millisecond: each timing adds up as many as
        // it takes to stand above the machine's noise, the choice turned about
        // before each.
        const double change = BestSecondsPerRun(
            [&] {
                (replace ? dialog.GetReplaceRadio() : dialog.GetAddRadio())->SetValue(true);
                dialog.OnChange();
            },
            5, [&] { replace = !replace; });
        const bool refiltered = change <= 0.05 * first;
        std::printf("%-40s ours %9.2f ms   reference %9.2f ms   ratio %5.1f%%   goal <= 5%%%s\n",
                    "re-filter (OnChange) vs first SetFiles", change * 1e3, first * 1e3, 100.0 * change / first,
                    refiltered ? "" : "  MISSED");
        return refiltered;
    });
    return met ? 0 : 1;
}

}  // namespace BankDownloadBench

wxIMPLEMENT_APP_NO_MAIN(BenchSupport::CBenchApp);

int main(int argc, char** argv)
{
    return BenchSupport::RunWithToolkit(argc, argv, "bench_bank_download", BankDownloadBench::Run);
}
