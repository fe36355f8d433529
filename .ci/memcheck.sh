#!/usr/bin/env bash
# Runs the end-to-end suite once against a build with AddressSanitizer (leak
# detection on) and UndefinedBehaviorSanitizer, so that every qlmr process the tests
# start is checked for memory errors, undefined behaviour and leaks. Exits non-zero
# when a test fails or any process, qlmr or the test runner, wrote a report.
#
# The sanitizers are compiled in (-DQLMR_SANITIZE=ON) rather than valgrind put in
# front: the tests start the qlmr of their own build tree, which is then the checked
# one, and a run costs about twice the time instead of twenty.
#
# Run from anywhere; paths are taken from the repository root.
#   MEMCHECK_BUILD    build directory (default build-memcheck, under the repository root)
#   MEMCHECK_EXCLUDE  ctest regular expression of tests left out (default: the one
#                     that reads 4 GiB, which takes minutes under the sanitizers)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MEMCHECK_BUILD:-build-memcheck}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
exclude="${MEMCHECK_EXCLUDE:-FaultMatrixLargeE2e}"

missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v c++ >/dev/null 2>&1 || missing+=(g++)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
command -v setpriv >/dev/null 2>&1 || missing+=(util-linux)
if [ "${#missing[@]}" -ne 0 ]; then
  echo "memcheck: installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" "${generator[@]}" -DQLMR_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target qlmr e2e_tests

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

status=0
ctest --test-dir "$build" -L e2e -E "$exclude" -j"$(nproc)" --output-on-failure || status=1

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
