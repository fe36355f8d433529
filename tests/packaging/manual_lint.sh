#!/bin/sh
# The manual page renders without a single complaint: mandoc's lint at warning level,
# groff with every warning on (man(1) renders with groff on Debian), and man -l.
# Usage: manual_lint.sh MANUAL MANDOC|none GROFF|none
set -u
manual=$1
mandoc=${2:-none}
groff=${3:-none}
status=0
checked=0

if [ "$mandoc" != none ]; then
  checked=1
  out=$("$mandoc" -Tlint -Wwarning "$manual" 2>&1)
  rc=$?
  if [ "$rc" -ne 0 ] || [ -n "$out" ]; then
    echo "FAIL: mandoc -Tlint -Wwarning $manual (exit $rc):"
    echo "$out"
    status=1
  fi
fi

if [ "$groff" != none ]; then
  checked=1
  out=$("$groff" -ww -z -man "$manual" 2>&1)
  rc=$?
  if [ "$rc" -ne 0 ] || [ -n "$out" ]; then
    echo "FAIL: groff -ww -z -man $manual (exit $rc):"
    echo "$out"
    status=1
  fi
fi

if [ "$checked" -eq 0 ]; then
  echo "FAIL: neither mandoc nor groff given"
  exit 1
fi

# What a user sees: man -l must show the page with its sections.
if command -v man >/dev/null 2>&1; then
  page=$(MANWIDTH=80 MANPAGER=cat PAGER=cat man -l "$manual" 2>&1)
  rc=$?
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" \
                 EXAMPLES DIAGNOSTICS; do
    if ! printf '%s\n' "$page" | grep -q "^$section\$"; then
      echo "FAIL: man -l $manual (exit $rc) shows no $section section"
      status=1
    fi
  done
fi

[ "$status" -eq 0 ] && echo "manual page renders cleanly"
exit "$status"
