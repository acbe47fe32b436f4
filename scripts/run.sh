#!/usr/bin/env bash
# Usage: scripts/run.sh [--service URL] [--build-only] [--] [PROGRAM ARGUMENTS...]
# Builds Wrenlow (a Release build in build-release/) and starts it on the current X display.
# Installs what it needs first.
#
# By default the program is built against the local account service (web/dev-service), which this
# script starts beside it on 127.0.0.1:3000 and stops when the program ends; a local service that
# already runs there is used as it is. Its account is kept in
# ~/.local/share/wrenlow-dev-service/state.json.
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
# The origin the program's own pages have; the local service answers pages of allowed origins only.
program_origin=wrenlow://localhost

usage() { sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//' >&2; }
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
host_port=${local_service#http://}
host=${host_port%:*}
port=${host_port##*:}

# What listens on the port: "free", "ours" (a stand-in that lets the program's pages in),
# "ours-closed" (a stand-in that does not) or "other".
port_holder() {
  python3 - "$host" "$port" "$program_origin" <<'PY'
import json, socket, sys, urllib.request
host, port, origin = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with socket.socket() as s:
    s.settimeout(2)
    if s.connect_ex((host, port)) != 0:
        print("free"); sys.exit()
try:
    with urllib.request.urlopen(f"http://{host}:{port}/__identity", timeout=5) as answer:
        identity = json.load(answer)
except Exception:
    print("other"); sys.exit()
if not isinstance(identity, dict) or identity.get("service") != "wrenlow-dev-service":
    print("other")
elif origin in identity.get("allowedOrigins", []):
    print("ours")
else:
    print("ours-closed")
PY
}

# Who holds the port, failing with what to do when it cannot be used (ours, or free).
usable_port() {
  local holder
  holder=$(port_holder)
  case "$holder" in
    ours-closed) fail "the local account service on $local_service does not let the program's pages in; restart it with --allow-origin $program_origin, or stop it and run this again" ;;
    other) fail "port $port on $host is taken by another program, so the local account service cannot start. Stop that program, or build against another service with --service https://..." ;;
  esac
  echo "$holder"
}

# Told before the build rather than after it.
[ -n "$build_only" ] || [ "$service" != "$local_service" ] || usable_port >/dev/null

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

service_pid=
program_pid=
stop_all() {
  [ -n "$program_pid" ] && kill -TERM "$program_pid" 2>/dev/null
  [ -n "$service_pid" ] && kill -TERM "$service_pid" 2>/dev/null
  wait 2>/dev/null || true
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

log=$build/dev-service.log
holder=$(usable_port)
if [ "$holder" = ours ]; then
  echo "wrenlow: using the local account service already running on $local_service"
else
  node "$here/web/dev-service/start.mjs" --host "$host" --port "$port" --allow-origin "$program_origin" >"$log" 2>&1 &
  service_pid=$!
  until [ "$(port_holder)" = ours ]; do
    if ! kill -0 "$service_pid" 2>/dev/null; then
      service_pid=
      cat "$log" >&2
      fail "the local account service did not start (its log: $log)"
    fi
    sleep 0.2
  done
  sed 's/^/wrenlow: service: /' "$log"
  echo "wrenlow: local account service on $local_service (log: $log); it stops with the program"
fi

"$program" "$@" &
program_pid=$!
status=0
wait "$program_pid" || status=$?
program_pid=
exit "$status"
