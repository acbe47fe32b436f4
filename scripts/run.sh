#!/usr/bin/env bash
# Usage: scripts/run.sh [--service URL] [--build-only] [--] [PROGRAM ARGUMENTS...]
# Builds Wrenlow (a Release build in build-release/) and starts it on the current X display.
# Installs what it needs first.
#
# By default the program is built against the local account service (web/dev-service), which this
# script starts beside it on 127.0.0.1:3000 and stops when the program ends; a local service that
# already runs there is used as it is when it proves to be one this user started (it knows the key in
# ~/.local/share/wrenlow-dev-service/owner.key). Its account is kept in
# ~/.local/share/wrenlow-dev-service/state.json.
#
# Run it as a normal user: it asks for root (through sudo) only to install missing packages.
#
# --service URL builds against another web service instead, an https:// origin such as
# https://desktop.wrenlow.app (the production service); nothing is started then.
#
# --build-only builds and starts nothing (no display needed).
#
# WRENLOW_BUILD_DIR: the build folder; WRENLOW_BUILD_JOBS: parallel build jobs;
# WRENLOW_CMAKE_ARGS: further CMake options for the build (words split on blanks).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${WRENLOW_BUILD_DIR:-$here/build-release}
local_service=$(sed -n 's/.*"developmentServiceOrigin": *"\([^"]*\)".*/\1/p' "$here/config/build-settings.json")

usage() { sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//' >&2; }
fail() { echo "wrenlow: $*" >&2; exit 1; }

service=$local_service
build_only=
while [ $# -gt 0 ]; do
  case "$1" in
    --service)
      [ $# -ge 2 ] || fail "--service needs an address, for example --service https://desktop.wrenlow.app"
      service=${2%/}
      shift 2
      ;;
    --service=*) service=${1#--service=}; service=${service%/}; shift ;;
    --build-only) build_only=1; shift ;;
    -h|--help) usage; exit 0 ;;
    --) shift; break ;;
    *) break ;;
  esac
done

if [ "$service" != "$local_service" ] && ! [[ "$service" =~ ^https://[^/?#@[:space:]]+$ ]]; then
  fail "--service $service: the program can reach an https:// address (no path) or the local service $local_service only"
fi

if [ -z "$build_only" ] && [ -z "${DISPLAY:-}" ]; then
  echo "wrenlow: no X display (DISPLAY is not set). Start it from a desktop session, or under" >&2
  echo "         Xvfb for a headless try: tests/support/xsession.sh --wm --keyring -- scripts/run.sh" >&2
  exit 1
fi

"$here/scripts/setup-debian.sh"

# --- the local account service ----------------------------------------------------------------
# Told before the build rather than after it: the port must be free or hold a service of this
# user's own (scripts/with-local-service.sh, which also runs the program beside it).
with_service=("$here/scripts/with-local-service.sh" --origin "$local_service"
  --service "$here/web/dev-service/start.mjs" --log "$build/dev-service.log")
[ -n "$build_only" ] || [ "$service" != "$local_service" ] || "${with_service[@]}" --check

# Its own page folder, so this build and a test build never embed each other's page.
# shellcheck disable=SC2206
extra=(${WRENLOW_CMAKE_ARGS:-})
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWRENLOW_AUTOMATION=OFF -DWRENLOW_BUILD_TESTS=OFF \
  -DWRENLOW_SERVICE_URL="$service" -DWRENLOW_DIST_DIR="$build/dist" "${extra[@]}" >/dev/null
cmake --build "$build" --parallel "${WRENLOW_BUILD_JOBS:-$(nproc)}"
program=$build/wrenlow-desktop
[ -z "$build_only" ] || exit 0

if [ "$service" != "$local_service" ]; then
  echo "wrenlow: built against $service"
  exec "$program" "$@"
fi

exec "${with_service[@]}" -- "$program" "$@"
