#!/usr/bin/env bash
# Usage: account_data_test.sh PROGRAM KEY_CLIENT CLIPCAM_DIR XSESSION
# Makes the main road's head-tilt clip and runs account_data_test.py in the stand-in session of
# tests/support (the clip as the camera, a private network, X server and session bus with a keyring).
set -euo pipefail
program=$1 client=$2 clipcam=$3 xsession=$4
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
clip="$scratch/tilt.y4m"
"$here/../main-road/make-tilt-clip.sh" "$clip"
"$here/../../support/stand_in_session.sh" --clip "$clip" "$clipcam" "$xsession" -- \
  python3 "$here/account_data_test.py" --program "$program" --client "$client" --clip "$clip" \
  --web "$here/../../../web"
