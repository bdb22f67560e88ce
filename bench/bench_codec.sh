#!/usr/bin/env bash
# Runs the codec benchmark; the samples of the General MIDI sound font of the
# timgm6mb-soundfont package are measured when that package is installed.
set -euo pipefail
sf2=""
for f in /usr/share/sounds/sf2/TimGM6mb.sf2 /usr/share/sounds/sf2/timgm6mb.sf2; do
  if [ -f "$f" ]; then sf2="$f"; break; fi
done
if [ -n "$sf2" ]; then
  exec "$BENCH_BIN" --sf2 "$sf2"
fi
exec "$BENCH_BIN"
