#!/usr/bin/env python3
"""`cmake --install` of a build: the program, a desktop entry the desktop's menu can start it
from, and the application icons in the hicolor theme. A build against the local account service
installs the service too and, as the entry's program, a launcher that starts the service beside the
program: the entry's Exec line, started in a session whose default browser is Debian's Chromium,
reaches "Connected · {email}" after the approval is pressed there, and the service stops with the
program. What the menu starts, launch at login starts too.

Usage: install_test.py --build BUILD_DIR (in a network of its own, under xsession.sh --wm --keyring)
"""

import argparse
import os
import shlex
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "account"))
from account_test import CONNECT_PANEL, EMAIL, click  # noqa: E402
from chromium_approval import approve, end_browser, opened_links  # noqa: E402
from wrenlow_driver import WrenlowSession, expect, expect_equal  # noqa: E402

APP_ID = "com.tessarine.wrenlows"
ICON_SIZES = [32, 128, 256, 512]
LOCAL_SERVICE = "http://127.0.0.1:3000"
SUPPORT = os.path.join(HERE, "..", "..", "support")


def built_against_local_service(build):
    with open(os.path.join(build, "page-service-url.txt"), encoding="utf-8") as f:
        return f.readline().strip() == LOCAL_SERVICE


def service_port_open():
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", 3000)) == 0


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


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


def check_layout(root, prefix, local_service):
    """The files under `root` (the staging folder, or the prefix itself) for a program that will
    live in `prefix`."""
    program = os.path.join(root, "bin", "wrenlow-desktop")
    expect(os.access(program, os.X_OK), f"the program is installed: {program}")
    share = os.path.join(root, "share", "wrenlow")
    if local_service:
        expect(not is_elf(program), f"{program} is the launcher that starts the local service beside the program")
        inner = os.path.join(root, "libexec", "wrenlow", "wrenlow-desktop")
        expect(os.access(inner, os.X_OK) and is_elf(inner), f"the program itself is installed: {inner}")
        for name, executable in [("with-local-service.sh", True), ("local_service_holder.py", True),
                                 ("web/dev-service/service.mjs", False), ("config/build-settings.json", False)]:
            path = os.path.join(share, name)
            expect(os.path.isfile(path) and (not executable or os.access(path, os.X_OK)),
                   f"the local service's {name} is installed: {path}")
    else:
        expect(is_elf(program) and not os.path.exists(share), "only the program is installed, no local service")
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
    with WrenlowSession(installed, start_timeout=180, command_timeout=90) as app:
        expect_equal(app.invoke("plugin:autostart|enable"), {"ok": None}, "enable launch at login")
        entry = os.path.join(app.tmp, "home", ".config", "autostart", "Wrenlow.desktop")
        expect_equal(desktop_entry(entry).get("Exec"), installed, "launch at login starts the installed program")
        expect_equal(app.invoke("plugin:autostart|disable"), {"ok": None}, "disable launch at login")
        app.delete_session()
        app.wait_for_exit(timeout=30)
    expect(not service_port_open(), "nothing is left on the local service's port")


def connected_from_the_menu(prefix, scratch):
    """The desktop entry's Exec line, as the menu starts it, to a connected window."""
    entry = desktop_entry(os.path.join(prefix, "share", "applications", f"{APP_ID}.desktop"))
    command = shlex.split(entry["Exec"])
    home = os.path.join(scratch, "menu-home")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_STATE_HOME=os.path.join(home, ".local", "state"))
    browser = os.path.join(scratch, "browser")
    subprocess.run([os.path.join(SUPPORT, "chromium_default_browser.sh"), browser], env=env, check=True, timeout=30)
    expect(not service_port_open(), "the local service's port is free before the menu starts the program")
    with WrenlowSession(command[0], args=(*command[1:], "--automation"), isolate_home=False, env=env,
                        start_timeout=180, command_timeout=90) as app:
        app.wait_until(CONNECT_PANEL, timeout=120)
        expect(service_port_open(), "the launcher started the local service")
        click(app, "Connect Wrenlow")
        try:
            approved = approve(browser, f"{LOCAL_SERVICE}/extension/connect?")
        finally:
            end_browser(browser)
        expect_equal(approved["status"], 200, f"the approval page's button approves: {approved}")
        app.wait_until(f"return document.querySelector('.connection')?.textContent === 'Connected · {EMAIL}'",
                       timeout=120, interval=0.2)
        expect_equal(len(opened_links(browser)), 1, "one approval page was opened")
        app.delete_session()
        app.wait_for_exit(timeout=60)
    expect(not service_port_open(), "the local service stopped with the program")


def run(build):
    scratch = tempfile.mkdtemp(prefix="wrenlow-install-")
    try:
        local_service = built_against_local_service(build)
        prefix = os.path.join(scratch, "prefix")
        install(build, prefix)
        check_layout(prefix, prefix, local_service)
        print("ok   cmake --install --prefix: program, desktop entry and hicolor icons", flush=True)

        stage = os.path.join(scratch, "stage")
        install(build, "/opt/wrenlow", destdir=stage)
        check_layout(os.path.join(stage, "opt", "wrenlow"), "/opt/wrenlow", local_service)
        print("ok   a staged install (DESTDIR) names the program where it will live", flush=True)

        check_launch_at_login(prefix)
        print("ok   launch at login starts what the menu starts", flush=True)

        if local_service:
            connected_from_the_menu(prefix, scratch)
            print("ok   the menu's command starts the local service beside the program, connects after the "
                  "approval in the browser, and stops the service with the program", flush=True)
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
