#!/usr/bin/env bash
# Builds every test with ThreadSanitizer in its own build folder and runs them
# all with ctest; any data race or lock-order report fails its test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh

export CCACHE_BASEDIR="$(dirname "$root")"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

build="$root/build/tsan"
jobs="${KORVALO_JOBS:-$(nproc)}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVALO_TESTS=ON -DKORVALO_SANITIZE=OFF \
  -DKORVALO_TSAN=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" >/dev/null
cmake --build "$build" -j "$jobs"

# halt_on_error makes a report fail the test that caused it.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/support/tsan.supp"
export GTEST_COLOR=no
export XDG_CONFIG_HOME="$build/home/config" XDG_DATA_HOME="$build/home/data" XDG_CACHE_HOME="$build/home/cache"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"

ctest_cmd=(ctest --test-dir "$build" --output-on-failure --no-label-summary -j "$jobs" --timeout 900)
if [ -z "${DISPLAY:-}" ]; then
  ctest_cmd=(xvfb-run -a -s "-screen 0 1600x1000x24" "${ctest_cmd[@]}")
fi
set +e
"${ctest_cmd[@]}" 2>&1 | tee "$build/ctest.log"
status=${PIPESTATUS[0]}
set -e
summary=$(grep -E '^[0-9]+% tests passed' "$build/ctest.log" | tail -n 1)
[ -n "$summary" ] && echo "$summary"
exit "$status"
