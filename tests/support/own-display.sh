#!/usr/bin/env bash
# own-display.sh <name> <test binary> [args...]
# Runs one GUI test binary on an X server of its own, so GUI binaries run side
# by side instead of taking turns on one display. Xvfb picks a free display
# number itself (-displayfd), which stays race-free when several start at once.
# The binary also gets its own settings, data and cache folders (below the ones
# in force, when set). Without Xvfb the binary runs on the display in force.
set -uo pipefail
name="$1"
shift
for var in XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME; do
  if [ -n "${!var:-}" ]; then
    export "$var=${!var}/$name"
    mkdir -p "${!var}"
  fi
done
if ! command -v Xvfb >/dev/null; then
  exec "$@"
fi

fifo_dir="$(mktemp -d)"
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$fifo_dir/display" 2>"$fifo_dir/xvfb.log" &
xvfb=$!
stop_server() {
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -rf "$fifo_dir"
}
trap stop_server EXIT
display=""
read -r -t 30 display <"$fifo_dir/display"
if [ -z "$display" ]; then
  echo "own-display.sh: Xvfb did not start" >&2
  cat "$fifo_dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"
unset XAUTHORITY
"$@"
