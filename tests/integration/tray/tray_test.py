#!/usr/bin/env python3
"""The real wrenlow-desktop's tray icon and exit flow, driven through WebDriver in a private X
session with a window manager and a private session bus.

  --group exit   a close request on the main window, sent as the window manager sends it
                 (WM_DELETE_WINDOW), is refused, raises "wrenlow://prepare-exit" once in the page
                 and ends the program with status 0 about 1.2 s later; a second request does not
                 move the exit; closing a second web-view window ends nothing
  --group tray   the tray item registers with a StatusNotifierWatcher run here, shows its icon,
                 title and menu, and its menu items raise their events in the page; without a
                 watcher, or without a bus, the program still runs, and it registers once a
                 watcher appears, and again with a watcher that starts again

Usage: tray_test.py --binary PATH --sni-probe PATH --wm-client PATH --group exit|tray
       (under tests/support/xsession.sh --wm --dbus)
"""

import argparse
import contextlib
import json
import os
import select
import stat
import struct
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from wrenlow_driver import DriverError, WrenlowSession, expect, expect_equal, keep_page_from_quitting  # noqa: E402

EXIT_DELAY = 1.2
# A machine busy with other work can hold any step between the request and the window's end for
# longer than the delay itself, so how much later than EXIT_DELAY the program ends is printed as a
# figure, not judged. What is judged: never before EXIT_DELAY after the request, the events in
# order, and the end with status 0.
TRAY_EVENTS = ("wrenlow://toggle", "wrenlow://show-settings", "wrenlow://prepare-exit")


class Tools:
    def __init__(self, sni_probe, wm_client):
        self.sni_probe = sni_probe
        self.wm_client = wm_client

    def _json(self, *command):
        done = subprocess.run(command, capture_output=True, text=True, timeout=15)
        expect(done.returncode == 0, f"{' '.join(command)} failed: {done.stdout}{done.stderr}")
        return json.loads(done.stdout)

    # --- the window manager's view ---
    def windows(self, title="Wrenlow"):
        return [w for w in self._json(self.wm_client, "clients") if w["title"] == title]

    def active_window(self):
        return self._json(self.wm_client, "active")["id"]

    def close(self, window_id):
        self._json(self.wm_client, "close", str(window_id))

    # --- the status notifier host's view ---
    def item(self, bus_name, path):
        return self._json(self.sni_probe, "item", bus_name, path)

    def menu(self, bus_name, path):
        return self._json(self.sni_probe, "menu", bus_name, path)

    def click(self, bus_name, path, item_id):
        self._json(self.sni_probe, "click", bus_name, path, str(item_id))


class JsonLines:
    """The JSON lines a helper prints, each waited for no longer than a timeout. The pipe is read
    here, not through a buffered reader: that can take two lines in one read and leave select()
    waiting for a second line which has already come (a watcher's "ready" and the item's
    registration right after it)."""

    def __init__(self, stream, what):
        self.fd = stream.fileno()
        self.what = what
        self.pending = b""

    def next(self, timeout):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.pending:
            ready, _, _ = select.select([self.fd], [], [], max(0.0, deadline - time.monotonic()))
            expect(ready, f"{self.what} printed nothing within {timeout} s")
            chunk = os.read(self.fd, 65536)
            expect(chunk, f"{self.what} ended without printing")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return json.loads(line)


class WindowGone:
    """Notices the moment a window is destroyed, as the program's exit destroys its windows first."""

    def __init__(self, tools, window_id):
        self.process = subprocess.Popen([tools.wm_client, "wait-gone", str(window_id)], stdout=subprocess.PIPE)
        self.lines = JsonLines(self.process.stdout, "wait-gone")
        expect_equal(self.lines.next(30), {"watching": window_id}, "wait-gone")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(5)
        return False

    def wait(self, timeout=30):
        self.lines.next(timeout)
        return time.monotonic()


class Watcher:
    """A StatusNotifierWatcher on the session bus, for as long as the `with` block runs."""

    def __init__(self, tools):
        self.tools = tools
        self.process = None

    def __enter__(self):
        self.process = subprocess.Popen([self.tools.sni_probe, "watch"], stdout=subprocess.PIPE)
        self.lines = JsonLines(self.process.stdout, "the watcher")
        expect_equal(self._line(30), {"ready": True}, "watcher start")
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(5)
        return False

    def _line(self, timeout):
        return self.lines.next(timeout)

    def next_registration(self, timeout=60):
        return self._line(timeout)["registered"]


# --- the page --------------------------------------------------------------------------------------

def record_host_events(app, events=TRAY_EVENTS):
    """Listens in the main window's page, as the controller window does, and keeps what arrives."""
    app.execute("""
        const host = globalThis.__wrenlowHost;
        globalThis.__hostEvents = [];
        for (const name of arguments[0]) {
          const id = host.listen(name, (e) => __hostEvents.push({event: e.event, payload: e.payload, at: Date.now()}));
          // The host sends a window only the events its page has registered for.
          if (host.listening) await host.listening(id);
        }
        return null;""", list(events))


def host_events(app):
    """The events the page received, without their arrival times."""
    return [{"event": e["event"], "payload": e["payload"]} for e in app.execute("return globalThis.__hostEvents")]


@contextlib.contextmanager
def running(binary, **options):
    """The program with its page loaded; stopped at the end, its output shown when a check fails."""
    with WrenlowSession(binary, **options) as app:
        try:
            app.wait_until("return document.readyState === 'complete'", timeout=20)
            yield app
        except BaseException:
            print("--- driver and program output ---\n" + app.output(), flush=True)
            raise


def only_main_window(tools):
    windows = tools.windows()
    expect_equal(len(windows), 1, f"windows titled Wrenlow: {windows}")
    return windows[0]["id"]


def window(tools, window_id):
    found = [w for w in tools.windows() if w["id"] == window_id]
    return found[0] if found else None


def expect_main_window_open(tools, main_id, when):
    shown = window(tools, main_id)
    expect(shown and shown["viewable"], f"the main window is open and mapped {when}: {tools.windows()}")


def expect_ended_after_exit_delay(app, main_gone, since, what):
    """The main window goes no sooner than EXIT_DELAY after `since` (taken before the request was
    sent), and the program ends with status 0. Returns the time the window was seen to go."""
    gone = main_gone.wait(timeout=60)
    elapsed = gone - since
    expect_equal(app.wait_for_exit(timeout=60), 0, f"exit status after {what}")
    expect(elapsed >= EXIT_DELAY - 0.02, f"the program ended {elapsed:.3f} s after {what}, before {EXIT_DELAY} s")
    print(f"     ended {elapsed:.3f} s after {what} (exit delay {EXIT_DELAY} s)", flush=True)
    return gone


def page_gone(error):
    """An error that only says the page no longer answers (the program has ended): not a wait that
    ran out while the page kept answering."""
    return isinstance(error, DriverError) and error.error != "timeout"


def page_or_window_gone(error):
    return page_gone(error) or isinstance(error, AssertionError)


def while_the_exit_is_pending(since, what, check, excused=page_gone):
    """Runs `check` on the program between an exit request (sent after `since`) and its exit.
    Nothing may end the program sooner than EXIT_DELAY after the request, so a check that fails
    sooner than that is a fault. One that fails because the page or the window is gone (`excused`)
    later than that, on a machine too busy to reach it in time, says nothing about the program and
    is reported as not judged; any other failure is a fault whenever it happens."""
    try:
        check()
    except Exception as error:
        if not excused(error) or time.monotonic() - since < EXIT_DELAY:
            raise
        print(f"     not judged: {what} (the exit delay was over before the check could run)", flush=True)


def expect_events_in_order(app, since, names):
    """The page has received exactly `names`, in that order, none before `since` (both on the page's
    wall clock); returns their arrival times."""
    events = app.wait_until("return globalThis.__hostEvents.length >= arguments[0] && globalThis.__hostEvents",
                            len(names), timeout=30)
    expect_equal([(e["event"], e["payload"]) for e in events], [(name, None) for name in names], "events in the page")
    times = [e["at"] for e in events]
    expect(times == sorted(times) and times[0] >= since * 1000 - 5, f"event times {times} (request at {since})")
    return times


# --- exit flow -------------------------------------------------------------------------------------

def check_close_request_on_main_is_refused_and_ends_the_program_later(options, tools):
    with running(options.binary) as app:
        main_id = only_main_window(tools)
        record_host_events(app)
        keep_page_from_quitting(app)

        with WindowGone(tools, main_id) as main_gone:
            requested, requested_at = time.monotonic(), time.time()
            tools.close(main_id)
            while_the_exit_is_pending(requested, "the page's events after the close request",
                                      lambda: expect_events_in_order(app, requested_at, ["wrenlow://prepare-exit"]))
            while_the_exit_is_pending(requested, "the main window after the close request",
                                      lambda: expect_main_window_open(tools, main_id, "after the close request"),
                                      excused=page_or_window_gone)
            while_the_exit_is_pending(requested, "a command while the exit is pending", lambda: expect_equal(
                app.invoke("desktop_platform"), {"ok": "linux"}, "a command while the exit is pending"))
            expect_ended_after_exit_delay(app, main_gone, requested, "the close request")


def check_a_second_close_request_does_not_move_the_exit(options, tools):
    """Both requests raise the event; the second neither brings the exit forward nor keeps the
    program from ending. (Each request runs its own timer, so the first one ends the program:
    the exit-flow unit tests pin that down; here the figure is printed.)"""
    with running(options.binary) as app:
        main_id = only_main_window(tools)
        record_host_events(app, ["wrenlow://prepare-exit"])
        keep_page_from_quitting(app)

        with WindowGone(tools, main_id) as main_gone:
            first, first_at = time.monotonic(), time.time()
            tools.close(main_id)
            while_the_exit_is_pending(first, "the page's event after the first close request",
                                      lambda: expect_events_in_order(app, first_at, ["wrenlow://prepare-exit"]))
            second, second_at = time.monotonic(), time.time()
            tools.close(main_id)
            while_the_exit_is_pending(first, "the page's events after the second close request", lambda: expect(
                expect_events_in_order(app, first_at, ["wrenlow://prepare-exit"] * 2)[1] >= second_at * 1000 - 5,
                "the second prepare-exit arrived before the second request"))
            gone = expect_ended_after_exit_delay(app, main_gone, first, "the first close request")
            print(f"     and {gone - second:.3f} s after the second, sent {second - first:.3f} s after the first",
                  flush=True)


def check_closing_another_window_ends_nothing(options, tools):
    with running(options.binary) as app:
        main_id = only_main_window(tools)
        record_host_events(app)
        # A second web-view window, as the page opens its screen mapper.
        created = app.invoke("plugin:webview|create_webview_window",
                             {"label": "mapper", "url": "/?mapper=1", "title": "Wrenlow mapper",
                              "width": 400, "height": 300})
        expect_equal(created, {"ok": None}, "create_webview_window")
        deadline = time.monotonic() + 30
        while not tools.windows("Wrenlow mapper") and time.monotonic() < deadline:
            time.sleep(0.05)
        mapper = tools.windows("Wrenlow mapper")
        expect_equal(len(mapper), 1, f"mapper windows: {mapper}")

        with WindowGone(tools, mapper[0]["id"]) as mapper_gone:
            tools.close(mapper[0]["id"])
            mapper_gone.wait(timeout=30)
        time.sleep(EXIT_DELAY + 0.5)
        expect(app.exit_status() is None, "the program ended after the mapper window closed")
        expect_main_window_open(tools, main_id, "after the mapper window closed")
        expect_equal(tools.windows("Wrenlow mapper"), [], "mapper windows after the close")
        expect_equal(host_events(app), [], "events in the main page")
        app.delete_session()
        expect_equal(app.wait_for_exit(timeout=15), 0, "exit status after Delete Session")


# --- tray ------------------------------------------------------------------------------------------

def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    expect(head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", f"{path} is not a PNG file")
    return struct.unpack(">II", head[16:24])


def check_the_tray_item_and_its_menu(options, tools):
    with Watcher(tools) as watcher, running(options.binary) as app:
        main_id = only_main_window(tools)
        registration = watcher.next_registration()
        bus_name, path = registration["sender"], registration["service"]
        expect_equal(path, "/org/ayatana/NotificationItem/wrenlow", "path the item registered")

        item = tools.item(bus_name, path)
        for key, value in {"Id": "wrenlow", "Title": "Wrenlow", "Status": "Active",
                           "Category": "ApplicationStatus"}.items():
            expect_equal(item.get(key), value, f"item property {key}")
        icon = os.path.join(item["IconThemePath"], item["IconName"] + ".png")
        expect_equal(png_size(icon), (16, 16), "size of the tray icon image")
        expect_equal(stat.S_IMODE(os.stat(item["IconThemePath"]).st_mode), 0o700, "mode of the icon folder")

        menu_path = item["Menu"]
        menu = tools.menu(bus_name, menu_path)
        shape = [(entry["type"], entry["label"], entry["enabled"], entry["visible"], entry["children"])
                 for entry in menu]
        expect_equal(shape, [("standard", "Start / stop Wrenlow", True, True, 0),
                             ("standard", "Open Wrenlow", True, True, 0),
                             ("separator", "", True, True, 0),
                             ("standard", "Quit", True, True, 0)], "tray menu")
        ids = {entry["label"]: entry["id"] for entry in menu}

        record_host_events(app)
        keep_page_from_quitting(app)

        tools.click(bus_name, menu_path, ids["Start / stop Wrenlow"])
        app.wait_until("return globalThis.__hostEvents.length >= 1", timeout=30)
        tools.click(bus_name, menu_path, ids["Start / stop Wrenlow"])
        app.wait_until("return globalThis.__hostEvents.length >= 2", timeout=30)
        expect_equal(host_events(app), [{"event": "wrenlow://toggle", "payload": None}] * 2,
                     "events after two clicks on Start / stop")
        expect_equal(tools.menu(bus_name, menu_path), menu, "menu after the clicks")

        # "Open Wrenlow" brings back a main window that was minimised, with the focus.
        subprocess.run(["xdotool", "windowminimize", "--sync", str(main_id)], check=True, timeout=10)
        expect(not window(tools, main_id)["viewable"], "the main window was minimised")
        tools.click(bus_name, menu_path, ids["Open Wrenlow"])
        app.wait_until("return globalThis.__hostEvents.length >= 3", timeout=30)
        expect_equal(host_events(app)[2:], [{"event": "wrenlow://show-settings", "payload": None}],
                     "event after Open Wrenlow")
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not (window(tools, main_id)["viewable"] and
                                                   tools.active_window() == main_id):
            time.sleep(0.05)
        expect_main_window_open(tools, main_id, "after Open Wrenlow")
        expect_equal(tools.active_window(), main_id, "active window after Open Wrenlow")

        with WindowGone(tools, main_id) as main_gone:
            quit, quit_at = time.monotonic(), time.time()
            tools.click(bus_name, menu_path, ids["Quit"])
            events = ["wrenlow://toggle"] * 2 + ["wrenlow://show-settings", "wrenlow://prepare-exit"]
            while_the_exit_is_pending(quit, "the page's event after Quit",
                                      lambda: expect(expect_events_in_order(app, 0, events)[3] >= quit_at * 1000 - 5,
                                                     "prepare-exit arrived before Quit"))
            while_the_exit_is_pending(quit, "the main window after Quit",
                                      lambda: expect_main_window_open(tools, main_id, "after Quit"),
                                      excused=page_or_window_gone)
            expect_ended_after_exit_delay(app, main_gone, quit, "Quit")


def check_without_a_watcher_the_program_runs_and_registers_when_one_appears(options, tools):
    with running(options.binary) as app:
        # The indicator has fallen back to an X tray icon (no tray here to show it).
        time.sleep(1.0)
        expect_equal(app.invoke("desktop_platform"), {"ok": "linux"}, "a command without a watcher")
        record_host_events(app)
        with Watcher(tools) as watcher:
            registration = watcher.next_registration()
            bus_name, path = registration["sender"], registration["service"]
            menu_path = tools.item(bus_name, path)["Menu"]
            toggle = [e["id"] for e in tools.menu(bus_name, menu_path) if e["label"] == "Start / stop Wrenlow"][0]
            tools.click(bus_name, menu_path, toggle)
            app.wait_until("return globalThis.__hostEvents.length >= 1", timeout=30)
            expect_equal(host_events(app), [{"event": "wrenlow://toggle", "payload": None}],
                         "event after registering late")
        # The tray host goes away and starts again (a panel restarted): the item comes back to it.
        with Watcher(tools) as watcher:
            registration = watcher.next_registration()
            bus_name, path = registration["sender"], registration["service"]
            menu_path = tools.item(bus_name, path)["Menu"]
            toggle = [e["id"] for e in tools.menu(bus_name, menu_path) if e["label"] == "Start / stop Wrenlow"][0]
            tools.click(bus_name, menu_path, toggle)
            app.wait_until("return globalThis.__hostEvents.length >= 2", timeout=30)
            expect_equal(host_events(app), [{"event": "wrenlow://toggle", "payload": None}] * 2,
                         "events after registering with a tray host that started again")
        app.delete_session()
        expect_equal(app.wait_for_exit(timeout=15), 0, "exit status after Delete Session")


def check_without_a_session_bus_the_program_runs(options, tools):
    unreachable = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/wrenlow-no-bus"}
    with running(options.binary, env=unreachable) as app:
        time.sleep(1.0)
        expect_equal(app.invoke("desktop_platform"), {"ok": "linux"}, "a command without a bus")
        only_main_window(tools)
        app.delete_session()
        expect_equal(app.wait_for_exit(timeout=15), 0, "exit status after Delete Session")


GROUPS = {
    "exit": [
        check_close_request_on_main_is_refused_and_ends_the_program_later,
        check_a_second_close_request_does_not_move_the_exit,
        check_closing_another_window_ends_nothing,
    ],
    "tray": [
        check_the_tray_item_and_its_menu,
        check_without_a_watcher_the_program_runs_and_registers_when_one_appears,
        check_without_a_session_bus_the_program_runs,
    ],
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--sni-probe", required=True)
    parser.add_argument("--wm-client", required=True)
    parser.add_argument("--group", choices=sorted(GROUPS), required=True)
    options = parser.parse_args()
    tools = Tools(options.sni_probe, options.wm_client)
    failures = 0
    for check in GROUPS[options.group]:
        try:
            check(options, tools)
            print(f"ok   {check.__name__}", flush=True)
        except Exception:
            failures += 1
            print(f"FAIL {check.__name__}\n{traceback.format_exc()}", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
