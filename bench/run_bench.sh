#!/usr/bin/env bash
# The qlmr benchmark, one command from the repository root:
#
#   bench/run_bench.sh
#
# Builds qlmr in Release (build-bench), generates the inputs into /tmp/qlmr-bench
# when they are missing (bench/gen_corpus.py; about 420 MB, outside the repository),
# installs hyperfine and GNU time with apt-get when they are missing, then times qlmr
# and the reference commands, 5 runs each, under LC_ALL=C, and prints the medians of
# wall time, CPU time (user + sys) and peak RSS, the ratios with their targets and
# PASS or FAIL (also kept in /tmp/qlmr-bench/results/report.md). Exits 1 when a
# target or a check fails.
#
# Environment: QLMR_BENCH_DIR (default /tmp/qlmr-bench) for the inputs, the word
# lists and the raw results; QLMR_BENCH_RUNS (default 5) for the runs per command.
set -euo pipefail
export LC_ALL=C

repo="$(cd "$(dirname "$0")/.." && pwd)"
work="${QLMR_BENCH_DIR:-/tmp/qlmr-bench}"
runs="${QLMR_BENCH_RUNS:-5}"
build="$repo/build-bench"
qlmr="$build/qlmr"
out="$work/out"
results="$work/results"

step() { printf '\n==== %s\n' "$*" >&2; }

install_tools() {
  local missing=()
  command -v hyperfine >/dev/null 2>&1 || missing+=(hyperfine)
  [[ -x /usr/bin/time ]] || missing+=(time)
  ((${#missing[@]} == 0)) && return
  step "installing ${missing[*]}"
  local sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends \
    "${missing[@]}"
}

build_qlmr() {
  step "building qlmr (Release, $build)"
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target qlmr >/dev/null
}

# measure NAME DIR COMMAND...: one untimed run first (it warms the page cache, and
# its console output and word list are kept for the checks), then the timed runs.
# hyperfine records each run's wall time; GNU time, which wraps each run, its CPU
# time and peak RSS. Commands that need a shell are given as `sh SCRIPT`.
measure() {
  local name="$1" dir="$2"
  shift 2
  printf '  %-18s' "$name" >&2
  (cd "$dir" && "$@" >"$results/$name.console" 2>"$results/$name.stderr") || {
    echo "run_bench: $name failed; see $results/$name.stderr" >&2
    exit 1
  }
  local log="$results/$name.time"
  : >"$log"
  local command
  command="/usr/bin/time -v -a -o $log $(printf '%q ' "$@")"
  (cd "$dir" && hyperfine -N --style none --runs "$runs" \
    --export-json "$results/$name.json" "$command" >/dev/null)
  python3 -c 'import json,sys; print("%8.3f s" % json.load(open(sys.argv[1]))["results"][0]["median"])' \
    "$results/$name.json" >&2
}

# script NAME TEXT: a shell script for a command that needs a pipe or a redirection.
script() {
  printf '%s\n' "$2" >"$results/$1.sh"
  echo "$results/$1.sh"
}

run_all() {
  local english="$work/english.txt" many="$work/many"
  step "timing, $runs runs each (median wall time)"
  measure english_qlmr "$work" "$qlmr" -q -d english.txt "$out/english.lst"
  measure english_pipeline "$work" sh "$(script english_pipeline \
    "tr -cs '\\041-\\377' '\\n' < english.txt | awk 'length >= 4' | sort -u > '$out/english.pipeline'")"
  measure english_python "$work" python3 "$repo/bench/words_regex.py" english.txt
  cp "$results/english_python.console" "$out/english.python"
  measure english_cat "$work" sh "$(script english_cat "cat english.txt > /dev/null")"
  measure english_wc "$work" wc -l english.txt
  measure many_qlmr "$many" "$qlmr" -q -d '*' "$out/many.lst"
  measure many_cat "$many" sh "$(script many_cat "cat -- * > /dev/null")"
  measure random_qlmr "$work" "$qlmr" -q -d random.bin "$out/random.lst"
  measure options_qlmr "$work" "$qlmr" -q -d -i -g -o english.txt "$out/options.lst"
  measure small_qlmr "$work" "$qlmr" -q -d small.txt "$out/small.lst"
  # Progress texts against none, both with the console written to a file.
  measure english_progress "$work" sh "$(script english_progress \
    "'$qlmr' -d english.txt '$out/english-progress.lst' > '$out/english-progress.console'")"
  measure english_quiet "$work" sh "$(script english_quiet \
    "'$qlmr' -q -d english.txt '$out/english-quiet.lst' > '$out/english-quiet.console'")"
  measure many_progress "$many" sh "$(script many_progress \
    "'$qlmr' -d '*' '$out/many-progress.lst' > '$out/many-progress.console'")"
  measure many_quiet "$many" sh "$(script many_quiet \
    "'$qlmr' -q -d '*' '$out/many-quiet.lst' > '$out/many-quiet.console'")"
}

main() {
  install_tools
  build_qlmr
  step "inputs ($work)"
  python3 "$repo/bench/gen_corpus.py" "$work"
  mkdir -p "$out" "$results"
  rm -f "$results"/*.json "$results"/*.time
  run_all
  step "results"
  python3 "$repo/bench/report.py" "$work" | tee "$results/report.md"
}

main "$@"
