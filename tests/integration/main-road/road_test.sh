#!/usr/bin/env bash
# Usage: road_test.sh PROGRAM KEY_CLIENT CLIPCAM_DIR XSESSION
# The main road end to end. Builds the clip camera plug-in, makes the head-tilt clip (unless
# WRENLOW_ROAD_CLIP names a .y4m clip to replay instead) and runs road_test.py inside a private
# network (so the stand-in service has its fixed port to itself), a private X server with
# openbox and a private session bus with gnome-keyring.
set -euo pipefail
program=$1 client=$2 clipcam=$3 xsession=$4
here=$(cd "$(dirname "$0")" && pwd)

if [ "${WRENLOW_ROAD_STAGE:-}" = "" ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  sh "$clipcam/build.sh" "$tmp/plugin" >/dev/null
  clip=${WRENLOW_ROAD_CLIP:-}
  if [ -z "$clip" ]; then
    clip="$tmp/tilt.y4m"
    "$here/make-tilt-clip.sh" "$clip"
  fi
  export WRENLOW_ROAD_TMP=$tmp WRENLOW_ROAD_CLIP_FILE=$clip GST_PLUGIN_PATH="$tmp/plugin"
  export HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/.local/share" XDG_CONFIG_HOME="$tmp/home/.config" \
    XDG_CACHE_HOME="$tmp/home/.cache" XDG_RUNTIME_DIR="$tmp/run"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset DBUS_SESSION_BUS_ADDRESS
  # A private network namespace where the system allows one; the resource lock of the test
  # keeps CTest from running two stand-ins at once where it does not.
  if unshare --net true 2>/dev/null; then
    WRENLOW_ROAD_STAGE=network exec unshare --net -- "$0" "$@"
  fi
  WRENLOW_ROAD_STAGE=network exec "$0" "$@"
fi

if [ "$WRENLOW_ROAD_STAGE" = network ]; then
  ip link set lo up 2>/dev/null || true
  WRENLOW_ROAD_STAGE=session exec "$xsession" --wm --dbus -- "$0" "$@"
fi

# Inside the X session and the bus: an unlocked default keyring, then the test.
printf '%s' "road-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
for _ in $(seq 100); do
  owned=$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null || true)
  [ "$owned" = "(true,)" ] && break
  sleep 0.1
done
exec python3 "$here/road_test.py" --program "$program" --client "$client" --clip "$WRENLOW_ROAD_CLIP_FILE" \
  --web "$here/../../../web" ${WRENLOW_ROAD_ARGS:-}
