#pragma once

// The best wall time of several runs of a piece of work, so that a busy
// moment of a shared machine does not count.

#include <algorithm>
#include <chrono>
#include <functional>

namespace BenchSupport
{
// The shortest of `runs` runs of work, in seconds; prepare runs untimed before each.
inline double BestSeconds(const std::function<void()>& work, int runs = 5, const std::function<void()>& prepare = {})
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i)
    {
        if (prepare)
            prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}
}  // namespace BenchSupport

#include <cstdio>

namespace BenchSupport
{
// One row of a scaling table: the times at 1x, 10x and 30x the work, and how
// much longer 30x takes than 1x (goal: at most 40 times, as n log n gives).
// reference (when given) is a plain doing of the same work, from the same run.
struct SScaling
{
    const char* what;
    double ours[3];
    double reference[3] = {-1, -1, -1};
};

inline bool PrintScaling(const SScaling& row, const unsigned sizes[3], const char* unit)
{
    const double growth = row.ours[0] > 0 ? row.ours[2] / row.ours[0] : 0;
    std::printf("%-40s", row.what);
    for (int i = 0; i < 3; ++i)
        std::printf("  %6u %s %9.4f ms", sizes[i], unit, row.ours[i] * 1e3);
    std::printf("  growth 30x/1x %5.1f (goal <= 40)\n", growth);
    if (row.reference[0] >= 0)
    {
        std::printf("%-40s", "    reference");
        for (int i = 0; i < 3; ++i)
            std::printf("  %6u %s %9.2f ms", sizes[i], unit, row.reference[i] * 1e3);
        std::printf("  growth 30x/1x %5.1f\n", row.reference[0] > 0 ? row.reference[2] / row.reference[0] : 0);
    }
    return growth <= 40;
}
}  // namespace BenchSupport
