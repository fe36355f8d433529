#!/usr/bin/env bash
# --documents on a tree like /usr/share/doc (its gzip files and plain texts, made by
# gen_doc_tree.py) against the pipeline that reads the same words without it:
#   { find DOC -name '*.gz' -exec zcat {} +; find DOC -type f ! -name '*.gz' -exec cat {} +; } |
#     qlmr --stdin ...
# and what the document reader's workers cost over many small files: small mail files
# (each parsed in a worker) against as many small gzip files and plain files (read in
# the reader itself). Prints the medians of wall time, CPU time (user + sys, the
# reader and its workers counted) and the peak RSS of the largest process, and checks
# that both ways give the same list.
#   QLMR_DOCBENCH_DIR  where the inputs go (default /tmp/qlmr-docbench)
#   QLMR_BENCH_RUNS    timed runs of each command (default 5)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$repo/build-bench"
dir="${QLMR_DOCBENCH_DIR:-/tmp/qlmr-docbench}"
runs="${QLMR_BENCH_RUNS:-5}"
export LC_ALL=C

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target qlmr qlmr-read >/dev/null
qlmr="$build/qlmr"

[ -d "$dir/doc" ] || python3 "$repo/bench/gen_doc_tree.py" "$dir/doc"
if [ ! -d "$dir/small" ]; then
  python3 - "$dir/small" <<'PY'
import gzip, os, sys
out = sys.argv[1]
for kind in ("mail", "gzip", "plain"):
    os.makedirs(os.path.join(out, kind))
for n in range(2000):
    body = ("word%d alpha bravo charlie delta echo foxtrot\n" % n) * 4
    mail = "From: a%d@example.org\nSubject: note %d\n\n%s" % (n, n, body)
    open(os.path.join(out, "mail", "m%04d.eml" % n), "w").write(mail)
    open(os.path.join(out, "gzip", "g%04d.txt.gz" % n), "wb").write(gzip.compress(body.encode(), mtime=0))
    open(os.path.join(out, "plain", "p%04d.txt" % n), "w").write(body)
PY
fi

documents() { "$qlmr" --documents --plain -q -m1 --max-words=0 --recursive "$1/*" "$2"; }
pipeline() {
  { find "$dir/doc" -name '*.gz' -exec zcat {} +; find "$dir/doc" -type f ! -name '*.gz' -exec cat {} +; } |
    "$qlmr" --stdin --plain -q -m1 --max-words=0 "$1"
}

names=(documents pipeline mail gzip plain)
run() {
  case "$1" in
    documents) documents "$dir/doc" "$dir/documents.lst" ;;
    pipeline) pipeline "$dir/pipeline.lst" ;;
    mail | gzip | plain) documents "$dir/small/$1" "$dir/$1.lst" ;;
  esac
}
export -f documents pipeline run
export qlmr dir

declare -A wall cpu rss
for name in "${names[@]}"; do run "$name"; done
for ((i = 0; i < runs; ++i)); do
  for name in "${names[@]}"; do
    start=$(date +%s.%N)
    /usr/bin/time -f '%U %S %M' -o "$dir/time.log" bash -c "run $name"
    end=$(date +%s.%N)
    read -r user sys peak <"$dir/time.log"
    wall[$name]+="$(echo "$end - $start" | bc) "
    cpu[$name]+="$(echo "$user + $sys" | bc) "
    rss[$name]+="$peak "
  done
done
median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

printf '| Command | Wall s | CPU s | Peak RSS MB |\n|---|---|---|---|\n'
for name in "${names[@]}"; do
  printf '| %s | %.3f | %.3f | %.1f |\n' "$name" "$(echo "${wall[$name]}" | median)" \
    "$(echo "${cpu[$name]}" | median)" "$(echo "$(echo "${rss[$name]}" | median) / 1024" | bc -l)"
done
status=0
if cmp -s "$dir/documents.lst" "$dir/pipeline.lst"; then
  echo "check: --documents and the pipeline give the same $(wc -l <"$dir/documents.lst") words: PASS"
else
  echo "check: --documents and the pipeline differ: FAIL"
  status=1
fi
exit "$status"
