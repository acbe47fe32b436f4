#!/usr/bin/env python3
"""Start-up of the real wrenlow-desktop in an environment that gets in its way: no runtime
folder, a read-only one, and a second start in the same home, which brings the running
program's main window forward and ends with status 0, leaving the first one's settings alone.

Usage: startup_test.py --binary PATH   (under tests/support/xsession.sh --wm --dbus)
"""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from wrenlow_driver import WrenlowSession, expect, expect_equal, run_checks  # noqa: E402

IDENTIFIER = "com.tessarine.wrenlows"


def eventually(probe, what, timeout=90.0):
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"not seen within {timeout} s: {what}")
        time.sleep(0.05)


def private_home(root):
    """HOME and the XDG folders inside `root`, as a fresh user would have them."""
    home = os.path.join(root, "home")
    for sub in ("", ".config", ".local/share", ".cache"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local/share"), XDG_CACHE_HOME=os.path.join(home, ".cache"))
    return home, env


def main_windows(pid, visible_only=False):
    """The X windows titled Wrenlow that belong to `pid`."""
    found = subprocess.run(["xdotool", "search", "--all", *(["--onlyvisible"] if visible_only else []), "--pid",
                            str(pid), "--name", "^Wrenlow$"], capture_output=True, text=True, timeout=10)
    return found.stdout.split()


def window_state(window):
    """(viewable, iconic) of the X window `window`."""
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, timeout=10).stdout
    state = subprocess.run(["xprop", "-id", window, "WM_STATE"], capture_output=True, text=True, timeout=10).stdout
    return "IsViewable" in info, "Iconic" in state


def start_plainly(env, prefix=()):
    # `prefix` execs the program in the end, so the process is the program itself.
    return subprocess.Popen([*prefix, BINARY], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    return process.stdout.read().decode("utf-8", "replace")


def expect_runs_with_its_window(env, what, prefix=()):
    process = start_plainly(env, prefix)
    try:
        eventually(lambda: process.poll() is not None or main_windows(process.pid, visible_only=True),
                   f"the main window {what}")
        expect(process.poll() is None, f"the program ended {what} with status {process.poll()}")
        icons = [os.path.join(folder, name) for folder, _, names in os.walk(env["XDG_CACHE_HOME"])
                 for name in names if name.startswith("tray-icon-") and name.endswith(".png")]
        expect(len(icons) == 1, f"the tray icon in the cache folder {what}: {icons}")
    finally:
        output = stop(process)
    expect("cannot create" not in output, f"output {what}: {output}")


def check_starts_without_a_runtime_folder():
    with tempfile.TemporaryDirectory(prefix="wrenlow-startup-") as root:
        _, env = private_home(root)
        env.pop("XDG_RUNTIME_DIR", None)
        expect_runs_with_its_window(env, "without XDG_RUNTIME_DIR")


def check_starts_with_a_read_only_runtime_folder():
    with tempfile.TemporaryDirectory(prefix="wrenlow-startup-") as root:
        _, env = private_home(root)
        runtime = os.path.join(root, "run")
        os.makedirs(runtime, mode=0o500)
        env["XDG_RUNTIME_DIR"] = runtime
        prefix = ()
        if os.geteuid() == 0:
            # Mode bits do not stop root: there the folder is a read-only mount, in a mount
            # namespace of the program's own.
            make_read_only = f'mount --bind -o ro "{runtime}" "{runtime}"'
            probe = subprocess.run(["unshare", "--mount", "sh", "-c", f'{make_read_only} && ! mkdir "{runtime}/x"'],
                                   capture_output=True, text=True, timeout=10)
            expect(probe.returncode == 0, f"a read-only mount of the runtime folder: {probe.stderr}")
            prefix = ("unshare", "--mount", "sh", "-c", f'{make_read_only} && exec "$0"')
        expect_runs_with_its_window(env, "with a read-only XDG_RUNTIME_DIR", prefix)
        expect_equal(os.listdir(runtime), [], "what the program wrote into the read-only folder")


def check_a_second_start_raises_the_first_and_ends():
    with WrenlowSession(BINARY) as app:
        app.wait_until("return document.readyState === 'complete'", timeout=30)
        rid = app.invoke("plugin:store|load", {"path": "wrenlow-desktop.json"})["ok"]
        expect_equal(app.invoke("plugin:store|set", {"rid": rid, "key": "installationId", "value": "first"}),
                     {"ok": None}, "the first instance's setting")
        expect_equal(app.invoke("plugin:store|save", {"rid": rid}), {"ok": None}, "save")
        settings = os.path.join(app.tmp, "home/.local/share", IDENTIFIER, "wrenlow-desktop.json")
        with open(settings, encoding="utf-8") as f:
            saved = f.read()

        pid = app.app_pid()
        window = eventually(lambda: main_windows(pid, visible_only=True), "the first instance's main window")[0]
        subprocess.run(["xdotool", "windowminimize", window], check=True, timeout=10)
        eventually(lambda: window_state(window) == (False, True), "the main window minimised")

        home = os.path.join(app.tmp, "home")
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local/share"), XDG_CACHE_HOME=os.path.join(home, ".cache"))
        second = subprocess.run([BINARY], env=env, capture_output=True, text=True, timeout=60)
        expect_equal(second.returncode, 0, f"exit status of the second start ({second.stdout}{second.stderr})")
        eventually(lambda: window_state(window) == (True, False), "the first instance's main window forward again")
        expect(app.exit_status() is None, "the first instance still runs")
        expect_equal(app.invoke("plugin:store|get", {"rid": rid, "key": "installationId"}),
                     {"ok": {"exists": True, "value": "first"}}, "the first instance's setting after the second start")
        with open(settings, encoding="utf-8") as f:
            expect_equal(f.read(), saved, "the settings file after the second start")
        app.delete_session()
        expect_equal(app.wait_for_exit(timeout=30), 0, "exit status of the first instance")


BINARY = None


def main():
    global BINARY
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    BINARY = os.path.abspath(parser.parse_args().binary)
    checks = [check_starts_without_a_runtime_folder, check_starts_with_a_read_only_runtime_folder,
              check_a_second_start_raises_the_first_and_ends]
    return 1 if run_checks([(check.__name__, check) for check in checks]) else 0


if __name__ == "__main__":
    sys.exit(main())
