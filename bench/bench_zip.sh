#!/usr/bin/env bash
# Zips about 1 GiB of files of mixed sizes (stored, no compression) and unzips
# it with bench_zip, which does the same with `zip -0 -r` and `unzip` in turns
# and judges its times against theirs.
set -euo pipefail
bin="${BENCH_BIN:?set BENCH_BIN to the bench_zip program}"
command -v zip >/dev/null && command -v unzip >/dev/null || { echo "zip/unzip missing (scripts/install-deps.sh --bench)"; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/bench-zip.XXXXXX")"
trap 'rm -rf "$work"' EXIT
tree="$work/tree"

# 8 x 64 MiB, 64 x 4 MiB, 1024 x 256 KiB, 4096 x 16 KiB: 1088 MiB in 5192 files.
make_files() {  # count size-in-KiB folder
  mkdir -p "$tree/$3"
  head -c $(( $2 * 1024 )) /dev/urandom > "$work/seed"
  for i in $(seq 1 "$1"); do
    # Different bytes per file without paying for random data each time.
    { printf '%08d' "$i"; tail -c +9 "$work/seed"; } > "$tree/$3/f$i.bin"
  done
}
make_files 8 65536 large
make_files 64 4096 medium
make_files 1024 256 small
make_files 4096 16 tiny
rm -f "$work/seed"
sync

"$bin" "$tree" "$work"
