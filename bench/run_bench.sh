#!/usr/bin/env bash
# The qlmr benchmark, one command from the repository root:
#
#   bench/run_bench.sh
#
# Builds qlmr in Release (build-bench), generates the inputs into /tmp/qlmr-bench
# when they are missing (bench/gen_corpus.py; about 420 MB, outside the repository),
# then times qlmr and the reference commands, 5 runs each, under LC_ALL=C, and prints
# the medians of wall time, CPU time (user + sys) and peak RSS, the ratios with their
# targets and PASS or FAIL (also kept in /tmp/qlmr-bench/results/report.md). Exits 1
# when a target or a check fails.
#
# It needs hyperfine and GNU time (/usr/bin/time); .ci/dependencies.sh bench installs
# them, and the script stops, naming what is missing, without them.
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

check_tools() {
  if ! "$repo/.ci/dependencies.sh" --check bench; then
    echo "run_bench: stopped: a package it needs is missing" >&2
    exit 1
  fi
}

build_qlmr() {
  step "building qlmr (Release, $build)"
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target qlmr >/dev/null
}

# The commands to time, in the order of the report: NAMES, and for each its
# directory and its command (a string for hyperfine -N, which splits it like a
# shell). Commands that need a pipe or a redirection are run as `sh SCRIPT`.
NAMES=()
declare -A DIRS COMMANDS
# The exit status a command ends with when all is well, where it is not 0: a table
# that fills stops the read, and qlmr says so with status 1.
declare -A STATUS=([random_qlmr]=1)

# add NAME DIR COMMAND...
add() {
  local name="$1" dir="$2"
  shift 2
  NAMES+=("$name")
  DIRS[$name]="$dir"
  COMMANDS[$name]="$(printf '%q ' "$@")"
}

# script NAME TEXT: a shell script for a command that needs a pipe or a redirection.
script() {
  printf '%s\n' "$2" >"$results/$1.sh"
  echo "$results/$1.sh"
}

# Every qlmr command but the *_jobs ones runs in one thread (--jobs=1), as the
# targets for them were set; the *_jobs ones use up to 8 (the default).
define_commands() {
  local many="$work/many"
  local jobs
  jobs="$(nproc)"
  ((jobs > 8)) && jobs=8
  add english_qlmr "$work" "$qlmr" --jobs=1 -q -d english.txt "$out/english.lst"
  add english_jobs "$work" "$qlmr" "--jobs=$jobs" -q -d english.txt "$out/english-jobs.lst"
  add english_pipeline "$work" sh "$(script english_pipeline \
    "tr -cs '\\041-\\377' '\\n' < english.txt | awk 'length >= 4' | sort -u > '$out/english.pipeline'")"
  add english_python "$work" sh "$(script english_python \
    "python3 '$repo/bench/words_regex.py' english.txt > '$out/english.python'")"
  add english_cat "$work" sh "$(script english_cat "cat english.txt > /dev/null")"
  add english_wc "$work" wc -l english.txt
  add many_qlmr "$many" "$qlmr" --jobs=1 -q -d '*' "$out/many.lst"
  add many_jobs "$many" "$qlmr" "--jobs=$jobs" -q -d '*' "$out/many-jobs.lst"
  add many_cat "$many" sh "$(script many_cat "cat -- * > /dev/null")"
  add random_qlmr "$work" "$qlmr" --jobs=1 -q -d random.bin "$out/random.lst"
  add options_qlmr "$work" "$qlmr" --jobs=1 -q -d -i -g -o english.txt "$out/options.lst"
  add small_qlmr "$work" "$qlmr" --jobs=1 -q -d small.txt "$out/small.lst"
  # Progress texts against none, both with the console written to a file.
  add english_quiet "$work" sh "$(script english_quiet \
    "'$qlmr' --jobs=1 -q -d english.txt '$out/english-quiet.lst' > '$out/english-quiet.console'")"
  add english_progress "$work" sh "$(script english_progress \
    "'$qlmr' --jobs=1 -d english.txt '$out/english-progress.lst' > '$out/english-progress.console'")"
  add many_quiet "$many" sh "$(script many_quiet \
    "'$qlmr' --jobs=1 -q -d '*' '$out/many-quiet.lst' > '$out/many-quiet.console'")"
  add many_progress "$many" sh "$(script many_progress \
    "'$qlmr' --jobs=1 -d '*' '$out/many-progress.lst' > '$out/many-progress.console'")"
}

# One untimed run of every command first: it warms the page cache, and its console
# output and word lists are kept for the checks.
warm_up() {
  step "untimed first runs"
  local name
  for name in "${NAMES[@]}"; do
    printf '  %s\n' "$name" >&2
    local status=0
    (cd "${DIRS[$name]}" && eval "${COMMANDS[$name]}" \
      >"$results/$name.console" 2>"$results/$name.stderr") || status=$?
    if ((status != ${STATUS[$name]:-0})); then
      echo "run_bench: $name failed; see $results/$name.stderr" >&2
      exit 1
    fi
  done
}

# The timed runs go round the commands one run at a time, so that a change in the
# machine's load during the benchmark touches every command alike instead of the
# few that happen to run at that moment. hyperfine records each run's wall time;
# GNU time, which wraps each run, its CPU time and peak RSS.
time_all() {
  local round name
  for ((round = 1; round <= runs; ++round)); do
    step "timed runs, round $round of $runs"
    for name in "${NAMES[@]}"; do
      local ignore=()
      [[ -n "${STATUS[$name]:-}" ]] && ignore=(--ignore-failure)
      (cd "${DIRS[$name]}" && hyperfine -N --style none --runs 1 "${ignore[@]}" \
        --export-json "$results/$name.$round.json" \
        "/usr/bin/time -v -a -o $(printf '%q' "$results/$name.time") ${COMMANDS[$name]}" \
        >/dev/null)
    done
  done
}

main() {
  check_tools
  build_qlmr
  step "inputs ($work)"
  python3 "$repo/bench/gen_corpus.py" "$work"
  mkdir -p "$out" "$results"
  rm -f "$results"/*.json "$results"/*.time
  define_commands
  warm_up
  time_all
  step "results"
  python3 "$repo/bench/report.py" "$work" | tee "$results/report.md"
}

main "$@"
