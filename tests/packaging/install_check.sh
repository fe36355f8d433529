#!/bin/sh
# cmake --install into a fresh prefix puts the program in BINDIR and the manual page
# in MANDIR/man1, and the installed program runs.
# Usage: install_check.sh CMAKE BUILD_DIR BINDIR MANDIR MANUAL
set -u
cmake=$1
build=$2
bindir=$3
mandir=$4
manual=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

if ! "$cmake" --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1; then
  echo "FAIL: cmake --install $build --prefix $prefix"
  cat "$work/install.log"
  exit 1
fi

status=0
program=$prefix/$bindir/qlmr
if [ ! -f "$program" ] || [ ! -x "$program" ]; then
  echo "FAIL: no executable $bindir/qlmr under the prefix"
  status=1
fi

page=
for candidate in "$prefix/$mandir/man1/qlmr.1.gz" "$prefix/$mandir/man1/qlmr.1"; do
  [ -f "$candidate" ] && page=$candidate
done
if [ -z "$page" ]; then
  echo "FAIL: no $mandir/man1/qlmr.1 or qlmr.1.gz under the prefix"
  status=1
else
  case $page in
    *.gz) gzip -dc "$page" > "$work/page" ;;
    *) cp "$page" "$work/page" ;;
  esac
  if ! cmp -s "$work/page" "$manual"; then
    echo "FAIL: the installed manual page differs from $manual"
    status=1
  fi
fi

if [ "$status" -eq 0 ]; then
  mkdir "$work/run"
  (cd "$work/run" && "$program" -h) > "$work/help.out" 2>&1
  rc=$?
  if [ "$rc" -ne 0 ] || ! grep -q '^Usage: qlmr ' "$work/help.out"; then
    echo "FAIL: the installed qlmr -h exited with $rc:"
    cat "$work/help.out"
    status=1
  elif [ -n "$(ls -A "$work/run")" ]; then
    echo "FAIL: qlmr -h left files behind:" $(ls -A "$work/run")
    status=1
  fi
fi

[ "$status" -eq 0 ] && echo "installed $bindir/qlmr and $mandir/man1/${page##*/}"
exit "$status"
