#!/usr/bin/env bash
# Usage: tracking_test.sh WRENLOW_BINARY DIST_DIR SHARED_DIR XSESSION
# Builds the clip camera plug-in, the shared face clip and the tracking test page's bundle into a
# temporary folder, then runs the tracking session inside the real program (tracking_test.py).
set -euo pipefail
binary=$1 dist=$2 shared=$3 xsession=$4
here=$(cd "$(dirname "$0")" && pwd)
web=$(cd "$here/../../../web" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

sh "$shared/tools/clipcam/build.sh" "$tmp/plugin"
sh "$shared/fixtures/make-fake-camera.sh" "$tmp/clips"
(cd "$web" && node tests/browser/support/build-tracking-page.mjs "$tmp/page")

export GST_PLUGIN_PATH="$tmp/plugin" CLIPCAM_FILES="$tmp/clips/face_move.y4m=Clip Camera"
exec "$xsession" -- python3 "$here/tracking_test.py" --binary "$binary" --dist "$dist" \
  --page-script "$tmp/page/tracking-page.js"
