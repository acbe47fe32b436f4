#!/usr/bin/env bash
# wrenlow-desktop explains, instead of failing inside GTK, when it has no X display; and it
# refuses options it does not know. Usage: command_line_test.sh PATH-TO-wrenlow-desktop
set -u
binary=$1
failures=0

out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$binary" 2>&1); status=$?
if [ "$status" -ne 1 ] || [[ "$out" != *"needs an X display"*"DISPLAY is not set"* ]]; then
  echo "FAIL without DISPLAY: status $status, output: $out"; failures=$((failures + 1))
fi

out=$(env -u WAYLAND_DISPLAY DISPLAY=:7777 "$binary" 2>&1); status=$?
if [ "$status" -ne 1 ] || [[ "$out" != *"needs an X display"*":7777"* ]]; then
  echo "FAIL with an unreachable display: status $status, output: $out"; failures=$((failures + 1))
fi

if [ -n "${DISPLAY:-}" ]; then
  out=$("$binary" --no-such-option 2>&1); status=$?
  if [ "$status" -ne 2 ] || [[ "$out" != *"unknown option --no-such-option"* ]]; then
    echo "FAIL with an unknown option: status $status, output: $out"; failures=$((failures + 1))
  fi
fi

[ "$failures" -eq 0 ] && echo "ok   command line"
exit $((failures > 0))
