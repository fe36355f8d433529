#!/usr/bin/env bash
# Two builds of qlmr side by side at the same moment, for a machine whose speed moves
# from minute to minute (a shared or virtual one): each round runs both at once, each
# on half of the processors, and the two change halves (and which starts first) every
# round; what disturbs one disturbs the other, so the ratio of their times holds where
# the times do not.
#
#   bench/ab_bench.sh OLD NEW [ROUNDS] -- QLMR-ARGUMENTS...
#
# OLD and NEW are the two qlmr binaries; the arguments are given to both, each with its
# own output file added at the end (in a scratch directory), e.g.
#
#   bench/ab_bench.sh /tmp/qlmr-old build-bench/qlmr 10 -- \
#     --jobs=1 --max-words=0 -q -d /tmp/qlmr-real/real.txt
#
# Prints each round's two wall times and, at the end, their means, minima and the
# median of NEW / OLD. Both runs of a round share the memory bus and the last-level
# cache, so each is slower than alone: the ratio is the figure, not the times.
set -euo pipefail

if [ $# -lt 4 ]; then
  echo "usage: $0 OLD NEW [ROUNDS] -- QLMR-ARGUMENTS..." >&2
  exit 2
fi
old="$1"
new="$2"
shift 2
rounds=10
if [ "$1" != "--" ]; then
  rounds="$1"
  shift
fi
[ "$1" = "--" ] && shift

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cores="$(nproc)"
half=$((cores / 2))
first="0-$((half - 1))"
second="$half-$((cores - 1))"

run() {  # binary, cores, time file, output
  /usr/bin/time -f "%e" -o "$3" taskset -c "$2" "$1" "${@:5}" "$4" >/dev/null
}

for round in $(seq "$rounds"); do
  # Which build gets which half, and which starts first, changes every round.
  if [ $((round % 2)) -eq 1 ]; then
    run "$old" "$first" "$scratch/old.time" "$scratch/old.lst" "$@" &
    run "$new" "$second" "$scratch/new.time" "$scratch/new.lst" "$@" &
  else
    run "$new" "$first" "$scratch/new.time" "$scratch/new.lst" "$@" &
    run "$old" "$second" "$scratch/old.time" "$scratch/old.lst" "$@" &
  fi
  wait
  echo "$(cat "$scratch/old.time") $(cat "$scratch/new.time")"
done | python3 -c '
import statistics, sys
rows = [tuple(map(float, line.split())) for line in sys.stdin]
for old, new in rows:
    print(f"{old:.3f} {new:.3f}")
olds = [r[0] for r in rows]
news = [r[1] for r in rows]
print(f"old: mean {statistics.mean(olds):.3f} s, min {min(olds):.3f} s; "
      f"new: mean {statistics.mean(news):.3f} s, min {min(news):.3f} s; "
      f"median new / old {statistics.median(n / o for o, n in rows):.3f}")
'
