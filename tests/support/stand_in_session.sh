#!/usr/bin/env bash
# Usage: stand_in_session.sh [--clip FILE.y4m] CLIPCAM_DIR XSESSION -- COMMAND...
# Runs COMMAND as the real program's end-to-end tests with the stand-in service need it: a clip
# camera "Clip Camera" playing FILE (by default a still face made from the shared face photo), a
# private home, a private network where the system allows one (the stand-in listens on the build's
# fixed port), a private X server with openbox and a private session bus with an unlocked
# gnome-keyring. COMMAND finds its scratch folder in WRENLOW_SESSION_TMP and the clip it plays in
# WRENLOW_SESSION_CLIP.
set -euo pipefail
clip=
if [ "${1:-}" = "--clip" ]; then
  clip=$(realpath "$2")
  shift 2
fi
clipcam=$1 xsession=$2
shift 2
[ "${1:-}" = "--" ] && shift
here=$(cd "$(dirname "$0")" && pwd)

if [ "${WRENLOW_SESSION_STAGE:-}" = "" ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  sh "$clipcam/build.sh" "$tmp/plugin" >/dev/null
  if [ -z "$clip" ]; then
    clip="$tmp/face.y4m"
    photo=${WRENLOW_FIXTURES:-$here/../../../shared/fixtures}/media/astronaut.png
    ffmpeg -v error -y -loop 1 -framerate 15 -i "$photo" \
      -vf "pad=960:720:224:104:color=0x808080,crop=640:480:160:120,format=yuv420p" -t 2 -r 15 "$clip"
  fi
  export WRENLOW_SESSION_TMP=$tmp WRENLOW_SESSION_CLIP=$clip GST_PLUGIN_PATH="$tmp/plugin" \
    CLIPCAM_FILES="$clip=Clip Camera"
  export HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/.local/share" XDG_CONFIG_HOME="$tmp/home/.config" \
    XDG_CACHE_HOME="$tmp/home/.cache" XDG_RUNTIME_DIR="$tmp/run"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset DBUS_SESSION_BUS_ADDRESS
  # The test's resource lock keeps two stand-ins apart where no private network can be made.
  if unshare --net true 2>/dev/null; then
    WRENLOW_SESSION_STAGE=network unshare --net -- "$0" "$clipcam" "$xsession" -- "$@"
    exit $?
  fi
  WRENLOW_SESSION_STAGE=network "$0" "$clipcam" "$xsession" -- "$@"
  exit $?
fi

if [ "$WRENLOW_SESSION_STAGE" = network ]; then
  ip link set lo up 2>/dev/null || true
  WRENLOW_SESSION_STAGE=session exec "$xsession" --wm --dbus -- "$0" "$clipcam" "$xsession" -- "$@"
fi

# An unlocked default login keyring in the private bus.
"$here/unlock_keyring.sh" "wrenlow-test-keyring"
exec "$@"
