#!/usr/bin/env bash
# The credential commands against a real Secret Service: a private session bus with
# gnome-keyring-daemon serving an unlocked "login" collection in a temporary home.
# Every probe run is a separate process, so each read also shows what survives a restart.
#   secret_service_test.sh CREDENTIAL_PROBE
set -euo pipefail
probe=$1
app=$("$probe" --identifier)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

if [ "${WRENLOW_INSIDE_BUS:-}" != 1 ]; then
  make_private_home
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
  export WRENLOW_INSIDE_BUS=1 WRENLOW_TEST_TMP="$tmp"
  dbus-run-session -- bash "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
  exit $?
fi
tmp=$WRENLOW_TEST_TMP

# An unlocked default login keyring in the private bus.
"$here/../../support/unlock_keyring.sh" "test-keyring-password"
default=$(gdbus call --session -d org.freedesktop.secrets -o /org/freedesktop/secrets \
  -m org.freedesktop.Secret.Service.ReadAlias default 2>/dev/null || true)
case "$default" in
  *collection/login*) ;;
  *) echo "FAIL set-up: no default login collection (ReadAlias answered '$default')" >&2; exit 1 ;;
esac

# The labels of the items stored under our two attributes, locked or not, read over D-Bus:
# unlike `secret-tool search`, this never asks for secrets, so it needs no unlock.
entry_labels() {
  local paths
  paths=$(gdbus call --session -d org.freedesktop.secrets -o /org/freedesktop/secrets \
    -m org.freedesktop.Secret.Service.SearchItems "{'service': '$app', 'user': 'controller-token'}" 2>/dev/null \
    | grep -o "/org/freedesktop/secrets/collection/[^']*" || true)
  for path in $paths; do
    gdbus call --session -d org.freedesktop.secrets -o "$path" -m org.freedesktop.DBus.Properties.Get \
      org.freedesktop.Secret.Item Label 2>/dev/null | sed -n "s/^(<'\(.*\)'>,)$/label = \1/p"
  done
}

prefix=$("$probe" --prefix)
upper=$(printf '%s' "$prefix" | tr 'a-z' 'A-Z')
first="${prefix}first-token-0123456789"
second="${prefix}$(head -c 248 /dev/zero | tr '\0' 'z')"  # 256 bytes, the longest accepted

probe "read before any store" get
expect "read before any store" "$null"
probe "delete before any store" delete
expect "delete before any store" "$null"

probe "store" set "$first"
expect "store" "$null"
probe "read back" get
expect "read back" "$(value "$first")"

probe "replace with a 256-byte token" set "$second"
expect "replace with a 256-byte token" "$null"
probe "read the replacement" get
expect "read the replacement" "$(value "$second")"

probe "malformed token" set "${prefix:0:7}" set "${upper}uppercase-prefix" get
expect "malformed token leaves the stored one" "$invalid" "$invalid" "$(value "$second")"

# The entry as other Secret Service clients see it: found by its two attributes, with its label.
found=$(secret-tool lookup service "$app" user controller-token 2>/dev/null || true)
if [ "$found" = "$second" ]; then echo "ok   entry keyed by service and user"; else
  echo "FAIL entry keyed by service and user: secret-tool found '$found'" >&2; fails=$((fails + 1)); fi
if entry_labels | grep -qxF "label = controller-token.$app"; then
  echo "ok   entry label"; else echo "FAIL entry label" >&2; fails=$((fails + 1)); fi

never_in_clear "token never stored or logged in the clear" "$second"

probe "delete" delete
expect "delete" "$null"
probe "read after delete and restart" get
expect "read after delete and restart" "$null"
probe "delete again" delete
expect "delete again" "$null"

# A locked keyring whose unlock prompt cannot be shown (no display): errors, never "no token",
# and a delete that could not happen is not reported as done.
probe "store before locking" set "$first"
expect "store before locking" "$null"
gdbus call --session -d org.freedesktop.secrets -o /org/freedesktop/secrets \
  -m org.freedesktop.Secret.Service.Lock "['/org/freedesktop/secrets/collection/login']" >/dev/null
probe "locked keyring" get delete
expect "locked keyring" "$(error "Could not read Wrenlow credential: the keyring that holds the credential is locked")" \
  "$(error "Could not remove Wrenlow credential: the keyring that holds the credential is locked")"
probe "store into a locked keyring" set "${prefix}other-token-000"
case "$answers" in
  '{"error":"Could not save Wrenlow credential securely: '*) echo "ok   store into a locked keyring" ;;
  *) echo "FAIL store into a locked keyring: $answers" >&2; fails=$((fails + 1)) ;;
esac
if entry_labels | grep -qxF "label = controller-token.$app"; then
  echo "ok   entry kept while locked"; else echo "FAIL entry kept while locked" >&2; fails=$((fails + 1)); fi

never_in_clear "first token never stored or logged in the clear" "$first"
exit $((fails > 0))
