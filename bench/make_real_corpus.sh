#!/bin/sh
# Makes the real corpus of bench/real_bench.py from what the machine holds: every
# manual page under /usr/share/man, decompressed, then every header under
# /usr/include, each concatenated in sorted path order (bytes, LC_ALL=C), into
# DIR/real.txt (default /tmp/qlmr-real), and its first 25, 50 and 100 MB beside it
# (real-25.txt, ...) for the growth table. Nothing is downloaded. Prints the size; it
# depends on the packages installed (about 210 MB on a machine with many).
#
#   bench/make_real_corpus.sh [DIR]
set -eu
dir=${1:-${QLMR_REAL_DIR:-/tmp/qlmr-real}}
mkdir -p "$dir"
export LC_ALL=C
if [ ! -s "$dir/real.txt" ]; then
  tmp="$dir/real.txt.part"
  : > "$tmp"
  # Regular files only: the links among the manual pages name pages already there.
  # zcat -f passes a file that is not compressed through as it is.
  find /usr/share/man -type f -print0 | sort -z | xargs -0 -r zcat -f -- >> "$tmp"
  find /usr/include -type f -print0 | sort -z | xargs -0 -r cat -- >> "$tmp"
  mv "$tmp" "$dir/real.txt"
fi
size=$(stat -c %s "$dir/real.txt")
for mb in 25 50 100; do
  bytes=$((mb * 1000 * 1000))
  if [ "$size" -gt "$bytes" ] && [ ! -s "$dir/real-$mb.txt" ]; then
    head -c "$bytes" "$dir/real.txt" > "$dir/real-$mb.txt"
  fi
done
echo "$dir/real.txt: $size bytes ($((size / 1000000)) MB)"
