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
