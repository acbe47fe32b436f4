#!/usr/bin/env python3
"""The real wrenlow-desktop when the web process of its main window ends (killed here, as a crash
or the system's memory killer would end it). The first end reloads the page, which gets a web
process of its own again, with a short notice over it; an end soon after is not reloaded but
asked about in a plain message over the window; its "Reload" loads the page again, and its way
out, the default answer, ends the program with status 0.

The program runs without WebDriver: the driver gives up its session when the page's process
ends. What the user sees is read from the X server; the web processes from /proc.

Usage: page_lost_test.py --binary PATH --picture PATH   (under tests/support/xsession.sh --wm)
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from web_processes import threads, web_processes  # noqa: E402
from x_windows import run, x_geometry  # noqa: E402
from wrenlow_driver import expect, expect_equal, run_checks  # noqa: E402

MAIN_TITLE = "Wrenlow"


def eventually(probe, what, timeout=90.0):
    """Waits for a state, never for a time: a reload takes what the machine gives it."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"not seen within {timeout} s: {what}")
        time.sleep(0.1)


class Program:
    """wrenlow-desktop in a home of its own, and what can be seen of it from outside."""

    def __init__(self, binary, picture):
        self.picture = picture
        self.home = tempfile.mkdtemp(prefix="wrenlow-page-lost-")
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_DATA_HOME=os.path.join(self.home, ".local/share"),
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"))
        self.log = open(os.path.join(self.home, "program.log"), "wb")
        self.process = subprocess.Popen([binary], env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL)

    def web_processes(self):
        """The program's web processes (one per page; only the main window is open)."""
        return web_processes(self.process.pid)

    def end_the_page(self):
        """Kills the page's web process as a crash would end it; answers the pids it ended.

        Only a process that is up: WebKit ends the whole program (a fatal error, "Unexpected short
        read from PID socket") when a web process dies before it has told the program its pid, in
        its first moments. One that has started its own threads is past that."""
        ended = eventually(lambda: (found := self.web_processes()) and all(threads(p) >= 8 for p in found) and found,
                           "the page's web process up")
        for pid in ended:
            os.kill(pid, signal.SIGKILL)
        eventually(lambda: not set(ended) & set(self.web_processes()), "the ended web process gone")
        return set(ended)

    def colour_at(self, point):
        done = subprocess.run([self.picture, "pixels", str(point[0]), str(point[1])], capture_output=True,
                              text=True, timeout=15, check=True)
        return tuple(map(int, done.stdout.split()))

    def notice_point(self):
        g = x_geometry(MAIN_TITLE)
        return g["x"] + g["width"] // 2, g["y"] + 24

    def notice_shown(self):
        return all(channel < 90 for channel in self.colour_at(self.notice_point()))

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
        self.log.close()

    def output(self):
        with open(os.path.join(self.home, "program.log"), "rb") as f:
            return f.read().decode("utf-8", "replace")


def message_window():
    """The program's message over its window (a transient dialog), or None."""
    found = re.search(r"window id # (.*)", run("xprop", "-root", "_NET_CLIENT_LIST").stdout)
    for window in found.group(1).split(", ") if found else []:
        kind = run("xprop", "-id", window, "_NET_WM_WINDOW_TYPE", "WM_TRANSIENT_FOR").stdout
        if "_NET_WM_WINDOW_TYPE_DIALOG" in kind and re.search(r"WM_TRANSIENT_FOR\(WINDOW\): window id", kind):
            return window
    return None


def press(window, keys):
    for args in (("windowactivate", "--sync", window), ("key", "--clearmodifiers", keys)):
        done = run("xdotool", *args)
        expect(done.returncode == 0, f"xdotool {' '.join(args)}: {done.stderr}")


def checks(program):
    def page_started_anew(ended):
        return lambda: (now := set(program.web_processes())) and not now & ended

    def a_first_end_reloads_the_page_with_a_notice():
        eventually(lambda: x_geometry(MAIN_TITLE), "the main window")
        eventually(program.web_processes, "the page's web process")
        # Until the page is drawn the window may be dark where the notice would be.
        eventually(lambda: not program.notice_shown(), "the page drawn, with no notice")
        ended = program.end_the_page()
        eventually(page_started_anew(ended), "the page loaded again in a new web process")
        eventually(program.notice_shown, "the notice over the page")
        expect(message_window() is None, "no message after a first end")

    def an_end_soon_after_asks_and_reload_loads_the_page_again():
        program.end_the_page()
        message = eventually(message_window, "the message over the window")
        expect_equal(program.web_processes(), [], "web processes while the message asks (no reload)")
        press(message, "alt+r")
        eventually(lambda: message_window() is None, "the message gone")
        eventually(program.web_processes, "the page loaded again in a new web process")
        # The user's reload shows no notice of its own, and the first one is gone by now.
        eventually(lambda: not program.notice_shown(), "no notice over the page")

    def the_way_out_ends_the_program():
        # The user's reload just now counts as the last one: another end asks at once.
        program.end_the_page()
        message = eventually(message_window, "the message over the window")
        press(message, "Return")  # the default answer: quit
        expect_equal(program.process.wait(30), 0, "exit status after the way out")

    return [(f.__name__, f) for f in (a_first_end_reloads_the_page_with_a_notice,
                                      an_end_soon_after_asks_and_reload_loads_the_page_again,
                                      the_way_out_ends_the_program)]  # last: it ends the program


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--picture", required=True)
    options = parser.parse_args()
    program = Program(options.binary, options.picture)
    try:
        failures = run_checks(checks(program))
        if failures:
            program.stop()
            print("--- program output ---\n" + program.output(), flush=True)
        return 1 if failures else 0
    finally:
        program.stop()
        shutil.rmtree(program.home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
