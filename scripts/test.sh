#!/usr/bin/env bash
# Builds every test with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs them all with ctest. Installs missing Debian packages first.
# With --tsan (scripts/tsan.sh): ThreadSanitizer instead, in build/tsan.
set -euo pipefail
tsan=0
[ "${1:-}" = "--tsan" ] && tsan=1
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh

# ccache keyed on paths relative to the folder above the clone, so that a fresh
# clone in another folder still hits the cache.
export CCACHE_BASEDIR="$(dirname "$root")"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

build="$root/build/test"
sanitizers=(-DKORVALO_SANITIZE=ON -DKORVALO_TSAN=OFF)
if [ "$tsan" = 1 ]; then
  build="$root/build/tsan"
  sanitizers=(-DKORVALO_SANITIZE=OFF -DKORVALO_TSAN=ON)
fi
jobs="${KORVALO_JOBS:-$(nproc)}"
start=$(date +%s)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVALO_TESTS=ON "${sanitizers[@]}" \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" >/dev/null
cmake --build "$build" -j "$jobs"
end=$(date +%s)
echo "Build time: $((end - start)) s"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# A race report fails the test that caused it; what the uninstrumented system
# libraries do themselves is not watched (see the suppression file).
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$root/tests/support/tsan.supp"
export GTEST_COLOR=no
# GUI tests never touch the user's settings or data folders.
export XDG_CONFIG_HOME="$build/home/config" XDG_DATA_HOME="$build/home/data" XDG_CACHE_HOME="$build/home/cache"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"

# One test binary at a time per build job; every GUI binary has an X server
# of its own. KORVALO_TEST_JOBS sets another number.
test_jobs="${KORVALO_TEST_JOBS:-$jobs}"
ctest_cmd=(ctest --test-dir "$build" --output-on-failure --no-label-summary -j "$test_jobs" --timeout 600)
if [ -z "${DISPLAY:-}" ]; then
  ctest_cmd=(xvfb-run -a -s "-screen 0 1600x1000x24" "${ctest_cmd[@]}")
fi
set +e
test_start=$(date +%s)
"${ctest_cmd[@]}" 2>&1 | tee "$build/ctest.log"
status=${PIPESTATUS[0]}
test_end=$(date +%s)
set -e
echo "Build time: $((end - start)) s, test time: $((test_end - test_start)) s"
# ctest prints its total time and the skipped tests after the summary; the
# summary is repeated so that it is the last line of the run.
summary=$(grep -E '^[0-9]+% tests passed' "$build/ctest.log" | tail -n 1)
[ -n "$summary" ] && echo "$summary"
exit "$status"
