#!/usr/bin/env python3
"""The controller token commands in the real wrenlow-desktop, called from its page through
WebDriver, against a real Secret Service (gnome-keyring-daemon on the private session bus):
a token that could not be read back as the same text is refused at the form check, and the
stored token stays as it was.

Usage: program_test.py --binary PATH   (under tests/support/xsession.sh --dbus)
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from wrenlow_driver import expect, expect_equal, run_session_checks  # noqa: E402

INVALID = {"error": "Invalid Wrenlow controller credential.", "type": "string"}


def start_keyring(home):
    """gnome-keyring-daemon with an unlocked default "login" collection, its files in `home`."""
    run = os.path.join(home, "run")
    os.makedirs(run, mode=0o700, exist_ok=True)
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local/share"),
               XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_RUNTIME_DIR=run)
    env.pop("DISPLAY", None)
    subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"], input=b"test-keyring-password",
                   env=env, stdout=subprocess.DEVNULL, check=True, timeout=30)
    deadline = time.monotonic() + 30
    while True:
        alias = subprocess.run(["gdbus", "call", "--session", "-d", "org.freedesktop.secrets", "-o",
                                "/org/freedesktop/secrets", "-m", "org.freedesktop.Secret.Service.ReadAlias", "default"],
                               capture_output=True, text=True, timeout=10)
        if "collection/login" in alias.stdout:
            return
        if time.monotonic() > deadline:
            raise AssertionError(f"no default login collection: {alias.stdout}{alias.stderr}")
        time.sleep(0.1)


def check_unreadable_tokens_are_refused_and_the_stored_one_kept(app):
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../config/build-settings.json")) as f:
        prefix = json.load(f)["controllerTokenPrefix"]
    token = prefix + "k3p7-stored"
    expect_equal(app.invoke("secure_set_controller_token", {"value": token}), {"ok": None}, "store a token")
    for what, value in (("a NUL inside", prefix + "abc\0def"), ("a NUL at the end", token + "\0"),
                        ("an escape character", prefix + "abc\x1b[0m"), ("a line break", prefix + "abc\ndef")):
        expect_equal(app.invoke("secure_set_controller_token", {"value": value}), INVALID, what)
        expect_equal(app.invoke("secure_get_controller_token"), {"ok": token}, f"the stored token after {what}")
    expect_equal(app.invoke("secure_delete_controller_token"), {"ok": None}, "delete")
    expect_equal(app.invoke("secure_get_controller_token"), {"ok": None}, "read after the delete")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    binary = parser.parse_args().binary
    with tempfile.TemporaryDirectory(prefix="wrenlow-keyring-") as home:
        start_keyring(home)
        return run_session_checks(binary, [check_unreadable_tokens_are_refused_and_the_stored_one_kept])


if __name__ == "__main__":
    sys.exit(main())
