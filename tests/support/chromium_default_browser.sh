#!/usr/bin/env bash
# Usage: chromium_default_browser.sh FOLDER
# Makes Debian's Chromium, headless (headless_chromium.sh FOLDER), the default handler of web
# links in the XDG folders of the environment (XDG_DATA_HOME, XDG_CONFIG_HOME), as a user's desktop
# does for their browser; the program opens links through that handler. A test then presses the
# approval page's button in it (chromium_approval.py).
set -euo pipefail
folder=$1
browser=$(cd "$(dirname "$0")" && pwd)/headless_chromium.sh
mkdir -p "$folder" "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
cat >"$XDG_DATA_HOME/applications/wrenlow-test-chromium.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Chromium (headless, for the tests)
Exec=$browser $folder %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;
DESKTOP
printf '[Default Applications]\nx-scheme-handler/http=%s\nx-scheme-handler/https=%s\ntext/html=%s\n' \
  wrenlow-test-chromium.desktop wrenlow-test-chromium.desktop wrenlow-test-chromium.desktop >"$XDG_CONFIG_HOME/mimeapps.list"
