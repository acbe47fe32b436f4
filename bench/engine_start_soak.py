#!/usr/bin/env python3
"""Engine-start soak of the real program (never run by the tests): how often the vision runtime
fails to start in the program's web view.

Two loops, each in the real program under WebDriver:
  * raw: the vision runtime alone, as the page's loader makes it: the binary compiled once, then
    instantiated and its static constructors run (the runtime's factory), ROUNDS times in a row on
    the page's thread, keeping KEEP instances alive at a time (as landmarkers not yet collected
    keep theirs). Counts the instantiations that fail and their messages.
  * starts: the page's own engine starts: the page reloaded (its start-up self-check loads the
    runtime and both models in a worker), then a recalibration started on the page's thread until
    "Calibration ready" or the failure banner. Needs the stand-in session (stand_in_session.sh).

JSC_* variables in the environment reach the web process (e.g. JSC_useWasmFastMemory=0).

Usage:
  bench/engine_start_soak.py raw --program BIN [--rounds N] [--keep K] [--build simd|nosimd] [--restarts R]
  tests/support/stand_in_session.sh CLIPCAM XSESSION -- bench/engine_start_soak.py starts --program BIN
      --web WEB [--rounds N] [--restart-every K]
"""

import argparse
import json
import os
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from wrenlow_driver import WrenlowSession, wait_for  # noqa: E402

RUNTIME_FAILURE = "could not start its local MediaPipe runtime"

RAW_LOOP = """
const [rounds, keep, build, workerScript, concurrent] = arguments;
const done = arguments[arguments.length - 1];
const root = '/wrenlow-vision/wasm/';
const name = build === 'nosimd' ? 'vision_wasm_nosimd_internal' : 'vision_wasm_internal';
(async () => {
  const factories = (globalThis.__soakFactories ??= {});
  if (!factories[name]) {
    // Each build's loader declares the same global: load it and take it before the next one.
    delete globalThis.ModuleFactory;
    await new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = root + name + '.js';
      script.onload = resolve;
      script.onerror = () => reject(new Error('loader did not load'));
      document.head.append(script);
    });
    factories[name] = globalThis.ModuleFactory;
  }
  const factory = factories[name];
  const compiled = await WebAssembly.compileStreaming(fetch(root + name + '.wasm'));
  const held = [];
  const failures = [];
  const times = [];
  const absolute = (path) => new URL(path, location.href).href;
  const fileset = { wasmLoaderPath: absolute(root + name + '.js'), wasmBinaryPath: absolute(root + name + '.wasm') };
  const modelOptions = (kind) => ({
    baseOptions: { modelAssetPath: absolute(`/wrenlow-vision/models/${kind}_landmarker.task`), delegate: 'CPU' },
    runningMode: 'VIDEO',
    ...(kind === 'face'
      ? { numFaces: 1, outputFaceBlendshapes: true, outputFacialTransformationMatrixes: true,
          minFaceDetectionConfidence: 0.5, minFacePresenceConfidence: 0.5, minTrackingConfidence: 0.5 }
      : { numHands: 1, minHandDetectionConfidence: 0.5, minHandPresenceConfidence: 0.5, minTrackingConfidence: 0.5 }),
  });
  // The self-check's sequence: a worker given the page's compiled runtime creates both landmarkers,
  // closes them and is terminated; the page's instantiation follows at once.
  async function checkInWorker() {
    const worker = new Worker(workerScript, { name: 'soak-check' });
    const replies = [];
    let wake = null;
    worker.onmessage = ({ data }) => { replies.push(data); wake?.(); };
    worker.onerror = (event) => { replies.push({ type: 'error', message: event.message }); wake?.(); };
    const reply = async (matches) => {
      for (;;) {
        const found = replies.find(matches);
        if (found) return found;
        await new Promise((resolve) => (wake = resolve));
      }
    };
    worker.postMessage({ type: 'probe' });
    const probed = await reply((r) => r.type === 'probed' || r.type === 'error');
    if (!probed.webgl) { worker.terminate(); throw new Error('worker cannot draw: ' + JSON.stringify(probed)); }
    const slots = [];
    for (const [slot, kind] of [[1, 'face'], [2, 'hand']]) {
      worker.postMessage({ type: 'create', slot, kind, fileset, options: modelOptions(kind), runtime: compiled });
      const created = await reply((r) => r.slot === slot || r.type === 'error');
      if (created.type !== 'created') {
        worker.terminate();
        return 'worker: ' + JSON.stringify(created.failure || created);
      }
      slots.push(slot);
    }
    for (const slot of slots) worker.postMessage({ type: 'close', slot });
    worker.terminate();
    return null;
  }
  const inPage = () =>
    factory({
      locateFile: (file) => root + file,
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports).then((made) => receive(made, compiled));
        return {};
      },
      print: () => {},
      printErr: () => {},
    });
  const message = (error) => String((error && error.message) || error);
  for (let i = 0; i < rounds; i++) {
    const began = performance.now();
    try {
      if (workerScript && !concurrent) {
        const failed = await checkInWorker();
        if (failed) failures.push({ round: i, message: failed });
      }
      // Concurrent: the worker's creations and the page's instantiation at the same time.
      const [instance, failed] = await Promise.all([
        inPage(),
        workerScript && concurrent ? checkInWorker().catch(message) : null,
      ]);
      if (failed) failures.push({ round: i, message: failed });
      held.push(instance);
      if (held.length > keep) held.shift();
    } catch (error) {
      failures.push({ round: i, message: message(error) });
    }
    times.push(performance.now() - began);
  }
  times.sort((a, b) => a - b);
  done({ failures, median: times[times.length >> 1], worst: times[times.length - 1] });
})().catch((error) => done({ error: String(error) }));
"""

MOMENT = """
const text = document.body ? document.body.innerText : '';
if (text.includes(arguments[0])) {
  const banner = [...document.querySelectorAll('[role=alert], .banner, .error-banner')]
      .map((node) => node.textContent).find((t) => t.includes(arguments[0]));
  const at = text.indexOf('Wrenlow tracking engine');
  return 'FAILED ' + (banner || text.slice(at, at + 300));
}
const overlay = document.querySelector('.runtime-startup');
if (overlay) return `${overlay.querySelector('p')?.textContent} ${overlay.querySelector('b')?.textContent}`;
return document.querySelector('.desktop-calibration-dock') ? 'dock' : 'idle';
"""
RECALIBRATE = "//article[contains(@class,'panel')]//button[normalize-space()='Recalibrate']"
BUTTON_READY = """
const found = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null);
return !!found.singleNodeValue && !found.singleNodeValue.disabled;
"""


def worker_script(options):
    """The page's own landmarker worker, as its build named it, or None for the page alone."""
    if not options.worker:
        return None
    assets = os.path.join(ROOT, "dist", "assets")
    return "/assets/" + next(name for name in os.listdir(assets) if name.startswith("landmarkerWorker-"))


def raw(options):
    total, failed, messages = 0, 0, {}
    for restart in range(options.restarts):
        with WrenlowSession(options.program, start_timeout=90, command_timeout=600) as app:
            app.wait_until("return document.readyState === 'complete'", timeout=60)
            app._command("POST", "timeouts", {"script": 3_600_000})
            began = time.monotonic()
            answer = app.execute_async(RAW_LOOP, options.rounds, options.keep, options.build, worker_script(options),
                                       options.concurrent, timeout=3600)
            if "error" in answer:
                print(f"restart {restart}: loop error {answer['error']}", flush=True)
                continue
            total += options.rounds
            failed += len(answer["failures"])
            for failure in answer["failures"]:
                messages[failure["message"]] = messages.get(failure["message"], 0) + 1
            print(f"restart {restart}: {len(answer['failures'])}/{options.rounds} failed "
                  f"(median {answer['median']:.0f} ms, worst {answer['worst']:.0f} ms, "
                  f"{time.monotonic() - began:.0f} s) first at "
                  f"{[f['round'] for f in answer['failures']][:5]}", flush=True)
            if options.log:
                with open(options.log, "a") as log:
                    log.write(app.output())
    print(json.dumps({"mode": "raw", "worker": options.worker, "concurrent": options.concurrent,
                      "build": options.build, "keep": options.keep, "total": total,
                      "failed": failed, "messages": messages,
                      "jsc": {k: v for k, v in os.environ.items() if k.startswith("JSC_")}}), flush=True)


def starts(options):
    from connected_program import STORE_LOCAL_RECORD, complete_calibration  # noqa: E402
    from stand_in import CAMERA_OF_PAGE, StandIn  # noqa: E402

    service = StandIn(options.web, os.environ.get("WRENLOW_SESSION_TMP", "/tmp"))
    results = {"checks": 0, "check_failed": 0, "starts": 0, "start_failed": 0, "messages": {}, "start_s": []}
    app = None

    def launch():
        session = WrenlowSession(options.program, args=("--automation", "--keep-storage"), isolate_home=False,
                                 env={"CLIPCAM_FILES": os.environ["CLIPCAM_FILES"]},
                                 start_timeout=90, command_timeout=60)
        session.start()
        session.wait_until("return document.readyState === 'complete'", timeout=60)
        return session

    def note(failure):
        results["messages"][failure] = results["messages"].get(failure, 0) + 1

    def settle(what, done_when, timeout):
        return wait_for(what, lambda: (lambda m: m if m and (m.startswith("FAILED") or done_when(m)) else None)(
            app.execute(MOMENT, RUNTIME_FAILURE, timeout=10)), timeout, 0.05)

    try:
        app = launch()
        token = service.request("POST", "/__control/token", {"installationId": "soak"})["token"]
        wait_for("the token to be stored", lambda: app.invoke("secure_set_controller_token", {"value": token}), 300)
        camera = wait_for("the camera's key", lambda: app.execute(CAMERA_OF_PAGE, timeout=30), 300)
        app.execute(STORE_LOCAL_RECORD, complete_calibration(camera))
        for round_ in range(options.rounds):
            if round_ and options.restart_every and round_ % options.restart_every == 0:
                app.stop()
                app = launch()
            else:
                app.execute("location.reload(); return true")
                wait_for("the page to load again",
                         lambda: app.execute("return document.readyState === 'complete'"), 60)
            # The self-check: Recalibrate is offered once it has loaded the engine in its worker.
            results["checks"] += 1
            shown = wait_for("the self-check", lambda: (lambda failed: failed or (
                app.execute(BUTTON_READY, RECALIBRATE) and "ready"))(
                (lambda m: m if m.startswith("FAILED") else None)(app.execute(MOMENT, RUNTIME_FAILURE))), 300, 0.1)
            if shown.startswith("FAILED"):
                results["check_failed"] += 1
                note("check: " + shown)
                print(f"round {round_}: self-check {shown}", flush=True)
                continue
            element = app._command("POST", "element", {"using": "xpath", "value": RECALIBRATE})
            app._command("POST", f"element/{next(iter(element.values()))}/click", {})
            began = time.monotonic()
            results["starts"] += 1
            shown = settle("the start", lambda m: "Calibration ready" in m or m == "dock", 300)
            if shown.startswith("FAILED"):
                results["start_failed"] += 1
                note("start: " + shown)
                print(f"round {round_}: start {shown}", flush=True)
            else:
                results["start_s"].append(round(time.monotonic() - began, 2))
                print(f"round {round_}: started in {results['start_s'][-1]} s", flush=True)
            if round_ % 10 == 9:
                print(f"round {round_}: {results['check_failed']}/{results['checks']} checks, "
                      f"{results['start_failed']}/{results['starts']} starts failed", flush=True)
    finally:
        if app:
            app.stop()
        service.stop()
    times = sorted(results.pop("start_s"))
    results["start_median_s"] = times[len(times) // 2] if times else None
    results["jsc"] = {k: v for k, v in os.environ.items() if k.startswith("JSC_")}
    print(json.dumps(results), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=("raw", "starts"))
    parser.add_argument("--program", required=True)
    parser.add_argument("--web", default=os.path.join(ROOT, "web"))
    parser.add_argument("--rounds", type=int, default=50)
    parser.add_argument("--keep", type=int, default=2)
    parser.add_argument("--build", choices=("simd", "nosimd"), default="simd")
    parser.add_argument("--restarts", type=int, default=1)
    parser.add_argument("--worker", action="store_true", help="raw: the self-check's worker before each round")
    parser.add_argument("--concurrent", action="store_true", help="raw: the worker's creations beside the page's")
    parser.add_argument("--log", help="raw: append the program's output (JSC's logs among it) to this file")
    parser.add_argument("--restart-every", type=int, default=0)
    options = parser.parse_args()
    (raw if options.mode == "raw" else starts)(options)


if __name__ == "__main__":
    main()
