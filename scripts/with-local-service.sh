#!/usr/bin/env bash
# Usage: with-local-service.sh --origin http://HOST:PORT --service FILE --log FILE (--check | -- PROGRAM [ARGS...])
# Runs PROGRAM beside the local account service on HOST:PORT, as scripts/run.sh and the installed
# launcher do. A service that this user started and that already listens there is used as it is;
# on a free port `node FILE` is started and stopped again when PROGRAM ends. Anything else on the
# port stops this with a message before PROGRAM starts, since PROGRAM would hand it the account's
# token. --check only tells whether the port can be used (status 0) or not (the message, status 1).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# The origin of the program's own pages; the service must let them in.
program_origin=wrenlow://localhost

fail() { echo "wrenlow: $*" >&2; exit 1; }

origin= entry= log= check=
while [ $# -gt 0 ]; do
  case "$1" in
    --origin) origin=$2; shift 2 ;;
    --service) entry=$2; shift 2 ;;
    --log) log=$2; shift 2 ;;
    --check) check=1; shift ;;
    --) shift; break ;;
    *) fail "with-local-service.sh: unknown argument $1" ;;
  esac
done
[[ "$origin" =~ ^http://([^/:]+|\[[^]/]+\]):([0-9]+)$ ]] || fail "with-local-service.sh: --origin $origin is not http://HOST:PORT"
host=${BASH_REMATCH[1]} port=${BASH_REMATCH[2]}
host=${host#[} host=${host%]}
[ -n "$check" ] || [ $# -gt 0 ] || fail "with-local-service.sh: no program to run"

holder() { python3 "$here/local_service_holder.py" "$host" "$port" "$program_origin"; }

# Who holds the port, failing with what to do when it cannot be used (ours, or free).
usable_port() {
  local found
  found=$(holder)
  case "$found" in
    ours-closed) fail "the local account service on $origin does not let the program's pages in; restart it with --allow-origin $program_origin, or stop it and run this again" ;;
    impostor) fail "port $port on $host is taken by a program that answers as the local account service but cannot prove it is one you started (it does not know the key in $(python3 "$here/local_service_holder.py" --key-path)). It is not used: the program would hand it your account's token. Stop that program and run this again" ;;
    other) fail "port $port on $host is taken by another program, so the local account service cannot start. Stop that program, or build against another service with --service https://..." ;;
  esac
  echo "$found"
}

if [ -n "$check" ]; then
  usable_port >/dev/null
  exit 0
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

if [ "$(usable_port)" = ours ]; then
  echo "wrenlow: using the local account service already running on $origin"
else
  command -v node >/dev/null 2>&1 || fail "the local account service needs Node.js (the node command), which is not installed"
  mkdir -p "$(dirname "$log")"
  node "$entry" --host "$host" --port "$port" --allow-origin "$program_origin" >"$log" 2>&1 &
  service_pid=$!
  until [ "$(holder)" = ours ]; do
    if ! kill -0 "$service_pid" 2>/dev/null; then
      service_pid=
      cat "$log" >&2
      fail "the local account service did not start (its log: $log)"
    fi
    sleep 0.2
  done
  sed 's/^/wrenlow: service: /' "$log"
  echo "wrenlow: local account service on $origin (log: $log); it stops with the program"
fi

"$@" &
program_pid=$!
status=0
wait "$program_pid" || status=$?
program_pid=
exit "$status"
