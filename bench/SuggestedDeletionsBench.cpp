// Suggested deletions on a sample partition of 1,000, 10,000 and 30,000 files
// used by a quarter as many programs, three samples each, most candidates
// unused and sharing scores: the list built (every candidate with the
// programs that use it), then populated for shortfalls of 10 MiB and 1 GiB.
// Beside Populate a reference from the same run: a stable sort of scores of
// the same spread over the full pool, repeated as often as Populate sorted.
// Goals: the build at 30,000 files under 2 s; each figure growing at most 40
// times from 1x to 30x (judged as bench/BestTime.h says); Populate at most 3
// times its reference at every size.

#include "External/Brusk/FileManager/Feature/SuggestedFileList.h"
#include "External/Brusk/FileManager/Feature/tests/FeatureFakes.h"
#include "bench/BestTime.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace FeatureTests;
using Brusk::FileManager::Util::CSuggestedFileList;

constexpr unsigned kBanks = 10;

// Sizes of four classes: 512 KiB, 1 MiB, 2 MiB, 4 MiB.
unsigned SizeOf(unsigned i)
{
    return (512u * 1024u << (i % 4)) - 100;
}

// The Sound Library as the bench's samples meet it: it knows every "Sample
// n" but each seventh. Its answer costs no look-up in a catalogue of its own,
// so that the figures are the build's (the catalogue's look-ups are its own).
class CLibrary final : public Brusk::FileManager::Feature::ISoundLibraryQuery
{
public:
    CLibrary() { Brusk::FileManager::Feature::SetSoundLibraryQuery(this); }
    ~CLibrary() { Brusk::FileManager::Feature::SetSoundLibraryQuery(nullptr); }
    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;
    static bool Knows(unsigned i) { return i % 7 != 0; }
    wxString GetFileUrlFromName(wxString const& name) override { return GetFileUrlFromNameLibrary(name); }
    wxString GetFileUrlFromNameLibrary(wxString const& name) override
    {
        // Only whether there is a location counts.
        unsigned i = 0;
        for (const wxUniChar c : name)
            if (c >= '0' && c <= '9')
                i = i * 10 + unsigned(c.GetValue() - '0');
        return Knows(i) ? wxString(wxS("u")) : wxString();
    }
    bool FileExistsOnKeyboard(wxString const&) override { return false; }
};

// Writes and reads a buffer larger than the caches, so that the next run
// finds none of its own data there. Twice the last-level cache of a core
// complex (32 MiB): half of that lets the data of the smaller sizes survive
// in part, so that they would start warmer than the largest.
void EvictCaches()
{
    static std::vector<uint64_t> other(size_t(64) << 17);  // 64 MiB
    uint64_t sum = 0;
    for (uint64_t& word : other)
        sum += word += 1;
    static volatile uint64_t sink;
    sink = sum;
}

// files samples in kBanks banks, one in seven unknown to the Sound Library;
// files / 4 programs, each using three of the first 15 % of the samples.
struct SInstrument
{
    CFakeCommand command;
    CLibrary library;
    std::vector<std::pair<uint64_t, unsigned>> keys;  // the reference's

    explicit SInstrument(unsigned files)
    {
        AddImages(command);
        CPartition& samples = *command.GetPartition(kSampLib);
        command.GetPartition(kProgram)->GetProps().m_depsSupported = true;
        const unsigned used = files * 3 / 20;
        for (unsigned i = 0; i < files; ++i)
        {
            const wxString name = wxString::Format(wxS("Sample %u"), i);
            samples.AddFile(SizedFile(kSampLib, i % kBanks, i / kBanks, name, SizeOf(i)));
            // Users and size class, as the scores spread them.
            keys.emplace_back(uint64_t(i < used ? 1 + i % 5 : 0) << 33 | uint64_t(31 - (19 + i % 4)) << 24, i);
        }
        for (unsigned p = 0; p < files / 4; ++p)
        {
            std::vector<SDepSpec> deps;
            for (unsigned k = 0; k < 3; ++k)
            {
                const unsigned i = (p * 7 + k * 101) % used;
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
    }
};
}  // namespace

int main()
{
    const unsigned sizes[3] = {1000, 10000, 30000};
    const int64_t shortfalls[2] = {int64_t(10) << 20, int64_t(1) << 30};
    const bool met = BenchSupport::MeasureUntilMet("bench_suggested_deletions", [&](BenchSupport::CGoals& goals) {
        BenchSupport::SScaling build{"build the list", {}};
        BenchSupport::SScaling populate[2] = {{"populate, 10 MiB short", {}}, {"populate, 1 GiB short", {}}};
        std::printf("Suggested deletions: samples used by a quarter as many programs (best of 5)\n");
        for (int s = 0; s < 3; ++s)
        {
            auto instrument = std::make_unique<SInstrument>(sizes[s]);
            CPartition& samples = *instrument->command.GetPartition(kSampLib);
            CSuggestedFileList list;
            // A user meets the build after other work, not from the caches of the
            // build before: each run starts from caches that hold other data.
            build.ours[s] = BenchSupport::BestSecondsPerRun(
                [&] { list.BuildDeletableFiles(&instrument->command, samples, {}); }, 5, EvictCaches);
            for (int f = 0; f < 2; ++f)
            {
                bool result = false;
                populate[f].ours[s] =
                    BenchSupport::BestSecondsPerRun([&] { result = list.Populate(samples, {}, shortfalls[f]); });
                const unsigned sorts = list.GetSortCount();
                size_t sink = 0;
                populate[f].reference[s] = BenchSupport::BestSecondsPerRun([&] {
                    for (unsigned i = 0; i < sorts; ++i)
                    {
                        auto copy = instrument->keys;
                        std::stable_sort(copy.begin(), copy.end(),
                                         [](const auto& a, const auto& b) { return a.first > b.first; });
                        sink += copy.back().second;
                    }
                });
                const double ratio = populate[f].ours[s] / populate[f].reference[s];
                std::printf("%6u files, %s: %zu files in %u sorts%s, ratio to the reference %.2f (goal <= 3)%s%s\n",
                            sizes[s], populate[f].what, list.size(), sorts, result ? " (not enough)" : "", ratio,
                            ratio <= 3 ? "" : "  MISSED", sink == 1 ? " " : "");
                goals.Judge(std::to_string(sizes[s]) + " files, " + populate[f].what, ratio <= 3);
            }
        }
        goals.Judge(build.what, BenchSupport::PrintScaling(build, sizes, "files"));
        for (const BenchSupport::SScaling& row : populate)
            goals.Judge(row.what, BenchSupport::PrintScaling(row, sizes, "files"));
        const bool quick = build.ours[2] < 2;
        std::printf("build the list at %u files: %.3f s (goal < 2 s)%s\n", sizes[2], build.ours[2], quick ? "" : "  MISSED");
        goals.Judge("build the list at the largest size", quick);
    });
    if (!met)
        std::printf("bench_suggested_deletions: a goal was missed\n");
    return met ? 0 : 1;
}
