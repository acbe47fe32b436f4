#!/usr/bin/env python3
"""The main road in the real program: a returning user presses Start, holds head tilts in front of
the camera (a clip played by the clip camera) and the bound keys arrive in the focused application
(an X client of the test), once per held tilt and in order; after Pause nothing arrives and the
camera is released.

The account lives in the local stand-in service: a paired device whose Control Set binds
head_tilt_left and head_tilt_right to two different keys, and a complete calibration for the clip
camera on the account and in the web view's storage, as this device left them when it calibrated.
The controller token is in the real Secret Service.

Usage (inside road_test.sh's private X session and bus):
  road_test.py --program PATH --client PATH --clip FILE.y4m --web WEB_DIR [--bench FIRINGS]
The clip's tilts: WRENLOW_ROAD_TILTS='{"period": 19.2, "tilts": [["left", 6.0], ["right", 12.6]]}'
(seconds from the clip's start); the default describes make-tilt-clip.sh's clip. For another clip
without a timeline, only the order and the count of the keys are checked.
"""

import argparse
import json
import os
import queue
import subprocess
import sys
import threading
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from wrenlow_driver import DriverError, WrenlowSession, run_checks  # noqa: E402

SERVICE = "http://127.0.0.1:3000"
APP_ORIGIN = "wrenlow://localhost"
KEYS = {"left": "1", "right": "3"}
CLIENT_TITLE = "Flashcards"
DEFAULT_TIMELINE = {"period": 19.2, "tilts": [["left", 6.0], ["right", 12.6]]}
# A held tilt fires once its hold time has passed after the tilt reached the threshold; on a slow
# machine the frames that show it arrive late. A key counts for a tilt within this window.
FIRE_WINDOW_S = (0.0, 2.9)
START_BUTTON = "button.primary.big"
CALIBRATION_ORDER = [
    "eye_left", "eye_right", "eye_up", "eye_down", "eyes_closed", "left_wink", "right_wink",
    "head_left", "head_right", "head_up", "head_down", "head_tilt_left", "head_tilt_right",
    "mouth_open", "smile", "brow_raise", "pucker_lips", "jaw_left", "jaw_right", "open_palm",
    "closed_fist", "thumbs_up", "thumbs_down", "pinch", "point_left", "point_right", "peace_sign",
    "one_finger", "two_fingers", "three_fingers", "four_fingers", "five_fingers",
]
MEASURED = ("head_tilt_left", "head_tilt_right")


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def wait_for(what, probe, timeout, interval=0.1):
    """Repeats `probe` until it returns a truthy value (returned), failing after `timeout` s. A
    page script that does not answer in time counts as "not yet": loading the vision runtime and
    the models can hold the page's thread for a long while on a loaded machine."""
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


# --- the stand-in service ------------------------------------------------------------------------

class StandIn:
    """The web service stand-in of web/dev-service, in a process of its own."""

    def __init__(self, web_dir):
        self.log = open(os.path.join(os.environ.get("WRENLOW_ROAD_TMP", "/tmp"), "stand-in.log"), "wb")
        self.process = subprocess.Popen(["node", "dev-service/start.mjs", "--allow-origin", APP_ORIGIN], cwd=web_dir,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        wait_for("the stand-in service", self._answers, 60)

    def _answers(self):
        if self.process.poll() is not None:
            raise AssertionError(f"the stand-in service ended with {self.process.returncode}")
        try:
            return self.request("GET", "/__control/state") is not None
        except OSError:
            return False

    def request(self, method, path, body=None, token=None):
        headers = {"content-type": "application/json"}
        if token:
            headers["authorization"] = f"Bearer {token}"
        data = None if body is None else json.dumps(body).encode()
        with urllib.request.urlopen(urllib.request.Request(SERVICE + path, data=data, method=method, headers=headers),
                                    timeout=10) as answer:
            text = answer.read()
            return json.loads(text) if text else {}

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def pair_returning_device(service):
    """A device paired earlier: its token, and its Control Set binding the two tilts."""
    token = service.request("POST", "/__control/token", {"installationId": "road-test-installation"})["token"]
    state = service.request("GET", "/__control/state")
    device_id = state["devices"][0]["id"]
    flashcards = next(s for s in state["controlSets"] if s["id"] == "set_flashcards")
    flashcards["bindings"] = [
        {"gestureKey": "head_tilt_left", "enabled": True,
         "actions": [{"id": "act_left", "kind": "KEYBOARD_CHORD", "order": 0, "config": {"keys": [KEYS["left"]]}}]},
        {"gestureKey": "head_tilt_right", "enabled": True,
         "actions": [{"id": "act_right", "kind": "KEYBOARD_CHORD", "order": 0, "config": {"keys": [KEYS["right"]]}}]},
    ]
    service.request("PUT", "/api/controller/profiles/set_flashcards", flashcards, token)
    return token, device_id


def complete_calibration(camera):
    """A complete record for the camera: both tilts measured, every other gesture skipped."""
    when = "2026-01-05T09:30:00.000Z"
    record = {
        "version": 3, "sensitivity": 0.5, "activationHoldMs": 220, "cooldownMs": 140, "neutralZone": 0.12,
        "gestureThresholds": {key: 0.12 for key in MEASURED},
        "axisMultipliers": {"eyeX": 1, "eyeY": 1, "headYaw": 1, "headPitch": 1, "headRoll": 1, "handPointX": 1},
        "calibratedGestures": {key: {"confidence": 0.9, "calibratedAt": when, "measuredValue": 0.3,
                                     "noiseFloor": 0.01, "signalToNoise": 30} for key in MEASURED},
        "skippedGestures": {key: {"skippedAt": when} for key in CALIBRATION_ORDER if key not in MEASURED},
        "neutralProfile": {"eyeX": 0, "eyeY": 0, "headYaw": 0, "headPitch": 0, "headRoll": 0,
                           "eyeXNoise": 0.004, "eyeYNoise": 0.004, "headYawNoise": 0.005, "headPitchNoise": 0.005,
                           "headRollNoise": 0.01, "trackingQuality": 0.8, "sampleCount": 30},
        "camera": {"key": camera["key"], "label": camera["label"], "facingMode": "unknown"},
        "quality": "GOOD", "completedAt": when, "updatedAt": when,
    }
    return record


# The camera key of the clip camera as the page computes it: "cam_" and 32 base64url characters of
# the SHA-256 of "deviceId|label". Device ids are only given after a camera permission.
CAMERA_OF_PAGE = """
return navigator.mediaDevices.getUserMedia({video: true}).then(async stream => {
  const track = stream.getVideoTracks()[0];
  const label = track.label || 'Camera';
  const source = (track.getSettings().deviceId || 'unknown') + '|' + label;
  stream.getTracks().forEach(t => t.stop());
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(source)));
  let binary = '';
  for (const byte of digest) binary += String.fromCharCode(byte);
  const key = 'cam_' + btoa(binary).replace(/\\+/g, '-').replace(/\\//g, '_').replace(/=+$/, '').slice(0, 32);
  return {key, label};
});
"""

STORE_LOCAL_RECORD = """
localStorage.setItem('wrenlow:desktop-calibrations:v3', JSON.stringify({
  lastCameraKey: arguments[0].camera.key, profiles: {[arguments[0].camera.key]: arguments[0]}, legacyMigrated: true}));
return true;
"""

START_BUTTON_STATE = """
const button = document.querySelector(arguments[0]);
return button ? {text: button.textContent.trim(), disabled: button.disabled} : null;
"""

# Control as the window shows it: the full view's start button, or the compact view that a start
# from the button switches to (its title and its Start/Pause button).
CONTROL_STATE = """
const compact = document.querySelector('.compact-shell');
if (compact) return {view: 'compact', on: compact.querySelector('strong').textContent === 'Wrenlow ON',
                     line: compact.querySelector('.compact-copy span').textContent};
const button = document.querySelector(arguments[0]);
return {view: 'full', on: !!button && button.textContent.trim() === 'Stop Wrenlow',
        off: !!button && button.textContent.trim() === 'Start Wrenlow',
        line: (document.querySelector('.status-line') || {}).textContent};
"""
COMPACT_TOGGLE = ".compact-shell button.icon-button:not(.ghost)"

# Each dispatch leaves a user-timing mark with the time its snapshot reached the window.
DISPATCH_MARKS = """
return performance.getEntriesByName('wrenlow:gesture-dispatch').map(m => ({
  key: m.detail && m.detail.key, atMs: performance.timeOrigin + m.startTime}));
"""


# --- the focused application ---------------------------------------------------------------------

class KeyClient:
    """The test's X client: key presses arrive on a queue as (keysym, wall-clock ms)."""

    def __init__(self, path):
        self.process = subprocess.Popen([path, CLIENT_TITLE], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        ready = self.process.stdout.readline().split()
        expect(ready and ready[0] == "ready", f"the key client did not start: {ready!r}")
        self.presses = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            parts = line.split()
            if len(parts) == 4 and parts[:2] == ["key", "press"]:
                self.presses.put((parts[2], float(parts[3])))

    def next_press(self, timeout):
        try:
            return self.presses.get(timeout=max(0.0, timeout))
        except queue.Empty:
            return None

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()


def processes_holding(path):
    """Pids of the processes that have the file open."""
    real = os.path.realpath(path)
    holders = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                if os.path.realpath(f"/proc/{pid}/fd/{fd}") == real:
                    holders.append(int(pid))
                    break
        except OSError:
            continue
    return holders


def page_text(app):
    try:
        return app.execute("return document.body.innerText")
    except DriverError as e:
        return f"(page unreadable: {e})"


# --- the road ------------------------------------------------------------------------------------

class Road:
    def __init__(self, options):
        self.options = options
        self.timeline = json.loads(os.environ["WRENLOW_ROAD_TILTS"]) if os.environ.get("WRENLOW_ROAD_TILTS") else (
            None if os.environ.get("WRENLOW_ROAD_CLIP") else DEFAULT_TIMELINE)

    def prepare(self, app, service):
        """A returning user's program: token in the keyring, calibration on the account and local."""
        token, device_id = pair_returning_device(service)
        answer = app.invoke("secure_set_controller_token", {"value": token})
        expect(answer == {"ok": None}, f"storing the token: {answer!r}")
        camera = app.execute(CAMERA_OF_PAGE, timeout=30)
        expect(camera["label"] == "Clip Camera", f"camera: {camera!r}")
        record = complete_calibration(camera)
        saved = service.request("POST", "/api/controller/calibrations", {
            "cameraKey": camera["key"], "cameraLabel": camera["label"], "facingMode": "unknown",
            "name": f"{camera['label']} calibration", "calibration": record}, token)["calibration"]
        expect(saved["deviceId"] == device_id, f"calibration stored for {saved['deviceId']}, device {device_id}")
        app.execute(STORE_LOCAL_RECORD, saved["calibration"])
        # The program opens again as the user left it: the page loads afresh.
        app.execute("location.reload(); return true")
        wait_for("the page to load again", lambda: app.execute("return document.readyState === 'complete'"), 30)
        # The self-check loads the vision runtime and both models first; slow on a loaded machine.
        state = wait_for("Start to be offered",
                         lambda: (lambda s: s if s and s["text"] == "Start Wrenlow" and not s["disabled"] else None)(
                             app.execute(START_BUTTON_STATE, START_BUTTON)), 240)
        return state

    def focus_client(self, app):
        client = KeyClient(self.options.client)
        wait_for("the key client to be the foreground window",
                 lambda: (app.invoke("get_active_window_info").get("ok") or {}).get("title") == CLIENT_TITLE, 20)
        return client

    def click(self, app, css):
        element = app._command("POST", "element", {"using": "css selector", "value": css})
        app._command("POST", f"element/{next(iter(element.values()))}/click", {})

    def start_control(self, app):
        """Presses Start Wrenlow and waits for control to be on (the window turns compact)."""
        self.click(app, START_BUTTON)
        return wait_for("control to be on", lambda: app.execute(CONTROL_STATE, START_BUTTON).get("on"), 240, 0.25)

    def pause_control(self, app):
        """Pauses from whichever view is shown and waits for the full view's Start Wrenlow."""
        state = app.execute(CONTROL_STATE, START_BUTTON)
        self.click(app, COMPACT_TOGGLE if state["view"] == "compact" else START_BUTTON)
        return wait_for("control to be off", lambda: app.execute(CONTROL_STATE, START_BUTTON).get("off"), 60, 0.25)

    def collect_tilt_keys(self, client, count, deadline_s):
        """The next `count` key presses, as (tilt side, wall ms); fails on an unbound key."""
        by_key = {key: side for side, key in KEYS.items()}
        presses = []
        deadline = time.monotonic() + deadline_s
        while len(presses) < count:
            press = client.next_press(deadline - time.monotonic())
            expect(press is not None, f"only {len(presses)} of {count} keys arrived within {deadline_s} s: {presses!r}")
            expect(press[0] in by_key, f"a key no tilt is bound to arrived: {press!r}")
            presses.append((by_key[press[0]], press[1]))
        return presses

    def check_order_and_spacing(self, presses):
        sides = [side for side, _ in presses]
        for previous, current in zip(sides, sides[1:]):
            expect(previous != current, f"each held tilt gives its key once, alternating: {sides}")
        if not self.timeline:
            return
        period = self.timeline["period"]
        starts = {side: start for side, start in self.timeline["tilts"]}
        # The first key fixes the clip's phase; every later key must fall in its own tilt's window.
        phase = presses[0][1] / 1000 - starts[sides[0]]
        for side, at_ms in presses[1:]:
            offset = (at_ms / 1000 - phase - starts[side]) % period
            expect(FIRE_WINDOW_S[0] - 1.0 <= offset <= FIRE_WINDOW_S[1] or offset >= period - 1.0,
                   f"the {side} key came {offset:.2f} s after its tilt began in the clip: {presses!r}")


def run_test(options):
    road = Road(options)
    service = StandIn(options.web)
    env = {"CLIPCAM_FILES": f"{options.clip}=Clip Camera"}
    failures = 0
    try:
        with WrenlowSession(options.program, env=env, start_timeout=60, command_timeout=60) as app:
            app.wait_until("return document.readyState === 'complete'", timeout=30)
            client = None
            state = {}

            def returning_user_is_offered_start():
                road.prepare(app, service)

            def held_tilts_type_their_keys_in_the_focused_app():
                nonlocal client
                client = road.focus_client(app)
                road.start_control(app)
                # Two passes of the clip: four tilts, four keys, alternating, each inside its tilt.
                # The first pass may be missed while the neutral position is still being learnt.
                presses = road.collect_tilt_keys(client, 4, 240)
                road.check_order_and_spacing(presses)
                state["presses"] = presses

            def pause_releases_the_camera_and_stops_the_keys():
                expect(client is not None and "presses" in state, "control never ran")
                road.pause_control(app)
                wait_for("the camera to be released", lambda: not processes_holding(options.clip), 20)
                expect("Wrenlow paused — camera off" in page_text(app), f"status after Pause: {page_text(app)!r}")
                # An absence can only be watched for: one full pass of the clip, which would have
                # held both tilts, brings no key.
                quiet_s = road.timeline["period"] if road.timeline else 20.0
                stray = client.next_press(quiet_s)
                expect(stray is None, f"a key arrived after Pause: {stray!r}")
                usage = wait_for("the usage report of the stop",
                                 lambda: (lambda u: u if u["activeSeconds"] > 0 else None)(
                                     service.request("GET", "/__control/state")["usage"]), 10)
                expect(usage["gestureTriggers"] >= len(state["presses"]), f"usage: {usage!r}")

            failures = run_checks([
                ("a returning user is offered Start", returning_user_is_offered_start),
                ("held tilts type their keys in the focused app", held_tilts_type_their_keys_in_the_focused_app),
                ("Pause releases the camera and stops the keys", pause_releases_the_camera_and_stops_the_keys),
            ])
            if failures:
                print("--- page ---\n" + page_text(app), flush=True)
                print("--- driver and program output ---\n" + app.output()[-20000:], flush=True)
            if client:
                client.stop()
    finally:
        service.stop()
    return 1 if failures else 0


def descendants(pid):
    """The process and every process below it."""
    children = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        todo.extend(children.get(current, []))
    return found


def pss_mib(pids):
    """Proportional set size of the processes together, in MiB, by process name."""
    total, by_name = 0, {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/smaps_rollup") as f:
                kib = next(int(line.split()[1]) for line in f if line.startswith("Pss:"))
        except (OSError, StopIteration, ValueError):
            continue
        total += kib
        by_name[name] = by_name.get(name, 0) + kib
    return round(total / 1024, 1), {name: round(kib / 1024, 1) for name, kib in by_name.items()}


def percentile(values, fraction):
    ordered = sorted(values)
    index = min(len(ordered) - 1, max(0, int(round(fraction * (len(ordered) - 1)))))
    return ordered[index]


TRACKING_RUN = """globalThis.benchRun = null;
globalThis.wrenlowTracking.runClip(arguments[0]).then(
  (run) => { globalThis.benchRun = run; },
  (error) => { globalThis.benchRun = {initialized: false, initError: String(error)}; });
return true;"""


def tracking_in_webview(app, script_path, seconds):
    """The tracking test page's measurement, run inside the real program's page."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    with open(script_path, encoding="utf-8") as f:
        source = f.read()
    app.execute(source + "\nreturn typeof globalThis.wrenlowTracking;", timeout=60)
    figures = {}
    runs = {"head tilts only": {"enabledGestures": list(MEASURED)}, "every gesture": None}
    for name, engine in runs.items():
        options = {"durationMs": seconds * 1000, "refuseGpu": True}
        if engine:
            options["engine"] = engine
        app.execute(TRACKING_RUN, options)
        app.wait_until("return globalThis.benchRun !== null", timeout=seconds + 120, interval=0.5)
        run = app.execute("return globalThis.benchRun")
        if not run.get("initialized"):
            raise AssertionError(f"tracking run failed: {run.get('initError')}")
        span = run["runMs"] / 1000
        figures[name] = {
            "delegates": f"{run['diagnostics'][0]['faceDelegate']}/{run['diagnostics'][0]['handDelegate']}",
            "faceLandmarkerMsMedian": round(run["faceDetectMedianMs"], 1),
            "handLandmarkerMsMedian": round(run["handDetectMedianMs"], 1),
            "engineMsPerFrame": round(run["replayEngineMsPerFrame"], 3),
            "faceRate": round(run["faceDetections"] / span, 1),
            "handRate": round(run["handDetections"] / span, 1),
            "framesWithFace": f"{run['faceFrames']}/{run['frames']}",
            "fired": run["firedKeys"],
        }
    return figures


def run_bench(options):
    """The road's figures: snapshot-to-key latency, memory while control runs, tracking rates."""
    road = Road(options)
    service = StandIn(options.web)
    gesture_of = {"left": "head_tilt_left", "right": "head_tilt_right"}
    try:
        with WrenlowSession(options.program, env={"CLIPCAM_FILES": f"{options.clip}=Clip Camera"},
                            start_timeout=60, command_timeout=60) as app:
            app.wait_until("return document.readyState === 'complete'", timeout=30)
            road.prepare(app, service)
            memory_idle = pss_mib(descendants(app.app_pid()))
            client = road.focus_client(app)
            road.start_control(app)
            presses, memory = [], []
            while len(presses) < options.bench:
                presses += road.collect_tilt_keys(client, 1, 120)
                memory.append(pss_mib(descendants(app.app_pid()))[0])
                print(f"firing {len(presses)}/{options.bench}", flush=True)
            marks = app.execute(DISPATCH_MARKS)
            memory_on = pss_mib(descendants(app.app_pid()))
            latencies = []
            for side, wall in presses:
                before = [m["atMs"] for m in marks if m["key"] == gesture_of[side] and m["atMs"] <= wall]
                if before:
                    latencies.append(wall - max(before))
            road.pause_control(app)
            client.stop()
            tracking = tracking_in_webview(app, options.tracking_script, options.tracking_seconds) \
                if options.tracking_script else None
        print(json.dumps({
            "firings": len(presses),
            "snapshotToKeyMs": {"p50": round(percentile(latencies, 0.5), 2), "p95": round(percentile(latencies, 0.95), 2),
                                "max": round(max(latencies), 2), "count": len(latencies)},
            "pssMiB": {"beforeStart": memory_idle, "whileControlRuns": {"median": percentile(memory, 0.5),
                                                                        "max": max(memory)},
                       "atEnd": memory_on},
            "trackingInWebView": tracking,
        }, indent=2), flush=True)
    finally:
        service.stop()
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", type=int, default=0, help="measure this many firings instead of testing")
    parser.add_argument("--tracking-script", help="the tracking test page as one script (bench only)")
    parser.add_argument("--tracking-seconds", type=int, default=20)
    parser.add_argument("--program", required=True)
    parser.add_argument("--client", required=True)
    parser.add_argument("--clip", required=True)
    parser.add_argument("--web", required=True)
    options = parser.parse_args()
    return run_bench(options) if options.bench else run_test(options)


if __name__ == "__main__":
    sys.exit(main())
