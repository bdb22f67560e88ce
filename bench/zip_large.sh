#!/usr/bin/env bash
# Packs a sparse tree of three 1.6 GB files and one 4.5 GB file (an archive past
# 4 GiB with one entry past 4 GiB, so ZIP64 throughout) with bench_zip, tests
# the archive with `unzip -t` and compares every unpacked file with its source,
# bytes and modification time (whole seconds).
# Needs about 19 GB of free space in TMPDIR; run by hand:
#   BENCH_BIN=build/bench/bench/bench_zip bash bench/zip_large.sh
set -euo pipefail
bin="${BENCH_BIN:?set BENCH_BIN to the bench_zip program}"
command -v unzip >/dev/null || { echo "unzip missing (scripts/install-deps.sh --bench)"; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/zip-large.XXXXXX")"
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
mkdir -p "$tree/sub"

# Mostly holes, with a few marked blocks so that a shifted or dropped piece shows.
make_sparse() {  # path size-in-bytes
  truncate -s "$2" "$1"
  for at in 0 $(( $2 / 3 )) $(( $2 / 2 + 12345 )) $(( $2 - 4096 )); do
    printf 'block at %d of %s\n' "$at" "$1" | dd of="$1" bs=1 seek="$at" conv=notrunc status=none
  done
}
make_sparse "$tree/a.bin" 1600000000
make_sparse "$tree/b.bin" 1600000000
make_sparse "$tree/sub/c.bin" 1600000000
make_sparse "$tree/sub/large.bin" 4500000000
# Odd seconds are kept through the one-byte extra field, also beside ZIP64 fields.
touch -d "2024-03-14 10:00:01" "$tree/a.bin" "$tree/sub/large.bin"
touch -d "2024-03-14 10:00:02" "$tree/b.bin" "$tree/sub/c.bin"

"$bin" "$tree" "$work" --ours-only
ls -l "$work/ours.zip" | awk '{ printf "archive: %s bytes\n", $5 }'
unzip -tq "$work/ours.zip"

status=0
for f in a.bin b.bin sub/c.bin sub/large.bin; do
  if cmp -s "$tree/$f" "$work/ours-out/$f" && [ "$(stat -c %Y "$tree/$f")" = "$(stat -c %Y "$work/ours-out/$f")" ]; then
    echo "identical: $f ($(stat -c %s "$work/ours-out/$f") bytes, modified $(stat -c %Y "$work/ours-out/$f"))"
  else
    echo "DIFFERENT: $f"
    status=1
  fi
done
exit "$status"
