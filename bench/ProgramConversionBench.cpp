// Program conversion: 1,000 varied programs per pair (Vorta 3 formats 2 and 3
// to Vorta 4, Dorsa 2 and Arden 5 to Arden 6), each converted from its file
// into a new file. Beside it a reference from the same run: the same files
// loaded with their checksum tested and saved again through their own layout.
// Varied programs: every parameter has a one-in-three chance of a value drawn
// from its declared range, the rest keep their defaults. The files lie in a
// memory-backed folder where the system has one, so that a shared disk's
// latency does not drown the work measured.

#include "program-converter/archive/archive_base.h"
#include "program-converter/entry/ConvertProgram.h"
#include "program-converter/layouts/arden5_archive.h"
#include "program-converter/layouts/dorsa2_archive.h"
#include "program-converter/layouts/vorta3_archive.h"
#include "program-converter/layouts/vorta3format2_archive.h"
#include "program-converter/report/ProgramReport.h"
#include "bench/BestTime.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kPrograms = 1000;
constexpr int kRounds = 5;

struct SPair
{
    const char* name;
    const SArchiveConfig* layout;
    file_header::SVersion version;
    const char* sourceExt;
    const char* targetExt;
};

CArchive VariedProgram(const SPair& pair, std::mt19937& random)
{
    CArchive program(*pair.layout);
    program.SetVersionHeader(pair.version);
    for (int buffer = 0; buffer < program.GetBufferCount(); ++buffer)
    {
        const CBuffer& table = std::as_const(program).GetBuffer(buffer);
        for (int param = 0; param < int(table.m_params.size()); ++param)
        {
            const SParamInfo info = table.m_params[size_t(param)];
            if (!info.IsPresent() || info.min == info.max || random() % 3 != 0)
                continue;
            program.SetValue(buffer, param, std::uniform_int_distribution<int>(info.min, info.max)(random));
        }
    }
    return program;
}
}  // namespace

int main()
{
    const SPair pairs[] = {
        {"Vorta 3 format 2 -> Vorta 4", &vorta3format2::ArchiveConfig, {2, 4}, "tv3f", "tv4p"},
        {"Vorta 3 format 3 -> Vorta 4", &vorta3::ArchiveConfig, {3, 4}, "tv3f", "tv4p"},
        {"Dorsa 2 -> Arden 6", &dorsa2::ArchiveConfig, {1, 2}, "td2p", "ta6p"},
        {"Arden 5 -> Arden 6", &arden5::ArchiveConfig, {1, 1}, "ta5p", "ta6p"},
    };
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    const std::filesystem::path folder = base / ("korvalo_bench_conversion_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::mt19937 random(2026);

    const bool met = BenchSupport::MeasureUntilMet("bench_program_conversion", [&](BenchSupport::CGoals& goals) {
        std::printf("best of %d rounds each, conversion and load+save taken in turns\n", kRounds);
        std::printf("%-30s %14s %14s %8s %s\n", "pair (1000 programs)", "convert/s", "load+save/s", "ratio",
                    "results 0/1/2+");
        double worst = 0;
        for (const SPair& pair : pairs)
        {
            std::vector<std::string> sources, converted, saved;
            for (int i = 0; i < kPrograms; ++i)
            {
                std::string stem = (folder / "p").string();
                stem += std::to_string(i);
                sources.push_back(stem + "." + pair.sourceExt);
                converted.push_back(stem + "_out." + pair.targetExt);
                saved.push_back(stem + "_saved." + pair.sourceExt);
                if (!VariedProgram(pair, random).SaveFile(sources.back()))
                {
                    std::fprintf(stderr, "cannot write %s\n", sources.back().c_str());
                    goals.Fail();
                    return;
                }
            }
            int results[3] = {};
            const auto convertAll = [&] {
                std::fill(std::begin(results), std::end(results), 0);
                for (int i = 0; i < kPrograms; ++i)
                {
                    programConverter::SProgramReport report("bench");
                    const int result = programConverter::convertProgram(converted[size_t(i)], sources[size_t(i)], report, {});
                    ++results[std::min(result, 2)];
                }
            };
            int loadFailures = 0;
            const auto loadAndSaveAll = [&] {
                loadFailures = 0;
                for (int i = 0; i < kPrograms; ++i)
                {
                    CArchive program(*pair.layout);
                    if (program.LoadFile(sources[size_t(i)]) != 0 || !program.SaveFile(saved[size_t(i)]))
                        ++loadFailures;
                }
            };
            // The best of a few rounds each, taken in turns, so that a busy
            // moment of the machine falls on both sides alike rather than on the
            // one that happened to be timed then.
            double convert = 1e9, loadSave = 1e9;
            for (int round = 0; round < kRounds; ++round)
            {
                convert = std::min(convert, BenchSupport::BestSeconds(convertAll, 1));
                loadSave = std::min(loadSave, BenchSupport::BestSeconds(loadAndSaveAll, 1));
            }
            if (loadFailures != 0)
                std::fprintf(stderr, "%s: %d files did not load and save\n", pair.name, loadFailures);
            const double ratio = convert / loadSave;
            worst = std::max(worst, ratio);
            std::printf("%-30s %14.0f %14.0f %7.2fx %d/%d/%d\n", pair.name, kPrograms / convert, kPrograms / loadSave,
                        ratio, results[0], results[1], results[2]);
        }
        std::printf("worst ratio %.2fx (goal: conversion at most 3x load and save)%s\n", worst, worst <= 3 ? "" : "  MISSED");
        goals.Judge("worst ratio", worst <= 3);
    });
    std::filesystem::remove_all(folder);
    return met ? 0 : 1;
}
