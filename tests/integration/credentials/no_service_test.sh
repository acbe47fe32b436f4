#!/usr/bin/env bash
# The credential commands where no Secret Service can be reached: no session bus at all, a bus
# that knows no such service, and a bus whose service never starts. All three answer that the
# store is unavailable (the one-time set-up failed), a malformed token is still refused as such,
# and nothing is written anywhere as a fallback.
#   no_service_test.sh CREDENTIAL_PROBE
set -euo pipefail
probe=$1
app=$("$probe" --identifier)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
make_private_home
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS  # no X11 autolaunch of a bus either

token="$("$probe" --prefix)never-written-anywhere"
all_commands=(get set "$token" delete set short get)
all_unavailable=("$unavailable" "$unavailable" "$unavailable" "$invalid" "$unavailable")

check_nothing_written() {
  local label=$1 files
  files=$(find "$tmp/home" "$tmp/run" -type f | grep -v "^$tmp/run/bus-" || true)
  if [ -z "$files" ]; then echo "ok   $label: nothing written"; else
    echo "FAIL $label: files written: $files" >&2; fails=$((fails + 1)); fi
  never_in_clear "$label: token nowhere" "$token"
}

# 1. No session bus.
probe "no session bus" "${all_commands[@]}"
expect "no session bus" "${all_unavailable[@]}"
check_nothing_written "no session bus"

# A bus of our own: listens in the temporary folder and activates only what $1 holds.
bus_config() {
  local services=$1
  cat <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$tmp/run</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$services</servicedir>
  <limit name="service_start_timeout">120000</limit>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
}

run_on_bus() {
  local config=$1; shift
  dbus-run-session --config-file="$config" -- "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
}

# 2. A session bus on which no Secret Service exists or can be started.
mkdir -p "$tmp/services-none"
bus_config "$tmp/services-none" >"$tmp/bus-none.conf"
answers=$(run_on_bus "$tmp/bus-none.conf" env SECRET_BACKEND=file "$probe" "${all_commands[@]}" \
  2>>"$tmp/logs/probe.stderr")
expect "bus without the service" "${all_unavailable[@]}"
check_nothing_written "bus without the service"

# 3. A bus whose Secret Service is activatable but never comes up: the set-up must give up on
# its own bound (a few seconds), not wait for the bus's two-minute activation limit.
mkdir -p "$tmp/services-stuck"
cat >"$tmp/services-stuck/org.freedesktop.secrets.service" <<UNIT
[D-BUS Service]
Name=org.freedesktop.secrets
Exec=/bin/sh -c 'echo \$\$ > $tmp/stuck.pid; exec sleep 110 </dev/null >/dev/null 2>&1'
UNIT
bus_config "$tmp/services-stuck" >"$tmp/bus-stuck.conf"
started=$(date +%s)
answers=$(run_on_bus "$tmp/bus-stuck.conf" env SECRET_BACKEND=file "$probe" "${all_commands[@]}" \
  2>>"$tmp/logs/probe.stderr")
elapsed=$(( $(date +%s) - started ))
[ -s "$tmp/stuck.pid" ] && kill "$(cat "$tmp/stuck.pid")" 2>/dev/null || true
expect "bus whose service never starts" "${all_unavailable[@]}"
if [ "$elapsed" -lt 20 ]; then echo "ok   activation wait is bounded (${elapsed}s)"; else
  echo "FAIL activation wait took ${elapsed}s" >&2; fails=$((fails + 1)); fi
rm -f "$tmp/stuck.pid"
check_nothing_written "bus whose service never starts"

exit $((fails > 0))
