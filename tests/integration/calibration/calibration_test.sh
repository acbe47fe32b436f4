#!/usr/bin/env bash
# Usage: calibration_test.sh PROGRAM CLIPCAM_DIR XSESSION
# The calibration wizard in the real program: calibration_test.py in the stand-in session of
# tests/support (a still face clip as the camera, a private network, X server and session bus with
# gnome-keyring).
set -euo pipefail
program=$1 clipcam=$2 xsession=$3
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../../support/stand_in_session.sh" "$clipcam" "$xsession" -- \
  python3 "$here/calibration_test.py" --program "$program" --web "$here/../../../web"
