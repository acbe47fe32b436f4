#!/usr/bin/env python3
"""Memory probe of the vision runtime in the real program (never run by the tests).

Starts the test build fresh (connect panel, no self-check), runs web/bench/memory-probe-entry.ts in its
page and reads the web process's PSS by kind (bench/memory_breakdown.py) after every step:
landmarkers created, used on 1280x720 frames and closed on the page; both created in a worker of
the program's own landmarker script and the worker ended; the page's WebGL afterwards.

Scenarios: page, frames (small and full-size frames), worker, module (the compiled runtime alone),
all (page, frames, worker); opening (connect, the self-check, 20 s after it) and opening-no-check
(the same for a build whose runTrackingSelfCheck returns at once: what the connected page itself
takes, the reference for the self-check's own share).

Usage: bench/memory_probe.py [--build BUILD_DIR | --program PATH] [--scenario NAME]
It re-runs itself inside tests/integration/account/with_stand_in.sh, as the opening benchmark does.
"""

import argparse
import glob
import json
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
sys.path.insert(0, os.path.join(ROOT, "bench"))
from memory_breakdown import anonymous_mib, breakdown_mib, web_processes  # noqa: E402
from process_memory import descendants, pss_mib  # noqa: E402
from wrenlow_driver import WrenlowSession  # noqa: E402

CONNECT_PANEL = "return !!document.querySelector('.connect-panel')"
STEP = """globalThis.probeAnswer = undefined;
Promise.resolve().then(() => globalThis.wrenlowProbe[arguments[0]](...arguments[1])).then(
  (value) => { globalThis.probeAnswer = {ok: value === undefined ? null : value}; },
  (error) => { globalThis.probeAnswer = {error: String(error && error.message || error)}; });
return true;"""


class Probe:
    def __init__(self, app):
        self.app = app
        self.rows = []

    def memory(self):
        pid = self.app.app_pid()
        total, _ = pss_mib(pid)
        web = web_processes(descendants(pid))
        kinds = breakdown_mib(web)
        kinds["anonymous"] = anonymous_mib(web)
        return total, kinds

    def record(self, label, answer=None):
        total, kinds = self.memory()
        row = {"step": label, "pssMiB": total, "web": kinds, "answer": answer}
        self.rows.append(row)
        print(json.dumps(row), flush=True)

    def step(self, name, *args, label=None, settle=2.0):
        self.app.execute(STEP, name, list(args))
        self.app.wait_until("return globalThis.probeAnswer !== undefined", timeout=300, interval=0.05)
        answer = self.app.execute("return globalThis.probeAnswer")
        time.sleep(settle)
        self.record(label or f"{name}{tuple(args)}", answer)
        return answer


def fresh(binary, source):
    app = WrenlowSession(binary, isolate_home=False, start_timeout=120, command_timeout=300)
    app.start()
    app.wait_until(CONNECT_PANEL, timeout=120)
    time.sleep(2)
    app.execute(source + "\nreturn typeof globalThis.wrenlowProbe;", timeout=60)
    return app


def page_scenario(binary, source):
    app = fresh(binary, source)
    try:
        probe = Probe(app)
        probe.record("fresh start, probe loaded")
        probe.step("createInPage", "face")
        probe.step("createInPage", "hand")
        probe.step("detectInPage", 30)
        probe.step("closeInPage")
        time.sleep(18)
        probe.record("20 s after closing")
        probe.step("churn", 300)
        probe.step("createInPage", "face")
        probe.step("createInPage", "hand")
        probe.step("detectInPage", 30)
        probe.step("closeInPage")
    finally:
        app.stop()


def worker_scenario(binary, source, worker_url):
    app = fresh(binary, source)
    try:
        probe = Probe(app)
        probe.record("fresh start, probe loaded")
        probe.step("createInWorker", worker_url, ["face", "hand"])
        probe.step("terminateWorker", settle=3)
        time.sleep(17)
        probe.record("20 s after ending the worker")
        probe.step("pageWebGl")
        probe.step("createInPage", "face")
        probe.step("createInPage", "hand")
        probe.step("detectInPage", 30)
        probe.step("closeInPage")
    finally:
        app.stop()


def frames_scenario(binary, source):
    """The same landmarkers fed small frames, then full-size ones; compiling alone first."""
    app = fresh(binary, source)
    try:
        probe = Probe(app)
        probe.record("fresh start, probe loaded")
        probe.step("compileOnly")
        probe.step("createInPage", "face")
        probe.step("createInPage", "hand")
        probe.step("detectInPage", 30, 640, 360)
        probe.step("detectInPage", 30, 640, 360)
        probe.step("detectInPage", 30, 1280, 720)
        probe.step("detectInPage", 30, 1280, 720)
        probe.step("detectInPage", 30, 640, 360)
    finally:
        app.stop()


def module_scenario(binary, source):
    """What the compiled runtime alone keeps on the page, after collections."""
    app = fresh(binary, source)
    try:
        probe = Probe(app)
        probe.record("fresh start, probe loaded")
        probe.step("compileOnly")
        time.sleep(18)
        probe.record("20 s after compiling")
        probe.step("churn", 300, settle=5)
        probe.step("churn", 300, settle=5)
    finally:
        app.stop()


def threads(app):
    names = {}
    for pid in web_processes(descendants(app.app_pid())):
        for task in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{task}/comm") as f:
                    name = f.read().strip()
            except OSError:
                continue
            names[name] = names.get(name, 0) + 1
    return names


def opening_scenario(binary, source, engine=True):
    """The self-check as the program runs it at connection, and what stays of it; engine=False
    for a build whose self-check does nothing (what the connected page itself takes)."""
    sys.path.insert(0, os.path.join(ROOT, "tests", "integration", "account"))
    from account_test import click
    app = fresh(binary, source)
    try:
        probe = Probe(app)
        probe.record("connect panel", threads(app))
        click(app, "Connect Wrenlow")
        ready = "const s = document.querySelector('section[aria-label=\"Wrenlow setup status\"]'); return !!s && s.textContent.includes('Ready ✓');"
        deadline = time.monotonic() + 300
        peak = 0
        while not app.execute(ready) and time.monotonic() < deadline:
            peak = max(peak, sum(threads(app).values()))
            time.sleep(0.2)
        probe.record("at READY", {"threads": threads(app), "most threads while checking": peak})
        time.sleep(20)
        probe.record("20 s after READY", threads(app))
        app.execute(source + "\nreturn typeof globalThis.wrenlowProbe;", timeout=60)
        probe.step("churn", 300, settle=10)
    finally:
        app.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--scenario", default="all")
    parser.add_argument("--program", help="the program to probe instead of BUILD_DIR's")
    parser.add_argument("--binary")
    parser.add_argument("--service")
    parser.add_argument("--links")
    options = parser.parse_args()
    if not options.binary:
        binary = os.path.join(options.build, "wrenlow-desktop")
        runner = os.path.join(ROOT, "tests", "integration", "account", "with_stand_in.sh")
        xsession = os.path.join(ROOT, "tests", "support", "xsession.sh")
        return subprocess.call([runner, options.program or binary, xsession, os.path.abspath(__file__), "--scenario", options.scenario])

    script = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"memory-probe-{os.getpid()}", "memory-probe.js")
    subprocess.run(["node", os.path.join(ROOT, "web", "bench", "memory-probe.mjs"), script], cwd=os.path.join(ROOT, "web"),
                   check=True)
    with open(script, encoding="utf-8") as f:
        source = f.read()
    worker_url = "/" + os.path.relpath(glob.glob(os.path.join(ROOT, "dist", "assets", "landmarkerWorker-*.js"))[0],
                                       os.path.join(ROOT, "dist"))
    print(f"load average {os.getloadavg()}", flush=True)
    if options.scenario in ("page", "all"):
        page_scenario(options.binary, source)
    if options.scenario == "module":
        module_scenario(options.binary, source)
    if options.scenario == "opening":
        opening_scenario(options.binary, source)
    if options.scenario == "opening-no-check":
        opening_scenario(options.binary, source, engine=False)
    if options.scenario in ("frames", "all"):
        frames_scenario(options.binary, source)
    if options.scenario in ("worker", "all"):
        worker_scenario(options.binary, source, worker_url)
    print(f"load average {os.getloadavg()}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
