#!/usr/bin/env python3
"""The desktop commands in the real wrenlow-desktop under WebDriver, with a window manager: the
page's calls reach the X server, a chord typed while another client is focused arrives there,
and the same request is refused while the program's own window has the focus.

Usage: program_test.py --binary PATH --probe PATH   (under tests/support/xsession.sh --wm)
"""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from wrenlow_driver import expect, expect_equal, run_session_checks  # noqa: E402

SELF_FOCUSED = ("Wrenlow is still the focused window. Switch to the flashcard app you want to control, "
                "then gestures will type/click there.")
CHORD = [{"id": "a1", "order": 0, "kind": "KEYBOARD_CHORD", "config": {"keys": ["Ctrl", "s"]}}]


def foreground(app, predicate, what, timeout=15.0):
    deadline = time.monotonic() + timeout
    while True:
        info = app.invoke("get_active_window_info").get("ok")
        if info and predicate(info):
            return info
        if time.monotonic() > deadline:
            raise AssertionError(f"{what} never came to the front; last answer {info!r}")
        time.sleep(0.1)


def check_refused_while_own_window_is_focused(app, binary):
    info = foreground(app, lambda i: i["processPath"] == os.path.realpath(binary), "the program's window")
    expect_equal(info["title"], "Wrenlow", "title of the program's window")
    for key in ("x", "y", "width", "height"):
        expect(isinstance(info[key], (int, float)), f"{key} is a number: {info!r}")
    expect(info["width"] >= 980 and info["height"] >= 760, f"frame of the main window: {info!r}")

    expect_equal(app.invoke("execute_control_actions", {"actions": CHORD, "regions": []}),
                 {"error": "Wrenlow tracking is not active.", "type": "string"}, "before tracking starts")
    expect_equal(app.invoke("set_tracking_active", {"active": True}), {"ok": None}, "set_tracking_active")
    expect_equal(app.invoke("execute_control_actions", {"actions": CHORD, "regions": []}),
                 {"error": SELF_FOCUSED, "type": "string"}, "own window focused")
    missing = app.invoke("execute_control_actions", {"actions": CHORD})
    expect_equal(missing["error"], "invalid args `regions` for command `execute_control_actions`: "
                                   "command execute_control_actions missing required key regions", "no regions")
    # The handler would receive a link only up to its NUL: "https://x/".
    for what, url in (("file link", "file:///etc/passwd"), ("link with a NUL", "https://x/\0file:///etc/passwd"),
                      ("link with a line break", "https://x/\nfile:///etc/passwd")):
        expect_equal(app.invoke("open_external_url", {"url": url}),
                     {"error": "Wrenlow only opens http/https account links.", "type": "string"}, what)


def check_chord_reaches_the_focused_client(app, probe_path):
    probe = subprocess.Popen([probe_path, "Flashcards"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        ready = probe.stdout.readline().split()
        expect(ready and ready[0] == "ready", f"probe did not start: {ready!r}")
        foreground(app, lambda i: i["title"] == "Flashcards", "the probe window")
        expect_equal(app.invoke("set_tracking_active", {"active": True}), {"ok": None}, "set_tracking_active")
        answer = app.invoke("execute_control_actions", {"actions": CHORD + [
            {"kind": "SWIPE", "config": None}], "regions": []})
        expect_equal(answer, {"ok": {"executed": 1, "skipped": 1, "errors": ["SWIPE is not a desktop action."]}},
                     "request while the probe is focused")
        probe.stdin.close()
        lines = [line.split()[:3] for line in probe.stdout.read().splitlines()]
        expect_equal(lines, [["key", "press", "Control_L"], ["key", "press", "s"], ["key", "release", "s"],
                             ["key", "release", "Control_L"], ["end"]], "events at the probe")
    finally:
        if probe.poll() is None:
            probe.kill()
        probe.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--probe", required=True)
    options = parser.parse_args()
    checks = [lambda app: check_refused_while_own_window_is_focused(app, options.binary),
              lambda app: check_chord_reaches_the_focused_client(app, options.probe)]
    checks[0].__name__, checks[1].__name__ = "refused while own window is focused", "chord reaches the focused client"
    return run_session_checks(options.binary, checks)


if __name__ == "__main__":
    sys.exit(main())
