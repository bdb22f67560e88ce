#!/usr/bin/env bash
# Threaded sample drivers: their time with all threads against the strokes
# alone on as many plain threads (judged), with strokes per second, MB/s and
# the speed-up against one thread beside it, on generated strokes and (when
# the timgm6mb-soundfont package is installed) the samples of its sound font;
# then the peak memory of decoding a file of 500 short strokes: the decode's
# own, which the program measures from the size it had before, and the whole
# program's maximum resident set size beside it.
set -euo pipefail
bin="${BENCH_BIN:?set BENCH_BIN to the bench_codec_threaded program}"
args=()
for f in /usr/share/sounds/sf2/TimGM6mb.sf2 /usr/share/sounds/sf2/timgm6mb.sf2; do
  if [ -f "$f" ]; then args=(--sf2 "$f"); break; fi
done
status=0
"$bin" "${args[@]}" || status=$?
if [ -x /usr/bin/time ]; then
  log="$(mktemp "${TMPDIR:-/tmp}/bench-threaded.XXXXXX")"
  trap 'rm -f "$log"' EXIT
  /usr/bin/time -v -o "$log" "$bin" --peak-strokes 500 || status=$?
  awk '/Maximum resident set size/ { printf "  the whole program at its peak, libraries and the writing of the file included: %.1f MB\n", $NF / 1024 }' "$log"
else
  "$bin" --peak-strokes 500 || status=$?
fi
exit "$status"
