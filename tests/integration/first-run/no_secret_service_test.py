#!/usr/bin/env python3
"""A start on a session bus without any Secret Service provider: the banner shows the credential
store's own text, not the general "Could not connect to Wrenlow.", and the window's body says what
to do about it instead of staying empty.

Usage: no_secret_service_test.py --binary PATH (under no_secret_service.sh)
"""

import argparse
import os
import subprocess
import sys
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from wrenlow_driver import WrenlowSession, expect, expect_equal  # noqa: E402

BANNER = """
const banner = document.querySelector('.error-banner');
if (!banner) return null;
const box = banner.getBoundingClientRect();
const panel = document.querySelector('.credential-store-panel');
const panelBox = panel?.getBoundingClientRect();
return {text: banner.textContent, help: panel?.textContent ?? null,
        shown: box.width > 0 && box.height > 0 && box.bottom <= innerHeight && box.top >= 0,
        panelShown: !!panelBox && panelBox.width > 0 && panelBox.height > 0 && panelBox.top < innerHeight};"""
STORE_TEXT = "Secure credential store unavailable: "


def run(binary):
    def bus(method, *args):
        answer = subprocess.run(["gdbus", "call", "--session", "-d", "org.freedesktop.DBus", "-o", "/org/freedesktop/DBus",
                                 "-m", f"org.freedesktop.DBus.{method}", *args], capture_output=True, text=True, timeout=20)
        expect(answer.returncode == 0, f"{method}: {answer.stderr}")
        return answer.stdout
    expect(bus("NameHasOwner", "org.freedesktop.secrets").strip() == "(false,)", "no Secret Service on the bus")
    expect("org.freedesktop.secrets" not in bus("ListActivatableNames"), "none can be started")
    with WrenlowSession(binary, start_timeout=90, command_timeout=90) as app:
        banner = app.wait_until(f"const b = (() => {{{BANNER}}})(); return b && b.text.includes({STORE_TEXT!r}) && b",
                                timeout=120, interval=0.2)
        expect(banner["shown"] and banner["panelShown"], f"the banner and the panel are in view: {banner!r}")
        expect("Could not connect to Wrenlow." not in banner["text"], f"the host's own text, not the fallback: {banner!r}")
        expect(banner["help"] and "Secret Service provider such as gnome-keyring" in banner["help"]
               and "unlock it" in banner["help"], f"what to do: {banner!r}")
        expect(app.execute("return document.querySelector('.connect-panel:not(.credential-store-panel)')") is None,
               "no Connect: pairing could not keep its token")
        host = app.invoke("secure_get_controller_token")
        expect(host.get("type") == "string" and host["error"].startswith(STORE_TEXT), f"the host's answer: {host!r}")
        expect(host["error"] in banner["text"], f"the banner holds the host's text unchanged: {host!r} / {banner!r}")
        expect_equal(app.execute("return document.querySelector('.connection')?.textContent"), "Not connected",
                     "connection label")
        app.delete_session()
        app.wait_for_exit(timeout=30)
    print("ok   without a Secret Service the banner shows the store's text and what to do", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    options = parser.parse_args()
    try:
        run(options.binary)
    except Exception:
        print(f"FAIL\n{traceback.format_exc()}", flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
