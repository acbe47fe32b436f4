#!/usr/bin/env python3
"""A program killed during the first seconds of a recalibration keeps the earlier calibration.

A paired user whose clip camera has a complete calibration presses Recalibrate; at a different
moment of the start each time (from the account check to the first seconds of the neutral phase)
the program is killed with SIGKILL. Started again on the same storage, the record stored for the
camera is still the complete one it had before, every time.

The program runs under WebDriver with --keep-storage, so that its web view keeps local storage in
the session's private home across restarts as a normal start does.

Usage (inside calibration_test.sh's private X session and bus, which gives the private home):
  kill_test.py --program PATH --web WEB_DIR [--kills N]
"""

import argparse
import json
import os
import signal
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
from connected_program import STORE_LOCAL_RECORD, complete_calibration  # noqa: E402
from stand_in import CAMERA_OF_PAGE, StandIn, expect, page_text, wait_for  # noqa: E402
from wrenlow_driver import WrenlowSession  # noqa: E402

STORAGE_KEY = "wrenlow:desktop-calibrations:v3"
RECALIBRATE = "//article[contains(@class,'panel')]//button[normalize-space()='Recalibrate']"
# The calibration start's moments as the page shows them; each kill is made at one of them (the
# last ones a little after the dock appeared), so that every step of the start is covered.
MOMENT = """
const overlay = document.querySelector('.runtime-startup');
if (overlay) return `${overlay.querySelector('p')?.textContent} ${overlay.querySelector('b')?.textContent}`;
const dock = document.querySelector('.desktop-calibration-dock');
return dock ? 'dock' : null;
"""
STORED_RECORD = """
const map = JSON.parse(localStorage.getItem(arguments[0]) || '{}');
return (map.profiles || {})[arguments[1]] || null;
"""
BUTTON_READY = """
const found = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null);
return !!found.singleNodeValue && !found.singleNodeValue.disabled;
"""
# What makes the record the complete one it was: everything measured, its grade and its camera.
KEPT_FIELDS = ("gestureThresholds", "calibratedGestures", "skippedGestures", "neutralProfile", "camera",
               "quality", "completedAt", "axisMultipliers")


def children_of(pid):
    kids = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat") as f:
                if int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                    kids.append(int(entry))
        except (OSError, ValueError, IndexError):
            continue
    return kids


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class Program:
    """The program on the session's storage, started afresh after each kill."""

    def __init__(self, options):
        self.options = options
        self.app = None

    def start(self):
        self.app = WrenlowSession(self.options.program, args=("--automation", "--keep-storage"), isolate_home=False,
                                  env={"CLIPCAM_FILES": f"{self.options.clip}=Clip Camera"},
                                  start_timeout=90, command_timeout=60)
        self.app.start()
        self.app.wait_until("return document.readyState === 'complete'", timeout=60)
        return self.app

    def kill(self):
        """SIGKILL to the program; waits until it and its web processes are gone."""
        pid = self.app.app_pid()
        expect(pid is not None, "the program's pid is unknown")
        web_processes = children_of(pid)
        os.kill(pid, signal.SIGKILL)
        wait_for("the program and its web processes to end",
                 lambda: not any(alive(p) for p in [pid, *web_processes]), 60)
        self.app.stop()
        self.app = None

    def stop(self):
        if self.app:
            self.app.stop()
            self.app = None


def click_xpath(app, xpath):
    element = app._command("POST", "element", {"using": "xpath", "value": xpath})
    app._command("POST", f"element/{next(iter(element.values()))}/click", {})


def wait_recalibrate(app):
    # The self-check loads the vision runtime and both models before the button is enabled.
    wait_for("Recalibrate to be offered", lambda: app.execute(BUTTON_READY, RECALIBRATE), 300, 0.2)


def run_test(options):
    service = StandIn(options.web, os.environ.get("WRENLOW_SESSION_TMP", "/tmp"))
    program = Program(options)
    try:
        app = program.start()
        token = service.request("POST", "/__control/token", {"installationId": "kill-test"})["token"]
        answer = wait_for("the token to be stored",
                          lambda: app.invoke("secure_set_controller_token", {"value": token}), 300)
        expect(answer == {"ok": None}, f"storing the token: {answer!r}")
        camera = wait_for("the camera's key", lambda: app.execute(CAMERA_OF_PAGE, timeout=30), 300)
        earlier = complete_calibration(camera)
        app.execute(STORE_LOCAL_RECORD, earlier)
        app.execute("location.reload(); return true")
        wait_for("the page to load again", lambda: app.execute("return document.readyState === 'complete'"), 30)
        wait_recalibrate(app)

        # Kill moments: the start's steps in order, then into the neutral phase. A step can pass
        # between two looks, so a kill aimed at one is made at the first look at it or after it.
        moments = ["Preparing calibration", "Checking your account", "Account ready", "Opening camera", "Camera ready",
                   "Loading tracking engine", "Tracking engine ready", "Calibration ready", "dock"]

        def rank(shown):
            return next((i for i, name in enumerate(moments) if shown and name in shown), -1)

        seen = []
        for kill in range(options.kills):
            target = 1 + kill % (len(moments) - 1)
            # The later rounds aimed at the same moment kill a little later after it showed.
            delay = 0.15 * (kill // (len(moments) - 1))
            click_xpath(app, RECALIBRATE)
            shown = wait_for(f"the start to reach {moments[target]!r}",
                             lambda: (lambda m: m if rank(m) >= target else None)(app.execute(MOMENT, timeout=10)),
                             120, 0.02)
            time.sleep(delay)
            program.kill()
            seen.append(shown.strip()[:40] + (f" +{delay:.2f}s" if delay else ""))

            app = program.start()
            stored = wait_for("the stored record to be readable",
                              lambda: app.execute(STORED_RECORD, STORAGE_KEY, camera["key"]) or None, 60)
            for field in KEPT_FIELDS:
                expect(json.dumps(stored.get(field), sort_keys=True) == json.dumps(earlier[field], sort_keys=True),
                       f"kill {kill + 1} at {seen[-1]!r}: the stored record's {field} changed: {stored.get(field)!r}")
            print(f"ok   kill {kill + 1} at {seen[-1]}: the earlier record is still stored", flush=True)
            wait_recalibrate(app)
        print(f"ok   {options.kills} of {options.kills} kills kept the earlier complete record", flush=True)
        return 0
    except Exception:
        if program.app:
            print("--- page ---\n" + page_text(program.app), flush=True)
            print("--- driver and program output ---\n" + program.app.output()[-20000:], flush=True)
        raise
    finally:
        program.stop()
        service.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--clip", default=os.environ.get("WRENLOW_SESSION_CLIP"),
                        help="the clip the clip camera plays (the stand-in session names it)")
    parser.add_argument("--web", required=True)
    parser.add_argument("--kills", type=int, default=20)
    return run_test(parser.parse_args())


if __name__ == "__main__":
    sys.exit(main())
