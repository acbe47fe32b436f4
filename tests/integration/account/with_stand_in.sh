#!/usr/bin/env bash
# Usage: with_stand_in.sh WRENLOW_BINARY XSESSION SCRIPT [ARGS...]
# Runs `python3 SCRIPT --binary BINARY --service URL --links FILE ARGS...` where the program (a test
# build, whose page talks to the stand-in service) meets the real pieces around it: a private X
# session with openbox, a private session bus with gnome-keyring, the stand-in service on its
# development port, and a default web-link handler of the test's own that approves pairings as the
# signed-in user would (FILE lists the links it was given). Everything lives in a temporary home.
set -euo pipefail
binary=$1 xsession=$2 script=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
port=3000

if [ "${WRENLOW_ACCOUNT_STAGE:-}" = "" ]; then
  # A network namespace of its own, when the system allows one, so the fixed port of the stand-in
  # never meets another run of this test or a developer's own stand-in.
  if unshare -rn sh -c 'ip link set lo up' 2>/dev/null; then
    exec env WRENLOW_ACCOUNT_STAGE=netns unshare -rn "$0" "$@"
  fi
  export WRENLOW_ACCOUNT_STAGE=shared
fi

if [ "$WRENLOW_ACCOUNT_STAGE" != bus ]; then
  [ "$WRENLOW_ACCOUNT_STAGE" = netns ] && ip link set lo up
  tmp=$(mktemp -d)
  service_pid=
  cleanup() {
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$tmp"
  }
  trap cleanup EXIT
  export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share" \
    XDG_CACHE_HOME="$tmp/home/.cache" XDG_STATE_HOME="$tmp/home/.local/state" XDG_CONFIG_DIRS="$tmp/xdg" \
    XDG_RUNTIME_DIR="$tmp/run"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_CONFIG_DIRS" \
    "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"

  # The default handler of web links: records the address and approves the pairing at the stand-in.
  "$root/tests/support/approving_browser.sh" "$tmp/opened-links.txt"

  if python3 -c "import socket,sys; s=socket.socket(); sys.exit(s.connect_ex(('127.0.0.1', $port)) != 0)"; then
    echo "with_stand_in.sh: port $port is taken; the stand-in service cannot start" >&2
    exit 1
  fi
  # The steering API's secret, for the test script (WRENLOW_CONTROL_SECRET_FILE) and the stand-in.
  (umask 077 && head -c 32 /dev/urandom | base64 | tr -d '\n=' >"$tmp/control-secret")
  export WRENLOW_CONTROL_SECRET_FILE="$tmp/control-secret"
  node "$root/web/dev-service/start.mjs" --memory --port "$port" --host 127.0.0.1 --allow-origin wrenlow://localhost \
    --control-secret-file "$WRENLOW_CONTROL_SECRET_FILE" >"$tmp/dev-service.log" 2>&1 &
  service_pid=$!
  for _ in $(seq 300); do
    python3 -c "import socket,sys; s=socket.socket(); sys.exit(s.connect_ex(('127.0.0.1', $port)))" && break
    kill -0 "$service_pid" 2>/dev/null || { cat "$tmp/dev-service.log" >&2; exit 1; }
    sleep 0.1
  done

  status=0
  WRENLOW_ACCOUNT_STAGE=bus WRENLOW_ACCOUNT_TMP="$tmp" "$xsession" --wm --dbus -- "$0" "$@" || status=$?
  [ "$status" = 0 ] || { echo "--- stand-in service log" >&2; tail -n 40 "$tmp/dev-service.log" >&2; }
  exit "$status"
fi

# An unlocked default login keyring in the private bus.
"$root/tests/support/unlock_keyring.sh" "test-keyring-password"
shift 3
exec python3 "$script" --binary "$binary" --service "http://127.0.0.1:$port" \
  --links "$WRENLOW_ACCOUNT_TMP/opened-links.txt" "$@"
