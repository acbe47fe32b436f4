#!/usr/bin/env python3
"""The calibration wizard in the real program: a paired user whose camera has an unfinished
calibration presses Calibrate camera; the start overlay shows, the wizard begins with the dock
reading SETUP / Look straight, the live pill reads ◎ CALIBRATING and the clip camera streams;
Cancel releases the camera (no video element of the page holds a stream any more) and the earlier
record is still the one stored for the camera.

Usage (inside calibration_test.sh's private X session and bus):
  calibration_test.py --program PATH --clip FILE.y4m --web WEB_DIR
"""

import argparse
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
from stand_in import CAMERA_OF_PAGE, StandIn, expect, page_text, processes_holding, wait_for  # noqa: E402
from wrenlow_driver import WrenlowSession, run_checks  # noqa: E402

CALIBRATE_BUTTON = "button.calibration-cta"
STORAGE_KEY = "wrenlow:desktop-calibrations:v3"

# Sightings of what the page showed, recorded by a mutation observer from before the click: the
# neutral phase of a still face can end within a second, faster than a test can poll.
WATCH_PAGE = """
const seen = globalThis.__calibrationSeen = {overlay: false, docks: [], pill: null, centreTarget: false, calibrationMode: false};
const look = () => {
  if (document.querySelector('.runtime-startup')) seen.overlay = true;
  const head = document.querySelector('.desktop-calibration-dock .calibration-dock-head');
  if (head) {
    const pair = [head.querySelector('small')?.textContent, head.querySelector('strong')?.textContent].join(' / ');
    if (seen.docks.at(-1) !== pair) seen.docks.push(pair);
  }
  const pill = document.querySelector('.live-pill.calibrating');
  if (pill) seen.pill = pill.textContent;
  if (document.querySelector('.calibration-centre-target')) seen.centreTarget = true;
  if (document.querySelector('.hero-grid.calibration-mode')) seen.calibrationMode = true;
};
new MutationObserver(look).observe(document.body, {subtree: true, childList: true, characterData: true, attributes: true});
look();
return true;
"""

BUTTON_STATE = """
const button = document.querySelector(arguments[0]);
return button ? {text: button.textContent.trim(), disabled: button.disabled} : null;
"""

STORED_RECORD = """
const map = JSON.parse(localStorage.getItem(arguments[0]) || '{}');
return (map.profiles || {})[arguments[1]] || null;
"""

STREAMS_HELD = "return [...document.querySelectorAll('video')].filter(v => v.srcObject).length"


def earlier_record(camera):
    """An unfinished calibration of the camera: the neutral measured, three gestures done."""
    when = "2026-01-05T09:30:00.000Z"
    return {
        "version": 3, "sensitivity": 0.55, "activationHoldMs": 260, "cooldownMs": 140, "neutralZone": 0.12,
        "gestureThresholds": {"eye_left": 0.04},
        "axisMultipliers": {"eyeX": 1, "eyeY": 1, "headYaw": 1, "headPitch": 1, "headRoll": 1, "handPointX": 1},
        "calibratedGestures": {"eye_left": {"confidence": 0.9, "calibratedAt": when, "measuredValue": 0.06,
                                            "noiseFloor": 0.004, "signalToNoise": 15}},
        "skippedGestures": {"eye_right": {"skippedAt": when}, "eye_up": {"skippedAt": when}},
        "neutralProfile": {"eyeX": 0, "eyeY": 0, "headYaw": 0, "headPitch": 0, "headRoll": 0,
                           "eyeXNoise": 0.004, "eyeYNoise": 0.004, "headYawNoise": 0.005, "headPitchNoise": 0.005,
                           "headRollNoise": 0.01, "trackingQuality": 0.8, "sampleCount": 30},
        "camera": {"key": camera["key"], "label": camera["label"], "facingMode": "unknown"},
        "quality": "UNRATED", "updatedAt": when,
    }


def click(app, css):
    element = app._command("POST", "element", {"using": "css selector", "value": css})
    app._command("POST", f"element/{next(iter(element.values()))}/click", {})


def run_test(options):
    service = StandIn(options.web, os.environ.get("WRENLOW_SESSION_TMP", "/tmp"))
    failures = 0
    try:
        with WrenlowSession(options.program, env={"CLIPCAM_FILES": f"{options.clip}=Clip Camera"},
                            start_timeout=60, command_timeout=60) as app:
            app.wait_until("return document.readyState === 'complete'", timeout=30)
            state = {}

            def a_paired_user_with_an_unfinished_calibration_is_offered_calibrate_camera():
                token = service.request("POST", "/__control/token", {"installationId": "calibration-test"})["token"]
                # Both are harmless to repeat, so an answer the busy page gives late is asked again.
                answer = wait_for("the token to be stored",
                                  lambda: app.invoke("secure_set_controller_token", {"value": token}), 300)
                expect(answer == {"ok": None}, f"storing the token: {answer!r}")
                camera = wait_for("the camera's key", lambda: app.execute(CAMERA_OF_PAGE, timeout=30), 300)
                expect(camera["label"] == "Clip Camera", f"camera: {camera!r}")
                record = earlier_record(camera)
                app.execute("localStorage.setItem(arguments[0], JSON.stringify({lastCameraKey: arguments[1].camera.key,"
                            " profiles: {[arguments[1].camera.key]: arguments[1]}, legacyMigrated: true})); return true",
                            STORAGE_KEY, record)
                app.execute("location.reload(); return true")
                wait_for("the page to load again", lambda: app.execute("return document.readyState === 'complete'"), 30)
                wait_for("Calibrate camera to be offered",
                         lambda: app.execute(BUTTON_STATE, CALIBRATE_BUTTON) == {"text": "Calibrate camera", "disabled": False},
                         120)
                state.update(camera=camera, record=app.execute(STORED_RECORD, STORAGE_KEY, camera["key"]))
                expect(state["record"] is not None, "the earlier record is not stored")

            def calibrate_camera_starts_the_wizard_with_the_start_overlay():
                expect("camera" in state, "the page never offered Calibrate camera")
                app.execute(WATCH_PAGE)
                click(app, CALIBRATE_BUTTON)
                seen = wait_for("the dock to show", lambda: (lambda s: s if s["docks"] else None)(
                    app.execute("return globalThis.__calibrationSeen")), 120)
                expect(seen["overlay"], f"no start overlay was shown: {seen!r}")
                expect(seen["docks"][0] == "SETUP / Look straight", f"the dock showed {seen['docks']!r}")
                expect(seen["pill"] == "◎ CALIBRATING", f"live pill: {seen!r}")
                expect(seen["centreTarget"] and seen["calibrationMode"], f"calibration view: {seen!r}")
                expect(processes_holding(options.clip), "the clip camera is not streaming")

            def cancel_releases_the_camera_and_keeps_the_earlier_record():
                expect("camera" in state, "the page never offered Calibrate camera")
                click(app, ".calibration-cancel")
                wait_for("the camera to be released", lambda: app.execute(STREAMS_HELD) == 0, 30)
                text = page_text(app)
                expect("Calibration cancelled — camera off" in text, f"status after Cancel: {text!r}")
                expect("Calibration required before Wrenlow can start." in text, f"message after Cancel: {text!r}")
                stored = app.execute(STORED_RECORD, STORAGE_KEY, state["camera"]["key"])
                expect(json.dumps(stored, sort_keys=True) == json.dumps(state["record"], sort_keys=True),
                       f"the stored record changed: {stored!r}")
                expect(app.execute("return document.querySelector('.desktop-calibration-dock') === null"),
                       "the dock is still shown")

            failures = run_checks([
                ("a paired user with an unfinished calibration is offered Calibrate camera",
                 a_paired_user_with_an_unfinished_calibration_is_offered_calibrate_camera),
                ("Calibrate camera starts the wizard with the start overlay",
                 calibrate_camera_starts_the_wizard_with_the_start_overlay),
                ("Cancel releases the camera and keeps the earlier record",
                 cancel_releases_the_camera_and_keeps_the_earlier_record),
            ])
            if failures:
                print("--- page ---\n" + page_text(app), flush=True)
                print("--- driver and program output ---\n" + app.output()[-20000:], flush=True)
    finally:
        service.stop()
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--clip", default=os.environ.get("WRENLOW_SESSION_CLIP"),
                        help="the clip the clip camera plays (the stand-in session names it)")
    parser.add_argument("--web", required=True)
    return run_test(parser.parse_args())


if __name__ == "__main__":
    sys.exit(main())
