#!/usr/bin/env python3
"""Pairing and the account panel in the real program against the stand-in service.

A fresh start shows the connect panel; "Connect Wrenlow" opens the approval page through the
test's own default link handler, which approves it; the page exchanges the code, the token lands
in the real Secret Service and the window shows "Connected · {email}" with the tracking self-check
reaching READY on the embedded runtime and models. A restart stays connected without pairing;
"Disconnect this device" brings the connect panel back and takes the token out of the keyring; a
bootstrap answered 401 brings it back too.

Usage: account_test.py --binary PATH --service URL --links FILE
(under with_stand_in.sh: private home, session bus with gnome-keyring, X with openbox, stand-in)
"""

import argparse
import json
import os
import subprocess
import sys
import time
import traceback
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from stand_in import control_headers  # noqa: E402
from wrenlow_driver import WrenlowSession, expect  # noqa: E402

IDENTIFIER = "com.tessarine.wrenlows"
EMAIL = "learner@example.test"
# Loading the vision runtime and both models in a software-rendered web view on a shared machine.
SELF_CHECK_TIMEOUT = 240
PAIRING_TIMEOUT = 90


class Service:
    """The stand-in's steering API, under the secret with_stand_in.sh gave it."""

    def __init__(self, base):
        self.base = base

    def control(self, path, body=None, method=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f"{self.base}/__control/{path}", data=data,
                                         method=method or ("POST" if data is not None else "GET"),
                                         headers={"content-type": "application/json", **control_headers()})
        with urllib.request.urlopen(request, timeout=30) as answer:
            text = answer.read()
        return json.loads(text) if text else None

    def requests(self):
        log = self.control("requests")
        return log if isinstance(log, list) else log.get("requests", [])

    def paths(self):
        """Paths the program (or the link handler) asked for, the test's own control requests left out."""
        paths = [urllib.parse.urlsplit(entry.get("path", "")).path for entry in self.requests()]
        return [path for path in paths if not path.startswith("/__control/")]

    def forget_requests(self):
        self.control("requests", method="DELETE")


def keyring_entries():
    """Paths of the keyring items under the program's credential attributes (never asks to unlock)."""
    answer = subprocess.run(
        ["gdbus", "call", "--session", "-d", "org.freedesktop.secrets", "-o", "/org/freedesktop/secrets",
         "-m", "org.freedesktop.Secret.Service.SearchItems", f"{{'service': '{IDENTIFIER}', 'user': 'controller-token'}}"],
        capture_output=True, text=True, timeout=20)
    expect(answer.returncode == 0, f"SearchItems failed: {answer.stderr.strip()}")
    return [part for part in answer.stdout.replace("'", " ").split() if part.startswith("/org/freedesktop/secrets/")]


def stored_token():
    answer = subprocess.run(["secret-tool", "lookup", "service", IDENTIFIER, "user", "controller-token"],
                            capture_output=True, text=True, timeout=20)
    return answer.stdout.strip() if answer.returncode == 0 else None


def button(app, text):
    """The element id of the button with this text."""
    found = app._command("POST", "element", {"using": "xpath", "value": f"//button[normalize-space()='{text}']"})
    return next(iter(found.values()))


def click(app, text):
    app._command("POST", f"element/{button(app, text)}/click", {})


# The page may be busy for a long while loading the tracking engine for the self-check that a
# connection starts; on a loaded machine that takes well over 30 s.
PAGE_BUSY_S = 240
CONNECT_PANEL = "return !!document.querySelector('.connect-panel')"
BANNER = "return document.querySelector('.error-banner')?.textContent ?? null"
CONNECTION = "return document.querySelector('.connection')?.textContent ?? null"
TRACKING_READY = """
const strip = document.querySelector('section[aria-label="Wrenlow setup status"]');
return !!strip && strip.textContent.includes('Ready ✓');"""
TRACKING_FAILED = """
const strip = document.querySelector('section[aria-label="Wrenlow setup status"]');
return strip && strip.textContent.includes('Needs attention') ? document.querySelector('.error-banner')?.textContent : null;"""


def wait_for_self_check(app):
    deadline = time.monotonic() + SELF_CHECK_TIMEOUT
    while time.monotonic() < deadline:
        if app.execute(TRACKING_READY):
            return
        failure = app.execute(TRACKING_FAILED)
        expect(not failure, f"the self-check failed: {failure}")
        time.sleep(0.2)
    raise AssertionError(f"the self-check did not reach READY within {SELF_CHECK_TIMEOUT} s")


def session(binary):
    return WrenlowSession(binary, isolate_home=False, start_timeout=90, command_timeout=90)


def pair(app, service, links):
    already = len(open(links).read().splitlines()) if os.path.exists(links) else 0
    click(app, "Connect Wrenlow")
    app.wait_until(f"return document.querySelector('.connection')?.textContent === 'Connected · {EMAIL}'",
                   timeout=PAIRING_TIMEOUT, interval=0.2)
    opened = open(links).read().splitlines()[already:]
    expect(len(opened) == 1, f"one approval page opened: {opened}")
    page = urllib.parse.urlsplit(opened[0])
    query = urllib.parse.parse_qs(page.query)
    expect(f"{page.scheme}://{page.netloc}{page.path}" == f"{service.base}/extension/connect", f"approval page {opened[0]}")
    expect(query.get("deviceName") == ["Computer · Wrenlow"] and query.get("devicePlatform") == ["LINUX"]
           and query.get("clientType") == ["DESKTOP_APP"] and query.get("appVersion") == ["1.0.9"]
           and "switchAccount" not in query, f"approval page parameters {query}")


def run(binary, service, links):
    steps = []

    def step(name):
        print(f"ok   {name}", flush=True)
        steps.append(name)

    with session(binary) as app:
        app.wait_until(CONNECT_PANEL, timeout=60)
        expect(app.execute(BANNER) is None, f"no banner on a fresh start: {app.execute(BANNER)!r}")
        expect(app.execute(CONNECTION) == "Not connected", "connection label before pairing")
        expect(keyring_entries() == [], "no token before pairing")
        step("a fresh start shows the connect panel without a banner")

        pair(app, service, links)
        token = stored_token()
        expect(token is not None and token.startswith("wrnctl1_"), f"the keyring holds the token: {token!r}")
        expect(len(keyring_entries()) == 1, "one keyring entry")
        settings = os.path.join(os.environ["XDG_DATA_HOME"], IDENTIFIER, "wrenlow-desktop.json")
        if os.path.exists(settings):
            expect(token not in open(settings, encoding="utf-8").read(), "the token is not in the settings file")
        step("Connect Wrenlow pairs through the approval page and stores the token in the Secret Service")

        wait_for_self_check(app)
        expect(app.execute("return document.querySelector('.build-origin')?.textContent") == "Development server",
               "development-server label")
        step("the self-check reaches READY on the embedded runtime and models")

        app.delete_session()
        expect(app.wait_for_exit(timeout=30) == 0, "the program ended")

    service.forget_requests()
    with session(binary) as app:
        app.wait_until(f"return document.querySelector('.connection')?.textContent === 'Connected · {EMAIL}'",
                       timeout=60, interval=0.2)
        paths = service.paths()
        expect("/api/controller/bootstrap" in paths, f"the restart loaded the account: {paths}")
        expect(not any(path.startswith("/api/controller/pairing") for path in paths), f"no pairing on restart: {paths}")
        step("after a restart the window is connected without pairing")

        service.forget_requests()
        click(app, "Disconnect this device")
        app.wait_until(CONNECT_PANEL, timeout=PAGE_BUSY_S)
        deadline = time.monotonic() + 30
        while keyring_entries() and time.monotonic() < deadline:
            time.sleep(0.1)
        expect(keyring_entries() == [], "the token is gone from the keyring")
        expect(service.paths() == [], f"disconnecting sent nothing to the service: {service.paths()}")
        step("Disconnect this device shows the connect panel and deletes the token")

        pair(app, service, links)
        service.control("script", {"endpoint": "bootstrap", "status": 401, "json": {"error": "UNAUTHORIZED"},
                                   "persist": True})
        click(app, "Refresh settings")
        app.wait_until(CONNECT_PANEL, timeout=PAGE_BUSY_S)
        expect(app.execute(BANNER) is None, f"no banner after an expired token: {app.execute(BANNER)!r}")
        deadline = time.monotonic() + 30
        while keyring_entries() and time.monotonic() < deadline:
            time.sleep(0.1)
        expect(keyring_entries() == [], "the refused token is deleted")
        service.control("script", method="DELETE")
        step("a bootstrap answered 401 shows the connect panel again")

        app.delete_session()
        app.wait_for_exit(timeout=30)
    return steps


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--service", required=True)
    parser.add_argument("--links", required=True)
    options = parser.parse_args()
    try:
        run(options.binary, Service(options.service), options.links)
    except Exception:
        print(f"FAIL\n{traceback.format_exc()}", flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
