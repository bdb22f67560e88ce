#!/usr/bin/env bash
# Zips about 1 GiB of files of mixed sizes (stored, no compression) and unzips
# it with bench_zip, then does the same with `zip -0 -r` and `unzip`.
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

now() { date +%s.%N; }

ours="$("$bin" "$tree" "$work")" || { echo "$ours"; echo "bench_zip: packing or unpacking with bench_zip failed" >&2; exit 1; }
ours_zip=$(echo "$ours" | awk '/^ours_zip_s/ {print $2}')
ours_unzip=$(echo "$ours" | awk '/^ours_unzip_s/ {print $2}')
rm -rf "$work/ours-out" "$work/ours.zip"

t0=$(now); (cd "$work" && zip -0 -r -q ref.zip tree); t1=$(now)
mkdir -p "$work/ref-out"
t2=$(now); unzip -q -o "$work/ref.zip" -d "$work/ref-out"; t3=$(now)
ref_zip=$(awk "BEGIN{print $t1 - $t0}")
ref_unzip=$(awk "BEGIN{print $t3 - $t2}")

awk -v oz="$ours_zip" -v ou="$ours_unzip" -v rz="$ref_zip" -v ru="$ref_unzip" 'BEGIN {
  printf "bench_zip   1088 MiB in 5192 files, stored\n"
  missed = 0
  if (oz > 1.20 * rz) missed = 1
  if (ou > 1.20 * ru) missed = 1
  printf "  zip:   ours %7.2f s   zip -0 -r %7.2f s   ratio %.2f (goal <= 1.20)%s\n", oz, rz, oz / rz, (oz > 1.20 * rz ? "  MISSED" : "")
  printf "  unzip: ours %7.2f s   unzip     %7.2f s   ratio %.2f (goal <= 1.20)%s\n", ou, ru, ou / ru, (ou > 1.20 * ru ? "  MISSED" : "")
  exit missed
}'
