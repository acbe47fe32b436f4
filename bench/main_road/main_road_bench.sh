#!/usr/bin/env bash
# The main road's figures, run by hand (never by the test command):
#   bench/main_road/main_road_bench.sh [BUILD_DIR] [FIRINGS]
# In the real program (a test build, whose page talks to the stand-in service, as in the
# end-to-end test): the time from the snapshot that fires a gesture to the key event seen by the
# focused X client (p50, p95 over FIRINGS firings, 20 by default), the memory (PSS) of the host and its web processes while control
# runs, and the tracking session's figures inside the program's web view; then the same tracking
# figures in Debian's Chromium on the same clip. WRENLOW_ROAD_CLIP replays another clip.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
firings=${2:-20}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

(cd "$root/web" && node bench/main-road-tracking.mjs --script "$tmp/tracking-page.js")
clip=${WRENLOW_ROAD_CLIP:-$tmp/tilt.y4m}
[ -f "$clip" ] || "$root/tests/integration/main-road/make-tilt-clip.sh" "$clip"

echo "== the real program (WebKitGTK)"
# The program's own landmarker worker, embedded from the page's build.
worker=$(cd "$root/dist" && ls assets/landmarkerWorker-*.js)
WRENLOW_ROAD_CLIP=$clip WRENLOW_ROAD_ARGS="--bench $firings --tracking-script $tmp/tracking-page.js --tracking-worker /$worker" \
  "$root/tests/integration/main-road/road_test.sh" \
  "$build/wrenlow-desktop" \
  "$build/tests/integration/main-road/road_key_client" \
  "$root/../shared/tools/clipcam" "$root/tests/support/xsession.sh"

echo "== the same clip in Chromium"
(cd "$root/web" && node bench/main-road-tracking.mjs --chromium "$clip")
