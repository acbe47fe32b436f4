#!/usr/bin/env python3
"""The main road in the real program: a returning user presses Start, holds head tilts in front of
the camera (a clip played by the clip camera) and the bound keys arrive in the focused application
(an X client of the test), once per held tilt and in order; after Pause nothing arrives and the
camera is released.

The account lives in the local stand-in service: a paired device whose Control Set binds
head_tilt_left and head_tilt_right to two different keys, the left one as the user binds it (on
the service's /controls page in Chromium, then Refresh settings in the program), and a complete
calibration for the clip camera on the account and in the web view's storage, as this device left
them when it calibrated.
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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from connected_program import MEASURED, STORE_LOCAL_RECORD, complete_calibration  # noqa: E402
from process_memory import descendants, pss_mib  # noqa: E402
from stand_in import CAMERA_OF_PAGE, SERVICE, StandIn, expect, page_text, processes_holding, wait_for  # noqa: E402
from wrenlow_driver import WrenlowSession, run_checks  # noqa: E402

KEYS = {"left": "1", "right": "3"}
CLIENT_TITLE = "Flashcards"
DEFAULT_TIMELINE = {"period": 19.2, "tilts": [["left", 6.0], ["right", 12.6]]}
# A held tilt fires once its hold time has passed after the tilt reached the threshold; on a slow
# machine the frames that show it arrive late. A key counts for a tilt within this window.
FIRE_WINDOW_S = (0.0, 2.9)
START_BUTTON = "button.primary.big"


def tilt_binding(side, key, enabled=True):
    return {"gestureKey": f"head_tilt_{side}", "enabled": enabled,
            "actions": [{"id": f"act_{side}", "kind": "KEYBOARD_CHORD", "order": 0, "config": {"keys": [key]}}]}


# The left tilt as the user finds it before binding it on /controls: off, and on another key.
LEFT_TILT_BEFORE_EDIT = tilt_binding("left", "9", enabled=False)


def pair_returning_device(service, left_binding=None):
    """A device paired earlier: its token, and its Control Set binding the two tilts (the left one
    as `left_binding` when given)."""
    token = service.request("POST", "/__control/token", {"installationId": "road-test-installation"})["token"]
    state = service.request("GET", "/__control/state")
    device_id = state["devices"][0]["id"]
    flashcards = next(s for s in state["controlSets"] if s["id"] == "set_flashcards")
    flashcards["bindings"] = [left_binding or tilt_binding("left", KEYS["left"]), tilt_binding("right", KEYS["right"])]
    service.request("PUT", "/api/controller/profiles/set_flashcards", flashcards, token)
    return token, device_id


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
        line: (document.querySelector('.status-line') || {}).textContent,
        stripSized: innerWidth <= 360 && innerHeight <= 132};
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


# --- the road ------------------------------------------------------------------------------------

class Road:
    def __init__(self, options):
        self.options = options
        self.client = None  # the key client, once a check has focused it
        self.token = None  # the paired device's token, once prepared
        self.timeline = json.loads(os.environ["WRENLOW_ROAD_TILTS"]) if os.environ.get("WRENLOW_ROAD_TILTS") else (
            None if os.environ.get("WRENLOW_ROAD_CLIP") else DEFAULT_TIMELINE)

    def prepare(self, app, service, left_binding=None):
        """A returning user's program: token in the keyring, calibration on the account and local."""
        token, device_id = pair_returning_device(service, left_binding)
        self.token = token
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
        self.client = client
        wait_for("the key client to be the foreground window",
                 lambda: (app.invoke("get_active_window_info").get("ok") or {}).get("title") == CLIENT_TITLE, 20)
        return client

    def click(self, app, css, using="css selector"):
        element = app._command("POST", "element", {"using": using, "value": css})
        app._command("POST", f"element/{next(iter(element.values()))}/click", {})

    def edit_binding_on_controls_page(self, gesture_title, keys):
        """The user's browser on the service's /controls page: the binding of the gesture gets the
        keys and is switched on (edit_binding.mjs, in Debian's Chromium)."""
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "edit_binding.mjs")
        done = subprocess.run(["node", script, os.path.abspath(self.options.web), SERVICE, "set_flashcards", gesture_title, keys],
                              capture_output=True, text=True, timeout=300)
        expect(done.returncode == 0, f"the /controls page: {done.stderr.strip() or done.stdout.strip()}")
        return done.stdout.strip()

    def refresh_settings(self, app, service):
        """Presses Refresh settings and waits for the program's bootstrap request it makes."""
        def bootstraps():
            return [e for e in service.request("GET", "/__control/requests")
                    if e.get("endpoint") == "bootstrap" and e.get("authorized") and e.get("status") == 200]
        before = len(bootstraps())
        self.click(app, "//button[normalize-space()='Refresh settings']", using="xpath")
        wait_for("the program's bootstrap after Refresh settings", lambda: len(bootstraps()) > before, 60)

    def start_control(self, app):
        """Presses Start Wrenlow and waits for control to be on (the window turns compact)."""
        self.click(app, START_BUTTON)
        return wait_for("control to be on", lambda: app.execute(CONTROL_STATE, START_BUTTON).get("on"), 240, 0.25)

    def pause_control(self, app):
        """Pauses from whichever view is shown and waits for the full view's Start Wrenlow in a
        full-sized window. The page draws the full view before the host has given the window its
        size back, and a click while the window grows lands where the button no longer is."""
        state = app.execute(CONTROL_STATE, START_BUTTON)
        self.click(app, COMPACT_TOGGLE if state["view"] == "compact" else START_BUTTON)
        def off_in_full_window():
            state = app.execute(CONTROL_STATE, START_BUTTON)
            return state.get("off") and not state["stripSized"]
        return wait_for("control to be off in the full window", off_in_full_window, 60, 0.25)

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

    def collect_both_tilt_keys(self, client, deadline_s):
        """Key presses until both tilts have typed theirs, as (tilt side, wall ms). A tilt can go
        unseen on a slow machine, so its key may come a pass of the clip later than the other's."""
        presses = []
        deadline = time.monotonic() + deadline_s
        while {side for side, _ in presses} != set(KEYS):
            left_s = deadline - time.monotonic()
            expect(left_s > 0, f"both tilts did not type their keys within {deadline_s} s: {presses!r}")
            presses += self.collect_tilt_keys(client, 1, left_s)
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


def road_arguments(parser):
    """The options of every road test: the program, the key client, the clip and the page's folder."""
    for name in ("--program", "--client", "--clip", "--web"):
        parser.add_argument(name, required=True)
    return parser


def run_road(options, checks_of):
    """Runs one road's checks in the program, with the clip as its camera, against the stand-in
    service. `checks_of(road, app, service)` answers the (name, check) pairs. The page and the
    program's output are printed when a check fails; the key client and the service end
    afterwards. Answers the exit status."""
    road = Road(options)
    service = StandIn(options.web)
    failures = 0
    try:
        with WrenlowSession(options.program, env={"CLIPCAM_FILES": f"{options.clip}=Clip Camera"},
                            start_timeout=60, command_timeout=60) as app:
            app.wait_until("return document.readyState === 'complete'", timeout=30)
            failures = run_checks(checks_of(road, app, service))
            if failures:
                print("--- page ---\n" + page_text(app), flush=True)
                print("--- driver and program output ---\n" + app.output()[-20000:], flush=True)
            if road.client:
                road.client.stop()
    finally:
        service.stop()
    return 1 if failures else 0


def main_road_checks(road, app, service):
    options = road.options
    state = {}

    def returning_user_is_offered_start():
        road.prepare(app, service, left_binding=LEFT_TILT_BEFORE_EDIT)

    def a_binding_edited_on_controls_reaches_the_program():
        notice = road.edit_binding_on_controls_page("Head Tilt Left", KEYS["left"])
        expect(notice.startswith("Saved Head Tilt Left."), f"the page's notice: {notice!r}")
        bootstrap = service.request("GET", "/api/controller/bootstrap", token=road.token)
        flashcards = next(s for s in bootstrap["profiles"] if s["id"] == "set_flashcards")
        left = next(b for b in flashcards["bindings"] if b["gestureKey"] == "head_tilt_left")
        expect(left["enabled"] is True, f"the left tilt after the edit: {left!r}")
        expect([(a["kind"], a["order"], a["config"]) for a in left["actions"]] == [("KEYBOARD_CHORD", 0, {"keys": [KEYS["left"]]})],
               f"the left tilt's actions after the edit: {left['actions']!r}")
        expect(flashcards["bindings"][1] == tilt_binding("right", KEYS["right"]), f"the right tilt: {flashcards['bindings'][1]!r}")
        # The program still holds the left tilt switched off: the user loads the change at once
        # (Start would load it too).
        road.refresh_settings(app, service)

    def held_tilts_type_their_keys_in_the_focused_app():
        client = road.focus_client(app)
        road.start_control(app)
        # Two passes of the clip: four tilts, four keys, alternating, each inside its tilt.
        # The first pass may be missed while the neutral position is still being learnt.
        presses = road.collect_tilt_keys(client, 4, 240)
        road.check_order_and_spacing(presses)
        state["presses"] = presses

    def pause_releases_the_camera_and_stops_the_keys():
        client = road.client
        expect(client is not None and "presses" in state, "control never ran")
        road.pause_control(app)
        wait_for("the camera to be released", lambda: not processes_holding(options.clip, mapped=False), 20)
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

    return [
        ("a returning user is offered Start", returning_user_is_offered_start),
        ("a binding edited on /controls is what the next bootstrap delivers", a_binding_edited_on_controls_reaches_the_program),
        ("held tilts type their keys in the focused app", held_tilts_type_their_keys_in_the_focused_app),
        ("Pause releases the camera and stops the keys", pause_releases_the_camera_and_stops_the_keys),
    ]


def percentile(values, fraction):
    ordered = sorted(values)
    index = min(len(ordered) - 1, max(0, int(round(fraction * (len(ordered) - 1)))))
    return ordered[index]


TRACKING_RUN = """globalThis.benchRun = null;
globalThis.wrenlowTracking.runClip(arguments[0]).then(
  (run) => { globalThis.benchRun = run; },
  (error) => { globalThis.benchRun = {initialized: false, initError: String(error)}; });
return true;"""


def tracking_in_webview(app, script_path, seconds, worker_url):
    """The tracking test page's measurement, run inside the real program's page: the earlier
    session (every detection on the page's thread) and the program's, each run starting the clip
    from its beginning when tracking starts."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    with open(script_path, encoding="utf-8") as f:
        source = f.read()
    app.execute(source + "\nreturn typeof globalThis.wrenlowTracking;", timeout=60)
    figures = {}
    runs = {"head tilts only": {"enabledGestures": list(MEASURED)}, "every gesture": None}
    # The earlier session's runs first: where a worker holds WebKit's one WebGL context for
    # workers, the page has none of its own for the earlier session's landmarkers.
    for session in ("main-thread", "workers"):
        for name, engine in runs.items():
            # The bundle is one classic script: the landmarker worker is the program's embedded one.
            options = {"durationMs": seconds * 1000, "refuseGpu": True, "session": session,
                       "cameraAfterInitialize": True, "workerUrl": worker_url}
            if engine:
                options["engine"] = engine
            app.execute(TRACKING_RUN, options)
            app.wait_until("return globalThis.benchRun !== null", timeout=seconds + 120, interval=0.5)
            run = app.execute("return globalThis.benchRun")
            if not run.get("initialized"):
                raise AssertionError(f"tracking run failed: {run.get('initError')}")
            span = run["runMs"] / 1000
            figures[f"{name}, {session}"] = {
                "delegates": f"{run['diagnostics'][0]['faceDelegate']}/{run['diagnostics'][0]['handDelegate']}",
                "placement": run.get("placement"),
                "faceLandmarkerMsMedian": round(run["faceDetectMedianMs"], 1),
                "handLandmarkerMsMedian": round(run["handDetectMedianMs"], 1),
                "engineMsPerFrame": round(run["replayEngineMsPerFrame"], 3),
                "faceRate": round(run["faceDetections"] / span, 1),
                "handRate": round(run["handDetections"] / span, 1),
                "framesWithFace": f"{run['faceFrames']}/{run['frames']}",
                "firstFaceToBaselineMs": run["firstFaceToBaselineMs"],
                # WebKit reports no long tasks (null); the longest gap between animation frames
                # bounds the page's longest task from above.
                "longestTaskMs": run["longestTaskMs"],
                "longestFrameGapMs": round(run["longestFrameGapMs"]),
                "fired": [f"{f['key']}@{f['atMs'] / 1000:.1f}s" for f in run["fired"]],
            }
    return figures


def web_memory_kinds(pid):
    """The web process's PSS by kind of mapping (bench/memory_breakdown.py)."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "bench"))
    from memory_breakdown import breakdown_mib, web_processes
    return breakdown_mib(web_processes(descendants(pid)))


# The start overlay's steps, each with the time (ms after Start was pressed) it was first shown.
WATCH_START_STEPS = """
const labels = ['Checking your account', 'Opening camera', 'Camera ready', 'Loading tracking engine',
                'Tracking engine ready', 'Starting controls', 'Wrenlow ready'];
const steps = globalThis.startSteps = {pressedAt: performance.now()};
const look = () => {
  const text = document.body.textContent;
  for (const label of labels) if (!(label in steps) && text.includes(label)) steps[label] = Math.round(performance.now() - steps.pressedAt);
  if ('Wrenlow ready' in steps) observer.disconnect();
};
const observer = new MutationObserver(look);
observer.observe(document.body, {subtree: true, childList: true, characterData: true});
// Each fetch of the page's thread after Start: when it was asked for, when its headers and when
// its whole body came (ms after Start), which shows the models' share of the engine's load.
const fetches = globalThis.startFetches = [];
const plainFetch = globalThis.fetch;
const since = () => Math.round(performance.now() - steps.pressedAt);
globalThis.fetch = function (input, init) {
  const row = {file: String(input instanceof Request ? input.url : input).replace(/^.*\//, ''), askedMs: since()};
  fetches.push(row);
  return plainFetch.call(this, input, init).then((response) => {
    row.headersMs = since();
    const body = response.arrayBuffer.bind(response);
    response.arrayBuffer = () => body().then((bytes) => { row.bodyMs = since(); return bytes; });
    return response;
  });
};
return true;"""
SELF_CHECK_READY = """
const strip = document.querySelector('section[aria-label="Wrenlow setup status"]');
return !!strip && strip.textContent.includes('Ready ✓');"""


def clip_pss_mib(pid, clip):
    """The PSS of the clip camera's mapping of its clip file, in the program's processes."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "bench"))
    from memory_breakdown import file_pss_mib
    return file_pss_mib(descendants(pid), os.path.realpath(clip))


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
            # Start is timed after the self-check, as a user who waits for its "Ready" would press it.
            wait_for("the self-check's Ready", lambda: app.execute(SELF_CHECK_READY), 240)
            memory_idle = pss_mib(app.app_pid())
            kinds_idle = web_memory_kinds(app.app_pid())
            client = road.focus_client(app)
            app.execute(WATCH_START_STEPS)
            pressed = time.monotonic()
            road.start_control(app)
            start_to_control_s = round(time.monotonic() - pressed, 2)
            start_steps = app.execute("const s = {...globalThis.startSteps}; delete s.pressedAt; return s")
            start_fetches = app.execute("return globalThis.startFetches")
            presses, memory, memory_less_clip = [], [], []
            while len(presses) < options.bench:
                presses += road.collect_tilt_keys(client, 1, 120)
                total = pss_mib(app.app_pid())[0]
                memory.append(total)
                # The clip camera maps its whole clip file into the web process; a camera does not.
                memory_less_clip.append(round(total - clip_pss_mib(app.app_pid(), options.clip), 1))
                print(f"firing {len(presses)}/{options.bench}", flush=True)
            kinds_on = web_memory_kinds(app.app_pid())
            marks = app.execute(DISPATCH_MARKS)
            memory_on = pss_mib(app.app_pid())
            latencies = []
            for side, wall in presses:
                before = [m["atMs"] for m in marks if m["key"] == gesture_of[side] and m["atMs"] <= wall]
                if before:
                    latencies.append(wall - max(before))
            road.pause_control(app)
            client.stop()
            tracking = tracking_in_webview(app, options.tracking_script, options.tracking_seconds,
                                           options.tracking_worker) \
                if options.tracking_script else None
        print(json.dumps({
            "firings": len(presses),
            "snapshotToKeyMs": {"p50": round(percentile(latencies, 0.5), 2), "p95": round(percentile(latencies, 0.95), 2),
                                "max": round(max(latencies), 2), "count": len(latencies)},
            "startToControlS": start_to_control_s,
            "startStepsMs": start_steps,
            "startFetchesMs": start_fetches,
            "pssMiB": {"beforeStart": memory_idle, "whileControlRuns": {"median": percentile(memory, 0.5),
                                                                        "max": max(memory)},
                       "whileControlRunsLessTheClipFile": {"median": percentile(memory_less_clip, 0.5),
                                                           "max": max(memory_less_clip)},
                       "atEnd": memory_on},
            "webProcessPssByKindMiB": {"beforeStart": kinds_idle, "whileControlRuns": kinds_on},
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
    parser.add_argument("--tracking-worker", help="the embedded landmarker worker's path (bench only)")
    options = road_arguments(parser).parse_args()
    return run_bench(options) if options.bench else run_road(options, main_road_checks)


if __name__ == "__main__":
    sys.exit(main())
