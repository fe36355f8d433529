#!/bin/sh
# The help screen and the manual page agree: every option letter of the help
# screen's usage line has an entry in the manual's option list, every entry there is
# an option the help screen names, and both show the same version.
# Usage: help_manual_check.sh QLMR_BINARY MANUAL
set -u
qlmr=$1
manual=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Run in an empty directory, so that nothing the help run might do touches the tree.
(cd "$work" && "$qlmr" -h) > "$work/help.out" 2>&1
rc=$?
if [ "$rc" -ne 0 ]; then
  echo "FAIL: qlmr -h exited with $rc"
  cat "$work/help.out"
  exit 1
fi
tr -d '\r' < "$work/help.out" > "$work/help.txt"

usage=$(grep '^Usage: qlmr \[' "$work/help.txt" | head -n 1)
if [ -z "$usage" ]; then
  echo "FAIL: the help screen has no line beginning \"Usage: qlmr [\""
  cat "$work/help.txt"
  exit 1
fi
# "[-smXlXtXrXoXpgnicqdh?]": the letters, without the "-" and the value marks X.
help_letters=$(printf '%s\n' "$usage" | sed 's/^Usage: qlmr \[-\([^]]*\)\].*/\1/' |
               tr -d 'X' | fold -w 1)

# The tags of the manual's option list: the line after each .TP of the OPTIONS
# section, with every \-x on it (".BR \-h \", \" \-H" names two).
manual_letters=$(awk '
  /^\.SH / { in_options = ($0 ~ /^\.SH "?OPTIONS"?$/); next }
  in_options && /^\.TP/ { tag = 1; next }
  in_options && tag {
    line = $0
    while ((i = index(line, "\\-")) > 0) {
      print substr(line, i + 2, 1)
      line = substr(line, i + 3)
    }
    tag = 0
  }' "$manual" | sort -u)

status=0
for letter in $help_letters; do
  if ! printf '%s\n' "$manual_letters" | grep -qxF -- "$letter"; then
    echo "FAIL: option -$letter of the help screen has no entry in the manual's OPTIONS"
    status=1
  fi
done
# Letters are taken in either case, so the manual may list -H beside -h.
for letter in $manual_letters; do
  lower=$(printf '%s' "$letter" | tr 'A-Z' 'a-z')
  if ! printf '%s\n' "$help_letters" | grep -qxF -- "$lower"; then
    echo "FAIL: the manual lists -$letter, which the help screen does not name"
    status=1
  fi
done

banner_version=$(sed -n 's/^QLMr \([^ ]*\) - .*/\1/p' "$work/help.txt" | head -n 1)
manual_version=$(sed -n 's/^\.TH .*"qlmr \([^"]*\)".*/\1/p' "$manual")
if [ -z "$banner_version" ] || [ "$banner_version" != "$manual_version" ]; then
  echo "FAIL: the banner shows version \"$banner_version\", the manual \"$manual_version\""
  status=1
fi

[ "$status" -eq 0 ] && echo "help screen and manual agree:" $help_letters
exit "$status"
