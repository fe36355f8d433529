#!/bin/sh
# Builds the Debian package of a configured and built tree with cpack and checks
# what it holds: the program in /usr/bin, the manual page in /usr/share/man/man1,
# and the control fields.
# Usage: deb_check.sh BUILD_DIR [OUT_DIR]
#   OUT_DIR keeps the .deb (a temporary directory otherwise); CPACK names the cpack
#   to run (default: cpack from PATH).
set -u
here=$(cd "$(dirname "$0")" && pwd)
manual=$here/../../doc/qlmr.1
build=$(cd "$1" && pwd) || exit 1
cpack=${CPACK:-cpack}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ $# -ge 2 ]; then
  mkdir -p "$2" && out=$(cd "$2" && pwd) || exit 1
else
  out=$work/out
fi

if ! (cd "$build" && "$cpack" -G DEB -B "$out") > "$work/cpack.log" 2>&1; then
  echo "FAIL: cpack -G DEB in $build"
  cat "$work/cpack.log"
  exit 1
fi
set -- "$out"/qlmr_*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "FAIL: expected one qlmr_*.deb in $out, found:" "$@"
  cat "$work/cpack.log"
  exit 1
fi
deb=$1
status=0

dpkg-deb -c "$deb" > "$work/contents" || exit 1
if ! grep -Eq '^-rwxr-xr-x .* \./usr/bin/qlmr$' "$work/contents"; then
  echo "FAIL: $deb holds no executable ./usr/bin/qlmr"
  status=1
fi
if ! grep -Eq ' \./usr/share/man/man1/qlmr\.1(\.gz)?$' "$work/contents"; then
  echo "FAIL: $deb holds no ./usr/share/man/man1/qlmr.1 (or .gz)"
  status=1
fi
# Where the document reader was built, it lies beside qlmr, and the package names
# the libraries it reads documents with.
reader=0
[ -x "$build/qlmr-read" ] && reader=1
if [ "$reader" -eq 1 ] && ! grep -Eq '^-rwxr-xr-x .* \./usr/bin/qlmr-read$' "$work/contents"; then
  echo "FAIL: $deb holds no executable ./usr/bin/qlmr-read"
  status=1
fi
if [ "$status" -ne 0 ]; then
  cat "$work/contents"
fi

field() { dpkg-deb -f "$deb" "$1"; }
expect() {
  if [ "$(field "$1")" != "$2" ]; then
    echo "FAIL: $1 is \"$(field "$1")\", expected \"$2\""
    status=1
  fi
}
expect Package qlmr
expect Version 1.00
expect Section utils
expect Maintainer "Quillmare authors <maintainers@users.noreply.c-seed-efd96327.example>"
if ! field Depends | grep -q 'libc6'; then
  echo "FAIL: Depends \"$(field Depends)\" does not name libc6"
  status=1
fi
for library in libarchive libpoppler-cpp libxml2 libseccomp; do
  if [ "$reader" -eq 1 ] && ! field Depends | grep -q "$library"; then
    echo "FAIL: Depends \"$(field Depends)\" does not name $library, which qlmr-read needs"
    status=1
  fi
done
if [ -z "$(field Description)" ]; then
  echo "FAIL: the package has no Description"
  status=1
fi

# The files themselves: the manual page is this tree's, and the program runs.
dpkg-deb -x "$deb" "$work/root"
page=
for candidate in "$work/root/usr/share/man/man1/qlmr.1.gz" \
                 "$work/root/usr/share/man/man1/qlmr.1"; do
  [ -f "$candidate" ] && page=$candidate
done
if [ -n "$page" ]; then
  case $page in
    *.gz) gzip -dc "$page" > "$work/page" ;;
    *) cp "$page" "$work/page" ;;
  esac
  if ! cmp -s "$work/page" "$manual"; then
    echo "FAIL: the packaged manual page differs from $manual"
    status=1
  fi
fi
if [ -x "$work/root/usr/bin/qlmr" ]; then
  mkdir "$work/run"
  if ! (cd "$work/run" && "$work/root/usr/bin/qlmr" -h) > "$work/help.out" 2>&1; then
    echo "FAIL: the packaged qlmr -h failed:"
    cat "$work/help.out"
    status=1
  fi
fi

[ "$status" -eq 0 ] && echo "package ${deb##*/} is complete"
exit "$status"
