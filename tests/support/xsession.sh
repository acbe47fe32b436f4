#!/usr/bin/env bash
# Usage: xsession.sh [--wm] [--dbus] [--keyring] -- COMMAND...
# Runs COMMAND inside a private X server (Xvfb on a free display, 1920x1080x24), optionally with
# the openbox window manager and a private session bus. --keyring (implies --dbus) also offers an
# unlocked Secret Service on that bus: gnome-keyring with a login keyring of the session's own,
# made with a random password and gone when the session ends. Several can run side by side.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
wm=0 bus=0 keyring=0
if [ "${WRENLOW_XSESSION_STAGE:-}" = keyring ]; then
  # Inside the session's bus: the keyring's files and its control socket stay in the session's
  # folder, never touching the user's own keyrings.
  unset WRENLOW_XSESSION_STAGE
  keyring_home=$1
  shift
  password=$(head -c 24 /dev/urandom | base64)
  XDG_DATA_HOME="$keyring_home/data" XDG_RUNTIME_DIR="$keyring_home/run" "$here/unlock_keyring.sh" "$password"
  unset password
  exec "$@"
fi
while [ $# -gt 0 ]; do
  case "$1" in
    --wm) wm=1 ;;
    --dbus) bus=1 ;;
    --keyring) bus=1 keyring=1 ;;
    --) shift; break ;;
    *) echo "xsession.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[ $# -gt 0 ] || { echo "usage: xsession.sh [--wm] [--dbus] [--keyring] -- COMMAND..." >&2; exit 2; }

tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
[ -s "$tmp/display" ] || { echo "xsession.sh: Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"
unset WAYLAND_DISPLAY

if [ "$wm" = 1 ]; then
  openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
fi

if [ "$keyring" = 1 ]; then
  mkdir -p "$tmp/keyring/data" "$tmp/keyring/run"
  chmod 700 "$tmp/keyring/run"
  WRENLOW_XSESSION_STAGE=keyring dbus-run-session -- "$0" "$tmp/keyring" "$@"
elif [ "$bus" = 1 ]; then
  dbus-run-session -- "$@"
else
  "$@"
fi
