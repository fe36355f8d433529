#!/usr/bin/env bash
# The walk of a tree, one command from the repository root:
#
#   bench/tree_bench.sh
#
# Builds qlmr in Release (build-bench), generates the trees into
# /tmp/qlmr-bench/trees when they are missing (bench/gen_tree.py; about 1 GB of
# directory entries and small files), then times, 5 runs each under LC_ALL=C with the
# page cache warm:
#
#   qlmr   qlmr -q -d --recursive 'wide/*.txt' (200,000 files in 2,000 directories)
#   find   find wide -name '*.txt' -exec cat {} + > /dev/null
#
# and prints the medians, their ratio (target: at most 1.10) and the peak RSS of qlmr
# on the wide tree, on its first two directories alone and on a tree 400 levels deep
# (target: the wide and deep trees within 1 MiB of the small one: the walk holds one
# directory's names per level, never the whole tree). Exits 1 when a target fails.
#
# Environment: QLMR_BENCH_DIR (default /tmp/qlmr-bench), QLMR_BENCH_RUNS (default 5).
set -euo pipefail
export LC_ALL=C

repo="$(cd "$(dirname "$0")/.." && pwd)"
work="${QLMR_BENCH_DIR:-/tmp/qlmr-bench}"
trees="$work/trees"
runs="${QLMR_BENCH_RUNS:-5}"
build="$repo/build-bench"
qlmr="$build/qlmr"
out="$work/tree-out"

for tool in hyperfine /usr/bin/time python3; do
  command -v "$tool" >/dev/null 2>&1 ||
    { echo "tree_bench: $tool is missing (apt-get install hyperfine time python3)" >&2; exit 1; }
done

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target qlmr >/dev/null
python3 "$repo/bench/gen_tree.py" "$trees"
mkdir -p "$out"
cd "$trees"

# The median wall time in seconds of `hyperfine` over the shell command $1.
median() {
  hyperfine -N --warmup 1 --runs "$runs" --export-json "$out/run.json" "$1" >/dev/null 2>&1 ||
    hyperfine --warmup 1 --runs "$runs" --export-json "$out/run.json" "$1" >/dev/null
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' \
    "$out/run.json"
}

# Peak RSS in KiB of one run of qlmr with the arguments given.
peak() {
  /usr/bin/time -f %M -o "$out/time.txt" "$qlmr" "$@" >/dev/null
  cat "$out/time.txt"
}

qlmr_time=$(median "sh -c '\"$qlmr\" -q -d --recursive \"wide/*.txt\" \"$out/wide.lst\" > /dev/null'")
find_time=$(median "sh -c 'find wide -name \"*.txt\" -exec cat {} + > /dev/null'")
wide_rss=$(peak -q -d --recursive 'wide/*.txt' "$out/wide.lst")
small_rss=$(peak -q -d --recursive 'small/*.txt' "$out/small.lst")
deep_rss=$(peak -q -d --recursive 'deep/*.txt' "$out/deep.lst")

python3 - "$qlmr_time" "$find_time" "$wide_rss" "$small_rss" "$deep_rss" <<'PY'
import sys
qlmr, find = float(sys.argv[1]), float(sys.argv[2])
wide, small, deep = (int(v) for v in sys.argv[3:6])
ratio = qlmr / find
checks = [
    ("qlmr at most 1.10 x find", f"{ratio:.3f}", ratio <= 1.10),
    ("peak RSS, wide tree within 1 MiB of the small one", f"{wide} KiB vs {small} KiB",
     wide - small <= 1024),
    ("peak RSS, deep tree within 1 MiB of the small one", f"{deep} KiB vs {small} KiB",
     deep - small <= 1024),
]
print(f"| command | median wall time |\n|---|---|\n| qlmr | {qlmr:.3f} s |\n| find | {find:.3f} s |")
print("\n| target | measured | result |\n|---|---|---|")
for name, value, ok in checks:
    print(f"| {name} | {value} | {'PASS' if ok else 'FAIL'} |")
sys.exit(0 if all(ok for _, _, ok in checks) else 1)
PY
