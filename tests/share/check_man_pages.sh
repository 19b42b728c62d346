#!/bin/sh
# Each manual page formats without a warning from groff and has a NAME line that lexgrog (what
# man-db's index reads) understands. Usage: check_man_pages.sh PAGE...
set -eu
status=0
for page in "$@"; do
  out=$(groff -ww -z -man -Tutf8 "$page" 2>&1)
  if [ -n "$out" ]; then
    printf '%s: %s\n' "$page" "$out"
    status=1
  fi
  lexgrog "$page" >/dev/null || { echo "$page: lexgrog cannot read its NAME"; status=1; }
done
exit $status
