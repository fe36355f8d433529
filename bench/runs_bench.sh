#!/bin/sh
# Lists larger than memory: qlmr with --memory=BUDGET against LC_ALL=C sort -u -S BUDGET
# on a generated text whose distinct words take at least 4 times the budget
# (gen_runs_corpus.py). Each command runs QLMR_BENCH_RUNS times (default 3), going
# round the commands one run at a time; the medians of wall time and peak RSS come
# from GNU time. Targets: qlmr's peak RSS at most 1.25 times the budget, qlmr faster
# than sort, and the same words as sort's list; then the real corpus of real_bench.py
# with --memory=16M, byte for byte the list of an unlimited table. Exits 1 when one
# fails.
#
# Usage: bench/runs_bench.sh            (from the repository root)
#   QLMR_BENCH_BUDGET  the budget, in MiB (default 64)
#   QLMR_RUNS_DIR      where the input, the runs and the outputs go (default /tmp/qlmr-runs)
set -eu
budget=${QLMR_BENCH_BUDGET:-64}
runs=${QLMR_BENCH_RUNS:-3}
dir=${QLMR_RUNS_DIR:-/tmp/qlmr-runs}
root=$(cd "$(dirname "$0")/.." && pwd)

cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$root/build-bench" -j8 --target qlmr > /dev/null
qlmr=$root/build-bench/qlmr

# Distinct words of 5 times the budget (with their line ends, as sort holds them).
python3 "$root/bench/gen_runs_corpus.py" "$dir" $((budget * 5))
mkdir -p "$dir/tmp" "$dir/results"
input=$dir/runs.txt

export LC_ALL=C
# One timed run of command NAME; the GNU time line goes to results/NAME.N.
run() {
  name=$1
  n=$2
  rm -f "$dir/$name.out"
  case $name in
    qlmr) cmd="'$qlmr' -q -m1 --plain --memory=${budget}M --temporary-directory='$dir/tmp' '$input' '$dir/$name.out'" ;;
    qlmr-jobs1) cmd="'$qlmr' -q -m1 --plain --jobs=1 --memory=${budget}M --temporary-directory='$dir/tmp' '$input' '$dir/$name.out'" ;;
    sort) cmd="tr -s ' ' '\\n' < '$input' | sort -u -S ${budget}M -T '$dir/tmp' > '$dir/$name.out'" ;;
  esac
  /usr/bin/time -f "%e %M" -o "$dir/results/$name.$n" sh -c "$cmd"
}

commands="qlmr qlmr-jobs1 sort"
n=1
while [ "$n" -le "$runs" ]; do
  for name in $commands; do run "$name" "$n"; done
  n=$((n + 1))
done

# The median of column COLUMN of the runs of NAME.
median() {
  cat "$dir/results/$1".* | awk -v c="$2" '{print $c}' | sort -n |
    awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}

distinct=$(wc -c < "$dir/sort.out")
words=$(wc -l < "$dir/qlmr.out")
load=$(cut -d' ' -f1-3 /proc/loadavg)
report=$dir/results/report.md
{
  echo "Input: $(wc -c < "$input") bytes, $words distinct words of $distinct bytes" \
    "($(awk -v d="$distinct" -v b="$budget" 'BEGIN {printf "%.1f", d / (b * 1048576)}')" \
    "times the budget of ${budget} MiB); load average after: $load"
  echo
  echo "| Command | Wall time (s) | Peak RSS (MiB) | RSS / budget |"
  echo "|---|---|---|---|"
  for name in $commands; do
    t=$(median "$name" 1)
    m=$(median "$name" 2)
    awk -v n="$name" -v t="$t" -v m="$m" -v b="$budget" \
      'BEGIN {printf "| %s | %.2f | %.1f | %.2f |\n", n, t, m / 1024, m / 1024 / b}'
  done
} > "$report"
cat "$report"

status=0
check() {
  if [ "$2" = yes ]; then echo "PASS $1"; else echo "FAIL $1"; status=1; fi
}
qt=$(median qlmr 1)
st=$(median sort 1)
qm=$(median qlmr 2)
check "qlmr's peak RSS at most 1.25 times the budget" \
  "$(awk -v m="$qm" -v b="$budget" 'BEGIN {print (m / 1024 <= 1.25 * b) ? "yes" : "no"}')"
check "qlmr faster than sort ($qt s against $st s)" \
  "$(awk -v q="$qt" -v s="$st" 'BEGIN {print (q < s) ? "yes" : "no"}')"
check "qlmr's list is sort's, without its empty line" \
  "$(grep -v '^$' "$dir/sort.out" | cmp -s - "$dir/qlmr.out" && echo yes || echo no)"
check "the temporary directory is empty" "$([ -z "$(ls -A "$dir/tmp")" ] && echo yes || echo no)"

# The real corpus of real_bench.py (manual pages and headers of this machine): with
# --memory=16M the list, header and footer are those of a table that holds every word,
# with and without --count; only the output name and the clock times differ.
real=$("$root/bench/make_real_corpus.sh" | sed 's/: .*//')
for counts in "" --count; do
  "$qlmr" -q $counts --memory=8G "$real" "$dir/real-whole.lst"
  "$qlmr" -q $counts --memory=16M --temporary-directory="$dir/tmp" "$real" "$dir/real-runs.lst"
  same=no
  if sed 's/ - [0-9:]*\r$//; /Output file/d' "$dir/real-whole.lst" > "$dir/real-whole.cmp" &&
     sed 's/ - [0-9:]*\r$//; /Output file/d' "$dir/real-runs.lst" > "$dir/real-runs.cmp" &&
     cmp -s "$dir/real-whole.cmp" "$dir/real-runs.cmp"; then
    same=yes
  fi
  check "the real corpus with --memory=16M ${counts:-without --count} is the list of one table" "$same"
done
exit $status
