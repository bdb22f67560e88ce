// The suppression files hide only what happens inside the system libraries:
// a race and a leak in the project's own handler, called from the GLib main
// loop or from a GIO callback (whose frames lie in those libraries), are still
// reported, and the same program without the fault runs clean. Each check runs in the build of
// its sanitizer.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
struct SRun
{
    int status = -1;
    std::string output;
};

// Runs the canary program with one mode under the suppression files in force
// for the tests.
SRun RunCanary(const char* mode)
{
    setenv("TSAN_OPTIONS", "halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=" KORVALO_TSAN_SUPP, 1);
    setenv("LSAN_OPTIONS", "suppressions=" KORVALO_LSAN_SUPP ":print_suppressions=0", 1);
    // Full stacks: the quick unwinder stops at the first system library built
    // without frame pointers, which would hide the main loop's frames below
    // the handler, and with them what a suppression could match there.
    setenv("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0", 1);
    // As in the test environment (scripts/test-env.sh): no accessibility bridge.
    setenv("NO_AT_BRIDGE", "1", 1);
    const std::string command = std::string("'") + KORVALO_CANARY + "' " + mode + " 2>&1";
    SRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
}  // namespace

#if KORVALO_CHECK_RACES
TEST(SuppressionCheck, ARaceInAHandlerOfTheMainLoopIsReported)
{
    const SRun clean = RunCanary("none");
    EXPECT_EQ(clean.status, 0) << clean.output;
    EXPECT_FALSE(Has(clean.output, "ThreadSanitizer")) << clean.output;

    const SRun race = RunCanary("race");
    EXPECT_NE(race.status, 0) << race.output;
    EXPECT_TRUE(Has(race.output, "WARNING: ThreadSanitizer: data race")) << race.output;
    EXPECT_TRUE(Has(race.output, "OnCanaryTimeout")) << race.output;
    EXPECT_TRUE(Has(race.output, "libglib-2.0.so")) << "the handler ran from the GLib main loop\n" << race.output;
}
#endif

#if KORVALO_CHECK_LEAKS
TEST(SuppressionCheck, ALeakInAHandlerOfTheMainLoopIsReported)
{
    const SRun clean = RunCanary("none");
    EXPECT_EQ(clean.status, 0) << clean.output;
    EXPECT_FALSE(Has(clean.output, "LeakSanitizer")) << clean.output;

    const SRun leak = RunCanary("leak");
    EXPECT_NE(leak.status, 0) << leak.output;
    EXPECT_TRUE(Has(leak.output, "LeakSanitizer: detected memory leaks")) << leak.output;
    EXPECT_TRUE(Has(leak.output, "LoseABlock")) << leak.output;
    EXPECT_TRUE(Has(leak.output, "libglib-2.0.so")) << "the handler ran from the GLib main loop\n" << leak.output;
}

TEST(SuppressionCheck, ALeakInAHandlerOfAGioCallbackIsReported)
{
    const SRun leak = RunCanary("gio-leak");
    EXPECT_NE(leak.status, 0) << leak.output;
    EXPECT_TRUE(Has(leak.output, "LeakSanitizer: detected memory leaks")) << leak.output;
    EXPECT_TRUE(Has(leak.output, "LoseABlock")) << leak.output;
    EXPECT_TRUE(Has(leak.output, "OnCanaryTaskDone")) << leak.output;
    EXPECT_TRUE(Has(leak.output, "libgio-2.0.so")) << "the handler ran from a GIO callback\n" << leak.output;
}
#endif

#if !KORVALO_CHECK_RACES && !KORVALO_CHECK_LEAKS
TEST(SuppressionCheck, NeedsASanitizerBuild) { GTEST_SKIP() << "built without a sanitizer"; }
#endif
