#!/usr/bin/env bash
# The bundle download's wizard needs a display: without one the benchmark runs under Xvfb.
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$BENCH_BIN" "$@"
fi
exec "$BENCH_BIN" "$@"
