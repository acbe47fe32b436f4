#!/usr/bin/env bash
# Usage: headless_chromium.sh FOLDER URL
# A test home's default web browser: Debian's Chromium, headless, with its profile and
# DevTools port file in FOLDER/profile so the test can drive the page it opens as a user would
# (approve_in_browser.mjs). Each address is recorded in FOLDER/opened-links.txt; the browser's pid
# in FOLDER/browser.pid, so the test ends this very process.
set -euo pipefail
folder=$1 url=$2
echo "$url" >>"$folder/opened-links.txt"
echo $$ >"$folder/browser.pid"
flags=(--headless --user-data-dir="$folder/profile" --remote-debugging-address=127.0.0.1 --remote-debugging-port=0
  --no-first-run --no-default-browser-check --disable-gpu --password-store=basic)
# Chromium's sandbox refuses to run as root; a normal user keeps it.
[ "$(id -u)" -ne 0 ] || flags+=(--no-sandbox)
exec /usr/bin/chromium "${flags[@]}" "$url" >>"$folder/browser.log" 2>&1
