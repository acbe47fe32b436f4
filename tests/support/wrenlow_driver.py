"""Drives the real wrenlow-desktop through WebKit's WebDriver (WebKitWebDriver), stdlib only.

    with WrenlowSession("/path/to/wrenlow-desktop") as app:
        app.execute("return document.title")                 # script in the main window's page
        app.invoke("desktop_platform")                        # a command through the page's bridge
        app.delete_session()
        assert app.wait_for_exit() == 0

The program runs under tests/support/record-exit.sh, which records its pid and exit status, so a
test can check how it ended and can always stop it. Every request has its own time-out: a program
that refuses automation makes New Session hang rather than fail. HOME and the XDG folders point
into a private temporary folder unless `isolate_home=False`. Needs an X display (run the test
under tests/support/xsession.sh).
"""

import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import traceback
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
BROWSER_NAME = "wrenlow-desktop"  # the application info the program reports under automation


class DriverError(Exception):
    """A WebDriver error answer ({error, message}) or a request that failed or timed out."""

    def __init__(self, error, message=""):
        super().__init__(f"{error}: {message}" if message else error)
        self.error = error
        self.message = message


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def expect_equal(actual, expected, what):
    expect(actual == expected, f"{what}: expected {expected!r}, got {actual!r}")


def wait_for(what, probe, timeout, interval=0.1):
    """Repeats `probe` until it returns a truthy value (returned), failing with AssertionError
    after `timeout` s. A page script that does not answer in time counts as "not yet": loading the
    vision runtime and the models can hold the page's thread for a long while on a loaded machine."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = probe()
        except DriverError as e:
            if e.error != "request failed" or time.monotonic() > deadline:
                raise
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WrenlowSession:
    def __init__(self, binary, args=("--automation",), *, start_timeout=30.0, command_timeout=30.0,
                 isolate_home=True, env=None):
        self.binary = os.path.abspath(binary)
        self.args = list(args)
        self.start_timeout = start_timeout
        self.command_timeout = command_timeout
        self.isolate_home = isolate_home
        self.extra_env = dict(env or {})
        self.tmp = None
        self.driver = None
        self.port = None
        self.session = None
        self.started_at = None

    # --- lifecycle -----------------------------------------------------------------------------

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def start(self):
        self.tmp = tempfile.mkdtemp(prefix="wrenlow-driver-")
        env = dict(os.environ)
        if self.isolate_home:
            home = os.path.join(self.tmp, "home")
            for sub in ("", ".config", ".local/share", ".cache"):
                os.makedirs(os.path.join(home, sub), exist_ok=True)
            env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_DATA_HOME=os.path.join(home, ".local/share"),
                       XDG_CACHE_HOME=os.path.join(home, ".cache"))
        env.update(self.extra_env)
        env.update(WRENLOW_UNDER_TEST=self.binary, WRENLOW_RECORD_DIR=self.tmp)
        self.port = free_port()
        self.log = open(os.path.join(self.tmp, "driver.log"), "wb")
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=env,
                                       stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while True:
            try:
                self._request("GET", "/status", timeout=1)
                break
            except (DriverError, OSError):
                if time.monotonic() > deadline or self.driver.poll() is not None:
                    raise DriverError("driver did not start", self.output())
                time.sleep(0.05)
        self.started_at = time.monotonic()
        capabilities = {"capabilities": {"alwaysMatch": {
            "browserName": BROWSER_NAME,
            "webkitgtk:browserOptions": {"binary": os.path.join(HERE, "record-exit.sh"), "args": self.args},
        }}}
        answer = self._request("POST", "/session", capabilities, timeout=self.start_timeout)
        self.session = answer["sessionId"]

    def stop(self):
        """Ends everything this session started: the program (by its pid) and the driver."""
        pid = self.app_pid()
        if pid is not None and self.exit_status() is None:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.driver is not None and self.driver.poll() is None:
            self.driver.kill()
            self.driver.wait(5)
        if self.tmp and os.environ.get("WRENLOW_KEEP_DRIVER_LOGS") != "1":
            shutil.rmtree(self.tmp, ignore_errors=True)
            self.tmp = None

    def delete_session(self):
        """WebDriver's Delete Session: the program closes its windows and ends."""
        self._request("DELETE", f"/session/{self.session}", timeout=self.command_timeout)
        self.session = None

    def app_pid(self):
        return self._read_int("pid")

    def exit_status(self):
        """The program's exit status once it has ended, else None."""
        return self._read_int("status")

    def wait_for_exit(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            status = self.exit_status()
            if status is not None:
                return status
            time.sleep(0.05)
        raise DriverError("timeout", f"the program did not end within {timeout} s")

    def output(self):
        """What the driver and the program wrote to their standard streams so far."""
        if not self.tmp:
            return ""
        try:
            with open(os.path.join(self.tmp, "driver.log"), "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    # --- commands -------------------------------------------------------------------------------

    def execute(self, script, *args, timeout=None):
        """Runs `script` (a function body) in the current window's page; promises are awaited."""
        return self._command("POST", "execute/sync", {"script": script, "args": list(args)}, timeout)

    def execute_async(self, script, *args, timeout=None):
        return self._command("POST", "execute/async", {"script": script, "args": list(args)}, timeout)

    def invoke(self, cmd, args=None):
        """Calls a host command through the page's bridge: {"ok": value} or {"error": text, "type": typeof}."""
        return self.execute(
            "return globalThis.__wrenlowHost.invoke(arguments[0], arguments[1])"
            ".then(value => ({ok: value === undefined ? null : value}), error => ({error, type: typeof error}));",
            cmd, args if args is not None else {})

    def url(self):
        return self._command("GET", "url")

    def title(self):
        return self._command("GET", "title")

    def window_handles(self):
        return self._command("GET", "window/handles")

    def switch_to_window(self, handle):
        return self._command("POST", "window", {"handle": handle})

    def find_text(self, css):
        element = self._command("POST", "element", {"using": "css selector", "value": css})
        element_id = next(iter(element.values()))
        return self._command("GET", f"element/{element_id}/text")

    def wait_until(self, script, *args, timeout=10.0, interval=0.05):
        """Repeats `script` until it returns a truthy value; returns that value."""
        try:
            return wait_for(script, lambda: self.execute(script, *args), timeout, interval)
        except AssertionError:
            raise DriverError("timeout", f"condition not met within {timeout} s: {script}") from None

    # --- transport ------------------------------------------------------------------------------

    def _command(self, method, path, body=None, timeout=None):
        if self.session is None:
            raise DriverError("no session")
        return self._request(method, f"/session/{self.session}/{path}", body,
                             timeout=timeout or self.command_timeout)

    def _request(self, method, path, body=None, timeout=30.0):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                answer = json.loads(response.read() or b"{}")
        except urllib.error.HTTPError as e:
            try:
                value = json.loads(e.read()).get("value", {})
            except ValueError:
                value = {}
            raise DriverError(value.get("error", f"HTTP {e.code}"), value.get("message", "")) from None
        except (urllib.error.URLError, socket.timeout, TimeoutError) as e:
            raise DriverError("request failed", f"{method} {path}: {e}") from None
        return answer.get("value")

    def _read_int(self, name):
        if not self.tmp:
            return None
        try:
            with open(os.path.join(self.tmp, name)) as f:
                return int(f.read().strip())
        except (OSError, ValueError):
            return None


def keep_page_from_quitting(app):
    """Drops the page's quit_app calls before they reach the host: the page then never ends the
    program itself, as when its exit answer fails, and only the exit timer is left."""
    app.execute("""
        const handler = window.webkit.messageHandlers.wrenlowIpc;
        const send = handler.postMessage;
        handler.postMessage = function (message) {
          if (JSON.parse(message).cmd === 'quit_app') return Promise.resolve('{"ok":true,"value":null}');
          return send.call(this, message);
        };
        return null;""")


def run_checks(checks, *, after_failure=None):
    """Runs every check (a callable without arguments), printing "ok" or "FAIL" with the trace for
    each, so one failure does not hide the others. `after_failure` runs after a failed check (for
    example to switch back to the main window). Returns the number of failures."""
    failures = 0
    for name, check in checks:
        try:
            check()
            print(f"ok   {name}", flush=True)
        except Exception:
            failures += 1
            print(f"FAIL {name}\n{traceback.format_exc()}", flush=True)
            if after_failure:
                try:
                    after_failure()
                except Exception:
                    pass
    return failures


def run_session_checks(binary, checks, *, after_failure=None):
    """Starts the program once, waits for its page, runs each check(app) of `checks` in order and
    prints the driver's and the program's output if any failed. Returns the exit status for the test."""
    with WrenlowSession(binary) as app:
        app.wait_until("return document.readyState === 'complete'", timeout=20)
        failures = run_checks([(check.__name__, lambda check=check: check(app)) for check in checks],
                              after_failure=after_failure and (lambda: after_failure(app)))
        if failures:
            print("--- driver and program output ---\n" + app.output(), flush=True)
    return 1 if failures else 0
