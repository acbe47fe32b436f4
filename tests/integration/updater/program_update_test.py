#!/usr/bin/env python3
"""The real program updates itself from a local HTTPS update server.

The test makes a certificate authority and a server certificate (openssl), a minisign key pair
and a test installer that records its start, serves them with update_server.py on 127.0.0.1 and
points the program at it (a test build under automation takes the update endpoint, key and
authority from its environment). Then, through the page as a user would:

1. the automatic check 4 s after opening finds nothing (the server answers 204); then the server
   offers 1.0.10 and "Check for updates" (a manual check) finds it: the dialog shows it, with its ARIA;
2. the first install gets an installer whose signature does not match: the bar reaches 100 when
   the download finishes, then the failure line stays in the dialog and the silent re-check
   offers the update again;
3. the second install shows its progress, the installer records its start (with --passive) and
   the program ends with status 0.
"""

import argparse
import base64
import json
import os
import platform
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import connected_program  # noqa: E402
from wrenlow_driver import WrenlowSession, expect, run_checks  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def run(argv, log):
    with open(log, "ab") as out:
        subprocess.run(argv, stdout=out, stderr=out, stdin=subprocess.DEVNULL, check=True)


class UpdateFixture:
    """CA, server certificate, two minisign keys, an installer and the HTTPS server."""

    def __init__(self, folder):
        self.folder = folder
        log = os.path.join(folder, "tools.log")
        p = lambda name: os.path.join(folder, name)  # noqa: E731
        run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", p("ca.key"), "-out", p("ca.pem"), "-days", "2", "-subj", "/CN=Wrenlow Program Test CA",
             "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"], log)
        run(["openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", p("server.key"), "-out", p("server.csr"), "-subj", "/CN=127.0.0.1"], log)
        with open(p("server.ext"), "w") as f:
            f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
        run(["openssl", "x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
             "-CAcreateserial", "-out", p("server.pem"), "-days", "2", "-extfile", p("server.ext")], log)
        for key in ("release", "other"):
            run(["minisign", "-G", "-W", "-f", "-p", p(f"{key}.pub"), "-s", p(f"{key}.key")], log)
        self.ca_file = p("ca.pem")
        with open(p("release.pub"), "rb") as f:
            self.public_key = base64.b64encode(f.read()).decode()

        # The installer records its arguments, then removes the folder the program started it from.
        self.marker = p("installer.marker")
        self.installer = p("installer")
        script = ("#!/bin/sh\n"
                  f"printf '%s\\n' \"$@\" > '{self.marker}.part' && mv '{self.marker}.part' '{self.marker}'\n"
                  "rm -rf \"$(dirname \"$0\")\"\nexit 0\n")
        with open(self.installer, "w") as f:
            f.write(script + "#" + "x" * (96 * 1024) + "\n")
        self.signatures = {key: self._sign(key, log) for key in ("release", "other")}

        self.routes = p("routes.json")
        self.requests = p("requests.jsonl")
        self.set_routes()
        open(self.requests, "w").close()
        self.server = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "update_server.py"), "--cert", p("server.pem"), "--key",
             p("server.key"), "--routes", self.routes, "--log", self.requests],
            stdout=subprocess.PIPE, stderr=open(p("server.log"), "wb"), stdin=subprocess.DEVNULL)
        self.port = int(self.server.stdout.readline().decode().strip())

    def _sign(self, key, log):
        signature = os.path.join(self.folder, f"installer.{key}.minisig")
        run(["minisign", "-S", "-s", os.path.join(self.folder, f"{key}.key"), "-m", self.installer, "-x",
             signature, "-t", "wrenlow program test installer"], log)
        with open(signature, "rb") as f:
            return base64.b64encode(f.read()).decode()

    def url(self, path):
        return f"https://127.0.0.1:{getattr(self, 'port', 0)}{path}"

    def set_routes(self, signed_by=None):
        """The manifest offers 1.0.10 with the installer's signature by `signed_by`'s key; nothing
        newer (204) without a key."""
        machine = {"x86_64": "x86_64", "amd64": "x86_64", "aarch64": "aarch64", "arm64": "aarch64"}[
            platform.machine().lower()]
        manifest = {"version": "1.0.10", "platforms": {f"linux-{machine}": {
            "url": self.url("/installer"), "signature": self.signatures.get(signed_by, "")}}}
        routes = {
            "/api/desktop/update": ({"status": 200, "body": json.dumps(manifest)} if signed_by
                                    else {"status": 204, "content_length": False}),
            # Small chunks with pauses, so the page gets several progress messages.
            "/installer": {"status": 200, "body_file": self.installer, "chunk": 8192, "pause_ms": 15},
        }
        with open(self.routes + ".part", "w") as f:
            json.dump(routes, f)
        os.replace(self.routes + ".part", self.routes)

    def environment(self):
        return {
            "WRENLOW_TEST_UPDATE_ENDPOINT": self.url("/api/desktop/update"),
            "WRENLOW_TEST_UPDATER_PUBLIC_KEY": self.public_key,
            "WRENLOW_TEST_UPDATE_CA_FILE": self.ca_file,
            "TMPDIR": self.folder,
        }

    def requested_paths(self):
        with open(self.requests) as f:
            return [json.loads(line)["path"] for line in f if line.strip()]

    def close(self):
        self.server.terminate()
        self.server.wait(10)


# Records every text the update progress block shows and whether the dialog's failure line
# appeared, from the moment it is installed; the page's own rendering is what is observed.
OBSERVE_PROGRESS = """
const seen = globalThis.__updateSeen = {labels: [], widths: [], failures: []};
const record = () => {
  const block = document.querySelector('.update-progress');
  if (block) {
    const label = block.textContent.trim();
    if (seen.labels[seen.labels.length - 1] !== label) seen.labels.push(label);
    const bar = block.querySelector('.update-progress-bar');
    if (bar && seen.widths[seen.widths.length - 1] !== bar.style.width) seen.widths.push(bar.style.width);
  }
  const failure = document.querySelector('.update-modal .update-modal-error');
  if (failure && seen.failures[seen.failures.length - 1] !== failure.textContent) seen.failures.push(failure.textContent);
};
new MutationObserver(record).observe(document.body, {subtree: true, childList: true, characterData: true, attributes: true});
return true;
"""

DIALOG = """
const d = document.querySelector('.update-modal-backdrop > section.update-modal');
if (!d) return null;
const heading = document.getElementById(d.getAttribute('aria-labelledby'));
return {role: d.getAttribute('role'), modal: d.getAttribute('aria-modal'),
        backdropRole: d.parentElement.getAttribute('role'), heading: heading && heading.textContent,
        headingLevel: heading && heading.tagName, text: d.textContent,
        install: d.querySelector('button.primary') && d.querySelector('button.primary').textContent,
        installDisabled: d.querySelector('button.primary') && d.querySelector('button.primary').disabled};
"""


def update_checks(fixture):
    return fixture.requested_paths().count("/api/desktop/update")


def wait_for_the_automatic_check(app, fixture):
    """Loads the page afresh and waits until its one automatic check (4 s after opening) has been
    asked, so that a later change of the server's answer reaches only the manual check."""
    for _ in range(5):
        connected_program.reload(app)
        opened_ms, before = app.execute("return performance.now()"), update_checks(fixture)
        if opened_ms < 3000:
            break
    else:
        raise AssertionError("the page never loaded quickly enough to count its automatic check")
    connected_program.wait_for("the automatic check", lambda: update_checks(fixture) > before, 60)
    connected_program.wait_connected(app)


# Presses "Check for updates" until a manual check starts (a press while the automatic check still
# waits for its answer does nothing), and records that the line showed "Checking for updates…".
PRESS_CHECK = """
const seen = globalThis.__manualCheck ??= {checking: false};
if (!seen.observer) {
  seen.observer = new MutationObserver(() => {
    if (document.querySelector('.update-inline-message')?.textContent === 'Checking for updates…') seen.checking = true;
  });
  seen.observer.observe(document.body, {subtree: true, childList: true, characterData: true});
}
const b = [...document.querySelectorAll('.settings-row button')].find(b => b.textContent === 'Check for updates');
if (b && !seen.checking) b.click();
return true;
"""


def press_check_for_updates(app):
    app.wait_until("return [...document.querySelectorAll('.settings-row button')]"
                   ".some(b => b.textContent === 'Check for updates' && !b.disabled)", timeout=60)
    deadline = time.monotonic() + 60
    while True:
        app.execute(PRESS_CHECK)
        try:
            app.wait_until("return globalThis.__manualCheck.checking", timeout=2)
            return
        except Exception:
            expect(time.monotonic() < deadline, "the manual check never started")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    args = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="wrenlow-program-update-", dir=os.environ.get("WRENLOW_SESSION_TMP"))
    fixture = UpdateFixture(folder)
    service = connected_program.StandIn()
    failures = 0
    try:
        with WrenlowSession(args.binary, env=fixture.environment(), start_timeout=60, command_timeout=60) as app:
            app.wait_until("return document.readyState === 'complete'", timeout=30)
            connected_program.returning_user(app, service, calibrated=False)
            state = {}

            def manual_check_shows_the_dialog():
                wait_for_the_automatic_check(app, fixture)
                # Now the server offers 1.0.10, with the installer signed by the wrong key (the
                # next step installs it), and the user asks.
                fixture.set_routes(signed_by="other")
                press_check_for_updates(app)
                dialog = app.wait_until(f"const r = (() => {{{DIALOG}}})(); return r && r;", timeout=30)
                expect(dialog["role"] == "dialog" and dialog["modal"] == "true", f"dialog: {dialog!r}")
                expect(dialog["backdropRole"] == "presentation", f"backdrop: {dialog!r}")
                expect(dialog["heading"] == "Version 1.0.10 is ready." and dialog["headingLevel"] == "H2",
                       f"heading: {dialog!r}")
                expect("You’re using 1.0.9." in dialog["text"], f"text: {dialog!r}")
                expect(dialog["install"] == "Install update" and not dialog["installDisabled"], f"button: {dialog!r}")
                state["checked"] = True

            def failed_install_shows_100_then_stays_readable_and_rechecks():
                expect(state.get("checked"), "no dialog to install from")
                # The check took the manifest signed by the other key; the re-check gets the right one.
                fixture.set_routes(signed_by="release")
                app.execute(OBSERVE_PROGRESS)
                app.execute("document.querySelector('.update-modal button.primary').click(); return true;")
                app.wait_until("return globalThis.__updateSeen.failures.length > 0"
                               " && !document.querySelector('.update-progress')"
                               " && !document.querySelector('.update-modal button.primary').disabled", timeout=60)
                seen = app.execute("return globalThis.__updateSeen")
                expect(seen["labels"][-1] == "Downloading update… 100%", f"progress: {seen!r}")
                numbers = [int(label.rsplit(" ", 1)[1][:-1]) for label in seen["labels"] if label.endswith("%")]
                expect(numbers == sorted(numbers) and len(numbers) >= 3, f"progress not rising: {seen!r}")
                expect(seen["widths"][-1] == "100%", f"bar: {seen!r}")
                expect(seen["failures"] == ["Wrenlow could not install the update."], f"failure: {seen!r}")
                # Still readable after the re-check (the button is enabled again once it has ended).
                dialog = app.execute(DIALOG)
                expect(dialog and "Wrenlow could not install the update." in dialog["text"], f"after: {dialog!r}")
                paths = fixture.requested_paths()
                expect(paths == ["/api/desktop/update", "/installer", "/api/desktop/update"]
                       or paths[-3:] == ["/api/desktop/update", "/installer", "/api/desktop/update"],
                       f"requests: {paths!r}")
                state["rechecked"] = True

            def install_runs_the_installer_and_the_program_exits_0():
                expect(state.get("rechecked"), "no re-checked update to install")
                app.execute(OBSERVE_PROGRESS)
                app.execute("document.querySelector('.update-modal button.primary').click(); return true;")
                status = app.wait_for_exit(timeout=60)
                expect(status == 0, f"exit status {status}")
                deadline = time.monotonic() + 30
                while not os.path.exists(fixture.marker) and time.monotonic() < deadline:
                    time.sleep(0.05)
                expect(os.path.exists(fixture.marker), "the installer did not record its start")
                with open(fixture.marker) as f:
                    expect(f.read() == "--passive\n", "installer arguments")

            failures = run_checks([(c.__name__, c) for c in (
                manual_check_shows_the_dialog,
                failed_install_shows_100_then_stays_readable_and_rechecks,
                install_runs_the_installer_and_the_program_exits_0)])
            if failures:
                print("--- driver and program output ---\n" + app.output(), flush=True)
    finally:
        service.stop()
        fixture.close()
        if os.environ.get("WRENLOW_KEEP_DRIVER_LOGS") != "1":
            subprocess.run(["rm", "-rf", folder], check=False)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
