#!/usr/bin/env bash
# Usage: camera_test.sh WRENLOW_BINARY CLIPCAM_DIR XSESSION
# Builds the clip camera plug-in and a two-second clip into a temporary folder, then checks that
# the real program's page lists the camera and gets a live video track from it.
set -euo pipefail
binary=$1 clipcam=$2 xsession=$3
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

sh "$clipcam/build.sh" "$tmp/plugin"
ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=15 -t 2 -pix_fmt yuv420p "$tmp/clip.y4m"

export GST_PLUGIN_PATH="$tmp/plugin" CLIPCAM_FILES="$tmp/clip.y4m=Clip Camera"
exec "$xsession" -- python3 "$here/camera_test.py" --binary "$binary"
