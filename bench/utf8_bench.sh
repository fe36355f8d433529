#!/usr/bin/env bash
# The --utf8 benchmark, one command from the repository root:
#
#   bench/utf8_bench.sh
#
# Times --utf8 against the byte mode on the same bytes: on input 1 of run_bench.sh
# (english.txt, pure ASCII) and on generated UTF-8 text in six scripts (utf8.txt,
# bench/gen_utf8_corpus.py, 256 MiB), with -q -d and with -q -d -g -i, each with the
# threads qlmr chooses and with --jobs=1. Builds qlmr in
# Release (build-bench) and generates the inputs into /tmp/qlmr-bench when they are
# missing. The runs go round the commands one run at a time, so that a change in the
# machine's load touches every command alike; the ratios compare medians of the same
# rounds. Prints the medians of wall time, CPU time (user + sys) and peak RSS, the
# ratios with their targets and PASS or FAIL, and the load average before and after.
# With QLMR_BENCH_CALLGRIND=1 it also counts instructions (valgrind's callgrind) on
# the first 8 MiB of each input, a measure that the machine's load does not move.
# Exits 1 when a target fails.
#
# Environment: QLMR_BENCH_DIR (default /tmp/qlmr-bench), QLMR_BENCH_RUNS (default 7).
set -euo pipefail
export LC_ALL=C

repo="$(cd "$(dirname "$0")/.." && pwd)"
work="${QLMR_BENCH_DIR:-/tmp/qlmr-bench}"
runs="${QLMR_BENCH_RUNS:-7}"
build="$repo/build-bench"
qlmr="$build/qlmr"
out="$work/out"
results="$work/results-utf8"

step() { printf '\n==== %s\n' "$*" >&2; }

step "building qlmr (Release, $build)"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target qlmr >/dev/null

step "inputs ($work)"
python3 "$repo/bench/gen_corpus.py" "$work"
# 256 MiB, as input 1: the runs then last long enough for the clock's 10 ms steps.
if [[ ! -f "$work/utf8.txt" || $(stat -c %s "$work/utf8.txt") -lt $((256 << 20)) ]]; then
  python3 "$repo/bench/gen_utf8_corpus.py" "$work/utf8.txt" 256
fi
mkdir -p "$out" "$results"
rm -f "$results"/*.time "$results"/*.instructions

# NAME and the arguments of each run, in the order of the report: each pair with the
# threads qlmr chooses (--jobs left out) and with one thread, which compares the scans
# themselves.
names=(english_bytes english_utf8 utf8_bytes utf8_utf8 utf8_bytes_gi utf8_utf8_gi
       english_bytes_1 english_utf8_1 utf8_bytes_1 utf8_utf8_1 utf8_bytes_gi_1 utf8_utf8_gi_1)
declare -A args=(
  [english_bytes]="-q -d english.txt"
  [english_utf8]="-q -d --utf8 english.txt"
  [utf8_bytes]="-q -d utf8.txt"
  [utf8_utf8]="-q -d --utf8 utf8.txt"
  [utf8_bytes_gi]="-q -d -g -i utf8.txt"
  [utf8_utf8_gi]="-q -d --utf8 -g -i utf8.txt"
)
for name in english_bytes english_utf8 utf8_bytes utf8_utf8 utf8_bytes_gi utf8_utf8_gi; do
  args[${name}_1]="--jobs=1 ${args[$name]}"
done

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
for ((round = 0; round <= runs; ++round)); do
  # Round 0 warms the page cache and is not counted.
  step "round $round of $runs"
  for name in "${names[@]}"; do
    timing="$results/$name.time"
    ((round == 0)) && timing=/dev/null
    # shellcheck disable=SC2086
    (cd "$work" && /usr/bin/time -f '%e %U %S %M' -a -o "$timing" \
      "$qlmr" ${args[$name]} "$out/$name.lst" >/dev/null)
  done
done
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

if [[ "${QLMR_BENCH_CALLGRIND:-0}" == 1 ]]; then
  step "instruction counts (callgrind, first 8 MiB)"
  head -c $((8 * 1024 * 1024)) "$work/english.txt" >"$results/english8.txt"
  head -c $((8 * 1024 * 1024)) "$work/utf8.txt" >"$results/utf8-8.txt"
  for name in "${names[@]}"; do
    # shellcheck disable=SC2086
    set -- ${args[$name]}
    input="${!#}"
    input="${input/english.txt/english8.txt}"
    input="${input/utf8.txt/utf8-8.txt}"
    (cd "$results" && valgrind --tool=callgrind --callgrind-out-file=/dev/null \
      "$qlmr" "${@:1:$#-1}" "$input" "$out/$name.cg.lst" 2>&1 >/dev/null |
      sed -n 's/.*Collected : *//p' >"$results/$name.instructions")
  done
fi

python3 - "$results" "$load_before" "$load_after" "${names[@]}" <<'EOF'
import os, statistics, sys
results, before, after, names = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
rows = {}
for name in names:
    runs = [list(map(float, line.split())) for line in open(f"{results}/{name}.time")
            if line.strip() and line[0].isdigit()]
    wall = statistics.median(r[0] for r in runs)
    cpu = statistics.median(r[1] + r[2] for r in runs)
    rss = statistics.median(r[3] for r in runs) / 1024
    cg = f"{results}/{name}.instructions"
    counted = open(cg).read().split() if os.path.exists(cg) else []
    instructions = int(counted[0].replace(",", "")) if counted else None
    rows[name] = (wall, cpu, rss, instructions)
print(f"Load average before: {before}; after: {after}\n")
print("| Command | Wall (s) | CPU user+sys (s) | Peak RSS (MiB) | Instructions (8 MiB) |")
print("|---|---:|---:|---:|---:|")
for name in names:
    wall, cpu, rss, ins = rows[name]
    print(f"| {name} | {wall:.3f} | {cpu:.2f} | {rss:.2f} | {ins if ins else ''} |")
checks = []
for suffix, threads in (("", "threads"), ("_1", "one thread")):
    checks += [(f"input 1 (ASCII), {threads}: --utf8 / byte mode", "english_utf8" + suffix,
                "english_bytes" + suffix, 1.15),
               (f"UTF-8 text, {threads}: --utf8 / byte mode", "utf8_utf8" + suffix,
                "utf8_bytes" + suffix, 2.0),
               (f"UTF-8 text, -g -i, {threads}: --utf8 / byte mode", "utf8_utf8_gi" + suffix,
                "utf8_bytes_gi" + suffix, 2.0)]
failed = False
print("\n| Ratio | Wall | CPU | Instructions | Target | Result |")
print("|---|---:|---:|---:|---|---|")
for label, a, b, target in checks:
    wall = rows[a][0] / rows[b][0]
    cpu = rows[a][1] / rows[b][1] if rows[b][1] > 0 else float("nan")
    ins = f"{rows[a][3] / rows[b][3]:.2f}x" if rows[a][3] and rows[b][3] else ""
    ok = wall <= target
    failed |= not ok
    print(f"| {label} | {wall:.2f}x | {cpu:.2f}x | {ins} | <= {target}x | {'PASS' if ok else 'FAIL'} |")
# ICU is linked from its static archive and asked only under --utf8: the byte mode's
# memory is what it was. With threads each has a table of its own, which no part of
# --utf8 changes, so only the one-thread figure is held to the target.
rss = rows["english_bytes_1"][2]
ok = rss <= 5.0
failed |= not ok
print(f"| peak RSS of the byte mode on input 1, one thread | {rss:.2f} MiB | | | <= 5 MiB | "
      f"{'PASS' if ok else 'FAIL'} |")
print(f"| peak RSS of the byte mode on input 1, threads | {rows['english_bytes'][2]:.2f} MiB "
      f"| | | (shown only) | |")
sys.exit(1 if failed else 0)
EOF
