#!/usr/bin/env python3
"""Opening benchmark of the real program (never run by the tests).

Measures, with the test build of the program (its page talks to the local stand-in service):
  * the time from process start to the tracking self-check's READY, on a start with a stored
    token: time zero is the New Session request (WebKitWebDriver spawns the program at once), the
    end is the first poll (every 20 ms) that finds "Ready ✓" in the setup strip, that is once the
    vision runtime is compiled and both models are loaded;
  * the memory of the program: PSS of the host process and of every process it started (the web
    and network processes), once before the self-check (a fresh start, connect panel on screen)
    and 20 s after the self-check (camera off all along), plus right after READY to show what
    the self-check's closed session gave back.

Usage: bench/opening_bench.py [--build BUILD_DIR] [--runs N]
It re-runs itself inside tests/integration/account/with_stand_in.sh (private X, bus, keyring and
stand-in service).
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
sys.path.insert(0, os.path.join(ROOT, "tests", "integration", "account"))
from process_memory import descendants, pss_mib  # noqa: E402
sys.path.insert(0, os.path.join(ROOT, "bench"))
from memory_breakdown import anonymous_mib, breakdown_mib, largest_mappings, web_processes  # noqa: E402
from wrenlow_driver import WrenlowSession  # noqa: E402

READY = """
const strip = document.querySelector('section[aria-label="Wrenlow setup status"]');
return !!strip && strip.textContent.includes('Ready ✓');"""
CONNECT_PANEL = "return !!document.querySelector('.connect-panel')"
CONNECTED = "return document.querySelector('.connection')?.classList.contains('ok') === true"


def session(binary):
    return WrenlowSession(binary, isolate_home=False, start_timeout=120, command_timeout=120)


def program_pid(app):
    """The program itself: record-exit.sh writes its pid, the driver's child is the wrapper."""
    pid = app.app_pid()
    if pid is None:
        raise RuntimeError("the program's pid was not recorded")
    return pid


def fresh_start_and_pair(binary):
    from account_test import click  # the same click as the end-to-end test

    with session(binary) as app:
        app.wait_until(CONNECT_PANEL, timeout=120)
        time.sleep(2)  # let the page settle before reading memory
        def kinds():
            # Anonymous memory beside PSS: the share of the libraries in PSS moves with whatever
            # else runs on the machine and maps them.
            processes = descendants(program_pid(app))
            web = web_processes(processes)
            return {**breakdown_mib(web), "anonymous": anonymous_mib(web), "program's anonymous": anonymous_mib(processes)}
        before, before_parts = pss_mib(program_pid(app))
        before_kinds = kinds()
        click(app, "Connect Wrenlow")
        app.wait_until(READY, timeout=300, interval=0.02)
        at_ready, _ = pss_mib(program_pid(app))
        ready_kinds = kinds()
        for pid in web_processes(descendants(program_pid(app))):
            print("largest mappings at READY:", largest_mappings(pid), flush=True)
        time.sleep(20)
        after, after_parts = pss_mib(program_pid(app))
        after_kinds = kinds()
        app.delete_session()
        app.wait_for_exit(timeout=30)
    return before, before_parts, at_ready, after, after_parts, (before_kinds, ready_kinds, after_kinds)


def timed_start(binary):
    app = session(binary)
    started = time.monotonic()
    with app:
        app.wait_until(CONNECTED, timeout=120, interval=0.02)
        connected = time.monotonic() - started
        app.wait_until(READY, timeout=300, interval=0.02)
        ready = time.monotonic() - started
        app.delete_session()
        app.wait_for_exit(timeout=30)
    return connected, ready


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--binary")
    parser.add_argument("--service")
    parser.add_argument("--links")
    options = parser.parse_args()
    if not options.binary:
        binary = os.path.join(options.build, "wrenlow-desktop")
        runner = os.path.join(ROOT, "tests", "integration", "account", "with_stand_in.sh")
        xsession = os.path.join(ROOT, "tests", "support", "xsession.sh")
        return subprocess.call([runner, binary, xsession, os.path.abspath(__file__), "--runs", str(options.runs)])

    before, before_parts, at_ready, after, after_parts, kinds = fresh_start_and_pair(options.binary)
    starts = [timed_start(options.binary) for _ in range(options.runs)]
    ready = [r for _, r in starts]
    connected = [c for c, _ in starts]
    print(f"process start to connected:       median {statistics.median(connected):.2f} s "
          f"(min {min(connected):.2f}, max {max(connected):.2f}, {len(starts)} starts)")
    print(f"process start to self-check READY: median {statistics.median(ready):.2f} s "
          f"(min {min(ready):.2f}, max {max(ready):.2f})")
    print(f"PSS before the self-check:  {before:.1f} MiB {before_parts}")
    print(f"PSS at READY:               {at_ready:.1f} MiB")
    print(f"PSS 20 s after the check:   {after:.1f} MiB {after_parts}")
    for label, figures in zip(("before the check", "at READY", "20 s after"), kinds):
        print(f"web process by kind, {label}: {figures}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
