#!/usr/bin/env bash
# Usage: no_secret_service.sh XSESSION BINARY
# Runs no_secret_service_test.py in a private X session on a session bus of its own that has no
# Secret Service and cannot start one (it activates nothing), as on a desktop without a keyring.
set -euo pipefail
xsession=$1 binary=$2
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/run" "$tmp/services"
cat >"$tmp/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$tmp/run</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$tmp/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
unset DBUS_SESSION_BUS_ADDRESS
"$xsession" --wm -- dbus-run-session --config-file="$tmp/bus.conf" -- \
  python3 "$here/no_secret_service_test.py" --binary "$binary" 2> >(grep -v 'Failed to set fd limit' >&2)
