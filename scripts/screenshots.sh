#!/usr/bin/env bash
# scripts/screenshots.sh [folder]: one PNG of the main window per simulated instrument family (connected,
# a partition shown) and one per main dialog, plus two in the dark appearance, into the folder (default
# build/screenshots). index.txt there lists each picture with the window title and what failed.
# Uses the korvalo_screenshot of build/test (or $KORVALO_SCREENSHOT); runs under xvfb-run without a display.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$(mkdir -p "${1:-$root/build/screenshots}" && cd "${1:-$root/build/screenshots}" && pwd)"
tool="${KORVALO_SCREENSHOT:-$root/build/test/Src/korvalo_screenshot}"
[[ -x "$tool" ]] || { echo "no $tool: build the korvalo_screenshot target first" >&2; exit 1; }

if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "${BASH_SOURCE[0]}" "$out"
fi

# A scratch home outside the temporary-files folder (the program keeps no working folder there): the
# shots never read or write the user's settings or file cache.
home="$out/.home"
rm -rf "$home" && mkdir -p "$home"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
export GDK_BACKEND=x11 NO_AT_BRIDGE=1
export ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="print_stacktrace=1"

index="$out/index.txt"
: >"$index"
failed=0
shoot() {  # shoot <name> <tool arguments...>
  local name="$1"; shift
  local log theme="${GTK_THEME:-}"
  # The dark appearance is the desktop's: the toolkit's dark theme with it.
  [[ " $* " == *" --dark "* ]] && theme="Adwaita:dark"
  log="$(GTK_THEME="$theme" timeout 180 "$tool" "$out/$name.png" "$@" 2>&1)"
  local rc=$?
  {
    echo "== $name.png ($*)"
    [[ $rc -ne 0 ]] && echo "FAILED (exit $rc)"
    grep -E "^(title|size|message|no |the )" <<<"$log" | grep -v "^$"
  } >>"$index"
  if [[ $rc -ne 0 ]]; then
    failed=$((failed + 1))
    echo "$name: failed (exit $rc)" >&2
    tail -5 <<<"$log" >&2
  else
    echo "$name"
  fi
}

slug() { tr 'A-Z ' 'a-z-' <<<"$1"; }

shoot unconnected
while IFS= read -r persona; do
  shoot "persona-$(slug "$persona")" --persona "$persona"
done < <("$tool" --personas)
while IFS=$'\t' read -r dialog _; do
  shoot "dialog-$dialog" --dialog "$dialog"
done < <("$tool" --list)
shoot dark-persona-vorta-4 --dark --persona "Vorta 4"
shoot dark-dialog-bank-download --dark --dialog bank-download

echo "$(ls "$out"/*.png | wc -l) pictures in $out ($failed failed); see $out/index.txt"
[[ $failed -eq 0 ]]
