"""What the X server and the window manager say about a window, read with the X utilities
(xwininfo, xprop) the way a user's tools see it. Windows are named by their title."""

import re
import subprocess


def run(*command, timeout=15):
    return subprocess.run(command, capture_output=True, text=True, timeout=timeout)


def x_geometry(title):
    """Absolute position of the client area, its size and depth, or None when no such window."""
    info = run("xwininfo", "-name", title)
    if info.returncode != 0:
        return None
    values = dict(re.findall(r"(Absolute upper-left [XY]|Width|Height|Depth):\s+(-?\d+)", info.stdout))
    return {"x": int(values["Absolute upper-left X"]), "y": int(values["Absolute upper-left Y"]),
            "width": int(values["Width"]), "height": int(values["Height"]), "depth": int(values["Depth"])}


def x_property(title, name):
    return run("xprop", "-name", title, name).stdout


def net_wm_state(title):
    return set(re.findall(r"_NET_WM_STATE_\w+", x_property(title, "_NET_WM_STATE")))


def frame_extents(title):
    """The window manager's frame around the window: left, right, top, bottom."""
    found = re.search(r"= (\d+), (\d+), (\d+), (\d+)", x_property(title, "_NET_FRAME_EXTENTS"))
    return tuple(map(int, found.groups())) if found else (0, 0, 0, 0)


def accepts_focus(title):
    found = re.search(r"accepts input or input focus: (\w+)", x_property(title, "WM_HINTS"))
    return found is not None and found.group(1) == "True"
