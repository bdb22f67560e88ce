#!/usr/bin/env bash
# Runs the whole fault table: every feature of it, with a refusal, a missing
# reply and an unplug at every request of the feature's own run against the
# simulated instrument (the test command runs a few of them). Builds the test
# binary with the sanitizers in build/test as the test command does, runs each
# table in a process of its own (KORVALO_FAULT_JOBS at a time), and prints the counts: runs, hangs, crashes
# (a sanitizer report or a process that died), wrong success reports, failures
# not named, images out of step and changes outside the feature's own files.
# Exits non-zero when any count but the runs is above 0.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

export CCACHE_BASEDIR="$(dirname "$root")"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
build="$root/build/test"
jobs="${KORVALO_JOBS:-$(nproc)}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVALO_TESTS=ON -DKORVALO_SANITIZE=ON -DKORVALO_TSAN=OFF \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" >/dev/null
# The binaries that hold rows of the table, by target and path in the build.
binaries=(
  brusk_feature_e2e_tests:External/Brusk/ProtocolManager/Feature
  brusk_bundle_tests:External/Brusk/ProtocolManager/Feature
  brusk_bank_e2e_tests:External/Brusk/FileManager/BankDialog
  brusk_filemanager_repair_tests:External/Brusk/FileManager/Repair
  brusk_soundlibrary_e2e_tests:External/Brusk/SoundLibrary
)
cmake --build "$build" -j "$jobs" --target "${binaries[@]%%:*}"

. "$root/scripts/test-env.sh"
export KORVALO_FAULT_TABLE=full

logs="$build/faults"
mkdir -p "$logs"

# Every table runs in a process of its own, KORVALO_FAULT_JOBS of them at a
# time (default: every core); the counts are read from their logs afterwards.
fault_jobs="${KORVALO_FAULT_JOBS:-$(nproc)}"
: >"$logs/tables"
for entry in "${binaries[@]}"; do
  binary="$build/${entry#*:}/${entry%%:*}"
  for table in $("$binary" --gtest_list_tests --gtest_filter='*FaultTable.*' |
                 awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }'); do
    echo "$binary $table" >>"$logs/tables"
  done
done
run_table() {
  local binary="$1" table="$2" log="$logs/$2.log" status=0
  local run=("$binary")
  [ -z "${DISPLAY:-}" ] && run=(xvfb-run -a -s "-screen 0 1600x1000x24" "$binary")
  "${run[@]}" --gtest_filter="$table" >"$log" 2>&1 || status=$?
  echo "$status" >"$log.status"
}
export -f run_table
export logs
xargs -P "$fault_jobs" -L 1 bash -c 'run_table "$0" "$1"' <"$logs/tables"

runs=0 hangs=0 crashes=0 wrong=0 unnamed=0 step=0 outside=0
while read -r binary table; do
  log="$logs/$table.log"
  status=$(cat "$log.status")
  if grep -qE '^(==[0-9]+==ERROR|SUMMARY: (Address|UndefinedBehavior|Leak)Sanitizer)|runtime error:' "$log" ||
     { [ "$status" -ne 0 ] && ! grep -q '^\[  FAILED  \]' "$log"; }; then
    crashes=$((crashes + 1))
    echo "$table: crashed (see $log)"
  fi
  while read -r line; do
    echo "$line"
    set -- $(echo "$line" | grep -oE '[0-9]+ (runs|hangs|wrong|failures|images|changes)' | cut -d' ' -f1)
    runs=$((runs + $1)) hangs=$((hangs + $2)) wrong=$((wrong + $3)) unnamed=$((unnamed + $4))
    step=$((step + $5)) outside=$((outside + $6))
  done < <(grep '^fault table ' "$log")
done <"$logs/tables"
echo "Fault table: $runs runs, $hangs hangs, $crashes crashes, $wrong wrong success reports," \
  "$unnamed failures not named, $step images out of step, $outside changes outside the feature's files"
[ $((hangs + crashes + wrong + unnamed + step + outside)) -eq 0 ]
