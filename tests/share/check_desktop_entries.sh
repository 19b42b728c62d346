#!/bin/sh
# The menu entries pass the desktop-entry checker without a word, and the icon each names was
# rendered at every size, each picture as large as its folder says.
# Usage: check_desktop_entries.sh ICON_DIR SIZES ENTRY...
set -eu
icon_dir=$1 sizes=$2
shift 2
status=0
out=$(desktop-file-validate "$@" 2>&1) || status=1
if [ -n "$out" ]; then
  printf '%s\n' "$out"
  status=1
fi
for entry in "$@"; do
  icon=$(sed -n 's/^Icon=//p' "$entry")
  for size in $sizes; do
    png=$icon_dir/${size}x${size}/apps/$icon.png
    if [ ! -f "$png" ]; then
      echo "$entry: no $png"
      status=1
      continue
    fi
    # Width and height are the big-endian words at bytes 16 and 20 of the header chunk.
    dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }')
    if [ "$dims" != "${size}x${size}" ]; then
      echo "$png: $dims"
      status=1
    fi
  done
done
exit $status
