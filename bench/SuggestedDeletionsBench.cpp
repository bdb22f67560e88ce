// Suggested deletions on a 2,000-file sample partition used by 500 programs,
// most candidates unused and sharing scores, for shortfalls of 10 MiB and 1
// GiB. Beside it a reference from the same run: a stable sort of scores of
// the same spread over the full pool, repeated as often as Populate sorted.

#include "External/Brusk/FileManager/Feature/SuggestedFileList.h"
#include "External/Brusk/FileManager/Feature/tests/FeatureFakes.h"
#include "bench/BestTime.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
using namespace FeatureTests;
using Brusk::FileManager::Util::CSuggestedFileList;

constexpr unsigned kFiles = 2000, kPrograms = 500, kBanks = 10, kUsed = 300;

// Sizes of four classes: 512 KiB, 1 MiB, 2 MiB, 4 MiB.
unsigned SizeOf(unsigned i)
{
    return (512u * 1024u << (i % 4)) - 100;
}
}  // namespace

int main()
{
    CFakeCommand command;
    AddImages(command);
    CFakeLibrary library;
    CPartition& samples = *command.GetPartition(kSampLib);
    command.GetPartition(kProgram)->GetProps().m_depsSupported = true;
    for (unsigned i = 0; i < kFiles; ++i)
    {
        const wxString name = wxString::Format(wxS("Sample %u"), i);
        samples.AddFile(SizedFile(kSampLib, i % kBanks, i / kBanks, name, SizeOf(i)));
        if (i % 7 != 0)
            library.urls[name] = wxS("u:") + name;
    }
    // Each program uses three of the first 300 samples.
    for (unsigned p = 0; p < kPrograms; ++p)
    {
        std::vector<SDepSpec> deps;
        for (unsigned k = 0; k < 3; ++k)
        {
            const unsigned i = (p * 7 + k * 101) % kUsed;
            SDepSpec dep;
            dep.refKind = 1;
            dep.status = 0;
            dep.partition = kSampLib;
            dep.bank = i % kBanks;
            dep.location = i / kBanks;
            deps.push_back(dep);
        }
        CInstrFile program = SizedFile(kProgram, p / 100, p % 100, wxString::Format(wxS("Prog %u"), p), 1000);
        program.SetDeps(deps);
        program.SetDepState(Brusk::Protocol::FileTransfer::eDepStateValid);
        command.GetPartition(kProgram)->AddFile(program);
    }
    CSuggestedFileList list;
    list.BuildDeletableFiles(&command, samples, {});

    // The reference's keys: users and size class, as the scores spread them.
    std::vector<std::pair<uint64_t, unsigned>> keys;
    for (unsigned i = 0; i < kFiles; ++i)
        keys.emplace_back(uint64_t(i < kUsed ? 1 + i % 5 : 0) << 33 | uint64_t(31 - (19 + i % 4)) << 24, i);

    std::printf("Populate on %u files used by %u programs (best of 5)\n", kFiles, kPrograms);
    for (const int64_t shortfall : {int64_t(10) << 20, int64_t(1) << 30})
    {
        bool result = false;
        const double ours = BenchSupport::BestSeconds([&] { result = list.Populate(samples, {}, shortfall); });
        const unsigned sorts = list.GetSortCount();
        const size_t taken = list.size();
        size_t sink = 0;
        const double reference = BenchSupport::BestSeconds([&] {
            for (unsigned s = 0; s < sorts; ++s)
            {
                auto copy = keys;
                std::stable_sort(copy.begin(), copy.end(),
                                 [](const auto& a, const auto& b) { return a.first > b.first; });
                sink += copy.back().second;
            }
        });
        std::printf("shortfall %5lld MiB: %zu files in %u sorts%s: ours %.2f ms, reference %.2f ms, ratio %.2f (goal <= 3)%s\n",
                    (long long)(shortfall >> 20), taken, sorts, result ? " (not enough)" : "", ours * 1e3,
                    reference * 1e3, ours / reference, sink == 1 ? " " : "");
    }
    return 0;
}
