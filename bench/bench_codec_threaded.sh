#!/usr/bin/env bash
# Threaded sample drivers: strokes per second and MB/s with all threads beside
# one thread, then the peak memory (maximum resident set size) of decoding a
# file of 500 short strokes on its own.
set -euo pipefail
bin="${BENCH_BIN:?set BENCH_BIN to the bench_codec_threaded program}"
"$bin"
if [ -x /usr/bin/time ]; then
  log="$(mktemp "${TMPDIR:-/tmp}/bench-threaded.XXXXXX")"
  trap 'rm -f "$log"' EXIT
  /usr/bin/time -v -o "$log" "$bin" --peak-strokes 500
  awk '/Maximum resident set size/ { printf "  peak memory of that decode: %.1f MB (a few times the PCM is expected, not hundreds of MB)\n", $NF / 1024 }' "$log"
else
  echo "  /usr/bin/time missing (scripts/install-deps.sh --bench)"
fi
