#!/usr/bin/env python3
"""The shell's window, web-view and event commands in the real wrenlow-desktop under a window
manager: a screen-mapper window made by create_webview_window is borderless, 32-bit transparent,
on top and out of the taskbar; size, position, on-top, focusable and centring reach the X server;
the monitors match the X screen; events cross between the two windows; closing the second window
leaves the program running.

Usage: windows_test.py --binary PATH   (under tests/support/xsession.sh --wm)
"""

import argparse
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from x_windows import accepts_focus, frame_extents, net_wm_state, run, x_geometry, x_property  # noqa: E402
from wrenlow_driver import DriverError, expect, expect_equal, run_session_checks  # noqa: E402

MAIN_TITLE = "Wrenlow"
MAPPER_TITLE = "Wrenlow screen mapper"
MAPPER = {"label": "mapper", "url": "/?mapper=1&appName=Probe", "title": MAPPER_TITLE, "x": 240, "y": 120,
          "width": 960, "height": 640, "decorations": False, "transparent": True, "alwaysOnTop": True,
          "resizable": False, "skipTaskbar": True, "focus": True}


def eventually(probe, what, timeout=30.0):
    """The window manager applies requests asynchronously, late on a loaded machine: wait until `probe` holds."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"not seen within {timeout} s: {what}")
        time.sleep(0.05)


def ok(answer, what):
    expect("ok" in answer, f"{what} failed: {answer!r}")
    return answer["ok"]


def switch_to(app, label):
    for handle in app.window_handles():
        try:
            app.switch_to_window(handle)
            if app.execute("return globalThis.__wrenlowHost?.label") == label:
                return handle
        except DriverError as e:
            # A window listed a moment ago may have closed since; it is not the one looked for.
            if e.error != "no such window":
                raise
    raise AssertionError(f"no WebDriver window shows the page of {label!r}")


def screen_size():
    root = run("xwininfo", "-root").stdout
    return int(re.search(r"Width:\s+(\d+)", root).group(1)), int(re.search(r"Height:\s+(\d+)", root).group(1))


def open_mapper(app):
    ok(app.invoke("plugin:webview|create_webview_window", MAPPER), "create_webview_window")
    eventually(lambda: x_geometry(MAPPER_TITLE), "the mapper window on the X server")


# --- checks ------------------------------------------------------------------------------------

def check_monitors_match_the_x_screen(app):
    width, height = screen_size()
    expected = {"position": {"x": 0, "y": 0}, "size": {"width": width, "height": height}, "scaleFactor": 1}
    monitors = ok(app.invoke("plugin:window|available_monitors"), "available_monitors")
    expect_equal(len(monitors), 1, "monitors of the X screen")
    expect_equal({k: monitors[0][k] for k in expected}, expected, "the only monitor")
    expect(isinstance(monitors[0]["name"], (str, type(None))), f"monitor name: {monitors[0]['name']!r}")
    current = ok(app.invoke("plugin:window|current_monitor"), "current_monitor")
    expect_equal(current, monitors[0], "monitor of the main window")
    expect_equal((width, height), (1920, 1080), "the X screen of xsession.sh")


def check_created_window_is_a_borderless_transparent_overlay(app):
    open_mapper(app)
    expect_equal(ok(app.invoke("plugin:window|get_all_windows"), "get_all_windows"), ["main", "mapper"], "windows")
    geometry = eventually(lambda: (g := x_geometry(MAPPER_TITLE)) and g["x"] == 240 and g,
                          "the mapper placed at 240, 120")
    expect_equal((geometry["x"], geometry["y"], geometry["width"], geometry["height"]), (240, 120, 960, 640),
                 "mapper geometry")
    expect_equal(geometry["depth"], 32, "mapper visual depth (RGBA)")
    expect_equal(frame_extents(MAPPER_TITLE), (0, 0, 0, 0), "mapper frame")
    state = eventually(lambda: (s := net_wm_state(MAPPER_TITLE)) >= {"_NET_WM_STATE_ABOVE",
                                                                     "_NET_WM_STATE_SKIP_TASKBAR"} and s,
                       "mapper above and out of the taskbar")
    expect("_NET_WM_STATE_SKIP_PAGER" in state, f"mapper state {state}")
    hints = re.search(r"minimum size: (\d+) by (\d+).*maximum size: (\d+) by (\d+)",
                      x_property(MAPPER_TITLE, "WM_NORMAL_HINTS"), re.S)
    expect(hints and hints.groups() == ("960", "640", "960", "640"), "the mapper is not resizable")

    # The new view is one WebDriver can drive: same bridge, same page, same origin.
    switch_to(app, "mapper")
    expect_equal(app.url(), "wrenlow://localhost/?mapper=1&appName=Probe", "mapper page address")
    expect_equal(app.invoke("desktop_platform"), {"ok": "linux"}, "a program command from the mapper")
    switch_to(app, "main")


def check_labels_in_use_and_foreign_pages_are_refused(app):
    again = app.invoke("plugin:webview|create_webview_window", MAPPER)
    expect_equal(again, {"error": 'A window labelled "mapper" is already open; close it first or choose another '
                                  'label.', "type": "string"}, "second mapper")
    for url in ("https://example.com/", "//example.com/", "file:///etc/passwd"):
        refused = app.invoke("plugin:webview|create_webview_window", {"label": "web", "url": url})
        expect(refused.get("error", "").startswith("invalid args `url` for command "
                                                    "`plugin:webview|create_webview_window`: "), f"{url}: {refused!r}")
    expect_equal(ok(app.invoke("plugin:window|get_all_windows"), "get_all_windows"), ["main", "mapper"],
                 "windows after refusals")


def check_events_cross_between_the_windows(app):
    switch_to(app, "mapper")
    app.execute("""
        globalThis.__seen = [];
        const host = globalThis.__wrenlowHost;
        await host.listening(host.listen('wrenlow://probe', e => globalThis.__seen.push(e.payload)));
        return null;""")
    switch_to(app, "main")
    app.execute("""
        globalThis.__seen = [];
        const host = globalThis.__wrenlowHost;
        await host.listening(host.listen('wrenlow://profiles-updated', e => globalThis.__seen.push(e.payload)));
        return null;""")
    ok(app.invoke("plugin:event|emit", {"event": "wrenlow://probe", "payload": {"from": "main"}}), "emit from main")
    switch_to(app, "mapper")
    expect_equal(app.wait_until("return globalThis.__seen.length && globalThis.__seen"), [{"from": "main"}],
                 "seen by the mapper")
    ok(app.invoke("plugin:event|emit", {"event": "wrenlow://profiles-updated", "payload": {"profileId": "p1"}}),
       "emit from the mapper")
    ok(app.invoke("plugin:event|emit_to", {"target": "main", "event": "wrenlow://probe", "payload": 2}), "emit_to")
    time.sleep(0.2)
    expect_equal(app.execute("return globalThis.__seen"), [{"from": "main"}], "the mapper hears no other event")
    switch_to(app, "main")
    expect_equal(app.wait_until("return globalThis.__seen.length && globalThis.__seen"), [{"profileId": "p1"}],
                 "seen by the main window")


def check_window_control_reaches_the_x_server(app):
    width, height = screen_size()
    ok(app.invoke("plugin:window|set_size", {"width": 360, "height": 132}), "set_size")
    eventually(lambda: (g := x_geometry(MAIN_TITLE)) and (g["width"], g["height"]) == (360, 132), "360 x 132")

    ok(app.invoke("plugin:window|set_always_on_top", {"value": True}), "set_always_on_top")
    eventually(lambda: "_NET_WM_STATE_ABOVE" in net_wm_state(MAIN_TITLE), "main window above")

    ok(app.invoke("plugin:window|set_position", {"x": 1540, "y": 28}), "set_position")
    left, _, top, _ = frame_extents(MAIN_TITLE)
    eventually(lambda: (g := x_geometry(MAIN_TITLE)) and (g["x"] - left, g["y"] - top) == (1540, 28),
               "outer top-left at 1540, 28")

    ok(app.invoke("plugin:window|set_focusable", {"value": False}), "set_focusable false")
    eventually(lambda: accepts_focus(MAIN_TITLE) is False, "main window refuses the focus")

    # Back to the full view, in the order the page uses. The page asks for the centring as soon
    # as the resize is answered, before the window manager has applied the new size: the window
    # must be placed by that size, not by the strip's.
    ok(app.invoke("plugin:window|set_focusable", {"value": True}), "set_focusable true")
    ok(app.invoke("plugin:window|set_always_on_top", {"value": False}), "set_always_on_top false")
    ok(app.execute("""
        const host = globalThis.__wrenlowHost;
        return host.invoke('plugin:window|set_size', {width: 980, height: 760})
            .then(() => host.invoke('plugin:window|center', {}))
            .then(() => ({ok: null}), error => ({error}));"""), "set_size full, then center")
    eventually(lambda: (g := x_geometry(MAIN_TITLE)) and (g["width"], g["height"]) == (980, 760), "980 x 760")
    left, right, top, bottom = frame_extents(MAIN_TITLE)
    outer_x, outer_y = (width - (980 + left + right)) // 2, (height - (760 + top + bottom)) // 2
    eventually(lambda: (g := x_geometry(MAIN_TITLE)) and (g["x"] - left, g["y"] - top) == (outer_x, outer_y),
               f"outer top-left centred at {outer_x}, {outer_y} (the window: {x_geometry(MAIN_TITLE)}, "
               f"frame {frame_extents(MAIN_TITLE)}, screen {width} x {height})")
    expect(accepts_focus(MAIN_TITLE), "main window takes the focus again")
    expect("_NET_WM_STATE_ABOVE" not in net_wm_state(MAIN_TITLE), "main window no longer above")

    # The mapper is controlled by label from the main window, though it cannot be resized by hand.
    ok(app.invoke("plugin:window|set_size", {"label": "mapper", "width": 640, "height": 480}), "resize the mapper")
    eventually(lambda: (g := x_geometry(MAPPER_TITLE)) and (g["width"], g["height"]) == (640, 480), "mapper 640 x 480")
    expect_equal(app.invoke("plugin:window|center", {"label": "settings"}),
                 {"error": 'No window is labelled "settings".', "type": "string"}, "a window that is not open")


def check_closing_the_second_window_leaves_the_program_running(app):
    ok(app.invoke("plugin:window|close", {"label": "mapper"}), "close the mapper")
    # The label is free as soon as the close answers: the page reopens the mapper at once.
    expect_equal(ok(app.invoke("plugin:window|get_all_windows"), "windows"), ["main"], "windows after the close")
    eventually(lambda: x_geometry(MAPPER_TITLE) is None, "mapper gone from the X server")
    open_mapper(app)

    # The mapper's own "Cancel": it closes its own window. The driver has its answer first, as
    # the page may be gone before any answer could travel back.
    switch_to(app, "mapper")
    app.execute_async("""
        arguments[arguments.length - 1](null);
        setTimeout(() => globalThis.__wrenlowHost.invoke('plugin:window|close', {}), 100);""")
    # Touch no window until the mapper is gone, from the X server and from the driver's list:
    # switching while it closes itself races its end.
    eventually(lambda: x_geometry(MAPPER_TITLE) is None, "mapper closed by itself", timeout=20)
    eventually(lambda: len(app.window_handles()) == 1, "the driver lists the main window only", timeout=20)
    switch_to(app, "main")
    expect_equal(ok(app.invoke("plugin:window|get_all_windows"), "windows"), ["main"], "windows after cancel")
    time.sleep(0.5)
    expect(app.exit_status() is None, "the program ended with the second window")
    expect_equal(app.invoke("desktop_platform"), {"ok": "linux"}, "the main window still answers")
    expect(x_geometry(MAIN_TITLE) is not None, "the main window is still on screen")


CHECKS = [
    check_monitors_match_the_x_screen,
    check_created_window_is_a_borderless_transparent_overlay,
    check_labels_in_use_and_foreign_pages_are_refused,
    check_events_cross_between_the_windows,
    check_window_control_reaches_the_x_server,
    check_closing_the_second_window_leaves_the_program_running,
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    return run_session_checks(parser.parse_args().binary, CHECKS, after_failure=lambda app: switch_to(app, "main"))


if __name__ == "__main__":
    sys.exit(main())
