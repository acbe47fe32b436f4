#!/usr/bin/env bash
# Usage: calibration_test.sh PROGRAM CLIPCAM_DIR XSESSION [SCRIPT [ARGS...]]
# The calibration wizard in the real program: calibration_test.py (or SCRIPT, another test of this
# folder) in the stand-in session of tests/support (a still face clip as the camera, a private
# network, home, X server and session bus with gnome-keyring).
set -euo pipefail
program=$1 clipcam=$2 xsession=$3
script=${4:-calibration_test.py}
shift $(( $# < 4 ? $# : 4 ))
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../../support/stand_in_session.sh" "$clipcam" "$xsession" -- \
  python3 "$here/$script" --program "$program" --web "$here/../../../web" "$@"
