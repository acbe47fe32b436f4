#!/usr/bin/env python3
"""Start-up and IPC benchmark of the real program (never run by the tests).

Measures, in one run:
  * the time from process start to the page's first answered IPC call, for wrenlow-desktop and
    for a bare WebKitGTK window showing the same embedded page (bench/bare_webview), both
    started by WebKitWebDriver the same way: time zero is the New Session request (the driver
    spawns the program at once), the end is the first poll (every 2 ms) that finds the page's
    script running (the controller's top bar drawn) and a `desktop_platform` call made from the
    page answered "linux";
  * the round trip of `desktop_platform` from the page through the bridge and the dispatcher and
    back (p50 and p99 of 1,000 sequential calls, timed in the page with performance.now()).

Usage: bench/startup_bench.py [--build BUILD_DIR] [--runs N]
Without a DISPLAY it re-runs itself inside tests/support/xsession.sh.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
import wrenlow_driver  # noqa: E402
from wrenlow_driver import WrenlowSession  # noqa: E402

ANSWERED = """return !!document.querySelector('.topbar')
    && globalThis.__wrenlowHost.invoke('desktop_platform', {}).then(answer => answer === 'linux');"""

ROUND_TRIPS = """
const done = arguments[arguments.length - 1];
(async () => {
  const host = globalThis.__wrenlowHost;
  for (let i = 0; i < 50; i++) await host.invoke('desktop_platform', {});
  const times = [];
  const first = performance.now();
  for (let i = 0; i < arguments[0]; i++) {
    const start = performance.now();
    await host.invoke('desktop_platform', {});
    times.push(performance.now() - start);
  }
  done({times, total: performance.now() - first});
})().catch(error => done({error: String(error)}));
"""


def time_to_first_answer(binary, browser_name):
    wrenlow_driver.BROWSER_NAME = browser_name
    session = WrenlowSession(binary, start_timeout=60)
    started = time.monotonic()
    with session:
        session.wait_until(ANSWERED, timeout=60, interval=0.002)
        elapsed = time.monotonic() - started
        session.delete_session()
        session.wait_for_exit(timeout=15)
    return elapsed


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--calls", type=int, default=1000)
    options = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        xsession = os.path.join(ROOT, "tests", "support", "xsession.sh")
        return subprocess.call([xsession, "--", sys.executable, *sys.argv])

    program = os.path.join(options.build, "wrenlow-desktop")
    bare = os.path.join(options.build, "bench", "bare_webview", "wrenlow-bare-webview")
    results = {"wrenlow-desktop": [], "bare WebKitGTK window": []}
    for _ in range(options.runs):  # interleaved, so both see the same machine state
        results["wrenlow-desktop"].append(time_to_first_answer(program, "wrenlow-desktop"))
        results["bare WebKitGTK window"].append(time_to_first_answer(bare, "wrenlow-bare-webview"))

    print(f"start to first answered IPC call ({options.runs} runs each, seconds)")
    for name, values in results.items():
        print(f"  {name:24} median {statistics.median(values):.3f}  min {min(values):.3f}  max {max(values):.3f}")

    wrenlow_driver.BROWSER_NAME = "wrenlow-desktop"
    with WrenlowSession(program) as app:
        app.wait_until(ANSWERED, timeout=60)
        answer = app.execute_async(ROUND_TRIPS, options.calls, timeout=120)
        if "error" in answer:
            raise SystemExit(f"round trips failed: {answer['error']}")
        times = answer["times"]
        app.delete_session()
        app.wait_for_exit()
    # The page's clock is coarse (WebKit rounds performance.now() to whole milliseconds), so the
    # mean of the whole series is given beside the percentiles.
    print(f"desktop_platform round trip ({len(times)} calls, ms): p50 {percentile(times, 0.5):.3f}"
          f"  p99 {percentile(times, 0.99):.3f}  max {max(times):.3f}  mean {answer['total'] / len(times):.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
