#!/usr/bin/env bash
# Runs the whole nested-loop table: every journey of it, with the window
# closed, the cable pulled, Cancel all chosen and a file dropped at every
# nested event loop (dialog or yield) the journey enters (the test command
# runs the first entry of every place). Builds the test binary with the
# sanitizers in build/test as the test command does, runs each journey and act
# in a process of its own, and goes on after a case that ended the process
# (a sanitizer report) with the next entry. Prints every loop reached, every
# case that failed and the counts: runs, failures, crashes. Exits non-zero
# when any failure or crash is counted.
#   scripts/loops.sh [--places|--turns] [journey...]   (default: every journey)
# --places: every act at the first entry of each run of loops from one place.
# --turns: the cases the test command takes, with those it leaves out as known
# failing.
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
cmake --build "$build" -j "$jobs" --target loop_journey_tests

. "$root/scripts/test-env.sh"
export KORVALO_LOOP_TABLE=full
case "${1:-}" in
  --places) KORVALO_LOOP_TABLE=places; shift ;;
  --turns) KORVALO_LOOP_TABLE=turns; shift ;;
esac
binary="$build/tests/journeys/loop_journey_tests"
run=("$binary")
[ -z "${DISPLAY:-}" ] && run=(xvfb-run -a -s "-screen 0 1600x1000x24" "$binary")

logs="$build/loops"
mkdir -p "$logs"
# A case that ends the process leaves its work folders where it ran: there, with the logs.
cd "$logs"

journeys=("$@")
if [ ${#journeys[@]} -eq 0 ]; then
  mapfile -t journeys < <("$binary" --gtest_list_tests | awk '/^  / { sub(/.*\//, "", $1); print $1 }')
fi

runs=0 failures=0 crashes=0
for journey in "${journeys[@]}"; do
  filter="Table/LoopJourney.ActAtEveryNestedLoop/$journey"
  listed=0
  for action in close unplug cancel drop library; do
    from=0
    while :; do
      log="$logs/$journey.$action.$from.log"
      set +e
      KORVALO_LOOP_ACTIONS="$action" KORVALO_LOOP_FROM="$from" "${run[@]}" --gtest_filter="$filter" >"$log" 2>&1
      status=$?
      set -e
      if [ "$listed" -eq 0 ]; then
        grep -E '^loop table: [^ ]+ reached' "$log" || true
        listed=1
      fi
      runs=$((runs + $(grep -cE "^loop table: $journey #[0-9]+ .* $action: (ok|FAILED)" "$log" || true)))
      while read -r line; do
        echo "$line"
        failures=$((failures + 1))
      done < <(grep -E "^loop table: $journey #[0-9]+ .* $action: FAILED" "$log" || true)
      if grep -qE '^(==[0-9]+==ERROR|SUMMARY: (Address|UndefinedBehavior|Leak)Sanitizer)|runtime error:' "$log" ||
         { [ "$status" -ne 0 ] && ! grep -q '^\[  FAILED  \]' "$log"; }; then
        # The case begun last, whose verdict never came, ended the process.
        last=$(grep -E "^loop table: $journey #[0-9]+ .* $action$" "$log" | tail -1 || true)
        if [ -z "$last" ]; then
          echo "loop table: $journey $action: the process ended outside the table (see $log)"
          crashes=$((crashes + 1))
          break
        fi
        echo "$last: CRASHED (see $log)"
        crashes=$((crashes + 1)) runs=$((runs + 1))
        index=$(echo "$last" | sed -E 's/^loop table: [^ ]+ #([0-9]+) .*/\1/')
        from=$((index + 1))
        continue
      fi
      break
    done
  done
done
echo "Loop table: $runs runs, $failures failures, $crashes crashes"
[ $((failures + crashes)) -eq 0 ]
