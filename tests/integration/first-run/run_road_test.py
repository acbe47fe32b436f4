#!/usr/bin/env python3
"""The README's run command as a newcomer meets it, in the Release build that scripts/run.sh makes
(with automation compiled in, so the test can drive it).

1. scripts/run.sh builds, starts the local account service beside the program, and the window
   appears; when it ends, the service stops.
2. Through scripts/run.sh under WebDriver: the connect panel; Connect opens the approval page in
   the default browser (Debian's Chromium, headless), where the test presses "Approve this
   computer" as the user would; "Connected · {email}"; the self-check READY; a Control Set edit
   saved to the account. The program ends, and the service with it.
3. Started again: connected without pairing, the edit still there (the service kept its account
   in its state file).
4. A port taken by another program is a clear message before the build, and so is an impostor
   that answers as the local service but cannot prove it is the user's own (it copies the
   service's identity answer, makes up a proof, or relays one from a genuine service on another
   port); a local service of the user's own that already runs is used and left running.

Usage: run_road_test.py --root REPO --build BUILD_DIR --browser FOLDER (under run_road.sh)
"""

import argparse
import http.server
import json
import os
import secrets
import socket
import stat
import subprocess
import sys
import threading
import time
import traceback
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "account"))
from account_test import BANNER, CONNECT_PANEL, CONNECTION, EMAIL, click, stored_token, wait_for_self_check  # noqa: E402
from chromium_approval import approve, end_browser, opened_links  # noqa: E402
from wrenlow_driver import WrenlowSession, expect, expect_equal, wait_for  # noqa: E402

SERVICE = "http://127.0.0.1:3000"
# A first Release build on a machine shared with other builds.
FIRST_BUILD_S = 3000
# Set-up check, configure and an up-to-date build, then the service and the program.
LATER_START_S = 600
EDITED_NAME = "Flashcards (edited before the restart)"
SELECTED_SET = "return document.querySelector('.control-set-select select')?.selectedOptions[0]?.textContent ?? null"
EDIT_CONTROL_SET = """
return (async () => {
  const token = await globalThis.__wrenlowHost.invoke('secure_get_controller_token');
  const headers = {authorization: `Bearer ${token}`, 'content-type': 'application/json'};
  const boot = await (await fetch(arguments[0] + '/api/controller/bootstrap', {headers})).json();
  const set = boot.profiles.find((candidate) => candidate.id === 'set_flashcards');
  set.name = arguments[1];
  const answer = await fetch(arguments[0] + '/api/controller/profiles/set_flashcards',
                             {method: 'PUT', headers, body: JSON.stringify(set)});
  return answer.status;
})();"""


def port_open():
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", 3000)) == 0


def holder(root):
    """What scripts/run.sh sees on the port (its own check, the owner proof included)."""
    found = subprocess.run(["python3", os.path.join(root, "scripts", "local_service_holder.py"), "127.0.0.1", "3000",
                            "wrenlow://localhost"], capture_output=True, text=True, timeout=60)
    return found.stdout.strip()


def owner_key_mode():
    path = os.path.join(os.environ["XDG_DATA_HOME"], "wrenlow-dev-service", "owner.key")
    return stat.S_IMODE(os.lstat(path).st_mode)


def window_shown():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Wrenlow$"],
                           capture_output=True, text=True, timeout=20)
    return found.returncode == 0 and found.stdout.strip() != ""


class RunSh:
    """scripts/run.sh started as a user starts it, its output kept."""

    def __init__(self, root, env, log_path, args=()):
        self.log_path = log_path
        self.log = open(log_path, "wb")
        self.process = subprocess.Popen([os.path.join(root, "scripts", "run.sh"), *args], env=env,
                                        stdout=self.log, stderr=subprocess.STDOUT)

    def output(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def end(self, timeout=60):
        """Ends it as a terminal's Ctrl+C would; its status."""
        if self.process.poll() is None:
            self.process.send_signal(2)
        try:
            return self.process.wait(timeout)
        finally:
            if self.process.poll() is None:
                self.process.kill()
            self.log.close()


def newcomer_run(root, env, scratch):
    started = time.monotonic()
    run = RunSh(root, env, os.path.join(scratch, "first-run.log"))
    try:
        def shown():
            expect(run.process.poll() is None, f"run.sh ended early:\n{run.output()[-3000:]}")
            return window_shown()
        wait_for("the first window (after the first build)", shown, FIRST_BUILD_S, interval=1)
        seconds = time.monotonic() - started
        expect_equal(holder(root), "ours", "the local account service of this user listens on its port")
        expect_equal(owner_key_mode(), 0o600, "the service's owner key is readable by the user only")
        expect(f"local account service on {SERVICE}" in run.output(), f"run.sh says where the service is:\n{run.output()}")
    finally:
        status = run.end()
    expect(not port_open(), "the service stopped with the program")
    return seconds, status


def session(root, env):
    return WrenlowSession(os.path.join(HERE, "run_sh_as_program.sh"), isolate_home=False, env=env,
                          start_timeout=LATER_START_S, command_timeout=90)


def connect_and_edit(root, env, browser):
    with session(root, env) as app:
        app.wait_until(CONNECT_PANEL, timeout=120)
        expect(app.execute(BANNER) is None, f"no banner on a fresh start: {app.execute(BANNER)!r}")
        expect_equal(app.execute(CONNECTION), "Not connected", "connection label before pairing")
        click(app, "Connect Wrenlow")
        try:
            approved = approve(browser, f"{SERVICE}/extension/connect?")
        finally:
            end_browser(browser)
        expect_equal(approved["status"], 200, f"the approval page's button approves: {approved}")
        app.wait_until(f"return document.querySelector('.connection')?.textContent === 'Connected · {EMAIL}'",
                       timeout=120, interval=0.2)
        opened = opened_links(browser)
        expect(len(opened) == 1 and opened[0].startswith(f"{SERVICE}/extension/connect?"),
               f"the default browser was given the approval page: {opened}")
        expect((stored_token() or "").startswith("wrnctl1_"), "the token is in the keyring")
        wait_for_self_check(app)
        expect_equal(app.execute("return document.querySelector('.build-origin')?.textContent"), "Development server",
                     "development-server label")
        expect_equal(app.execute(EDIT_CONTROL_SET, SERVICE, EDITED_NAME), 200, "the Control Set edit is saved")
        app.delete_session()
        expect_equal(app.wait_for_exit(timeout=60), 0, "run.sh ends with the program")
    expect(not port_open(), "the service stopped with the program")


def restart_keeps_everything(root, env, browser):
    with session(root, env) as app:
        app.wait_until(f"return document.querySelector('.connection')?.textContent === 'Connected · {EMAIL}'",
                       timeout=120, interval=0.2)
        expect_equal(app.wait_until(SELECTED_SET, timeout=60), EDITED_NAME, "the edited Control Set after the restart")
        expect_equal(len(opened_links(browser)), 1, "no second pairing")
        app.delete_session()
        expect_equal(app.wait_for_exit(timeout=60), 0, "run.sh ends with the program")
    expect(not port_open(), "the service stopped with the program")


# What the local service answered about itself before it could prove it is the user's own.
IDENTITY = {"service": "wrenlow-dev-service", "allowedOrigins": ["http://127.0.0.1:1420", "wrenlow://localhost"],
            "statePath": None}
GENUINE_ELSEWHERE = "http://127.0.0.1:3100"
TAKEN = "wrenlow: port 3000 on 127.0.0.1 is taken by another program"
UNPROVEN = ("wrenlow: port 3000 on 127.0.0.1 is taken by a program that answers as the local account service "
            "but cannot prove it is one you started")


def copied_identity(path):
    if path in ("/__control/identity", "/__identity"):
        return 200, IDENTITY
    return None


def made_up_proof(path):
    if path.startswith("/owner-proof?"):
        return 200, {"service": "wrenlow-dev-service", "proof": secrets.token_hex(32),
                     "allowedOrigins": IDENTITY["allowedOrigins"]}
    return copied_identity(path)


def relayed_proof(path):
    """Asks a genuine service of this user on another port for the proof of the same nonce."""
    if path.startswith("/owner-proof?"):
        with urllib.request.urlopen(GENUINE_ELSEWHERE + path, timeout=30) as answer:
            return answer.status, json.load(answer)
    return copied_identity(path)


def impostor(answer, asked):
    """An HTTP server on the service's port that answers `answer(path)` (status, JSON) or 404."""
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            asked.append(self.path)
            found = answer(self.path)
            status, body = found if found else (404, {"error": "Not found."})
            data = json.dumps(body).encode()
            self.send_response(status)
            self.send_header("content-type", "application/json")
            self.send_header("content-length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        do_POST = do_PUT = do_GET

        def log_message(self, *args):
            pass

    return http.server.ThreadingHTTPServer(("127.0.0.1", 3000), Handler)


def refused_before_the_build(root, env, log_path, server, expected, asked=None):
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        run = RunSh(root, env, log_path)
        status = run.process.wait(LATER_START_S)
        run.log.close()
    finally:
        server.shutdown()
        server.server_close()
    output = run.output()
    expect_equal(status, 1, f"run.sh refuses to start:\n{output[-2000:]}")
    expect(expected in output, f"the message says why ({expected!r}):\n{output[-2000:]}")
    expect("ninja" not in output, f"nothing was built:\n{output[-2000:]}")
    expect(not window_shown(), "no window")
    if asked is not None:
        expect(asked and all(path.startswith("/owner-proof?nonce=") for path in asked),
               f"the impostor was asked for a proof and nothing else: {asked}")


def port_taken_by_another_program(root, env, scratch):
    server = http.server.HTTPServer(("127.0.0.1", 3000), http.server.SimpleHTTPRequestHandler)
    refused_before_the_build(root, env, os.path.join(scratch, "port-taken.log"), server, TAKEN)


def start_own_service(root, scratch, name, *args):
    log = open(os.path.join(scratch, f"{name}.log"), "wb")
    process = subprocess.Popen(["node", os.path.join(root, "web", "dev-service", "start.mjs"), "--memory",
                                "--allow-origin", "wrenlow://localhost", *args], stdout=log, stderr=subprocess.STDOUT)
    return process, log


def stop_own_service(process, log):
    process.terminate()
    process.wait(30)
    log.close()


def impostors_are_refused(root, env, scratch):
    genuine, genuine_log = start_own_service(root, scratch, "genuine-elsewhere", "--port", "3100")
    try:
        def genuine_listens():
            expect(genuine.poll() is None, "the genuine service on port 3100 runs")
            with socket.socket() as s:
                return s.connect_ex(("127.0.0.1", 3100)) == 0
        wait_for("the genuine service on port 3100", genuine_listens, 120)
        for name, answer, expected in [
            ("copies the identity answers", copied_identity, TAKEN),
            ("makes up an owner proof", made_up_proof, UNPROVEN),
            ("relays the owner proof of a genuine service on another port", relayed_proof, UNPROVEN),
        ]:
            asked = []
            try:
                refused_before_the_build(root, env, os.path.join(scratch, f"impostor-{answer.__name__}.log"),
                                         impostor(answer, asked), expected,
                                         asked if answer is not copied_identity else None)
            except AssertionError as error:
                raise AssertionError(f"an impostor that {name}: {error}") from None
    finally:
        stop_own_service(genuine, genuine_log)


def running_service_is_reused(root, env, scratch):
    own, log = start_own_service(root, scratch, "own-service")
    try:
        wait_for("the developer's own service", port_open, 60)
        run = RunSh(root, env, os.path.join(scratch, "reuse.log"))
        try:
            wait_for("the window", lambda: run.process.poll() is None and window_shown(), LATER_START_S, interval=0.5)
            expect(f"using the local account service already running on {SERVICE}" in run.output(), run.output())
        finally:
            run.end()
        expect(own.poll() is None and port_open(), "the developer's own service keeps running")
    finally:
        stop_own_service(own, log)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--browser", required=True)
    options = parser.parse_args()
    scratch = os.path.dirname(options.browser)
    env = dict(os.environ, WRENLOW_ROOT=options.root, WRENLOW_BUILD_DIR=options.build,
               WRENLOW_BUILD_JOBS=os.environ.get("WRENLOW_BUILD_JOBS", "4"),
               WRENLOW_CMAKE_ARGS="-DWRENLOW_AUTOMATION=ON")
    try:
        seconds, status = newcomer_run(options.root, env, scratch)
        print(f"ok   scripts/run.sh built, started the service and showed the window after {seconds:.0f} s "
              f"(ended with {status}); the service stopped with it", flush=True)
        connect_and_edit(options.root, env, options.browser)
        print("ok   connect panel, Connect, approved in Chromium, connected, self-check READY, Control Set edited", flush=True)
        restart_keeps_everything(options.root, env, options.browser)
        print("ok   program and service restarted: still connected, the edit still there", flush=True)
        port_taken_by_another_program(options.root, env, scratch)
        print("ok   a port taken by another program is a clear message before the build", flush=True)
        impostors_are_refused(options.root, env, scratch)
        print("ok   impostors of the local service (a copied identity, a made-up or relayed proof) are refused "
              "before the build", flush=True)
        running_service_is_reused(options.root, env, scratch)
        print("ok   a running local service is used and left running", flush=True)
    except Exception:
        print(f"FAIL\n{traceback.format_exc()}", flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
