#pragma once

// The best wall time of several runs of a piece of work, so that a busy
// moment of a shared machine does not count, the judging of how a time
// grows with the size of the work, and the tries a judged figure gets.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// How every growth goal of the benchmarks is judged. A goal bounds how much
// longer the work takes at its largest size than at its smallest: at most 40
// times from 1x to 30x says linear, with room for a logarithm. A run of a few
// milliseconds says more about the machine than about the work: it fits
// between two preemptions that a longer run of a shared machine cannot dodge,
// and its data stay in the caches. So growth is judged from the smallest size
// whose time per run (the best of several runs) reaches kNoiseFloor, one
// scheduling period of a busy machine, up to the largest, against the goal
// scaled to the sizes compared as the same power of the size, goal^(ln r /
// ln R) for sizes r apart when the goal spans R: 40 over 30x allows 3.29 from
// 10x to 30x, which the 9 of a walk growing with the square still misses.
// When no size below the largest reaches the floor, the whole span is judged
// as it stands, so that no goal is ever judged more loosely than it reads;
// work that is quick at every size is timed with BestSecondsPerRun, which
// adds up runs until each timing reaches the floor. Work whose largest size
// still takes less than the floor per run is over before anyone could notice
// it, and its figures at that size are mostly the caches and the machine:
// such a row is judged by that bound instead of by its growth.
constexpr double kNoiseFloor = 0.025;

// The best time of one run of work, in seconds, from `runs` timings that each
// add up as many runs as it takes to reach kNoiseFloor; prepare runs untimed
// before each run of work.
inline double BestSecondsPerRun(const std::function<void()>& work, int runs = 5,
                                const std::function<void()>& prepare = {})
{
    unsigned repeats = 1;
    const auto timed = [&] {
        double total = 0;
        for (unsigned i = 0; i < repeats; ++i)
        {
            if (prepare)
                prepare();
            const auto start = std::chrono::steady_clock::now();
            work();
            total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        return total;
    };
    // The timing that finds the number of runs counts as the first.
    double best = timed();
    while (best < kNoiseFloor && repeats < (1u << 20))
    {
        repeats = std::max(repeats * 2, unsigned(std::ceil(repeats * 1.2 * kNoiseFloor / std::max(best, 1e-9))));
        best = timed();
    }
    for (int i = 1; i < runs; ++i)
        best = std::min(best, timed());
    return best / repeats;
}

// The growth of times[0..count) at ascending sizes, judged by the rule above
// against a goal of `goal` times over sizes `span` times apart.
struct SGrowth
{
    int from = 0, to = 0;  // the sizes compared
    double growth = 0;       // times[to] / times[from]
    double allowed = 0;      // the goal scaled to sizes[to] / sizes[from]
    // The largest size took less than kNoiseFloor per run: that bound was
    // judged, and met, instead of the growth.
    bool underFloor = false;
    double largest = 0;  // times[to]
    bool met = true;
};

inline SGrowth JudgeGrowth(const double* times, const unsigned* sizes, int count, double goal, double span)
{
    SGrowth judged;
    if (count < 2)
        return judged;
    judged.to = count - 1;
    while (judged.from < judged.to && times[judged.from] < kNoiseFloor)
        ++judged.from;
    if (judged.from == judged.to)
        judged.from = 0;
    judged.growth = times[judged.from] > 0 ? times[judged.to] / times[judged.from] : 0;
    judged.allowed = std::pow(goal, std::log(double(sizes[judged.to]) / sizes[judged.from]) / std::log(span));
    judged.largest = times[judged.to];
    judged.underFloor = judged.largest < kNoiseFloor;
    judged.met = judged.underFloor || judged.growth <= judged.allowed;
    return judged;
}

// The judged growth as a line's end: "judged 10x->30x  2.90 (goal <= 3.29)",
// or for work under the floor at every size "judged 30x 4.70 ms (goal < 25 ms;
// growth 48.90 not judged)".
inline void PrintGrowth(const SGrowth& judged, const unsigned* sizes)
{
    if (judged.underFloor)
    {
        std::printf("  judged %ux %.2f ms (goal < %.0f ms; growth %.2f not judged)\n", sizes[judged.to] / sizes[0],
                    judged.largest * 1e3, kNoiseFloor * 1e3, judged.growth);
        return;
    }
    std::printf("  judged %ux->%ux %5.2f (goal <= %.2f)%s\n", sizes[judged.from] / sizes[0], sizes[judged.to] / sizes[0],
                judged.growth, judged.allowed, judged.met ? "" : "  MISSED");
}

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
    std::printf("  growth 30x/1x %5.1f (goal <= 40);", growth);
    const SGrowth judged = JudgeGrowth(row.ours, sizes, 3, 40, 30);
    PrintGrowth(judged, sizes);
    if (row.reference[0] >= 0)
    {
        std::printf("%-40s", "    reference");
        for (int i = 0; i < 3; ++i)
            std::printf("  %6u %s %9.2f ms", sizes[i], unit, row.reference[i] * 1e3);
        std::printf("  growth 30x/1x %5.1f\n", row.reference[0] > 0 ? row.reference[2] / row.reference[0] : 0);
    }
    return judged.met;
}

// A judged figure that misses its goal is measured again, up to kTries tries
// in all, and misses only when every try misses: a busy moment of a shared
// machine then fails a figure only when it falls on each of its tries, while
// code that misses its goal misses every time. Each try prints its own lines.
constexpr int kTries = 3;

// The judged figures of one try, each by a name that stays the same from
// try to try, and whether the try went wrong in a way no goal judges (a run
// that failed, a wrong result).
class CGoals
{
public:
    // Records whether the named figure met its goal in this try; gives met back.
    bool Judge(const std::string& figure, bool met)
    {
        for (auto& judged : m_judged)
            if (judged.first == figure)
            {
                judged.second = judged.second && met;
                return met;
            }
        m_judged.emplace_back(figure, met);
        return met;
    }
    // The try went wrong: the measuring fails as it stands, tried no more.
    void Fail() { m_failed = true; }

    bool Failed() const { return m_failed; }
    const std::vector<std::pair<std::string, bool>>& Judged() const { return m_judged; }

private:
    std::vector<std::pair<std::string, bool>> m_judged;
    bool m_failed = false;
};

// Measures up to `tries` times: measure(goals) takes every figure once,
// prints its lines and judges each through goals.Judge. Another try follows
// while a figure judged in some try has met its goal in none, unless a try
// failed; a line before it says how many goals are missing, and one after
// the last try when some were missed in every try. True when every figure
// judged met its goal in some try and no try failed.
inline bool MeasureUntilMet(const char* what, const std::function<void(CGoals&)>& measure, int tries = kTries)
{
    std::vector<std::pair<std::string, bool>> everMet;
    for (int attempt = 1;; ++attempt)
    {
        CGoals goals;
        measure(goals);
        for (const auto& judged : goals.Judged())
        {
            auto known = std::find_if(everMet.begin(), everMet.end(), [&](const auto& e) { return e.first == judged.first; });
            if (known == everMet.end())
                everMet.push_back(judged);
            else
                known->second = known->second || judged.second;
        }
        if (goals.Failed())
            return false;
        const auto missing = std::count_if(everMet.begin(), everMet.end(), [](const auto& e) { return !e.second; });
        if (missing == 0)
        {
            if (attempt > 1)
                std::printf("  %s: every goal met by try %d of %d\n", what, attempt, tries);
            return true;
        }
        if (attempt >= tries)
        {
            std::printf("  %s: %d goal%s missed in each of %d tries\n", what, int(missing), missing == 1 ? "" : "s", tries);
            return false;
        }
        std::printf("  %s: %d goal%s missed, measured again (try %d of %d)\n", what, int(missing), missing == 1 ? "" : "s",
                    attempt + 1, tries);
        std::fflush(stdout);
    }
}

// The same for one judged figure, or a few judged as one: measure takes it
// once, prints its lines and says whether it met its goal.
inline bool MeasureUntilMet(const char* what, const std::function<bool()>& measure, int tries = kTries)
{
    return MeasureUntilMet(
        what, [&](CGoals& goals) { goals.Judge(what, measure()); }, tries);
}

// The middle value (the mean of the middle two for an even count); 0 for none.
inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
}  // namespace BenchSupport
