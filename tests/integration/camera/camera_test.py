#!/usr/bin/env python3
"""The real program's page gets a live video track from a camera (the clip camera of the test)."""

import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from wrenlow_driver import run_session_checks  # noqa: E402


def check_the_page_opens_the_camera(app):
    answer = app.execute("""return navigator.mediaDevices.getUserMedia({video: true}).then(stream => {
        const tracks = stream.getVideoTracks();
        const seen = {count: tracks.length, label: tracks[0] && tracks[0].label, state: tracks[0] && tracks[0].readyState};
        tracks.forEach(track => track.stop());
        return seen;
    }).catch(e => 'refused: ' + e.name + ': ' + e.message)""", timeout=30)
    if answer != {"count": 1, "label": "Clip Camera", "state": "live"}:
        raise AssertionError(f"camera: {answer!r}")


def check_the_camera_is_listed(app):
    kinds = app.execute("""return navigator.mediaDevices.enumerateDevices()
        .then(devices => devices.filter(d => d.kind === 'videoinput').map(d => d.label))""")
    if kinds != ["Clip Camera"]:
        raise AssertionError(f"video inputs: {kinds!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    return run_session_checks(parser.parse_args().binary,
                              [check_the_page_opens_the_camera, check_the_camera_is_listed])


if __name__ == "__main__":
    sys.exit(main())
