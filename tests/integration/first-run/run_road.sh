#!/usr/bin/env bash
# Usage: run_road.sh XSESSION BUILD_DIR
# Runs run_road_test.py as a newcomer meets the README's run command: a network of its own (the
# local account service's port is fixed), a fresh temporary home whose default web browser is
# Debian's Chromium, headless (tests/support/chromium_default_browser.sh; the test presses its approval button through
# the DevTools protocol), and a private X session with openbox and a session bus that offers an
# unlocked keyring. scripts/run.sh builds into BUILD_DIR.
set -euo pipefail
xsession=$1 build=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)

case "${WRENLOW_RUN_ROAD_STAGE:-}" in
  "")
    WRENLOW_RUN_ROAD_STAGE=network exec "$root/tests/support/private_network.sh" "$0" "$@"
    ;;
  network)
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share" \
      XDG_CACHE_HOME="$tmp/home/.cache" XDG_STATE_HOME="$tmp/home/.local/state" XDG_RUNTIME_DIR="$tmp/run"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset DBUS_SESSION_BUS_ADDRESS
    "$root/tests/support/chromium_default_browser.sh" "$tmp/browser"
    WRENLOW_RUN_ROAD_STAGE=session WRENLOW_RUN_ROAD_TMP=$tmp "$xsession" --wm --keyring -- "$0" "$@"
    ;;
  session)
    exec python3 "$here/run_road_test.py" --root "$root" --build "$build" --browser "$WRENLOW_RUN_ROAD_TMP/browser"
    ;;
esac
