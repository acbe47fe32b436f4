#!/usr/bin/env bash
# Usage: calibration_test.sh PROGRAM CLIPCAM_DIR XSESSION
# The calibration wizard in the real program. Builds the clip camera plug-in and a clip of the
# still face photo, then runs calibration_test.py inside a private network (so the stand-in
# service has its fixed port to itself), a private X server with openbox and a private session bus
# with gnome-keyring.
set -euo pipefail
program=$1 clipcam=$2 xsession=$3
here=$(cd "$(dirname "$0")" && pwd)

if [ "${WRENLOW_CALIBRATION_STAGE:-}" = "" ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  sh "$clipcam/build.sh" "$tmp/plugin" >/dev/null
  photo=${WRENLOW_FIXTURES:-$here/../../../../shared/fixtures}/media/astronaut.png
  ffmpeg -v error -y -loop 1 -framerate 30 -i "$photo" \
    -vf "pad=960:720:224:104:color=0x808080,crop=640:480:160:120,format=yuv420p" -t 4 -r 30 "$tmp/face.y4m"
  export WRENLOW_CALIBRATION_CLIP=$tmp/face.y4m WRENLOW_CALIBRATION_TMP=$tmp GST_PLUGIN_PATH="$tmp/plugin"
  export HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/.local/share" XDG_CONFIG_HOME="$tmp/home/.config" \
    XDG_CACHE_HOME="$tmp/home/.cache" XDG_RUNTIME_DIR="$tmp/run"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset DBUS_SESSION_BUS_ADDRESS
  if unshare --net true 2>/dev/null; then
    WRENLOW_CALIBRATION_STAGE=network exec unshare --net -- "$0" "$@"
  fi
  WRENLOW_CALIBRATION_STAGE=network exec "$0" "$@"
fi

if [ "$WRENLOW_CALIBRATION_STAGE" = network ]; then
  ip link set lo up 2>/dev/null || true
  WRENLOW_CALIBRATION_STAGE=session exec "$xsession" --wm --dbus -- "$0" "$@"
fi

printf '%s' "calibration-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
for _ in $(seq 100); do
  owned=$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null || true)
  [ "$owned" = "(true,)" ] && break
  sleep 0.1
done
exec python3 "$here/calibration_test.py" --program "$program" --clip "$WRENLOW_CALIBRATION_CLIP" \
  --web "$here/../../../web"
