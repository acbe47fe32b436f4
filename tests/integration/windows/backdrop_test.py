#!/usr/bin/env python3
"""A transparent window of the real wrenlow-desktop over another application, with and without a
compositing manager. Without one (openbox alone, as on a plain X session) the X server would show
the window's see-through pixels as black: the window shows what lay beneath it instead, with the
page drawn over it. Once a compositor runs, the window is see-through for real: a change of the
application beneath shows through it.

Usage: backdrop_test.py --binary PATH --picture PATH   (under tests/support/xsession.sh --wm)
"""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from x_windows import x_geometry  # noqa: E402
from wrenlow_driver import expect, expect_equal, run_session_checks  # noqa: E402

TARGET_TITLE = "Backdrop target"
OVERLAY_TITLE = "Wrenlow screen mapper"
# x_picture's two pictures: quadrants top left, top right, bottom left, bottom right.
PICTURE = [(208, 32, 32), (32, 160, 64), (32, 64, 208), (224, 192, 32)]
SWAPPED = [(224, 192, 32), (32, 64, 208), (32, 160, 64), (208, 32, 32)]
# Points of an 800 x 500 mapper page that only its faint tint covers (neither the guide at the top
# left nor the panel at the bottom left), with the quadrant of the target under each.
SEE_THROUGH = [((100, 120), 0), ((700, 120), 1), ((792, 450), 3)]
GUIDE = (300, 40)  # inside the guide: white, nearly opaque


def eventually(probe, what, timeout=30.0):
    """Waits for a state, never for a time: windows appear and repaint asynchronously."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = probe()
        if last and last[0]:
            return last
        if time.monotonic() > deadline:
            raise AssertionError(f"not seen within {timeout} s: {what} (last: {last!r})")
        time.sleep(0.1)


class Tools:
    picture = None
    target = None


def pixels(points):
    done = subprocess.run([Tools.picture, "pixels", *[str(v) for p in points for v in p]], capture_output=True,
                          text=True, timeout=15, check=True)
    return [tuple(map(int, line.split())) for line in done.stdout.splitlines()]


def near(colour, expected, slack=24):
    return all(abs(a - b) <= slack for a, b in zip(colour, expected))


def composited():
    return subprocess.run([Tools.picture, "composited"], capture_output=True, text=True, timeout=15).stdout.strip()


def shows(origin, picture):
    """(True, colours) when the see-through points show `picture` and the guide is drawn over it."""
    points = [(origin[0] + x, origin[1] + y) for (x, y), _ in SEE_THROUGH] + [(origin[0] + GUIDE[0],
                                                                                origin[1] + GUIDE[1])]
    colours = pixels(points)
    under = all(near(colour, picture[quadrant]) for colour, (_, quadrant) in zip(colours, SEE_THROUGH))
    guide = all(channel > 200 for channel in colours[-1])
    return under and guide, colours


class Target:
    def __init__(self, x, y, width, height):
        self.process = subprocess.Popen([Tools.picture, "show", TARGET_TITLE, str(x), str(y), str(width), str(height)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        ready = self.process.stdout.readline().split()
        expect(ready and ready[0] == "ready", f"the target did not start: {ready!r}")

    def swap(self):
        self.process.stdin.write("swap\n")
        self.process.stdin.flush()
        expect_equal(self.process.stdout.readline().strip(), "swapped", "the target's answer")

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(10)


def check_without_a_compositor_the_mapper_shows_the_app_beneath(app):
    expect_equal(composited(), "no", "a compositing manager before the test starts one")
    Tools.target = Target(300, 200, 800, 500)
    target = eventually(lambda: ((g := x_geometry(TARGET_TITLE)) is not None, g), "the target on screen")[1]
    # Before the mapper: its place shows the target's picture.
    origin = (target["x"], target["y"])
    eventually(lambda: (all(near(c, PICTURE[q]) for c, (_, q) in
                            zip(pixels([(origin[0] + x, origin[1] + y) for (x, y), _ in SEE_THROUGH]), SEE_THROUGH)),),
               "the target's picture on screen")

    answer = app.invoke("plugin:webview|create_webview_window", {
        "label": "mapper", "url": "/?mapper=1&appName=Backdrop", "title": OVERLAY_TITLE,
        "x": origin[0], "y": origin[1], "width": 800, "height": 500, "decorations": False, "transparent": True,
        "alwaysOnTop": True, "resizable": False, "skipTaskbar": True, "focus": True})
    expect("ok" in answer, f"create_webview_window: {answer!r}")
    overlay = eventually(lambda: ((g := x_geometry(OVERLAY_TITLE)) is not None and g["x"] == origin[0], g),
                         "the mapper over the target")[1]
    expect_equal((overlay["y"], overlay["width"], overlay["height"]), (origin[1], 800, 500), "mapper place")
    expect_equal(overlay["depth"], 32, "the mapper keeps its transparent (RGBA) visual")
    # The page is drawn over the picture: the guide's white and the target's colours beside it.
    # Until the mapper page has started it is opaque (the start page's own background): a loaded
    # machine takes its time there.
    eventually(lambda: shows(origin, PICTURE), "the target's picture under the mapper's page", timeout=120)


def check_with_a_compositor_the_mapper_is_see_through(app):
    compositor = subprocess.Popen(["xcompmgr"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        eventually(lambda: (composited() == "yes",), "the compositing manager running")
        # A change beneath shows through: the window no longer paints what it captured.
        Tools.target.swap()
        geometry = x_geometry(OVERLAY_TITLE)
        eventually(lambda: shows((geometry["x"], geometry["y"]), SWAPPED), "the changed picture through the mapper",
                   timeout=60)
    finally:
        compositor.kill()
        compositor.wait(10)
        Tools.target.stop()


CHECKS = [
    check_without_a_compositor_the_mapper_shows_the_app_beneath,
    check_with_a_compositor_the_mapper_is_see_through,
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--picture", required=True)
    options = parser.parse_args()
    Tools.picture = options.picture
    try:
        return run_session_checks(options.binary, CHECKS)
    finally:
        if Tools.target:
            Tools.target.stop()


if __name__ == "__main__":
    sys.exit(main())
