#!/bin/sh
# The help screen, --help and the manual page agree: every option letter of the help
# screen's usage line has an entry in the manual's option list, every entry there is
# an option the help screen names, every letter that --help pairs with a long name
# has that long name in its manual entry, every long option of --help has an entry
# and the manual names no other, and the banner and the manual show the same version.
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
# section. Each \-\-name on it is a long name ("\-" inside it a "-"), each other \-x
# a letter (".BR \-h \", \" \-H" names two). One line per tag and option: "L x" for a
# letter, "P x name" for a letter and its long name, "O name" for a long name alone.
manual_tags=$(awk '
  /^\.SH / { in_options = ($0 ~ /^\.SH "?OPTIONS"?$/); next }
  in_options && /^\.TP/ { tag = 1; next }
  in_options && tag {
    line = $0; longs = ""; letters = ""
    while ((i = index(line, "\\-\\-")) > 0) {
      rest = substr(line, i + 4); name = ""
      while (match(rest, /^([a-z0-9]|\\-)/)) {
        name = name (substr(rest, 1, 1) == "\\" ? "-" : substr(rest, 1, 1))
        rest = substr(rest, RLENGTH + 1)
      }
      longs = longs " " name
      line = substr(line, 1, i - 1) " " rest
    }
    while ((i = index(line, "\\-")) > 0) {
      letters = letters " " substr(line, i + 2, 1)
      line = substr(line, i + 3)
    }
    nl = split(longs, long_names, " "); nc = split(letters, letter_list, " ")
    for (k = 1; k <= nc; k++) {
      if (nl == 1) print "P " letter_list[k] " " long_names[1]; else print "L " letter_list[k]
    }
    if (nc == 0) for (k = 1; k <= nl; k++) print "O " long_names[k]
    tag = 0
  }' "$manual" | sort -u)
manual_letters=$(printf '%s\n' "$manual_tags" | awk '$1 == "L" || $1 == "P" { print $2 }' | sort -u)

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

# --help: "  -s, --no-sort  ..." pairs a letter with its long name; "      --plain  ..."
# is a long name alone.
(cd "$work" && "$qlmr" --help) > "$work/usage.txt" 2>&1
rc=$?
if [ "$rc" -ne 0 ]; then
  echo "FAIL: qlmr --help exited with $rc"
  cat "$work/usage.txt"
  exit 1
fi
usage_tags=$(sed -n -e 's/^  -\(.\), --\([a-z0-9-]*\).*/P \1 \2/p' \
                    -e 's/^      --\([a-z0-9-]*\).*/O \1/p' "$work/usage.txt" | sort -u)
if [ -z "$usage_tags" ]; then
  echo "FAIL: qlmr --help lists no long option"
  cat "$work/usage.txt"
  exit 1
fi
manual_longs=$(printf '%s\n' "$manual_tags" | grep -E '^(P|O) ' | sort -u)
printf '%s\n' "$manual_longs" > "$work/manual_longs"
printf '%s\n' "$usage_tags" > "$work/usage_tags"
only_usage=$(grep -vxF -f "$work/manual_longs" "$work/usage_tags")
if [ -n "$only_usage" ]; then
  printf '%s\n' "$only_usage" | sed 's/.*/FAIL: --help lists "&", which the manual'"'"'s OPTIONS do not/'
  status=1
fi
only_manual=$(grep -vxF -f "$work/usage_tags" "$work/manual_longs")
if [ -n "$only_manual" ]; then
  printf '%s\n' "$only_manual" | sed 's/.*/FAIL: the manual'"'"'s OPTIONS list "&", which --help does not/'
  status=1
fi

# "--max could be one of N": N is the number of long options that begin so.
max_count=$(grep -c '^ *\(-., \)\?--max' "$work/usage.txt")
max_words=$(awk '/^\.B \\-\\-max$/ { getline; if ($0 ~ /^could be one of /) print $5 }' "$manual" |
            tr -d '.')
case "$max_count:$max_words" in
  2:two | 3:three | 4:four | 5:five) ;;
  *)
    echo "FAIL: --help has $max_count long options that begin with --max, the manual says \"$max_words\""
    status=1
    ;;
esac

# EXIT STATUS names every refusal that ends a run with status 2.
exit_section=$(awk '/^\.SH / { in_exit = ($0 ~ /^\.SH "?EXIT STATUS"?$/); next } in_exit' "$manual" |
               tr '\n' ' ')
for refusal in "not a word" "block device" "another user" "read-only" "changed during the run" \
               "memory ran out" "was closed" "usage"; do
  if ! printf '%s' "$exit_section" | grep -qF -- "$refusal"; then
    echo "FAIL: the manual's EXIT STATUS does not name \"$refusal\""
    status=1
  fi
done

# A list holds bytes, not text: every grep of a list in the examples runs in the C
# locale, where it neither decodes UTF-8 nor takes a list with other bytes for binary.
bad_grep=$(grep -n '^\.B .*grep \\-F' "$manual" | grep -v 'LC_ALL=C grep')
if [ -n "$bad_grep" ]; then
  echo "FAIL: the manual shows grep on a word list outside the C locale: $bad_grep"
  status=1
fi

banner_version=$(sed -n 's/^QLMr \([^ ]*\) - .*/\1/p' "$work/help.txt" | head -n 1)
manual_version=$(sed -n 's/^\.TH .*"qlmr \([^"]*\)".*/\1/p' "$manual")
if [ -z "$banner_version" ] || [ "$banner_version" != "$manual_version" ]; then
  echo "FAIL: the banner shows version \"$banner_version\", the manual \"$manual_version\""
  status=1
fi

[ "$status" -eq 0 ] && echo "help screen, --help and manual agree:" $help_letters \
  "and $(printf '%s\n' "$usage_tags" | wc -l) long options"
exit "$status"
