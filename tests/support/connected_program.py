"""The real program as a returning user opens it: paired with the local stand-in service (its
token in the Secret Service), optionally with a complete calibration of the clip camera, on the
account and in the web view's storage. Needs a program whose page talks to the stand-in (test
builds: WRENLOW_PAGE_USES_STAND_IN) and runs inside tests/support/stand_in_session.sh.

    service = StandIn()
    with WrenlowSession(program) as app:
        returning_user(app, service, calibrated=True)
"""

from stand_in import CAMERA_OF_PAGE, StandIn, page_text, wait_for  # noqa: F401 (the tests take them from here)

CALIBRATION_ORDER = [
    "eye_left", "eye_right", "eye_up", "eye_down", "eyes_closed", "left_wink", "right_wink",
    "head_left", "head_right", "head_up", "head_down", "head_tilt_left", "head_tilt_right",
    "mouth_open", "smile", "brow_raise", "pucker_lips", "jaw_left", "jaw_right", "open_palm",
    "closed_fist", "thumbs_up", "thumbs_down", "pinch", "point_left", "point_right", "peace_sign",
    "one_finger", "two_fingers", "three_fingers", "four_fingers", "five_fingers",
]
MEASURED = ("head_tilt_left", "head_tilt_right")

STORE_LOCAL_RECORD = """
localStorage.setItem('wrenlow:desktop-calibrations:v3', JSON.stringify({
  lastCameraKey: arguments[0].camera.key, profiles: {[arguments[0].camera.key]: arguments[0]}, legacyMigrated: true}));
return true;
"""


def complete_calibration(camera):
    """A complete record for the camera: both tilts measured, every other gesture skipped."""
    when = "2026-01-05T09:30:00.000Z"
    return {
        "version": 3, "sensitivity": 0.5, "activationHoldMs": 220, "cooldownMs": 140, "neutralZone": 0.12,
        "gestureThresholds": {key: 0.12 for key in MEASURED},
        "axisMultipliers": {"eyeX": 1, "eyeY": 1, "headYaw": 1, "headPitch": 1, "headRoll": 1, "handPointX": 1},
        "calibratedGestures": {key: {"confidence": 0.9, "calibratedAt": when, "measuredValue": 0.3,
                                     "noiseFloor": 0.01, "signalToNoise": 30} for key in MEASURED},
        "skippedGestures": {key: {"skippedAt": when} for key in CALIBRATION_ORDER if key not in MEASURED},
        "neutralProfile": {"eyeX": 0, "eyeY": 0, "headYaw": 0, "headPitch": 0, "headRoll": 0,
                           "eyeXNoise": 0.004, "eyeYNoise": 0.004, "headYawNoise": 0.005, "headPitchNoise": 0.005,
                           "headRollNoise": 0.01, "trackingQuality": 0.8, "sampleCount": 30},
        "camera": {"key": camera["key"], "label": camera["label"], "facingMode": "unknown"},
        "quality": "GOOD", "completedAt": when, "updatedAt": when,
    }


def connect(app, service):
    """A device paired earlier: its token in the Secret Service. Returns the token."""
    token = service.request("POST", "/__control/token", {"installationId": "layout-test-installation"})["token"]
    # Storing the same token again is harmless, so an answer the busy page gives late is asked again.
    answer = wait_for("the token to be stored", lambda: app.invoke("secure_set_controller_token", {"value": token}), 300)
    if answer != {"ok": None}:
        raise AssertionError(f"storing the token: {answer!r}")
    return token


def calibrate(app, service, token):
    """A complete calibration of the clip camera, on the account and in the web view's storage."""
    camera = wait_for("the camera's key", lambda: app.execute(CAMERA_OF_PAGE, timeout=30), 300)
    record = complete_calibration(camera)
    saved = service.request("POST", "/api/controller/calibrations", {
        "cameraKey": camera["key"], "cameraLabel": camera["label"], "facingMode": "unknown",
        "name": f"{camera['label']} calibration", "calibration": record}, token)["calibration"]
    app.execute(STORE_LOCAL_RECORD, saved["calibration"])


def reload(app):
    app.execute("location.reload(); return true")
    wait_for("the page to load again", lambda: app.execute("return document.readyState === 'complete'"), 30)


def wait_connected(app, timeout=90):
    wait_for("the connected window", lambda: app.execute(
        "return document.querySelector('.connection.ok') !== null && document.querySelector('.settings-row') !== null"),
        timeout)


def returning_user(app, service, calibrated=True):
    """Pairs (and calibrates) as the user did earlier, then opens the page afresh."""
    token = connect(app, service)
    if calibrated:
        calibrate(app, service, token)
    reload(app)
    wait_connected(app)
    return token
