#!/usr/bin/env bash
# Usage: unlock_keyring.sh [PASSWORD]
# In a private session bus: starts gnome-keyring's Secret Service with the login keyring created
# (or unlocked) with PASSWORD and made the default, and waits until the daemon owns its bus name,
# without asking the bus to start another copy. Fails when the daemon never owns it.
set -euo pipefail
printf '%s' "${1:-wrenlow-test-keyring}" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
for _ in $(seq 100); do
  owned=$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null || true)
  [ "$owned" = "(true,)" ] && exit 0
  sleep 0.1
done
echo "unlock_keyring.sh: the Secret Service did not appear on the session bus" >&2
exit 1
