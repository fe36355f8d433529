#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs each one for a bounded
# time from its seed corpus. Exits non-zero when a target finds a crash, a sanitizer
# report, a failed check, a leak or a timeout.
#
# Run from anywhere; paths are taken from the repository root. Extra arguments are
# passed to cmake when it configures the build (.ci/run adds -DQLMR_WERROR=ON).
#   FUZZ_SECONDS   seconds per target (default 60)
#   FUZZ_BUILD     build directory (default build-fuzz, under the repository root)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${FUZZ_SECONDS:-60}"
build="${FUZZ_BUILD:-build-fuzz}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
# Every fuzz/fuzz_*.cc is a target (fuzz/CMakeLists.txt builds the same set), with its
# seeds in fuzz/corpus/<target>/ when it has any.
targets=()
for source in "$root"/fuzz/fuzz_*.cc; do
  name="${source##*/}"
  targets+=("${name%.cc}")
done

if ! "$root/.ci/dependencies.sh" --check fuzz; then
  echo "fuzz: stopped: a package it needs is missing" >&2
  exit 1
fi
# The package check cannot see a clang of another version in PATH; a link of an
# empty target tells whether this clang++ has its libFuzzer runtime.
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
  'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' \
  >"$probe/probe.cc"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cc" -o "$probe/probe" \
    >/dev/null 2>&1; then
  major="$(clang++ --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n1)"
  echo "fuzz: clang++ cannot link -fsanitize=fuzzer; install libclang-rt-$major-dev" >&2
  exit 1
fi

# A generator is chosen only when the tree is new; cmake refuses to change it later.
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
cmake -S "$root/fuzz" -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"

status=0
for target in "${targets[@]}"; do
  # New inputs go to a scratch corpus in the build directory, emptied first so that
  # a run starts from the seeds alone; the seeds in the repository are only read.
  # Every path is absolute: a target may change its current directory while it runs.
  work="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  rm -rf "$work"
  mkdir -p "$work" "$artifacts"
  echo "fuzz: $target for ${seconds}s"
  log="$build/$target.log"
  corpora=("$work")
  [ -d "$root/fuzz/corpus/$target" ] && corpora+=("$root/fuzz/corpus/$target")
  if "$build/$target" -seed=1 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$artifacts/" \
      "${corpora[@]}" >"$log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units)' "$log" || true
  else
    status=1
    echo "fuzz: $target FAILED; its log ($log) ends:"
    tail -n 60 "$log"
    ls -l "$artifacts"
  fi
done

if [ "$status" -ne 0 ]; then
  echo "fuzz: findings; reproduce with: $build/<target> $build/artifacts/<target>/<file>"
fi
exit "$status"
