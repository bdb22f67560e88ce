// The sound-list export of a Vorta 4 at 1,000, 10,000 and 30,000 files, half
// of them samples and half programs using two samples each: both tables
// written as HTML files, as one export does, beside a reference from the same
// run that writes the same rows as plain text lines. Prints each at 1x, 10x
// and 30x with its growth (goal: 30x at most 40 times 1x).
#include "External/Brusk/Application/AppExit.h"
#include "External/Brusk/FileManager/Rules/DepHelpers.h"
#include "External/Brusk/FileManager/Rules/tests/FakeCommand.h"
// After the command's types it names.
#include "External/Brusk/FileManager/Feature/Export.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/Product/ProductBase.h"
#include "bench/BestTime.h"

#include <wx/ffile.h>
#include <wx/init.h>

#include <cstdio>
#include <memory>

namespace ExportBench
{
using namespace Brusk::FileManager;
using RulesTests::CFakeCommand;
namespace PFT = Pellix::Protocol::FileTransfer;

// Builds an instrument image in memory, times an HTML export of it against a plain text dump, and
// judges how the time grows over three sizes. main sets the product first, then fills one SImages
// per size and hands it to ExportOnce and ReferenceOnce, so building the image stays out of both
// figures. The partition numbers that SImages finds tie the two functions to the product's own
// partitions. A running number i becomes bank i / 1000 and location i % 1000, so 12345 lands in
// bank 12, location 345.
constexpr unsigned kPerBank = 1000;

// Program and sample partitions as the model numbers them.
struct SImages
{
    CFakeCommand command;
    unsigned program = 0, samples = 0;

    explicit SImages(unsigned files)
    {
        // ExportOnce uses a partition's number both for this image and for the product's
        // partition, so the order of the names has to agree with the product's numbering.
        for (const char* name : {"Program", "Piano", "Samp Lib", "Synth Preset"})
            command.AddImage(wxString::FromUTF8(name));
        command.Connect();
        for (unsigned p = 0; p < command.GetPartitionCnt(); ++p)
        {
            const wxString name = command.GetPartitionConst(p)->GetName();
            if (name == "Program")
                program = p;
            else if (name == "Samp Lib")
                samples = p;
        }
        command.GetPartition(program)->GetProps().m_depsSupported = true;
        const unsigned half = files / 2;
        for (unsigned i = 0; i < half; ++i)
        {
            command.GetPartition(samples)->AddFile(
                CFakeCommand::File(samples, i / kPerBank, i % kPerBank, wxString::Format("Sample %05u", i)));
            RulesTests::CInstrFile prog =
                CFakeCommand::File(program, i / kPerBank, i % kPerBank, wxString::Format("Program %05u", i));
            std::vector<PFT::SDepSpec> deps(2);
            for (unsigned k = 0; k < 2; ++k)
            {
                // The first sample has the program's own number, the second is scattered: with
                // half = 500, program 100 uses samples 100 and 701 % 500 = 201. At the three sizes
                // used, half shares no factor with 7, so every sample gets exactly two users, and
                // half is even, so a program's two samples always differ.
                const unsigned used = k == 0 ? i : (i * 7 + 1) % half;
                deps[k].refKind = PFT::SDepSpec::eRefByAddress;
                deps[k].status = 0;
                deps[k].partition = samples;
                deps[k].bank = used / kPerBank;
                deps[k].location = used % kPerBank;
            }
            prog.SetDeps(deps);
            prog.SetDepState(Brusk::Protocol::FileTransfer::eDepStateValid);
            command.GetPartition(program)->AddFile(prog);
        }
    }
};

double ExportOnce(SImages& images, const wxString& folder)
{
    return BenchSupport::BestSeconds(
        [&] {
            // Built inside the timed step, so its cost counts as part of the export. Both
            // exporters receive its address, so it has to outlive the loop below.
            const Util::CReferenceIndex references(images.command);
            for (unsigned p : {images.program, images.samples})
            {
                Feature::Export::CExportHTML exporter(p, images.command, *Brusk::Product::Get()->GetPartition(p));
                exporter.SetReferences(&references);
                exporter.Export(folder + wxString::Format("/list%u.html", p));
            }
        },
        3);
}

// Every row's cells as one text line, through the same formatted values.
double ReferenceOnce(SImages& images, const wxString& folder)
{
    return BenchSupport::BestSeconds(
        [&] {
            for (unsigned p : {images.program, images.samples})
            {
                // The file closes when out leaves scope at the end of the pass, so opening,
                // writing and closing all count in the reference.
                wxFFile out(folder + wxString::Format("/plain%u.txt", p), "wb");
                const CPartition* image = images.command.GetPartitionConst(p);
                for (auto it = image->Begin(); it != image->End(); ++it)
                {
                    const Brusk::Protocol::FileTransfer::CFile& file = *it->second;
                    out.Write(wxString::Format("%s\t%u\t%u\t%s\t%u\t%u\n", image->GetName(), file.GetBank(),
                                               file.GetEntry(), file.GetName(), file.GetVersion(), file.GetSize()));
                }
            }
        },
        3);
}
}  // namespace ExportBench

int main()
{
    using namespace ExportBench;
    wxInitializer init;
    Brusk::FileSystem::CTempFolder work(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    Brusk::CInstrumentList::S_SetFileNameForTests(work.GetDir() + "/names.xml");
    // Has to come before the measuring, because ExportOnce asks the current product for its
    // partitions. A result other than 0 ends the program with status 1.
    if (Brusk::Product::Set(Brusk::Product::SCaps{46, 301, 12, 10, 0}) != 0)
    {
        std::printf("bench_export: no Vorta 4 model\n");
        return 1;
    }
    const unsigned sizes[3] = {1000, 10000, 30000};
    const bool met = BenchSupport::MeasureUntilMet("bench_export", [&] {
        // Made anew on each call of this lambda, so a repeated measurement starts without figures
        // from the one before.
        BenchSupport::SScaling row{"export both tables as HTML", {}};
        for (int s = 0; s < 3; ++s)
        {
            SImages images(sizes[s]);
            row.ours[s] = ExportOnce(images, work.GetDir());
            row.reference[s] = ReferenceOnce(images, work.GetDir());
        }
        return BenchSupport::PrintScaling(row, sizes, "files");
    });
    Brusk::CAppExit::S_OnAppExit();
    return met ? 0 : 1;
}
