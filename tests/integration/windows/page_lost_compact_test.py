#!/usr/bin/env python3
"""The real wrenlow-desktop when the web process of its main window ends while the window is the
compact strip (360 x 132, on top, refusing the focus) and the page has reported tracking as on.
The page that comes back starts in the full view with control off, so the host gives the window
its full shape back before it reloads (980 x 760, focusable, not on top, centred and so wholly on
its monitor) and clears the tracking flag the dead page left set.

The strip and the flag are set through the same commands the page uses for them. What the user
sees is read from the X server; the web processes from /proc. WebDriver gives up its session when
the page's process ends, so the flag is watched from a second window of the program, whose page
lives on in a process of its own: it asks the host for control actions over and over (refused
while the flag is off) and shows each answer in its own window's size.

Usage: page_lost_compact_test.py --binary PATH   (under tests/support/xsession.sh --wm)
"""

import argparse
import os
import re
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from x_windows import accepts_focus, frame_extents, net_wm_state, run, x_geometry  # noqa: E402
from web_processes import threads, web_processes  # noqa: E402
from wrenlow_driver import DriverError, WrenlowSession, expect, expect_equal, run_checks  # noqa: E402

MAIN_TITLE = "Wrenlow"
NOT_ACTIVE = "Wrenlow tracking is not active."


def eventually(probe, what, timeout=90.0):
    """Waits for a state, never for a time: a reload takes what the machine gives it."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = probe()
        except DriverError:
            value = None  # the page is between processes
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"not seen within {timeout} s: {what}")
        time.sleep(0.1)


def screen_size():
    root = run("xwininfo", "-root").stdout
    return int(re.search(r"Width:\s+(\d+)", root).group(1)), int(re.search(r"Height:\s+(\d+)", root).group(1))


def outer_rect():
    g = x_geometry(MAIN_TITLE)
    if g is None:
        return None
    left, right, top, bottom = frame_extents(MAIN_TITLE)
    return g["x"] - left, g["y"] - top, g["width"] + left + right, g["height"] + top + bottom


def ok(answer, what):
    expect("ok" in answer, f"{what} failed: {answer!r}")
    return answer["ok"]


def tracking_refusal(app):
    """The answer to a control request with no actions: refused while the flag is off."""
    answer = app.invoke("execute_control_actions", {"actions": [], "regions": []})
    return answer.get("error")


WATCHER_TITLE = "Wrenlow screen mapper"
WATCHER = {"label": "mapper", "url": "/?mapper=1&appName=Watcher", "title": WATCHER_TITLE, "x": 40, "y": 700,
           "width": 300, "height": 200, "decorations": False, "focus": False, "skipTaskbar": True}
FLAG_ON, FLAG_OFF = (310, 210), (320, 220)  # the watcher's window size for each answer


def watch_the_flag(app):
    """Has the watcher's page size its window by the flag, from now on, whatever happens to main."""
    app.execute("""
        const host = globalThis.__wrenlowHost;
        const [on, off, notActive] = arguments;
        setInterval(async () => {
          const refused = await host.invoke('execute_control_actions', {actions: [], regions: []})
              .then(() => false, error => error === notActive);
          const [width, height] = refused ? off : on;
          await host.invoke('plugin:window|set_size', {width, height}).catch(() => {});
        }, 200);
        return null;""", list(FLAG_ON), list(FLAG_OFF), NOT_ACTIVE)


def watcher_size():
    g = x_geometry(WATCHER_TITLE)
    return g and (g["width"], g["height"])


def switch_to(app, label):
    for handle in app.window_handles():
        app.switch_to_window(handle)
        if app.execute("return globalThis.__wrenlowHost?.label") == label:
            return
    raise AssertionError(f"no WebDriver window shows the page of {label!r}")


def checks(app):
    pid = app.app_pid()
    main_processes = []

    def the_page_leaves_the_strip_and_tracking_on():
        eventually(lambda: app.execute("return globalThis.__wrenlowHost?.label") == "main", "the main page")
        # Only a web process that is up may be ended: WebKit ends the whole program when one dies
        # before it has told the program its pid; one with threads of its own is past that.
        main_processes.extend(eventually(
            lambda: (found := web_processes(pid)) and all(threads(p) >= 8 for p in found) and found,
            "the main page's web process up"))
        ok(app.invoke("set_tracking_active", {"active": True}), "set_tracking_active")
        expect(tracking_refusal(app) != NOT_ACTIVE, "the flag is on before the page ends")

        ok(app.invoke("plugin:webview|create_webview_window", WATCHER), "open the watcher window")
        eventually(lambda: x_geometry(WATCHER_TITLE), "the watcher window on the X server")
        eventually(lambda: (found := set(web_processes(pid)) - set(main_processes)) and
                   all(threads(p) >= 8 for p in found), "the watcher's own web process up")
        switch_to(app, "mapper")
        eventually(lambda: app.execute("return document.readyState") == "complete", "the watcher's page")
        watch_the_flag(app)
        eventually(lambda: watcher_size() == FLAG_ON, "the watcher showing the flag on", 30)
        switch_to(app, "main")

        # The compact view's steps, as the page takes them.
        ok(app.invoke("plugin:window|set_size", {"width": 360, "height": 132}), "set_size compact")
        ok(app.invoke("plugin:window|set_always_on_top", {"value": True}), "set_always_on_top")
        ok(app.invoke("plugin:window|set_position", {"x": 1540, "y": 28}), "set_position")
        ok(app.invoke("plugin:window|set_focusable", {"value": False}), "set_focusable false")
        eventually(lambda: (g := x_geometry(MAIN_TITLE)) and (g["width"], g["height"]) == (360, 132), "the strip's size")
        eventually(lambda: "_NET_WM_STATE_ABOVE" in net_wm_state(MAIN_TITLE), "the strip on top")
        eventually(lambda: accepts_focus(MAIN_TITLE) is False, "the strip refusing the focus")

    def a_lost_page_comes_back_in_the_full_view_with_tracking_off():
        expect(main_processes, "the main page's web process is known")
        for process in main_processes:
            os.kill(process, signal.SIGKILL)
        eventually(lambda: len(web_processes(pid)) >= 2 and not set(web_processes(pid)) & set(main_processes),
                   "the main page loaded again in a new web process")

        width, height = screen_size()
        eventually(lambda: (g := x_geometry(MAIN_TITLE)) and (g["width"], g["height"]) == (980, 760), "980 x 760")
        eventually(lambda: accepts_focus(MAIN_TITLE), "the window takes the focus again")
        eventually(lambda: "_NET_WM_STATE_ABOVE" not in net_wm_state(MAIN_TITLE), "the window no longer on top")
        # Centred by its new size, so the whole frame lies on the 1920 x 1080 monitor.
        _, _, outer_width, outer_height = eventually(outer_rect, "the window's frame")
        centred = ((width - outer_width) // 2, (height - outer_height) // 2)
        eventually(lambda: (r := outer_rect()) and (r[0], r[1]) == centred, f"the frame's top-left at {centred}", 10)
        x, y, outer_width, outer_height = outer_rect()
        expect(x >= 0 and y >= 0 and x + outer_width <= width and y + outer_height <= height,
               f"the frame {x},{y} {outer_width}x{outer_height} lies wholly on the {width}x{height} monitor")

        eventually(lambda: watcher_size() == FLAG_OFF, "the watcher showing the flag off", 30)
        expect(app.exit_status() is None, "the program is still running")

    return [(f.__name__, f) for f in (the_page_leaves_the_strip_and_tracking_on,
                                      a_lost_page_comes_back_in_the_full_view_with_tracking_off)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    options = parser.parse_args()
    with WrenlowSession(options.binary) as app:
        failures = run_checks(checks(app))
        if failures:
            print("--- driver and program output ---\n" + app.output(), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
