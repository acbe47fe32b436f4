#!/usr/bin/env bash
# Usage: ends_test.sh XSESSION CLIPCAM_DIR -- ends_test.py ARGS...
# Builds the clip camera plug-in and a short clip into a temporary folder and runs ends_test.py in
# a private X session with a window manager, the clip as the only camera.
set -euo pipefail
xsession=$1 clipcam=$2
shift 2
[ "${1:-}" = -- ] && shift
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

sh "$clipcam/build.sh" "$tmp/plugin"
ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=15 -t 2 -pix_fmt yuv420p "$tmp/clip.y4m"

export GST_PLUGIN_PATH="$tmp/plugin" CLIPCAM_FILES="$tmp/clip.y4m=Clip Camera" WRENLOW_TEST_CLIP="$tmp/clip.y4m"
exec "$xsession" --wm -- python3 "$here/ends_test.py" "$@"
