#!/usr/bin/env python3
"""How the real wrenlow-desktop ends, and what it leaves behind.

  --group keycodes   after typing "é" and "€" (which the default layout lacks, so the program maps
                     spare key codes to them), the X server's key map is as it was before the
                     start, whichever way the program ended: the page's quit_app, a close of the
                     main window (the exit flow's timer) or SIGTERM
  --group signals    SIGTERM, SIGINT and SIGHUP each run the exit flow: the page hears
                     "wrenlow://prepare-exit" and has the time to let go of the camera, and the
                     program ends with status 0

Usage: ends_test.py --binary PATH --probe PATH --wm-client PATH --group keycodes|signals
       (under ends_test.sh, which provides the clip camera)
"""

import argparse
import json
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from stand_in import processes_holding  # noqa: E402
from wrenlow_driver import WrenlowSession, expect, expect_equal, keep_page_from_quitting, run_checks, wait_for  # noqa: E402
from x_keymap import differences, key_map  # noqa: E402

CLIP = os.environ.get("WRENLOW_TEST_CLIP", "")
TRACE_STORE = "end-trace.json"
# The keysyms a key code mapped to "é" or "€" shows.
BORROWED_NAMES = ("eacute", "EuroSign", "U20AC")


def main_window_id(wm_client):
    done = subprocess.run([wm_client, "clients"], capture_output=True, text=True, timeout=15, check=True)
    windows = [w for w in json.loads(done.stdout) if w["title"] == "Wrenlow"]
    expect_equal(len(windows), 1, f"windows titled Wrenlow: {windows}")
    return windows[0]["id"]


class Probe:
    """The focused application: the control tests' probe client."""

    def __init__(self, path):
        self.process = subprocess.Popen([path, "Flashcards"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        ready = self.process.stdout.readline().split()
        expect(ready and ready[0] == "ready", f"the probe did not start: {ready!r}")

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def type_characters(app, characters):
    wait_for("the probe window in front", lambda: (app.invoke("get_active_window_info").get("ok") or {})
             .get("title") == "Flashcards", 30)
    expect_equal(app.invoke("set_tracking_active", {"active": True}), {"ok": None}, "set_tracking_active")
    for character in characters:
        chord = [{"id": "c", "order": 0, "kind": "KEYBOARD_CHORD", "config": {"keys": [character]}}]
        expect_equal(app.invoke("execute_control_actions", {"actions": chord, "regions": []}),
                     {"ok": {"executed": 1, "skipped": 0, "errors": []}}, f"typing {character}")


# --- key codes -------------------------------------------------------------------------------------

def end_by_quit_app(app, options):
    app.execute_async("""
        arguments[arguments.length - 1](null);
        setTimeout(() => globalThis.__wrenlowHost.invoke('quit_app', {}), 50);""")


def end_by_closing_the_main_window(app, options):
    keep_page_from_quitting(app)
    subprocess.run([options.wm_client, "close", str(main_window_id(options.wm_client))], check=True, timeout=15,
                   capture_output=True)


def end_by_sigterm(app, options):
    os.kill(app.app_pid(), signal.SIGTERM)


ENDINGS = [("quit_app", end_by_quit_app),
           ("a close of the main window", end_by_closing_the_main_window),
           ("SIGTERM", end_by_sigterm)]


def check_key_codes_are_given_back(options):
    for what, end in ENDINGS:
        before = key_map()
        expect(not any(set(BORROWED_NAMES) & set(syms) for syms in before.values()),
               "the layout under test already types é or €")
        with WrenlowSession(options.binary) as app:
            probe = Probe(options.probe)
            try:
                app.wait_until("return document.readyState === 'complete'", timeout=30)
                type_characters(app, ["é", "€"])
                during = key_map()
                for character, names in (("é", {"eacute"}), ("€", {"EuroSign", "U20AC"})):
                    expect(any(names & set(syms) for syms in during.values()), f"no key code was mapped to {character}")
                end(app, options)
                expect_equal(app.wait_for_exit(timeout=60), 0, f"exit status after {what}")
            except BaseException:
                print("--- driver and program output ---\n" + app.output(), flush=True)
                raise
            finally:
                probe.close()
        expect_equal(differences(before, key_map()), {}, f"key codes changed after {what}")
        print(f"     given back after {what}", flush=True)


# --- signals ---------------------------------------------------------------------------------------

HOLD_CAMERA_AND_TRACE_THE_EXIT = """
const host = globalThis.__wrenlowHost;
const stream = await navigator.mediaDevices.getUserMedia({video: true});
const rid = await host.invoke('plugin:store|load', {path: arguments[0]});
const id = host.listen('wrenlow://prepare-exit', () => {
  // As the controller answers the event: the camera first.
  stream.getTracks().forEach((track) => track.stop());
  const stopped = stream.getTracks().every((track) => track.readyState === 'ended');
  host.invoke('plugin:store|set', {rid, key: 'prepareExit', value: {cameraStopped: stopped}});
  host.invoke('plugin:store|save', {rid});
});
if (host.listening) await host.listening(id);
return stream.getVideoTracks().length;
"""


def trace_of(app):
    for folder, _, files in os.walk(os.path.join(app.tmp, "home")):
        if TRACE_STORE in files:
            with open(os.path.join(folder, TRACE_STORE), encoding="utf-8") as f:
                return json.load(f)
    return None


def check_end_signals_run_the_exit_flow(options):
    expect(CLIP, "WRENLOW_TEST_CLIP names no clip")
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        with WrenlowSession(options.binary) as app:
            try:
                app.wait_until("return document.readyState === 'complete'", timeout=30)
                expect_equal(app.execute(HOLD_CAMERA_AND_TRACE_THE_EXIT, TRACE_STORE, timeout=60), 1, "camera tracks")
                wait_for("the clip camera to stream", lambda: processes_holding(CLIP), 30)
                keep_page_from_quitting(app)
                os.kill(app.app_pid(), sig)
                expect_equal(app.wait_for_exit(timeout=60), 0, f"exit status after {sig.name}")
                expect_equal(trace_of(app), {"prepareExit": {"cameraStopped": True}},
                             f"what the page did on wrenlow://prepare-exit after {sig.name}")
                wait_for(f"the camera to be released after {sig.name}", lambda: not processes_holding(CLIP, mapped=False),
                         30)
            except BaseException:
                print("--- driver and program output ---\n" + app.output(), flush=True)
                raise
        print(f"     {sig.name}: the exit flow ran, status 0", flush=True)


GROUPS = {"keycodes": [check_key_codes_are_given_back], "signals": [check_end_signals_run_the_exit_flow]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--wm-client", required=True)
    parser.add_argument("--group", choices=sorted(GROUPS), required=True)
    options = parser.parse_args()
    failures = run_checks([(check.__name__, lambda check=check: check(options)) for check in GROUPS[options.group]])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
