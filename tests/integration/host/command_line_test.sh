#!/usr/bin/env bash
# wrenlow-desktop explains, instead of failing inside GTK, when it has no X display; and it
# refuses options it does not know, GTK's own among them. Usage: command_line_test.sh PATH-TO-wrenlow-desktop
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
  # GTK's own switches are not the program's: none may end it by a trap or load a module.
  for option in --no-such-option --g-fatal-warnings --gtk-module=/nonexistent --display=:0 --sync; do
    out=$(timeout 30 "$binary" "$option" 2>&1); status=$?
    if [ "$status" -ne 2 ] || [ "$out" != "wrenlow-desktop: unknown option $option" ]; then
      echo "FAIL with the option $option: status $status, output: $out"; failures=$((failures + 1))
    fi
  done
fi

[ "$failures" -eq 0 ] && echo "ok   command line"
exit $((failures > 0))
