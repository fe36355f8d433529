#!/usr/bin/env bash
# Builds qlmr and its tests with AddressSanitizer (leak detection on) and
# UndefinedBehaviorSanitizer and runs the whole test suite once, so that the unit
# tests and every qlmr process the end-to-end tests start are checked for memory
# errors, undefined behaviour and leaks. Exits non-zero when a test fails or any
# process, qlmr or a test program, wrote a report.
#
# The sanitizers are compiled in (-DQLMR_SANITIZE=ON) rather than valgrind put in
# front: the tests start the qlmr of their own build tree, which is then the checked
# one, and a run costs about twice the time instead of twenty.
#
# Run from anywhere; paths are taken from the repository root. Extra arguments are
# passed to cmake when it configures the build (.ci/run adds -DQLMR_WERROR=ON).
#   MEMCHECK_BUILD    build directory (default build-memcheck, under the repository root)
#   MEMCHECK_EXCLUDE  ctest regular expression of tests to leave out (default: none)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MEMCHECK_BUILD:-build-memcheck}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
jobs="$(nproc 2>/dev/null || echo 2)"

if ! "$root/.ci/dependencies.sh" --check test; then
  echo "memcheck: stopped: a package it needs is missing" >&2
  exit 1
fi

# A generator is chosen only when the tree is new; cmake refuses to change it later.
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
cmake -S "$root" -B "$build" "${generator[@]}" -DQLMR_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_REQUIRE_FIND_PACKAGE_GTest=ON "$@" >/dev/null
cmake --build "$build" -j "$jobs"

# The tests run the qlmr of this tree; make sure it is the instrumented one.
if ! nm "$build/qlmr" | grep '__asan_init' >/dev/null; then
  echo "memcheck: $build/qlmr is not built with AddressSanitizer" >&2
  exit 1
fi

# Reports go to files of their own, one per process, so that none is lost in a
# test's captured standard error and none passes because a test does not look
# at the exit status. A leak also ends the process with status 23.
logs="$build/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs"
export ASAN_OPTIONS="detect_leaks=1:exitcode=1:log_path=$logs/asan"
export LSAN_OPTIONS="exitcode=23"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$logs/ubsan"

exclude=()
[ -n "${MEMCHECK_EXCLUDE:-}" ] && exclude=(-E "$MEMCHECK_EXCLUDE")
status=0
ctest --test-dir "$build" "${exclude[@]}" -j "$jobs" --output-on-failure || status=1

reports=("$logs"/*)
if [ -e "${reports[0]}" ]; then
  status=1
  echo "memcheck: sanitizer reports:"
  for report in "${reports[@]}"; do
    echo "---- $report"
    head -n 80 "$report"
  done
fi
[ "$status" -eq 0 ] && echo "memcheck: no memory error, undefined behaviour or leak"
exit "$status"
