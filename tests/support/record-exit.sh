#!/usr/bin/env bash
# Started by WebKitWebDriver in place of the program under test (see wrenlow_driver.py): runs
# $WRENLOW_UNDER_TEST with the session's arguments and records, in $WRENLOW_RECORD_DIR, its
# process id ("pid") and, once it has ended, its exit status ("status").
set -u
"$WRENLOW_UNDER_TEST" "$@" &
child=$!
echo "$child" >"$WRENLOW_RECORD_DIR/pid"
# A driver that gives up stops this wrapper; the program goes with it.
trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
status=0
while kill -0 "$child" 2>/dev/null; do
  wait "$child"
  status=$?
done
echo "$status" >"$WRENLOW_RECORD_DIR/status.partial"
mv "$WRENLOW_RECORD_DIR/status.partial" "$WRENLOW_RECORD_DIR/status"
exit "$status"
