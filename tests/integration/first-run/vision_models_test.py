#!/usr/bin/env python3
"""Where the build takes the vision models from, as a newcomer meets it at configure time: a folder
without them is an error that names every missing file before anything is built, and a folder
named again (in the environment or with -D) is what the same build folder uses from then on.

Usage: vision_models_test.py --source REPO --models FOLDER (FOLDER holds both models)
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from wrenlow_driver import expect, expect_equal  # noqa: E402

MODELS = ("face_landmarker.task", "hand_landmarker.task")


def configure(source, build, env_models=None, define=None):
    env = {k: v for k, v in os.environ.items() if k != "WRENLOW_VISION_MODELS"}
    if env_models is not None:
        env["WRENLOW_VISION_MODELS"] = env_models
    command = ["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DWRENLOW_BUILD_TESTS=OFF", "-DWRENLOW_AUTOMATION=OFF"]
    if define is not None:
        command.append(f"-DWRENLOW_VISION_MODELS={define}")
    done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=600)
    return done.returncode, done.stdout + done.stderr


def cached_folder(build):
    for line in open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8"):
        if line.startswith("WRENLOW_VISION_MODELS:"):
            return line.split("=", 1)[1].strip()
    return None


def folder_with(scratch, name, models, real):
    folder = os.path.join(scratch, name)
    os.makedirs(folder)
    for model in models:
        os.symlink(os.path.join(real, model), os.path.join(folder, model))
    return folder


def run(source, real):
    scratch = tempfile.mkdtemp(prefix="wrenlow-models-")
    try:
        build = os.path.join(scratch, "build")
        empty = folder_with(scratch, "empty", (), real)
        face_only = folder_with(scratch, "face-only", MODELS[:1], real)
        complete = folder_with(scratch, "complete", MODELS, real)

        for how, env_models, define, folder, missing in [
            ("the environment names a folder without models", empty, None, empty, MODELS),
            ("a -D names a folder with the face model only", None, face_only, face_only, MODELS[1:]),
        ]:
            status, output = configure(source, build, env_models, define)
            expect(status != 0, f"{how}: configure fails")
            flat = " ".join(output.split())
            for model in MODELS:
                named = f"{folder}/{model}" in flat
                expect_equal(named, model in missing, f"{how}: the error names {model} exactly when it is missing:\n{output}")
            expect("WRENLOW_VISION_MODELS" in output, f"{how}: the error says how to name the folder:\n{output}")
            expect(not os.path.exists(os.path.join(build, "build.ninja")), f"{how}: nothing to build is written")
        print("ok   a folder without the models is a configure error naming every missing file", flush=True)

        # The advice followed in the same build folder: the environment now names the complete
        # folder, which wins over the folder the cache kept from the -D before.
        status, output = configure(source, build, complete)
        expect_equal(status, 0, f"configure with the models named in the environment:\n{output[-3000:]}")
        expect_equal(cached_folder(build), complete, "the environment's folder is used")
        status, output = configure(source, build, complete)
        expect_equal((status, cached_folder(build)), (0, complete), "configured again, the same folder")
        other = folder_with(scratch, "other", MODELS, real)
        status, output = configure(source, build, complete, define=other)
        expect_equal((status, cached_folder(build)), (0, other), "a -D wins over an unchanged environment")
        status, output = configure(source, build, complete)
        expect_equal((status, cached_folder(build)), (0, other), "and is kept while the environment does not change")
        with open(os.path.join(build, "page-service-url.txt"), encoding="utf-8") as f:
            expect(other in f.read().splitlines(), "the page's build is told of the folder, so it runs again")
        print("ok   a folder named again (environment or -D) is the one the build folder uses", flush=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--models", required=True)
    options = parser.parse_args()
    try:
        run(options.source, options.models)
    except Exception:
        print(f"FAIL\n{traceback.format_exc()}", flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
