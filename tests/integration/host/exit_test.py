#!/usr/bin/env python3
"""The real wrenlow-desktop ends at once when asked to, even while a background task waits on the
network: an update check against a server that accepts the connection and never answers is
abandoned, not waited for (its transfer would only give up after its own 15 s bound).

Usage: exit_test.py --binary PATH   (under tests/support/xsession.sh)
"""

import argparse
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from wrenlow_driver import WrenlowSession, expect, expect_equal, run_checks, wait_for  # noqa: E402

# How long the update transfer waits for a server that sends nothing before it gives up.
TRANSFER_BOUND_S = 15


class SilentServer:
    """Accepts connections and holds them open without a byte: a stalled update service."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen()
        self.port = self.listener.getsockname()[1]
        self.held = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.held.append(connection)

    def close(self):
        self.listener.close()
        for connection in self.held:
            connection.close()


def check_quit_while_an_update_check_stalls(binary):
    server = SilentServer()
    env = {"WRENLOW_TEST_UPDATE_ENDPOINT": f"https://127.0.0.1:{server.port}/latest.json",
           "WRENLOW_TEST_UPDATER_PUBLIC_KEY": "a key the check never gets to use"}
    try:
        with WrenlowSession(binary, env=env) as app:
            app.wait_until("return document.readyState === 'complete'", timeout=30)
            app.execute("globalThis.__wrenlowHost.invoke('check_for_update', {}); return null;")
            wait_for("the update check connected to the silent server", lambda: server.held, timeout=30)
            # The program may end before an answer travels back: the page asks once the driver has its own.
            app.execute_async("""
                arguments[arguments.length - 1](null);
                setTimeout(() => globalThis.__wrenlowHost.invoke('quit_app', {}), 50);""")
            asked = time.monotonic()
            status = app.wait_for_exit(timeout=4 * TRANSFER_BOUND_S)
            waited = time.monotonic() - asked
            expect_equal(status, 0, "exit status")
            expect(waited < TRANSFER_BOUND_S,
                   f"the program ended {waited:.1f} s after quit_app: it waited for the stalled check")
    finally:
        server.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    binary = parser.parse_args().binary
    failures = run_checks([("check_quit_while_an_update_check_stalls",
                            lambda: check_quit_while_an_update_check_stalls(binary))])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
