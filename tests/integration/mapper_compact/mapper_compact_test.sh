#!/usr/bin/env bash
# Usage: mapper_compact_test.sh WRENLOW_BINARY CLIPCAM_DIR XSESSION PROBE_CLIENT WM_CLIENT
# The screen mapper, compact mode, the shortcuts and the exit in the real program: a private X
# session with openbox and a session bus holding gnome-keyring, the stand-in web service on the
# build's development origin, a clip played as the camera and a small X client as the target.
set -euo pipefail
binary=$1 clipcam=$2 xsession=$3 probe=$4 wm_client=$5
here=$(cd "$(dirname "$0")" && pwd)
web=$(cd "$here/../../../web" && pwd)

if [ "${WRENLOW_INSIDE_SESSION:-}" != 1 ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  sh "$clipcam/build.sh" "$tmp/plugin" >/dev/null
  ffmpeg -v error -y -f lavfi -i testsrc=size=640x480:rate=15 -t 4 -pix_fmt yuv420p "$tmp/clip.y4m"
  (cd "$web" && node "$here/complete-calibration.mjs") >"$tmp/calibration.json"
  export HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/.local/share" XDG_CONFIG_HOME="$tmp/home/.config" \
    XDG_CACHE_HOME="$tmp/home/.cache" XDG_RUNTIME_DIR="$tmp/run"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  export GST_PLUGIN_PATH="$tmp/plugin" CLIPCAM_FILES="$tmp/clip.y4m=Clip Camera"
  export WRENLOW_INSIDE_SESSION=1 WRENLOW_TEST_TMP="$tmp"
  unset DBUS_SESSION_BUS_ADDRESS
  "$xsession" --wm --dbus -- bash "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
  exit $?
fi
tmp=$WRENLOW_TEST_TMP

# An unlocked default login keyring in the private bus.
"$here/../../support/unlock_keyring.sh" "test-keyring-password"

# The stand-in on the development origin the test build's page talks to, open to the app's pages,
# with its steering API under a secret of the test's (WRENLOW_CONTROL_SECRET_FILE).
(umask 077 && head -c 32 /dev/urandom | base64 | tr -d '\n=' >"$tmp/control-secret")
export WRENLOW_CONTROL_SECRET_FILE="$tmp/control-secret"
(cd "$web" && exec node dev-service/start.mjs --memory --port 3000 --allow-origin wrenlow://localhost \
  --control-secret-file "$WRENLOW_CONTROL_SECRET_FILE") >"$tmp/stand-in.log" 2>&1 &
service=$!
trap 'kill "$service" 2>/dev/null || true' EXIT
for _ in $(seq 300); do
  curl -fs http://127.0.0.1:3000/__identity >/dev/null 2>&1 && break
  kill -0 "$service" 2>/dev/null || { echo "the stand-in service did not start:" >&2; cat "$tmp/stand-in.log" >&2; exit 1; }
  sleep 0.1
done

python3 "$here/mapper_compact_test.py" --binary "$binary" --probe "$probe" --wm-client "$wm_client" \
  --service http://127.0.0.1:3000 --calibration "$tmp/calibration.json"
