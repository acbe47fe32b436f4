#!/usr/bin/env python3
"""`cmake --install` of a build: the program, a desktop entry the desktop's menu can start it
from, and the application icons in the hicolor theme; the installed program, started from there,
points launch at login at itself.

Usage: install_test.py --build BUILD_DIR (under xsession.sh --wm, for the installed program's run)
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from wrenlow_driver import WrenlowSession, expect, expect_equal  # noqa: E402

APP_ID = "com.tessarine.wrenlows"
ICON_SIZES = [32, 128, 256, 512]


def install(build, prefix, destdir=None):
    env = dict(os.environ)
    if destdir:
        env["DESTDIR"] = destdir
    done = subprocess.run(["cmake", "--install", build, "--prefix", prefix], env=env, capture_output=True, text=True,
                          timeout=300)
    expect(done.returncode == 0, f"cmake --install failed:\n{done.stdout}\n{done.stderr}")


def desktop_entry(path):
    entries, group = {}, None
    for line in open(path, encoding="utf-8").read().splitlines():
        if line.startswith("["):
            group = line
        elif "=" in line and group == "[Desktop Entry]":
            key, value = line.split("=", 1)
            entries[key] = value
    return entries


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    expect(head[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is a PNG")
    return struct.unpack(">II", head[16:24])


def check_layout(root, prefix):
    """The files under `root` (the staging folder, or the prefix itself) for a program that will
    live in `prefix`."""
    program = os.path.join(root, "bin", "wrenlow-desktop")
    expect(os.access(program, os.X_OK), f"the program is installed: {program}")
    entry_path = os.path.join(root, "share", "applications", f"{APP_ID}.desktop")
    entry = desktop_entry(entry_path)
    expect_equal({key: entry.get(key) for key in ("Type", "Name", "Icon", "Exec", "Terminal")},
                 {"Type": "Application", "Name": "Wrenlow", "Icon": APP_ID,
                  "Exec": os.path.join(prefix, "bin", "wrenlow-desktop"), "Terminal": "false"}, "the desktop entry")
    expect(entry.get("Comment") and "Utility" in entry.get("Categories", "").split(";"), f"Comment, Categories: {entry}")
    if shutil.which("desktop-file-validate"):
        valid = subprocess.run(["desktop-file-validate", entry_path], capture_output=True, text=True, timeout=30)
        expect(valid.returncode == 0 and valid.stdout.strip() == "", f"desktop-file-validate: {valid.stdout}{valid.stderr}")
    for size in ICON_SIZES:
        icon = os.path.join(root, "share", "icons", "hicolor", f"{size}x{size}", "apps", f"{APP_ID}.png")
        expect_equal(png_size(icon), (size, size), f"icon {icon}")


def check_launch_at_login(prefix):
    installed = os.path.join(prefix, "bin", "wrenlow-desktop")
    with WrenlowSession(installed, start_timeout=90, command_timeout=90) as app:
        expect_equal(app.invoke("plugin:autostart|enable"), {"ok": None}, "enable launch at login")
        entry = os.path.join(app.tmp, "home", ".config", "autostart", "Wrenlow.desktop")
        expect_equal(desktop_entry(entry).get("Exec"), installed, "launch at login starts the installed program")
        expect_equal(app.invoke("plugin:autostart|disable"), {"ok": None}, "disable launch at login")
        app.delete_session()
        app.wait_for_exit(timeout=30)


def run(build):
    scratch = tempfile.mkdtemp(prefix="wrenlow-install-")
    try:
        prefix = os.path.join(scratch, "prefix")
        install(build, prefix)
        check_layout(prefix, prefix)
        print("ok   cmake --install --prefix: program, desktop entry and hicolor icons", flush=True)

        stage = os.path.join(scratch, "stage")
        install(build, "/opt/wrenlow", destdir=stage)
        check_layout(os.path.join(stage, "opt", "wrenlow"), "/opt/wrenlow")
        print("ok   a staged install (DESTDIR) names the program where it will live", flush=True)

        check_launch_at_login(prefix)
        print("ok   the installed program points launch at login at itself", flush=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    options = parser.parse_args()
    try:
        run(options.build)
    except Exception:
        print(f"FAIL\n{traceback.format_exc()}", flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
