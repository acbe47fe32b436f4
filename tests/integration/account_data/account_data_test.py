#!/usr/bin/env python3
"""The window with account data off the happy path, in the real program.

A returning user (token in the Secret Service, a complete calibration of the clip camera on the
account and in the web view's storage, the Control Set "Flashcards" binding the two head tilts)
whose service answers, in turn:
- a bootstrap with null among its Control Sets and among the bindings of "Flashcards": the window
  shows its content and the valid Control Sets, Start works, and a held tilt types its key;
- a bootstrap request that never answers while Start runs: the start ends with the network text
  once the request's time limit is up, and a second Start (the service answering again) works;
- a first bootstrap load that never answers: the window shows the network text in its banner
  instead of waiting for good.

Usage (inside account_data_test.sh's private session):
  account_data_test.py --program PATH --client PATH --clip FILE.y4m --web WEB_DIR
"""

import argparse
import copy
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "main-road"))
from connected_program import STORE_LOCAL_RECORD, complete_calibration  # noqa: E402
from road_test import START_BUTTON, START_BUTTON_STATE, pair_returning_device, road_arguments, run_road  # noqa: E402
from stand_in import CAMERA_OF_PAGE, expect, page_text, wait_for  # noqa: E402

NETWORK_TEXT = "Could not reach the Wrenlow server at http://127.0.0.1:3000: no answer within 15 seconds."
TIME_LIMIT_S = 15

WINDOW = """
const select = document.querySelector('.control-set-select select');
const banner = document.querySelector('.error-banner');
return {
  content: document.querySelector('.settings-row') !== null,
  connection: (document.querySelector('.connection') || {}).textContent || '',
  sets: select ? [...select.options].map((option) => option.textContent) : null,
  banner: banner ? banner.textContent : null,
  fault: document.querySelector('.render-fault') !== null,
  text: document.body.innerText,
};
"""


def window(app):
    return app.execute(WINDOW)


def start_offered(app):
    state = app.execute(START_BUTTON_STATE, START_BUTTON)
    return state if state and state["text"] == "Start Wrenlow" and not state["disabled"] else None


def with_null_entries(bootstrap):
    """The account's own bootstrap with null (and a text) among the sets and Flashcards' bindings."""
    answer = copy.deepcopy(bootstrap)
    for control_set in answer["profiles"]:
        if control_set["id"] == "set_flashcards":
            left, right = control_set["bindings"]
            control_set["bindings"] = [None, left, "binding", None, right]
    answer["profiles"] = [None] + answer["profiles"] + [None]
    return answer


def reload(app):
    app.execute("location.reload(); return true")
    wait_for("the page to load again", lambda: app.execute("return document.readyState === 'complete'"), 30)


def account_data_checks(road, app, service):
    data = {}

    def script_null_bootstrap():
        service.request("POST", "/__control/script", {
            "endpoint": "bootstrap", "status": 200, "json": data["odd"], "persist": True})

    def null_entries_leave_the_window_whole_and_start_works():
        token, _device = pair_returning_device(service)
        answer = app.invoke("secure_set_controller_token", {"value": token})
        expect(answer == {"ok": None}, f"storing the token: {answer!r}")
        camera = app.execute(CAMERA_OF_PAGE, timeout=30)
        saved = service.request("POST", "/api/controller/calibrations", {
            "cameraKey": camera["key"], "cameraLabel": camera["label"], "facingMode": "unknown",
            "name": f"{camera['label']} calibration", "calibration": complete_calibration(camera)},
            token)["calibration"]
        app.execute(STORE_LOCAL_RECORD, saved["calibration"])
        data["odd"] = with_null_entries(service.request("GET", "/api/controller/bootstrap", token=token))
        script_null_bootstrap()
        reload(app)

        wait_for("Start to be offered", lambda: start_offered(app), 240)
        shown = window(app)
        expect(shown["content"] and not shown["fault"], f"the window's content: {shown['text']!r}")
        expect(shown["sets"] == ["Flashcards", "Reading"], f"Control Sets offered: {shown['sets']!r}")
        expect(shown["banner"] is None, f"banner: {shown['banner']!r}")

        client = road.focus_client(app)
        road.start_control(app)
        try:
            # One key of each valid binding: both tilts of the clip (the first may fire late
            # while the neutral position is still being learnt).
            road.collect_both_tilt_keys(client, 240)
        finally:
            road.pause_control(app)

    def a_start_whose_account_check_never_answers_ends_and_can_be_retried():
        expect("odd" in data, "the account was never set up")
        service.request("DELETE", "/__control/script")
        service.request("POST", "/__control/script", {"endpoint": "bootstrap", "status": 200, "hang": True})
        script_null_bootstrap()
        wait_for("Start to be offered", lambda: start_offered(app), 60)
        pressed = time.monotonic()
        road.click(app, START_BUTTON)
        wait_for("the account check's step", lambda: "Checking your account…" in page_text(app), 30)
        # The limit ends the wait; the guard here only keeps a broken build from hanging.
        shown = wait_for("the network text", lambda: (lambda w: w if w["banner"] else None)(window(app)), 120)
        waited = time.monotonic() - pressed
        expect(NETWORK_TEXT in shown["banner"], f"banner: {shown['banner']!r}")
        expect(waited >= TIME_LIMIT_S - 1, f"the start gave up after {waited:.1f} s, before its time limit")
        expect("Checking your account…" not in shown["text"], "the start overlay stayed")
        wait_for("Start to be offered again", lambda: start_offered(app), 30)
        road.start_control(app)
        road.pause_control(app)

    def a_first_load_that_never_answers_shows_the_network_text():
        service.request("DELETE", "/__control/script")
        service.request("POST", "/__control/script", {"endpoint": "bootstrap", "status": 200, "hang": True})
        reload(app)
        shown = wait_for("the network text", lambda: (lambda w: w if w["banner"] else None)(window(app)), 120)
        expect(NETWORK_TEXT in shown["banner"], f"banner: {shown['banner']!r}")
        expect(shown["connection"] == "Not connected", f"connection label: {shown['connection']!r}")
        expect(not shown["fault"], "the window could not be drawn")

    return [
        ("null entries leave the window whole and Start works", null_entries_leave_the_window_whole_and_start_works),
        ("a start whose account check never answers ends and can be retried",
         a_start_whose_account_check_never_answers_ends_and_can_be_retried),
        ("a first load that never answers shows the network text", a_first_load_that_never_answers_shows_the_network_text),
    ]


def main():
    parser = argparse.ArgumentParser()
    return run_road(road_arguments(parser).parse_args(), account_data_checks)


if __name__ == "__main__":
    sys.exit(main())
