#!/usr/bin/env bash
# Runs the model-based random test of the file manager against the simulated
# instrument for a long while: N sequences of user commands (default 1000)
# drawn from consecutive seeds starting at S (default: from the clock). On a
# failure it prints the seed and the shortest command list that still fails,
# and exits non-zero. Then the connection's random sequences, in which library
# transfers arrive at random moments, run on the same seeds.
#
#   bash scripts/soak.sh [--sequences N] [--seed S] [--length L]
#
# It builds the file manager's engine tests and the connection's tests in build/test (as the test
# command configures it); KORVALO_JOBS caps the build jobs (default: every core).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

sequences=1000
seed="$(date +%s)"
length=14
while [ $# -gt 0 ]; do
  case "$1" in
    --sequences) sequences="${2:?--sequences needs a number}"; shift 2 ;;
    --sequences=*) sequences="${1#--sequences=}"; shift ;;
    --seed) seed="${2:?--seed needs a number}"; shift 2 ;;
    --seed=*) seed="${1#--seed=}"; shift ;;
    --length) length="${2:?--length needs a number}"; shift 2 ;;
    --length=*) length="${1#--length=}"; shift ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
for value in "$sequences" "$seed" "$length"; do
  case "$value" in
    ''|*[!0-9]*) echo "--sequences, --seed and --length take whole numbers" >&2; exit 2 ;;
  esac
done

export CCACHE_BASEDIR="$(dirname "$root")"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
build="$root/build/test"
jobs="${KORVALO_JOBS:-$(nproc)}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVALO_TESTS=ON -DKORVALO_SANITIZE=ON \
    -DKORVALO_TSAN=OFF -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" >/dev/null
fi
cmake --build "$build" -j "$jobs" --target brusk_filemanager_engine_tests brusk_manager_tests

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:print_suppressions=0"
# No accessibility bridge: under Xvfb there is no accessibility bus for GTK to
# reach, and the bridge's attempt (over libdbus) leaves blocks behind.
export NO_AT_BRIDGE=1
export XDG_CONFIG_HOME="$build/home/config" XDG_DATA_HOME="$build/home/data" XDG_CACHE_HOME="$build/home/cache"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"

echo "soak: $sequences sequences of $length commands from seed $seed"
# Runs one random-sequence test on the seeds; its status is the test's.
soak() {
  local run=("$@")
  if [ -z "${DISPLAY:-}" ]; then
    run=(xvfb-run -a -s "-screen 0 1600x1000x24" "${run[@]}")
  fi
  KORVALO_SOAK_SEQUENCES="$sequences" KORVALO_SOAK_SEED="$seed" KORVALO_SOAK_LENGTH="$length" "${run[@]}"
}
start=$SECONDS
status=0
soak "$build/External/Brusk/FileManager/Engine/brusk_filemanager_engine_tests" \
  --gtest_filter=FileManagerModel.SequencesAgainstTheInstrument || status=$?
echo "soak: file manager $((SECONDS - start)) s; $([ $status -eq 0 ] && echo passed || echo FAILED)"
soak "$build/External/Brusk/ProtocolManager/Manager/brusk_manager_tests" \
  --gtest_filter=ConnectionSequences.TransfersArriveAtRandomMoments || status=$?
echo "soak: $((SECONDS - start)) s; seeds $seed to $((seed + sequences - 1)); $([ $status -eq 0 ] && echo passed || echo FAILED)"
exit $status
