#!/usr/bin/env python3
"""The shell's store, launch-at-login and global-shortcut commands in the real wrenlow-desktop,
called from its page through WebDriver: what they answer, what they leave on disk, a shortcut
typed with xdotool reaching the page, and the capability check in front of them.

Usage: program_test.py --binary PATH   (under tests/support/xsession.sh --wm)
"""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from wrenlow_driver import expect, expect_equal, run_session_checks  # noqa: E402

IDENTIFIER = "com.tessarine.wrenlows"


def home_of(app):
    return os.path.join(app.tmp, "home")


def check_store(app):
    rid = app.invoke("plugin:store|load", {"path": "wrenlow-desktop.json"}).get("ok")
    expect(isinstance(rid, int), f"load answers an id: {rid!r}")
    expect_equal(app.invoke("plugin:store|get", {"rid": rid, "key": "installationId"}),
                 {"ok": {"exists": False, "value": None}}, "get of a missing key")
    expect_equal(app.invoke("plugin:store|set", {"rid": rid, "key": "installationId", "value": "u-1"}),
                 {"ok": None}, "set")
    expect_equal(app.invoke("plugin:store|save", {"rid": rid}), {"ok": None}, "save")
    path = os.path.join(home_of(app), ".local/share", IDENTIFIER, "wrenlow-desktop.json")
    with open(path, encoding="utf-8") as f:
        expect_equal(f.read(), '{\n  "installationId": "u-1"\n}\n', "the settings file")

    # Values that would fill the disk: refused whole, and the next save writes the file as it was.
    deep = app.execute("let v = 0; for (let i = 0; i < 100; i++) v = [v]; return v;")
    refusals = [
        ("a value 100 levels deep", deep,
         'The value for "big" nests deeper than 64 levels; the store has been left as it was.'),
        ("a 2 MiB value", "x" * (2 * 1024 * 1024),
         'The value for "big" would make the store 2097195 bytes, more than the 1048576 it may hold; '
         'the store has been left as it was.'),
    ]
    for what, value, error in refusals:
        expect_equal(app.invoke("plugin:store|set", {"rid": rid, "key": "big", "value": value}),
                     {"error": error, "type": "string"}, what)
    expect_equal(app.invoke("plugin:store|get", {"rid": rid, "key": "big"}),
                 {"ok": {"exists": False, "value": None}}, "nothing stored under the refused key")
    expect_equal(app.invoke("plugin:store|save", {"rid": rid}), {"ok": None}, "save after the refusals")
    with open(path, encoding="utf-8") as f:
        expect_equal(f.read(), '{\n  "installationId": "u-1"\n}\n', "the settings file after the refusals")
    expect_equal(app.invoke("plugin:store|delete", {"rid": rid, "key": "installationId"}), {"ok": True}, "delete")

    # The page's own wrapper sees the same store.
    answer = app.execute("return globalThis.__wrenlowHost.invoke('plugin:store|load', {path: 'wrenlow-desktop.json'})")
    expect_equal(answer, rid, "a second load of the same file")

    refused = app.invoke("plugin:store|load", {"path": "../../.bashrc"})
    expect_equal(refused, {"error": 'The store path "../../.bashrc" is refused: it names a folder; give a plain '
                                    'file name.', "type": "string"}, "a path outside the store folder")


def check_autostart(app, binary):
    entry = os.path.join(home_of(app), ".config/autostart/Wrenlow.desktop")
    expect_equal(app.invoke("plugin:autostart|is_enabled"), {"ok": False}, "before enabling")
    expect_equal(app.invoke("plugin:autostart|enable"), {"ok": None}, "enable")
    expect_equal(app.invoke("plugin:autostart|is_enabled"), {"ok": True}, "after enabling")
    with open(entry, encoding="utf-8") as f:
        lines = f.read().splitlines()
    expect("Name=Wrenlow" in lines, f"entry names the product: {lines!r}")
    expect_equal([line for line in lines if line.startswith("Exec=")], [f"Exec={os.path.realpath(binary)}"],
                 "the entry starts this executable with no arguments")
    expect_equal(app.invoke("plugin:autostart|disable"), {"ok": None}, "disable")
    expect(not os.path.exists(entry), "disable removes the entry")
    expect_equal(app.invoke("plugin:autostart|is_enabled"), {"ok": False}, "after disabling")


def check_global_shortcut(app):
    answer = app.execute("""
        const host = globalThis.__wrenlowHost;
        globalThis.__shortcutEvents = [];
        const id = host.openChannel((message) => globalThis.__shortcutEvents.push(message));
        return host.invoke('plugin:global-shortcut|register',
                           {shortcuts: ['CommandOrControl+Shift+F'], handler: {__wrenlowChannel: id}})
            .then((value) => ({ok: value}), (error) => ({error}));
    """)
    expect_equal(answer, {"ok": None}, "register")
    subprocess.run(["xdotool", "key", "ctrl+shift+f"], check=True)
    events = app.wait_until("return globalThis.__shortcutEvents.length >= 2 && globalThis.__shortcutEvents")
    expect_equal([(e["shortcut"], e["state"]) for e in events],
                 [("CommandOrControl+Shift+F", "Pressed"), ("CommandOrControl+Shift+F", "Released")],
                 "what the page was told")
    expect_equal(app.invoke("plugin:global-shortcut|unregister", {"shortcuts": ["CommandOrControl+Shift+F"]}),
                 {"ok": None}, "unregister")
    # Once given back, the combination can be taken by another client again.
    subprocess.run(["xdotool", "key", "ctrl+shift+f"], check=True)
    expect_equal(app.execute("return globalThis.__shortcutEvents.length"), 2, "nothing after unregistering")


def check_capabilities(app):
    for name in ("plugin:window|hide", "plugin:updater|check", "plugin:global-shortcut|unregister_all"):
        expect_equal(app.invoke(name), {"error": f"Command {name} not allowed by ACL", "type": "string"}, name)
    expect_equal(app.invoke("plugin:store|clear", {"rid": 1}),
                 {"error": "Command plugin:store|clear not found", "type": "string"}, "granted, not implemented")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    binary = parser.parse_args().binary
    checks = [check_store, lambda app: check_autostart(app, binary), check_global_shortcut, check_capabilities]
    checks[1].__name__ = "check_autostart"
    return run_session_checks(binary, checks)


if __name__ == "__main__":
    sys.exit(main())
