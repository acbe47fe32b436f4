#!/usr/bin/env bash
# The program as WebKitWebDriver starts it in the run-road test: through scripts/run.sh, which
# builds (nothing left to do by then), starts the local account service and then the program with
# the session's arguments, and stops the service when the program ends.
exec "$WRENLOW_ROOT/scripts/run.sh" -- "$@"
