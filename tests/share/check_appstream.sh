#!/bin/sh
# The AppStream components pass the validator a software centre's catalogue is built with, alone
# and as installed: the suite's files staged as the package lays them out, where each component's
# menu entry must be found, and each screenshot shipped beside it.
# Usage: check_appstream.sh CMAKE BUILD_DIR METAINFO...
set -eu
cmake=$1 build=$2
shift 2
if ! command -v appstreamcli >/dev/null; then
  echo "appstreamcli is missing (scripts/setup installs it): skipped"
  exit 77
fi
for metainfo in "$@"; do
  appstreamcli validate --no-net "$metainfo"
done
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage "$cmake" --install "$build" --component suite --prefix /usr >/dev/null
appstreamcli validate-tree --no-net "$stage"
status=0
for metainfo in "$@"; do
  installed=$stage/usr/share/metainfo/$(basename "$metainfo")
  [ -f "$installed" ] || { echo "not installed: $installed"; status=1; }
  entry=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
  [ -f "$stage/usr/share/applications/$entry" ] || { echo "$metainfo: no menu entry $entry"; status=1; }
  for picture in $(sed -n 's|.*<image>.*/\([^/<]*\)</image>.*|\1|p' "$metainfo"); do
    [ -f "$stage/usr/share/brindlework/screenshots/$picture" ] ||
      { echo "$metainfo: screenshot $picture is not shipped"; status=1; }
  done
done
exit $status
