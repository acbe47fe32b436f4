#!/usr/bin/env python3
"""The screen mapper, compact mode, the global shortcuts and the exit in the real wrenlow-desktop.

A small X client of the test ("Flashcards") is the target application. Keys and pointer moves
go through XTest (xdotool), as a user's would; the page is read and clicked through WebDriver;
what the X server and the stand-in web service saw is checked from outside.

Usage: mapper_compact_test.py --binary PATH --probe PATH --wm-client PATH --service URL --calibration FILE
(run by mapper_compact_test.sh, which sets up the X session, the keyring and the stand-in)
"""

import argparse
import glob
import json
import os
import re
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from stand_in import control_headers  # noqa: E402
from x_windows import accepts_focus, frame_extents, net_wm_state, run, x_geometry  # noqa: E402
from wrenlow_driver import DriverError, WrenlowSession, expect, expect_equal, run_checks  # noqa: E402

MAIN_TITLE = "Wrenlow"
MAPPER_TITLE = "Wrenlow screen mapper"
TARGET_TITLE = "Flashcards"
SET_ID = "set_flashcards"


def eventually(probe, what, timeout=20.0, interval=0.05, explain=None):
    """Waits for a state (never for a time): the window manager and the page answer asynchronously.
    `explain` adds what the page shows when the state never comes."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            detail = f" ({explain()})" if explain else ""
            raise AssertionError(f"not seen within {timeout} s: {what}{detail}")
        time.sleep(interval)


def xdotool(*args):
    done = run("xdotool", *args)
    expect(done.returncode == 0, f"xdotool {' '.join(args)}: {done.stderr}")
    return done.stdout


def stacking_order():
    """Window ids bottom to top, as the window manager stacks its clients."""
    found = re.search(r"window id # (.*)", run("xprop", "-root", "_NET_CLIENT_LIST_STACKING").stdout)
    return [int(w, 16) for w in found.group(1).split(", ")] if found else []


def window_id(title):
    found = re.search(r"Window id: (0x[0-9a-f]+)", run("xwininfo", "-name", title).stdout)
    return int(found.group(1), 16) if found else None


class Service:
    """The stand-in web service, through its steering API (under the secret the script gave it)."""

    def __init__(self, url):
        self.url = url

    def _call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.url + path, data=data, method=method,
                                         headers={"content-type": "application/json", **control_headers()})
        with urllib.request.urlopen(request, timeout=10) as answer:
            text = answer.read().decode()
            return json.loads(text) if text else None

    def token(self):
        return self._call("POST", "/__control/token", {"installationId": "mapper-compact-test"})["token"]

    def requests(self):
        return self._call("GET", "/__control/requests")

    def control_set(self, set_id):
        return next(s for s in self._call("GET", "/__control/state")["controlSets"] if s["id"] == set_id)


class Target:
    """The target application: an X client that reports every key and button event it gets."""

    def __init__(self, path):
        self.process = subprocess.Popen([path, TARGET_TITLE], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        ready = self.process.stdout.readline().split()
        expect(ready and ready[0] == "ready", f"the target did not start: {ready!r}")
        self.window = int(ready[1])

    def focus(self):
        xdotool("windowactivate", "--sync", str(self.window))

    def events(self):
        """Ends the client and answers what reached it."""
        self.process.stdin.close()
        lines = [line.split() for line in self.process.stdout.read().splitlines()]
        self.process.wait(10)
        return lines

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(5)


class Run:
    def __init__(self, options, app):
        self.options = options
        self.app = app
        self.service = Service(options.service)
        self.target = None

    # --- the page ---
    def switch_to(self, label):
        for handle in self.app.window_handles():
            try:
                self.app.switch_to_window(handle)
                if self.app.execute("return globalThis.__wrenlowHost?.label") == label:
                    return handle
            except DriverError as e:
                if e.error != "no such window":
                    raise
        raise AssertionError(f"no WebDriver window shows the page of {label!r}")

    def element(self, css):
        found = self.app._command("POST", "element", {"using": "css selector", "value": css})
        return next(iter(found.values()))

    def click(self, css):
        self.app._command("POST", f"element/{self.element(css)}/click", {})

    def text_of(self, css):
        return self.app.execute("return document.querySelector(arguments[0])?.textContent ?? null", css)

    def screen_point(self, title, css):
        """The centre of a page element in screen pixels (scale 1: CSS pixels are screen pixels)."""
        rect = self.app.execute("""const r = document.querySelector(arguments[0]).getBoundingClientRect();
            return {x: r.left + r.width / 2, y: r.top + r.height / 2};""", css)
        client = x_geometry(title)
        return round(client["x"] + rect["x"]), round(client["y"] + rect["y"])

    def foreground(self):
        return self.app.invoke("get_active_window_info").get("ok")

    def banner(self):
        return self.text_of(".error-banner span")


# --- checks ------------------------------------------------------------------------------------

def check_the_controller_connects_with_a_stored_token_and_a_calibrated_camera(r):
    app = r.app
    token = r.service.token()
    expect_equal(app.invoke("secure_set_controller_token", {"value": token}), {"ok": None}, "token stored")
    # The clip camera's key as the page computes it: SHA-256 of "deviceId|label", base64url, 32 chars.
    record = json.load(open(r.options.calibration))
    key = app.execute("""
        const stream = await navigator.mediaDevices.getUserMedia({video: true});
        const track = stream.getVideoTracks()[0];
        const source = `${track.getSettings().deviceId || 'unknown'}|${track.label || 'Camera'}`;
        stream.getTracks().forEach(t => t.stop());
        const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(source)));
        const key = 'cam_' + btoa(String.fromCharCode(...digest)).replace(/\\+/g, '-').replace(/\\//g, '_')
            .replace(/=+$/, '').slice(0, 32);
        const record = arguments[0];
        record.camera = {key, label: track.label, facingMode: 'unknown'};
        localStorage.setItem('wrenlow:desktop-calibrations:v3', JSON.stringify({profiles: {[key]: record}, lastCameraKey: key}));
        return key;""", record, timeout=30)
    expect(key.startswith("cam_"), f"camera key {key!r}")
    app.execute("location.reload(); return null;")
    eventually(lambda: app.execute("return document.querySelector('.connection.ok')?.textContent ?? null"),
               "the window shows the connected account", timeout=60)
    # Ready for the shortcuts: the Control Set chosen and the tracking engine checked.
    eventually(lambda: app.execute("""return document.querySelector('.control-set-select select')?.value === arguments[0]
        && document.querySelectorAll('.desktop-setup-strip .setup-step')[3]?.classList.contains('ready')""", SET_ID),
               "the Control Set chosen and the self-check ready", timeout=120, explain=lambda: f"banner: {r.banner()!r}")


def check_the_mapper_shortcut_opens_a_transparent_mapper_over_the_target(r):
    r.target = Target(r.options.probe)
    r.target.focus()
    frame = eventually(lambda: (f := r.foreground()) and f["title"] == TARGET_TITLE and f, "the target in front")
    xdotool("key", "ctrl+shift+m")
    geometry = eventually(lambda: (g := x_geometry(MAPPER_TITLE)) and g["x"] == frame["x"] and g,
                          f"the mapper at the target's frame {frame}",
                          explain=lambda: f"banner: {r.banner()!r}, mapper: {x_geometry(MAPPER_TITLE)}")
    expect_equal((geometry["x"], geometry["y"], geometry["width"], geometry["height"]),
                 (frame["x"], frame["y"], frame["width"], frame["height"]), "mapper over the target's frame")
    expect_equal(geometry["depth"], 32, "mapper visual depth (transparent)")
    expect_equal(frame_extents(MAPPER_TITLE), (0, 0, 0, 0), "mapper decorations")
    eventually(lambda: "_NET_WM_STATE_ABOVE" in net_wm_state(MAPPER_TITLE), "mapper above")
    r.switch_to("mapper")
    eventually(lambda: r.text_of(".mapper-toolbar-head select option:checked") == "Flashcards",
               "the mapper has loaded the Control Sets")
    expect_equal(r.text_of(".mapper-target"), frame["appName"], "the target's name in the mapper")
    expect_equal(r.app.execute("return getComputedStyle(document.body).backgroundColor"), "rgba(0, 0, 0, 0)",
                 "the mapper page is see-through")


def check_a_drag_and_save_reach_the_service_and_the_controller_reloads(r):
    before = len(r.service.requests())
    mapper = x_geometry(MAPPER_TITLE)
    # Top right of the mapper: clear of the toolbar at the bottom left.
    x1, y1 = mapper["x"] + mapper["width"] // 2, mapper["y"] + 90
    x2, y2 = x1 + 150, y1 + 60
    xdotool("mousemove", "--sync", str(x1), str(y1), "mousedown", "1")
    xdotool("mousemove", "--sync", str(x1 + 70), str(y1 + 30))
    xdotool("mousemove", "--sync", str(x2), str(y2), "mouseup", "1")
    eventually(lambda: r.text_of(".drawn-region.saved span") == "1. Area 1", "the drawn box")
    r.click(".mapper-actions .primary")
    eventually(lambda: x_geometry(MAPPER_TITLE) is None, "the mapper closed after the save")

    log = r.service.requests()[before:]
    puts = [e for e in log if e["method"] == "PUT"]
    expect_equal([e["path"] for e in puts], [f"/api/controller/profiles/{SET_ID}"], "one PUT of the Control Set")
    saved = r.service.control_set(SET_ID)
    regions = next(l for l in saved["layouts"] if l["layout"] == "DESKTOP_LANDSCAPE")["regions"]
    expect_equal(len(regions), 1, f"regions saved: {regions}")
    region = regions[0]
    expect(abs(region["x"] - (x1 - mapper["x"]) / mapper["width"]) < 0.01, f"region x {region}")
    expect(abs(region["width"] - 150 / mapper["width"]) < 0.01, f"region width {region}")
    clicks = [(b["gestureKey"], a["config"]) for b in saved["bindings"] for a in b["actions"]
              if a["kind"] == "MOUSE_CLICK_REGION"]
    expect_equal([config for _, config in clicks], [{"regionId": region["id"]}], "one click action for the box")
    expect_equal(saved["targetLabel"], saved["targetIdentifier"], "target label and identifier")
    # The controller answers "wrenlow://profiles-updated" by loading its account data again.
    put_at = log.index(puts[0])
    eventually(lambda: any(e["path"] == "/api/controller/bootstrap" and e["method"] == "GET"
                           for e in r.service.requests()[before + put_at + 1:]),
               "the controller reloads its Control Sets after the save")
    r.switch_to("main")


def check_the_start_shortcut_starts_control_in_a_compact_strip_above_the_target(r):
    r.target.focus()
    eventually(lambda: (f := r.foreground()) and f["title"] == TARGET_TITLE, "the target in front")
    xdotool("key", "ctrl+shift+f")
    eventually(lambda: r.text_of(".compact-copy strong") == "Wrenlow ON", "control on in the compact view", timeout=90,
               explain=lambda: f"banner: {r.banner()!r}, status: {r.text_of('.status-line, .compact-copy span')!r}")
    left, _, top, _ = frame_extents(MAIN_TITLE)
    eventually(lambda: (g := x_geometry(MAIN_TITLE)) and (g["width"], g["height"]) == (360, 132)
               and (g["x"] - left, g["y"] - top) == (1920 - 380, 28), "360 x 132 at the top right")
    eventually(lambda: "_NET_WM_STATE_ABOVE" in net_wm_state(MAIN_TITLE), "the strip stays above")
    expect(not accepts_focus(MAIN_TITLE), "the strip takes no keyboard focus")
    order = stacking_order()
    main, target = window_id(MAIN_TITLE), r.target.window
    expect(main in order and target in order, f"both windows managed: {order}")
    expect(order.index(main) > order.index(target), "the strip is stacked above the target")
    expect_equal(r.foreground()["title"], TARGET_TITLE, "the target keeps the focus")


def check_a_click_on_pause_leaves_the_focus_on_the_target(r):
    x, y = r.screen_point(MAIN_TITLE, ".compact-shell .icon-button:not(.ghost)")
    expect_equal(r.text_of(".compact-shell .icon-button:not(.ghost)"), "Pause", "the strip's button")
    xdotool("mousemove", "--sync", str(x), str(y), "click", "1")
    eventually(lambda: r.app.execute("return !document.querySelector('.compact-shell')"), "control paused")
    expect_equal(r.foreground()["title"], TARGET_TITLE, "focus after the click on Pause")
    eventually(lambda: (g := x_geometry(MAIN_TITLE)) and (g["width"], g["height"]) == (980, 760),
               "the full window again after the pause")


def check_the_shortcut_again_pauses(r):
    r.target.focus()
    xdotool("key", "ctrl+shift+f")
    eventually(lambda: r.text_of(".compact-copy strong") == "Wrenlow ON", "control on again", timeout=90)
    xdotool("key", "ctrl+shift+f")
    eventually(lambda: r.app.execute("return !document.querySelector('.compact-shell')"), "paused by the shortcut")
    eventually(lambda: (g := x_geometry(MAIN_TITLE)) and (g["width"], g["height"]) == (980, 760), "full window")


def start_control(r):
    if r.target is None:
        r.target = Target(r.options.probe)
    r.target.focus()
    eventually(lambda: (f := r.foreground()) and f["title"] == TARGET_TITLE, "the target in front")
    xdotool("key", "ctrl+shift+f")
    eventually(lambda: r.text_of(".compact-copy strong") == "Wrenlow ON", "control on", timeout=90,
               explain=lambda: f"banner: {r.banner()!r}")


def check_closing_the_main_window_while_control_runs_ends_the_program_with_0(r):
    app = r.app
    start_control(r)
    main = window_id(MAIN_TITLE)
    # The exit destroys the windows first; the process itself may take longer to wind down.
    gone = subprocess.Popen([r.options.wm_client, "wait-gone", str(main)], stdout=subprocess.PIPE, text=True)
    try:
        expect_equal(json.loads(gone.stdout.readline()), {"watching": main}, "wait-gone")
        requested = time.monotonic()
        done = run(r.options.wm_client, "close", str(main))
        expect(done.returncode == 0, f"close request: {done.stderr}")
        expect_equal(json.loads(gone.stdout.readline()), {"gone": main}, "the main window destroyed")
        elapsed = time.monotonic() - requested
    finally:
        if gone.poll() is None:
            gone.kill()
        gone.wait(5)
    expect_equal(app.wait_for_exit(timeout=30), 0, "exit status")
    # How soon is a figure, not a check: the host's own 1.2 s timer bounds it (tests/integration/
    # tray), and a loaded machine may hold the page and the main loop for longer.
    print(f"     the main window went {elapsed:.3f} s after the close request", flush=True)


def check_the_exit_event_while_control_runs_frees_the_camera_clears_the_flag_and_quits(r):
    """The page's own answer, without the host's timer: the event is raised from the page, so only
    the page's quit can end the program, however long a loaded machine keeps the page busy."""
    app = r.app
    start_control(r)
    # What the page does on its way out is written to a store file as it happens, each entry ahead
    # of the call it records on the same ordered road to the host, so the file outlives the program.
    app.execute("""
        const host = globalThis.__wrenlowHost;
        const rid = await host.invoke('plugin:store|load', {path: 'exit-probe.json'});
        const seen = [];
        const note = (entry) => {
          seen.push(entry);
          host.invoke('plugin:store|set', {rid, key: 'seen', value: seen});
          host.invoke('plugin:store|save', {rid});
        };
        const stop = MediaStreamTrack.prototype.stop;
        MediaStreamTrack.prototype.stop = function () {
          if (this.readyState === 'live') note('stop ' + this.label);
          return stop.call(this);
        };
        const handler = window.webkit.messageHandlers.wrenlowIpc;
        const send = handler.postMessage;
        handler.postMessage = function (message) {
          const {cmd, args} = JSON.parse(message);
          if (cmd === 'quit_app' || cmd === 'set_tracking_active') note(cmd + ' ' + JSON.stringify(args));
          return send.call(this, message);
        };
        // Twice: the second event must change nothing.
        host.invoke('plugin:event|emit', {event: 'wrenlow://prepare-exit', payload: null});
        host.invoke('plugin:event|emit', {event: 'wrenlow://prepare-exit', payload: null});
        return null;""")
    expect_equal(app.wait_for_exit(timeout=60), 0, "exit status after the page's quit")
    files = glob.glob(os.path.join(app.tmp, "home", ".local", "share", "*", "exit-probe.json"))
    expect(files, "the exit probe file")
    expect_equal(json.load(open(files[0])).get("seen"),
                 ["stop Clip Camera", 'set_tracking_active {"active":false}', "quit_app {}"],
                 "what the page did on its way out")


# Each session ends with the program's exit; the second starts it again over the same keyring.
SESSIONS = [
    [
        check_the_controller_connects_with_a_stored_token_and_a_calibrated_camera,
        check_the_mapper_shortcut_opens_a_transparent_mapper_over_the_target,
        check_a_drag_and_save_reach_the_service_and_the_controller_reloads,
        check_the_start_shortcut_starts_control_in_a_compact_strip_above_the_target,
        check_a_click_on_pause_leaves_the_focus_on_the_target,
        check_the_shortcut_again_pauses,
        check_closing_the_main_window_while_control_runs_ends_the_program_with_0,
    ],
    [
        check_the_controller_connects_with_a_stored_token_and_a_calibrated_camera,
        check_the_exit_event_while_control_runs_frees_the_camera_clears_the_flag_and_quits,
    ],
]


def run_session(options, checks):
    with WrenlowSession(options.binary, start_timeout=60, command_timeout=120) as app:
        r = Run(options, app)
        try:
            app.wait_until("return document.readyState === 'complete'", timeout=30)
            for check in checks:
                # Each check stands on the one before: stop at the first failure.
                if run_checks([(check.__name__, lambda check=check: check(r))]):
                    print("--- driver and program output ---\n" + app.output(), flush=True)
                    return False
            return True
        finally:
            if r.target:
                r.target.stop()


def main():
    parser = argparse.ArgumentParser()
    for name in ("--binary", "--probe", "--wm-client", "--service", "--calibration"):
        parser.add_argument(name, required=True)
    options = parser.parse_args()
    return 0 if all(run_session(options, checks) for checks in SESSIONS) else 1


if __name__ == "__main__":
    sys.exit(main())
