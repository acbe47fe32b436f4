#!/usr/bin/env python3
"""The tracking session inside the real program: the page's landmarker workers load from the
embedded assets (the program's own scheme and policy), and the session tracks the clip camera.
WebKitGTK 2.50 gives workers no WebGL for the runtime to draw frames with (with its
AllowWebGLInWorkers feature, one worker at a time), so the session keeps both landmarkers on the
page's thread there; the test checks that the embedded worker still loads the runtime and a model
under the program's policy, and that the session tracks the clip.

The session is the page's own code, built into the tracking test page's bundle, which the test
runs in the main window through WebDriver; the workers it starts are the program's embedded
worker script, found by name in the front-end folder the program was built from.
"""

import argparse
import glob
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from wrenlow_driver import run_session_checks  # noqa: E402

ARGS = None


def embedded_worker_path():
    workers = glob.glob(os.path.join(ARGS.dist, "assets", "landmarkerWorker-*.js"))
    if len(workers) != 1:
        raise AssertionError(f"expected one landmarker worker in {ARGS.dist}/assets, found {workers!r}")
    return "/assets/" + os.path.basename(workers[0])


def load_tracking_page(app):
    with open(ARGS.page_script, encoding="utf-8") as script:
        source = script.read()
    kind = app.execute(source + "\nreturn typeof globalThis.wrenlowTracking;", timeout=60)
    if kind != "object":
        raise AssertionError(f"the tracking test page did not load: {kind!r}")


def run_clip(app, options, limit_s):
    """Starts a run in the page and waits for its report (a script may only run for 30 s)."""
    app.execute("""globalThis.trackingRun = null;
        globalThis.wrenlowTracking.runClip(arguments[0]).then(
            (run) => { globalThis.trackingRun = run; },
            (error) => { globalThis.trackingRun = {initialized: false, initError: 'run failed: ' + error}; });
        return true;""", options)
    app.wait_until("return globalThis.trackingRun !== null", timeout=limit_s, interval=0.5)
    return app.execute("return globalThis.trackingRun")


def check_the_session_tracks_the_clip(app):
    load_tracking_page(app)
    worker = embedded_worker_path()
    # The limit only matters on a loaded machine; the run ends once 20 frames had a face. The GPU
    # delegate is refused: on this machine's software GL it loads but finds no face.
    run = run_clip(app, {"durationMs": 120000, "workerUrl": worker, "refuseGpu": True,
                         "until": {"faceFrames": 20}}, 300)
    print("tracking in the program:", json.dumps({k: run.get(k) for k in (
        "diagnostics", "placement", "initializeMs", "runMs", "frames", "faceFrames", "faceDetections", "handDetections",
        "faceDetectMedianMs", "handDetectMedianMs", "longestFrameGapMs")}))
    if not run.get("initialized"):
        raise AssertionError(f"initialize failed: {run.get('initError')}")
    failures = []
    if run["placement"] != {"face": "page", "hand": "page"}:
        failures.append(f"landmarkers placed {run['placement']!r}")
    if run["errors"]:
        failures.append(f"frame errors {run['errors']!r}")
    if run["policyViolations"]:
        failures.append(f"policy violations {run['policyViolations']!r}")
    if run["diagnostics"] != [{"faceDelegate": "CPU", "handDelegate": "CPU"}]:
        failures.append(f"diagnostics {run['diagnostics']!r}")
    if not run["reached"]:
        failures.append(f"only {run['faceFrames']} of {run['frames']} frames had a face")
    # Every face detection gives a snapshot, but the one still under way at the stop.
    if run["faceDetections"] - run["frames"] not in (0, 1) or run["handDetections"] == 0:
        failures.append(f"{run['frames']} snapshots, {run['faceDetections']} face and "
                        f"{run['handDetections']} hand detections")
    if not run["timestampsIncrease"] or run["snapshotsAfterStop"] != 0:
        failures.append("snapshots out of order or after stop")
    if set(run["tracksAfterClose"]) != {"ended"}:
        failures.append(f"camera tracks after close {run['tracksAfterClose']!r}")
    if failures:
        raise AssertionError("; ".join(failures))


# The first instance made after arming raises the engine's own out-of-bounds trap from its first
# export called (the runtime's static constructors): a module whose one function loads from beyond
# its memory, (module (memory 1) (func (export "t") i32.const -16 i32.load drop)).
ARM_START_TRAP = """
const binary = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 4, 1, 96, 0, 0, 3, 2, 1, 0, 5, 3, 1, 0, 1, 7, 5, 1, 1,
    116, 0, 0, 10, 10, 1, 8, 0, 65, 112, 40, 2, 0, 26, 11]);
const trap = new WebAssembly.Instance(new WebAssembly.Module(binary)).exports.t;
const instantiate = WebAssembly.instantiate;
const traps = (globalThis.startTraps = []);
let armed = true;
globalThis.disarmStartTrap = () => { WebAssembly.instantiate = instantiate; };
WebAssembly.instantiate = function (source, imports) {
  const made = instantiate.call(WebAssembly, source, imports);
  if (!armed || !(source instanceof WebAssembly.Module)) return made;
  armed = false;
  return made.then((instance) => {
    const exports = {};
    for (const [name, value] of Object.entries(instance.exports)) {
      exports[name] = typeof value !== 'function' ? value : () => {
        try {
          trap();
        } catch (error) {
          traps.push(`${error.name}: ${error.message}`);
          throw error;
        }
      };
    }
    return {exports};
  });
};
return true;
"""


def check_a_runtime_that_traps_as_it_starts_is_made_once_more(app):
    """The engine now and then traps in the runtime's static constructors on a loaded machine: the
    session's runtime traps once, with the engine's real trap, and the session starts all the same."""
    app.execute(ARM_START_TRAP)
    try:
        run = run_clip(app, {"durationMs": 120000, "workerUrl": embedded_worker_path(), "refuseGpu": True,
                             "until": {"faceFrames": 3}}, 300)
    finally:
        traps = app.execute("globalThis.disarmStartTrap(); return globalThis.startTraps")
    if len(traps) != 1 or not traps[0].startswith("RuntimeError: Out of bounds memory access"):
        raise AssertionError(f"traps raised: {traps!r}")
    if not run.get("initialized"):
        raise AssertionError(f"initialize failed after the trap: {run.get('initError')}")
    print("start with one trap:", json.dumps({k: run.get(k) for k in ("initializeMs", "frames", "faceFrames")}),
          flush=True)
    if not run["reached"] or run["errors"]:
        raise AssertionError(f"after the trap: {run['faceFrames']} of {run['frames']} frames had a face, "
                             f"errors {run['errors']!r}")


def check_the_embedded_worker_loads_the_runtime_and_a_model(app):
    """The worker script, the runtime's loader and binary and the face model, all from the
    program's own scheme under its policy: the worker answers its probe and creates a landmarker."""
    app.execute("""globalThis.workerCheck = null;
        const worker = new Worker(arguments[0]);
        const answers = [];
        worker.onerror = (event) => { globalThis.workerCheck = {error: 'worker error: ' + event.message}; };
        worker.onmessage = ({data}) => {
            answers.push(data.type);
            if (data.type === 'probed') {
                worker.postMessage({type: 'create', slot: 1, kind: 'face', fileset: {
                    wasmLoaderPath: new URL('/wrenlow-vision/wasm/vision_wasm_internal.js', location.href).href,
                    wasmBinaryPath: new URL('/wrenlow-vision/wasm/vision_wasm_internal.wasm', location.href).href},
                  options: {baseOptions: {modelAssetPath: new URL('/wrenlow-vision/models/face_landmarker.task',
                    location.href).href, delegate: 'CPU'}, runningMode: 'VIDEO', numFaces: 2,
                    outputFaceBlendshapes: true, outputFacialTransformationMatrixes: true,
                    minFaceDetectionConfidence: 0.52, minFacePresenceConfidence: 0.52, minTrackingConfidence: 0.52}});
            } else {
                globalThis.workerCheck = {answers, failure: data.failure || null};
                worker.terminate();
            }
        };
        worker.postMessage({type: 'probe'});
        return true;""", embedded_worker_path())
    app.wait_until("return globalThis.workerCheck !== null", timeout=240, interval=0.5)
    check = app.execute("return globalThis.workerCheck")
    if check != {"answers": ["probed", "created"], "failure": None}:
        raise AssertionError(f"worker: {check!r}")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--page-script", required=True)
    ARGS = parser.parse_args()
    # The session first: the worker's failed attempt at a WebGL context would leave the page
    # without WebGL.
    return run_session_checks(ARGS.binary, [check_the_session_tracks_the_clip,
                                            check_a_runtime_that_traps_as_it_starts_is_made_once_more,
                                            check_the_embedded_worker_loads_the_runtime_and_a_model])


if __name__ == "__main__":
    sys.exit(main())
