"""The web service stand-in of web/dev-service for tests of the real program, and small helpers
those tests share: waiting for a condition, the clip camera's key as the page computes it, and
which processes hold a file open (the clip camera keeps its clip open while it streams)."""

import json
import os
import secrets
import subprocess
import tempfile
import urllib.request

from wrenlow_driver import expect, wait_for  # noqa: F401 (the tests take them from here)

SERVICE = "http://127.0.0.1:3000"
APP_ORIGIN = "wrenlow://localhost"
WEB_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web")
# The file holding the stand-in's steering secret, for test scripts that did not start it themselves.
CONTROL_SECRET_FILE_VARIABLE = "WRENLOW_CONTROL_SECRET_FILE"


def new_control_secret(folder):
    """A fresh steering secret in a file only this user can read; the file's path. The stand-in
    gets it as `--control-secret-file PATH` and then answers /__control/* only with it."""
    descriptor, path = tempfile.mkstemp(prefix="control-secret-", dir=folder)  # mode 600
    with os.fdopen(descriptor, "w") as file:
        file.write(secrets.token_urlsafe(32) + "\n")
    return path


def control_headers(secret_file=None):
    """The authorization the stand-in's steering API asks for: the secret in `secret_file`, by
    default the file WRENLOW_CONTROL_SECRET_FILE names."""
    path = secret_file or os.environ.get(CONTROL_SECRET_FILE_VARIABLE)
    if not path:
        raise AssertionError(f"no steering secret: {CONTROL_SECRET_FILE_VARIABLE} is not set")
    with open(path, encoding="utf-8") as file:
        return {"authorization": f"Bearer {file.read().strip()}"}


class StandIn:
    """The stand-in service in a process of its own, on the build's development service origin, with
    its steering API on under a secret of its own (requests to /__control/ carry it)."""

    def __init__(self, web_dir=WEB_DIR, log_dir=None):
        log_dir = log_dir or os.environ.get("WRENLOW_SESSION_TMP", "/tmp")
        self.log = open(os.path.join(log_dir, "stand-in.log"), "wb")
        self.control_secret_file = new_control_secret(log_dir)
        self.process = subprocess.Popen(["node", "dev-service/start.mjs", "--memory", "--allow-origin", APP_ORIGIN,
                                         "--control-secret-file", self.control_secret_file],
                                        cwd=web_dir, stdout=self.log, stderr=subprocess.STDOUT)
        wait_for("the stand-in service", self._answers, 60)

    def _answers(self):
        if self.process.poll() is not None:
            raise AssertionError(f"the stand-in service ended with {self.process.returncode}")
        try:
            return self.request("GET", "/__control/state") is not None
        except OSError:
            return False

    def request(self, method, path, body=None, token=None):
        headers = {"content-type": "application/json"}
        if token:
            headers["authorization"] = f"Bearer {token}"
        elif path.startswith("/__control/"):
            headers.update(control_headers(self.control_secret_file))
        data = None if body is None else json.dumps(body).encode()
        with urllib.request.urlopen(urllib.request.Request(SERVICE + path, data=data, method=method, headers=headers),
                                    timeout=10) as answer:
            text = answer.read()
            return json.loads(text) if text else {}

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


# The camera key of the first camera as the page computes it: "cam_" and 32 base64url characters
# of the SHA-256 of "deviceId|label". Device ids are only given after a camera permission.
CAMERA_OF_PAGE = """
return navigator.mediaDevices.getUserMedia({video: true}).then(async stream => {
  const track = stream.getVideoTracks()[0];
  const label = track.label || 'Camera';
  const source = (track.getSettings().deviceId || 'unknown') + '|' + label;
  stream.getTracks().forEach(t => t.stop());
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(source)));
  let binary = '';
  for (const byte of digest) binary += String.fromCharCode(byte);
  const key = 'cam_' + btoa(binary).replace(/\\+/g, '-').replace(/\\//g, '_').replace(/=+$/, '').slice(0, 32);
  return {key, label};
});
"""


def processes_holding(path, mapped=True):
    """Pids of the processes that have the file open or, with `mapped`, mapped. The clip camera
    maps its clip and keeps the mapping while its source element lives, which the web view may
    keep after the camera is released: a release shows as no process with the file open."""
    real = os.path.realpath(path)
    holders = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if any(os.path.realpath(f"/proc/{pid}/fd/{fd}") == real for fd in os.listdir(f"/proc/{pid}/fd")):
                holders.append(int(pid))
                continue
            if mapped:
                with open(f"/proc/{pid}/maps") as maps:
                    if any(line.rstrip("\n").endswith(" " + real) for line in maps):
                        holders.append(int(pid))
        except OSError:
            continue
    return holders


def page_text(app):
    try:
        return app.execute("return document.body.innerText")
    except Exception as e:  # the page may be gone or mid-navigation
        return f"(page unreadable: {e})"
