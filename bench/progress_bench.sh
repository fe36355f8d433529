#!/usr/bin/env bash
# The cost of the progress line, one command from the repository root:
#
#   bench/progress_bench.sh
#
# Builds qlmr in Release (build-bench), generates a tree like /usr/include into
# /tmp/qlmr-bench/include when it is missing (bench/gen_include_tree.py; about
# 8,400 headers, 120 MB), then times, 7 runs each under LC_ALL=C with the page cache
# warm, both on a pseudo-terminal made by script(1) and with the threads the machine
# gives (at most 8):
#
#   line    qlmr --plain --recursive -m1 include out.lst       (the progress line, redrawn)
#   quiet   qlmr -q --plain --recursive -m1 include out.lst    (no line)
#
# and prints the medians and their ratio (target: at most 1.05). Exits 1 when the
# target fails.
#
# Environment: QLMR_BENCH_DIR (default /tmp/qlmr-bench), QLMR_BENCH_RUNS (default 7).
set -euo pipefail
export LC_ALL=C

repo="$(cd "$(dirname "$0")/.." && pwd)"
work="${QLMR_BENCH_DIR:-/tmp/qlmr-bench}"
runs="${QLMR_BENCH_RUNS:-7}"
build="$repo/build-bench"
qlmr="$build/qlmr"
out="$work/progress-out"

for tool in hyperfine script python3; do
  command -v "$tool" >/dev/null 2>&1 ||
    { echo "progress_bench: $tool is missing (apt-get install hyperfine util-linux python3)" >&2; exit 1; }
done

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j 8 --target qlmr >/dev/null
python3 "$repo/bench/gen_include_tree.py" "$work/include"
mkdir -p "$out"
cd "$work"

# script(1) gives the run a terminal on standard error; what it shows goes nowhere.
on_terminal() { echo "script -qec '$1' /dev/null > /dev/null"; }
line="$qlmr --plain --recursive -m1 include $out/line.lst"
quiet="$qlmr -q --plain --recursive -m1 include $out/quiet.lst"

hyperfine --warmup 2 --runs "$runs" --export-json "$out/runs.json" \
  -n line "$(on_terminal "$line")" -n quiet "$(on_terminal "$quiet")" >/dev/null

# The line is drawn: the bytes the terminal was shown, once.
script -qec "$line" /dev/null > "$out/shown.txt"
cmp -s "$out/line.lst" "$out/quiet.lst" || { echo "progress_bench: the lists differ" >&2; exit 1; }

python3 - "$out/runs.json" "$out/shown.txt" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
line, quiet = results["line"]["median"], results["quiet"]["median"]
shown = open(sys.argv[2], "rb").read()
redraws = shown.count(b"\rqlmr: ")
ratio = line / quiet
print("| run | median wall time | user + sys |\n|---|---|---|")
for name in ("line", "quiet"):
    r = results[name]
    print(f"| {name} | {r['median']:.3f} s | {r['user'] + r['system']:.3f} s |")
summary = shown.splitlines()[-1].decode().replace("\x1b[K", "").strip()
print(f"\nprogress lines drawn: {redraws}; summary: {summary}")
print(f"\n| target | measured | result |\n|---|---|---|")
print(f"| line at most 1.05 x quiet | {ratio:.3f} | {'PASS' if ratio <= 1.05 else 'FAIL'} |")
sys.exit(0 if ratio <= 1.05 else 1)
PY
