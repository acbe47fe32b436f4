#!/usr/bin/env bash
# Builds Wrenlow and starts it on the current X display. Installs what it needs first.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${WRENLOW_BUILD_DIR:-$here/build-release}

if [ -z "${DISPLAY:-}" ]; then
  echo "wrenlow: no X display (DISPLAY is not set). Start it from a desktop session, or under" >&2
  echo "         Xvfb for a headless try: tests/support/xsession.sh --wm --dbus -- scripts/run.sh" >&2
  exit 1
fi

"$here/scripts/setup-debian.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWRENLOW_AUTOMATION=OFF -DWRENLOW_BUILD_TESTS=OFF
cmake --build "$build" --parallel
exec "$build/wrenlow-desktop" "$@"
