#!/usr/bin/env bash
# Keeps a man page in step with its program's --help:
#   man_covers_help.sh <program> <man page source>
# Every option --help prints must have its entry in the man page's OPTIONS section, every entry
# there must still be an option --help prints, and the page must format without warnings.
set -euo pipefail
program="$1"
page="$2"

help="$("$program" --help)"
# The roff source as plain text: "\-" is a minus, "\fB" and friends switch fonts.
text="$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\f(..//g' -e 's/\\&//g' "$page")"

options_in() { grep -oE -- '--[a-z][a-z0-9-]*' | sort -u; }

# The OPTIONS section runs from its heading to the next one; its entries are the .TP tags.
described="$(awk '/^\.SH /{ in_options = ($2 == "OPTIONS"); next } in_options && prev == ".TP" { print } { prev = $0 }' \
  <<<"$text" | options_in)"
[ -n "$described" ] || { echo "$page: no options found in its OPTIONS section"; exit 1; }
printed="$(options_in <<<"$help")"

status=0
while read -r option; do
  grep -qxF -- "$option" <<<"$described" || {
    echo "$page: $program --help prints $option, but the man page's OPTIONS section does not describe it"
    status=1
  }
done <<<"$printed"
while read -r option; do
  grep -qxF -- "$option" <<<"$printed" || {
    echo "$page: the man page describes $option, which $program --help does not print"
    status=1
  }
done <<<"$described"

if command -v groff >/dev/null; then
  warnings="$(groff -man -Tutf8 -ww -z "$page" 2>&1)"
  [ -z "$warnings" ] || { echo "$page: groff warns:"; echo "$warnings"; status=1; }
else
  echo "groff is not installed: formatting check skipped (apt-get install groff-base)"
fi

[ "$status" -eq 0 ] && echo "$page covers every option of $(basename "$program") --help"
exit "$status"
