#!/usr/bin/env bash
# Builds every fuzz target as a libFuzzer binary (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and fuzzes the named targets (default: all) for
# a while each, several at once. Each target runs on a scratch copy of its seed
# corpus; every crash, leak, out-of-memory or time-out is written to
# build/fuzz/findings/<target>/ and makes the script exit non-zero.
#
#   bash scripts/fuzz.sh [--seconds N] [target ...]
#
# KORVALO_JOBS caps the build jobs and the number of targets run at once
# (default: every core).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

seconds=60
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="${2:?--seconds needs a number}"; shift 2 ;;
    --seconds=*) seconds="${1#--seconds=}"; shift ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
case "$seconds" in
  ''|*[!0-9]*) echo "--seconds takes a whole number of seconds" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh --fuzz

export CCACHE_BASEDIR="$(dirname "$root")"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

mapfile -t known < <(grep -oE '^korvalo_fuzz\([a-z0-9_]+' fuzz/CMakeLists.txt | sed 's/^korvalo_fuzz(//')
if [ ${#targets[@]} -eq 0 ]; then
  targets=("${known[@]}")
fi
for t in "${targets[@]}"; do
  if ! printf '%s\n' "${known[@]}" | grep -qx "$t"; then
    echo "no such fuzz target: $t (known: ${known[*]})" >&2
    exit 2
  fi
done

build="$root/build/fuzz"
jobs="${KORVALO_JOBS:-$(nproc)}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
  -DKORVALO_TESTS=OFF -DKORVALO_SANITIZE=ON -DKORVALO_LIBFUZZER=ON >/dev/null
cmake --build "$build" -j "$jobs" --target "${known[@]/#/fuzz_}"

findings="$build/findings"
logs="$build/logs"
scratch="$build/scratch"
mkdir -p "$findings" "$logs" "$scratch"

# Targets that need files make them in the temporary folder: in memory where
# the system offers it, so that writing and syncing them costs little.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR
  TMPDIR="$(mktemp -d /dev/shm/korvalo-fuzz.XXXXXX)"
  trap 'rm -rf "$TMPDIR"' EXIT
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_target() {
  local t="$1"
  local corpus="$scratch/$t"
  rm -rf "$corpus" "${findings:?}/$t"
  mkdir -p "$corpus" "$findings/$t"
  if [ -d "fuzz/corpus/$t" ]; then
    cp -r "fuzz/corpus/$t/." "$corpus/"
  fi
  # Every finding is written to the findings folder; the run stops at the first.
  local rc=0
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/$t/" "$corpus" >"$logs/$t.log" 2>&1 || rc=$?
  echo "$rc" >"$logs/$t.rc"
}

echo "Fuzzing ${targets[*]} for $seconds s each, $jobs at once; logs in $logs"
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  rm -f "$logs/$t.rc"
  run_target "$t" &
  running=$((running + 1))
done

wait
status=0
for t in "${targets[@]}"; do
  rc=$(cat "$logs/$t.rc" 2>/dev/null || echo "no result")
  found=$(find "$findings/$t" -type f | sort)
  runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$logs/$t.log" | grep -oE '[0-9]+$' || true)
  speed=$(grep -oE 'stat::average_exec_per_sec: *[0-9]+' "$logs/$t.log" | grep -oE '[0-9]+$' || true)
  if [ -n "$found" ] || [ "$rc" != 0 ]; then
    status=1
    echo "FINDING  $t (exit $rc, ${runs:-?} inputs); see $logs/$t.log"
    [ -n "$found" ] && printf '         %s\n' $found
  else
    echo "ok       $t: ${runs:-?} inputs, ${speed:-?} per second"
  fi
done
exit "$status"
