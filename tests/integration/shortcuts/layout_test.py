#!/usr/bin/env python3
"""The real wrenlow-desktop's global shortcuts across keyboard layout changes, with the control
tests' probe client as the focused application and the keys typed through XTest (xdotool):

  - started under "us", then switched to "fr" and to "us -variant dvorak" (setxkbmap), the page is
    told each press and release of Ctrl+Shift+F and Ctrl+Shift+M after every switch, on the key
    that now types F or M;
  - under each layout, fast presses of both shortcuts whose keys come up in every order leave the
    focused application with no key held: it saw each modifier it saw go down go up again, and
    never the shortcut's own key go down.

Usage: layout_test.py --binary PATH --probe PATH   (under tests/support/xsession.sh --wm)
"""

import argparse
import itertools
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from wrenlow_driver import WrenlowSession, expect, expect_equal, run_checks, wait_for  # noqa: E402
from x_keymap import key_map  # noqa: E402

SHORTCUTS = {"CommandOrControl+Shift+F": "f", "CommandOrControl+Shift+M": "m"}
LAYOUTS = [("us",), ("fr",), ("us", "-variant", "dvorak")]
FAST_PRESSES = 200
BATCH = 10  # chords per xdotool call: one burst with no pause between the events
MARKER = "Pause"

# The page's controller registers the same shortcuts for itself when it opens, which would take
# them over from the test's channel: from here on the page's own shortcut calls are answered
# without reaching the host.
REGISTER = """
const host = globalThis.__wrenlowHost;
const handler = window.webkit.messageHandlers.wrenlowIpc;
const send = handler.postMessage;
let ours = false;
handler.postMessage = function (message) {
  if (!ours && JSON.parse(message).cmd.startsWith('plugin:global-shortcut|'))
    return Promise.resolve('{"ok":true,"value":null}');
  return send.call(this, message);
};
globalThis.__shortcutEvents = [];
const id = host.openChannel((message) => globalThis.__shortcutEvents.push([message.shortcut, message.state]));
ours = true;
const registered = host.invoke('plugin:global-shortcut|register', {shortcuts: arguments[0], handler: {__wrenlowChannel: id}});
ours = false;
return registered.then((value) => ({ok: value}), (error) => ({error}));
"""


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=60)


def setxkbmap(*args):
    subprocess.run(["setxkbmap", *args], check=True, timeout=30)


class Probe:
    """The focused application; its key events are read on a thread of their own as they come."""

    def __init__(self, path):
        self.process = subprocess.Popen([path, "Flashcards"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        ready = self.process.stdout.readline().split()
        expect(ready and ready[0] == "ready", f"the probe did not start: {ready!r}")
        self.keys = []  # (press|release, keysym, keycode)
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            fields = line.split()
            if fields and fields[0] == "key":
                with self.lock:
                    self.keys.append((fields[1], fields[2], int(fields[4])))

    def seen(self):
        with self.lock:
            return list(self.keys)

    def mark(self):
        """Types the marker key and waits until the probe has seen it go up: everything typed before
        it has arrived. Returns the number of events up to and including the marker."""
        start = len(self.seen())
        xdotool("key", MARKER)
        return wait_for("the marker key at the probe", lambda: next(
            (i + 1 for i, key in enumerate(self.seen()) if i >= start and key[:2] == ("release", MARKER)), None), 60)

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def page_events(app):
    return [tuple(e) for e in app.execute("return globalThis.__shortcutEvents")]


def chord(key, releases):
    """xdotool arguments for Ctrl, Shift and `key` going down in that order, then up in `releases`."""
    names = {"ctrl": "ctrl", "shift": "shift", "key": key}
    args = []
    for name in ("ctrl", "shift", "key"):
        args += ["keydown", "--delay", "0", names[name]]
    for name in releases:
        args += ["keyup", "--delay", "0", names[name]]
    return args


def wait_until_heard(app, shortcut, key):
    """The program moves its grabs to the new layout's keys on its own: a press made before then goes
    to the focused application as a plain keystroke. So the first press is repeated until the page
    has been told of one. Returns the number of presses made."""
    deadline = time.monotonic() + 60
    start = len(page_events(app))
    presses = 0
    while True:
        xdotool(*chord(key, ("key", "shift", "ctrl")))
        presses += 1
        try:
            wait_for(f"{shortcut} to reach the page", lambda: (shortcut, "Released") in page_events(app)[start:], 3)
            return presses
        except AssertionError:
            expect(time.monotonic() < deadline, f"{shortcut} never reached the page after the layout change")


def keycodes_typing(keysyms):
    return {code for code, syms in key_map().items() if syms and syms[0] in keysyms}


def expect_nothing_held(probe, start, end, layout):
    shortcut_keys = keycodes_typing(set(SHORTCUTS.values()))
    held = set()
    for action, keysym, keycode in probe.seen()[start:end]:
        expect(not (action == "press" and keycode in shortcut_keys),
               f"the shortcut's key reached the focused application under {layout}: {keysym} ({keycode})")
        if action == "press":
            held.add((keysym, keycode))
        else:
            held.discard((keysym, keycode))
    expect_equal(held, set(), f"keys the focused application still sees held under {layout}")


def run_layout(app, probe, layout):
    shown = " ".join(layout)
    setxkbmap(*layout)
    synced_from, probe_from = len(page_events(app)), len(probe.seen())
    presses = sum(wait_until_heard(app, shortcut, key) for shortcut, key in SHORTCUTS.items())
    start = probe.mark()
    # Each of those presses went either to the focused application or to the page: once the page
    # has been told of all of its share, nothing more is on its way.
    shortcut_keys = keycodes_typing(set(SHORTCUTS.values()))
    plain = sum(1 for action, _, code in probe.seen()[probe_from:start] if action == "press" and code in shortcut_keys)
    before = synced_from + 2 * (presses - plain)
    wait_for("the page to be told of every press that reached the program",
             lambda: len(page_events(app)) >= before, 60)
    expect_equal(len(page_events(app)), before, f"what the page was told after the switch to {shown}")

    # One press and release of each: told once each, in order.
    for shortcut, key in SHORTCUTS.items():
        xdotool(*chord(key, ("key", "shift", "ctrl")))
    expected = [event for shortcut in SHORTCUTS for event in ((shortcut, "Pressed"), (shortcut, "Released"))]
    wait_for(f"both shortcuts under {shown}", lambda: len(page_events(app)) >= before + len(expected), 30)

    # Fast presses, the keys let go in every order.
    orders = list(itertools.permutations(("ctrl", "shift", "key")))
    presses = [(shortcut, key, orders[i % len(orders)])
               for i, (shortcut, key) in zip(range(FAST_PRESSES), itertools.cycle(SHORTCUTS.items()))]
    for first in range(0, len(presses), BATCH):
        args = []
        for _, key, order in presses[first:first + BATCH]:
            args += chord(key, order)
        xdotool(*args)
    counts = {shortcut: sum(1 for s, _, _ in presses if s == shortcut) for shortcut in SHORTCUTS}
    total = len(expected) + 2 * len(presses)
    wait_for(f"the fast presses under {shown} to reach the page", lambda: len(page_events(app)) >= before + total, 120)
    end = probe.mark()

    events = page_events(app)[before:]
    expect_equal(events[:len(expected)], expected, f"what the page was told of one press each under {shown}")
    for shortcut in SHORTCUTS:
        told = [state for s, state in events[len(expected):] if s == shortcut]
        expect_equal(told, ["Pressed", "Released"] * counts[shortcut], f"{shortcut} under {shown}")
    expect_nothing_held(probe, start, end, shown)
    print(f"     {shown}: {len(presses)} fast presses, nothing left held", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--probe", required=True)
    options = parser.parse_args()
    setxkbmap(*LAYOUTS[0])
    with WrenlowSession(options.binary) as app:
        app.wait_until("return document.readyState === 'complete'", timeout=30)
        expect_equal(app.execute(REGISTER, list(SHORTCUTS)), {"ok": None}, "register")
        probe = Probe(options.probe)
        try:
            checks = []
            for layout in LAYOUTS:
                def check(layout=layout):
                    run_layout(app, probe, layout)
                checks.append((f"shortcuts under {' '.join(layout)}", check))
            failures = run_checks(checks)
        finally:
            probe.close()
        if failures:
            print("--- driver and program output ---\n" + app.output(), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
