#!/usr/bin/env python3
"""A returning user on a new computer, in the real program: the token is in the keyring and the
account holds a complete calibration of the camera made on the old computer (another paired
device, whose camera key differs), but this computer has no local records and has never opened
the camera. The user chooses the listed camera, presses "Use saved" and Start; a held head tilt
types its key in the focused application.

Usage (inside new_computer_test.sh's private X session and bus):
  new_computer_test.py --program PATH --client PATH --clip FILE.y4m --web WEB_DIR
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from connected_program import complete_calibration, wait_connected  # noqa: E402
from road_test import (KEYS, START_BUTTON, START_BUTTON_STATE, pair_returning_device, road_arguments,  # noqa: E402
                       run_road)
from stand_in import expect, page_text, wait_for  # noqa: E402

# The camera as the old computer knew it: the same label, its own device id and so its own key.
OLD_CAMERA = {"key": "cam_oldComputerClipCameraKey0000000", "label": "Clip Camera"}

CAMERA_OPTIONS = """
const select = [...document.querySelectorAll('label.camera-choice select')][0];
return select ? {value: select.value, options: [...select.options].map(o => ({value: o.value, text: o.textContent}))} : null;
"""
SAVED_STATE = """
const row = document.querySelector('.saved-calibration-row');
if (!row) return null;
const button = [...row.querySelectorAll('button')].find(b => b.textContent.trim() === 'Use saved');
return {selected: row.querySelector('select').value, useSavedEnabled: !!button && !button.disabled};
"""
HINT = "return (document.querySelector('.calibration-hint') || {}).textContent || ''"
LOCAL_RECORDS = "return localStorage.getItem('wrenlow:desktop-calibrations:v3')"
PILL = "return (document.querySelector('.panel-title .pill') || {}).textContent || ''"


def click(app, using, value):
    element = app._command("POST", "element", {"using": using, "value": value})
    app._command("POST", f"element/{next(iter(element.values()))}/click", {})


def prepare_new_computer(app, service):
    """The account's devices: this new computer (its token in the keyring) and the old one, whose
    calibration of the clip camera is on the account."""
    token, device_id = pair_returning_device(service)
    old_token = service.request("POST", "/__control/token", {"installationId": "the-old-computer"})["token"]
    saved = service.request("POST", "/api/controller/calibrations", {
        "cameraKey": OLD_CAMERA["key"], "cameraLabel": OLD_CAMERA["label"], "facingMode": "unknown",
        "name": "Clip Camera calibration", "calibration": complete_calibration(OLD_CAMERA)}, old_token)["calibration"]
    expect(saved["deviceId"] != device_id, "the calibration belongs to the old computer")
    answer = wait_for("the token to be stored", lambda: app.invoke("secure_set_controller_token", {"value": token}), 300)
    expect(answer == {"ok": None}, f"storing the token: {answer!r}")
    app.execute("location.reload(); return true")
    wait_for("the page to load again", lambda: app.execute("return document.readyState === 'complete'"), 30)
    wait_connected(app, 120)
    expect(app.execute(LOCAL_RECORDS) is None, f"local records on a new computer: {app.execute(LOCAL_RECORDS)!r}")
    return saved


def new_computer_checks(road, app, service):
    state = {}

    def the_listed_camera_can_be_chosen_before_it_was_opened():
        state["saved"] = prepare_new_computer(app, service)
        listed = wait_for("the camera list", lambda: (lambda c: c if c and len(c["options"]) > 1 else None)(
            app.execute(CAMERA_OPTIONS)), 60)
        values = [option["value"] for option in listed["options"]]
        expect(len(set(values)) == len(values), f"two options are the same choice: {listed!r}")
        camera_option = listed["options"][1]
        click(app, "xpath", f"//label[contains(@class,'camera-choice')]//option[{2}]")
        chosen = wait_for("the camera to be identified and chosen", lambda: (lambda c: c if c and any(
            o["text"] == "Clip Camera" and o["value"] == c["value"] for o in c["options"]) else None)(
            app.execute(CAMERA_OPTIONS)), 60)
        state["camera"] = chosen
        print(f"     listed before: {camera_option!r}; chosen: {chosen['value'][:12]}…", flush=True)
        wait_for("the account's calibration to be offered",
                 lambda: "A previous calibration for Clip Camera is available on your account" in app.execute(HINT), 30)

    def use_saved_applies_the_account_calibration_and_start_is_offered():
        expect("camera" in state, "the camera was never chosen")
        saved = wait_for("Use saved to be enabled", lambda: (lambda s: s if s and s["useSavedEnabled"] else None)(
            app.execute(SAVED_STATE)), 30)
        expect(saved["selected"] == state["saved"]["id"], f"the saved calibration shown: {saved!r}")
        click(app, "xpath", "//div[contains(@class,'saved-calibration-row')]//button[normalize-space()='Use saved']")
        wait_for("the calibration to be ready", lambda: app.execute(PILL) == "Ready", 30)
        text = page_text(app)
        expect("Previous calibration reused ✓" in text, f"sync status after Use saved: {text!r}")
        wait_for("Start to be offered", lambda: (lambda s: s and s["text"] == "Start Wrenlow" and not s["disabled"])(
            app.execute(START_BUTTON_STATE, START_BUTTON)), 240)

    def a_held_tilt_types_its_key():
        expect("camera" in state, "the camera was never chosen")
        client = road.focus_client(app)
        road.start_control(app)
        presses = road.collect_tilt_keys(client, 1, 240)
        expect(presses[0][0] in KEYS, f"keys: {presses!r}")
        road.pause_control(app)

    return [
        ("the listed camera can be chosen before it was opened", the_listed_camera_can_be_chosen_before_it_was_opened),
        ("Use saved applies the account calibration and Start is offered",
         use_saved_applies_the_account_calibration_and_start_is_offered),
        ("a held tilt types its key", a_held_tilt_types_its_key),
    ]


def main():
    parser = argparse.ArgumentParser()
    return run_road(road_arguments(parser).parse_args(), new_computer_checks)


if __name__ == "__main__":
    sys.exit(main())
