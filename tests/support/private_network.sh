#!/usr/bin/env bash
# Usage: private_network.sh COMMAND...
# Runs COMMAND in a network namespace of its own that has only a loopback interface, where the
# system allows one. A test build's page talks to the stand-in service on the fixed development
# port (127.0.0.1:3000): without a network of its own a test's program would meet whatever other
# test or developer has a stand-in listening there, and its stand-in would meet theirs. Where no
# namespace can be made, COMMAND runs as it is and the tests' resource lock
# (wrenlow_dev_service_port) keeps the ones of one run apart.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: private_network.sh COMMAND..." >&2; exit 2; }
if [ "${WRENLOW_PRIVATE_NETWORK:-}" = inside ]; then
  unset WRENLOW_PRIVATE_NETWORK
  ip link set lo up
  exec "$@"
fi
for how in --net -rn; do
  if unshare "$how" sh -c 'ip link set lo up' 2>/dev/null; then
    WRENLOW_PRIVATE_NETWORK=inside exec unshare "$how" -- "$0" "$@"
  fi
done
exec "$@"
