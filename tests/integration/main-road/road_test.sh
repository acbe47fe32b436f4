#!/usr/bin/env bash
# Usage: road_test.sh PROGRAM KEY_CLIENT CLIPCAM_DIR XSESSION [SCRIPT]
# The main road end to end: makes the head-tilt clip (unless WRENLOW_ROAD_CLIP names a .y4m clip
# to replay instead) and runs road_test.py (or SCRIPT, another road of this folder) in the
# stand-in session of tests/support (the clip as the camera, a private network, X server and
# session bus with gnome-keyring).
set -euo pipefail
program=$1 client=$2 clipcam=$3 xsession=$4 script=${5:-road_test.py}
here=$(cd "$(dirname "$0")" && pwd)

clip=${WRENLOW_ROAD_CLIP:-}
if [ -z "$clip" ]; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  clip="$scratch/tilt.y4m"
  "$here/make-tilt-clip.sh" "$clip"
fi
# shellcheck disable=SC2086 # WRENLOW_ROAD_ARGS holds several arguments
"$here/../../support/stand_in_session.sh" --clip "$clip" "$clipcam" "$xsession" -- \
  python3 "$here/$script" --program "$program" --client "$client" --clip "$clip" \
  --web "$here/../../../web" ${WRENLOW_ROAD_ARGS:-}
