#!/usr/bin/env bash
# Compiles every header of the project alone (syntax only), so that none
# builds only because of what a source file, or another file of a unity build,
# included before it. The test trees' helpers are left out: some take their
# settings from their test's build. KORVALO_JOBS caps the compilers run at once
# (default: every core). Lists each failing header with its first error and
# exits non-zero when there is one.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

flags="-std=c++20 -fsyntax-only -x c++ -I$root $(wx-config --cxxflags) \
  $(pkg-config --cflags glib-2.0 gio-unix-2.0 libusb-1.0)"
export flags
jobs="${KORVALO_JOBS:-$(nproc)}"
failures="$(mktemp)"
trap 'rm -f "$failures"' EXIT

check() {  # check <header>
  local out
  if ! out="$(printf '#include "%s"\n' "$1" | g++ $flags - 2>&1)"; then
    printf '%s: %s\n' "$1" "$(grep -m1 -E 'error|fatal' <<<"$out")"
  fi
}
export -f check
headers() { git ls-files -- '*.h' ':!:tests/**' ':!:**/tests/**'; }
headers | xargs -P "$jobs" -I{} bash -c 'check "$1"' _ {} >"$failures"

count=$(headers | wc -l)
if [ -s "$failures" ]; then
  sort "$failures"
  echo "$(wc -l <"$failures") of $count headers do not compile alone"
  exit 1
fi
echo "all $count headers compile alone"
