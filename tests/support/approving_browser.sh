#!/usr/bin/env bash
# Usage: approving_browser.sh RECORD_FILE
# Makes the test's own program the default handler of web links in the XDG folders of the
# environment (XDG_DATA_HOME, XDG_CONFIG_HOME): it records each address it is given in RECORD_FILE
# and approves the stand-in's pairing page as the signed-in user would (approve_link.py).
set -euo pipefail
record=$1
approve=$(cd "$(dirname "$0")/../integration/account" && pwd)/approve_link.py
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
cat >"$XDG_DATA_HOME/applications/wrenlow-test-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Wrenlow test browser
Exec=python3 $approve --record $record %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
DESKTOP
printf '[Default Applications]\nx-scheme-handler/http=wrenlow-test-browser.desktop\nx-scheme-handler/https=wrenlow-test-browser.desktop\n' \
  >"$XDG_CONFIG_HOME/mimeapps.list"
