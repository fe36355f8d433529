#!/usr/bin/env bash
# The Debian packages that each use of this repository needs, in one place, and
# their installation: only the missing ones are installed, after one apt-get update,
# and nothing is done when every one is there. .ci/run installs all it uses with
# `ci`; the README's two commands use `build` and `test`; the other scripts ask with
# --check and stop, naming what is missing, instead of installing it themselves.
#
# Usage: .ci/dependencies.sh [--check] [GROUP...]      (GROUP defaults to build)
#   build   qlmr itself
#   test    qlmr and every test that ctest runs
#   bench   bench/run_bench.sh and the micro benchmarks
#   fuzz    the libFuzzer targets (.ci/fuzz.sh)
#   format  the formatting check
#   ci      everything .ci/run uses
# --check installs nothing: it names the missing packages and exits 1 if there are any.
# apt-get runs through sudo when the caller is not root.
set -euo pipefail

# The LLVM of Debian 12. clang-format is pinned: each major version lays out some
# code differently, and the check compares against exactly one of them.
llvm=14

packages_of() {
  case "$1" in
    # ICU gives --utf8 its character properties; the document reader qlmr-read
    # (--documents) takes libarchive, poppler, libxml2 and libseccomp, found through
    # pkg-config.
    build) echo cmake make g++ libicu-dev pkg-config libarchive-dev libpoppler-cpp-dev \
      libxml2-dev libseccomp-dev ;;
    # setpriv (util-linux) lets the end-to-end tests drop root's read capabilities;
    # mandoc checks the manual page; python3 makes the documents of the --documents tests.
    test) echo "$(packages_of build) libgtest-dev util-linux mandoc python3" ;;
    bench) echo "$(packages_of build) libbenchmark-dev hyperfine time python3 bc" ;;
    fuzz) echo cmake make clang "libclang-rt-$llvm-dev" libicu-dev pkg-config libarchive-dev \
      libpoppler-cpp-dev libxml2-dev libseccomp-dev ;;
    format) echo "clang-format-$llvm" ;;
    ci) echo "$(packages_of test) $(packages_of fuzz) $(packages_of format) libbenchmark-dev" ;;
    *)
      echo "dependencies: unknown group \"$1\" (build, test, bench, fuzz, format, ci)" >&2
      return 1
      ;;
  esac
}

check_only=0
if [[ "${1:-}" == --check ]]; then
  check_only=1
  shift
fi
(($# > 0)) || set -- build

wanted=()
for group in "$@"; do
  list="$(packages_of "$group")"
  read -r -a names <<<"$list"
  wanted+=("${names[@]}")
done

# Without dpkg there is no telling what is installed; the build then says what it
# cannot find.
if ! command -v dpkg-query >/dev/null 2>&1; then
  if ((check_only)); then exit 0; fi
  echo "dependencies: not a Debian system; install these yourself: ${wanted[*]}" >&2
  exit 1
fi

missing=()
for package in "${wanted[@]}"; do
  [[ " ${missing[*]} " == *" $package "* ]] && continue
  status="$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)"
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
  ((check_only)) || echo "dependencies: all installed"
  exit 0
fi
if ((check_only)); then
  echo "missing Debian package(s): ${missing[*]}" >&2
  echo "install them with: .ci/dependencies.sh $* (or apt-get install ${missing[*]})" >&2
  exit 1
fi

sudo=()
if [[ "$(id -u)" -ne 0 ]]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "dependencies: as root, run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "dependencies: installing ${missing[*]}"
# Another apt-get at work (an unattended upgrade, a second shell) holds the lock for
# a while; wait for it rather than fail.
apt=(apt-get -q -o DPkg::Lock::Timeout=300)
"${sudo[@]}" "${apt[@]}" update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y --no-install-recommends \
  "${missing[@]}"
