#!/usr/bin/env bash
# Builds the benchmark programs in Release and runs them all (or the ones named).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh --bench
# Several benchmarks open windows: without a display they get one of their own.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$root/scripts/bench.sh" "$@"
fi
export CCACHE_BASEDIR="$(dirname "$root")"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"

build="$root/build/bench"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALO_TESTS=OFF -DKORVALO_BENCH=ON >/dev/null
jobs="${KORVALO_JOBS:-$(nproc)}"
benches=("$@")
if [ ${#benches[@]} -eq 0 ]; then
  cmake --build "$build" -j "$jobs"
  mapfile -t benches < <(find "$build/bench" -maxdepth 1 -type f -executable -name 'bench_*' -printf '%f\n' | sort)
else
  # Only what was asked for is built.
  cmake --build "$build" -j "$jobs" --target "${benches[@]}"
fi
# Every benchmark runs, whatever the ones before it gave; each that fails is
# named, and the run fails at the end when any did.
failed=()
for b in "${benches[@]}"; do
  status=0
  if [ -f "$root/bench/$b.sh" ]; then
    BENCH_BIN="$build/bench/$b" bash "$root/bench/$b.sh" || status=$?
  else
    "$build/bench/$b" || status=$?
  fi
  if [ "$status" -ne 0 ]; then
    echo "bench.sh: benchmark $b failed (exit status $status)" >&2
    failed+=("$b")
  fi
done
echo "bench.sh: ${#benches[@]} benchmarks run, ${#failed[@]} failed${failed:+: ${failed[*]}}"
[ ${#failed[@]} -eq 0 ]
