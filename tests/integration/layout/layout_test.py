#!/usr/bin/env python3
"""The page's layout in the real program's web view, measured and photographed.

A returning user's window (paired with the stand-in service, the clip camera "Clip Camera"), in
turn: during calibration, connected and idle, with control running (the compact view at 360x132,
then the full view), and with the update dialog (a manual check against a local HTTPS update
server). Each full-view state is photographed at the window widths 980, 820, 760, 700, 600, 520
and 340; the screenshots go to --shots (written by the run, not kept in the repository).

Measured in the web view, at every width: no horizontal overflow; the grid and strip columns each
breakpoint sets; the hidden tracking video 2x2 px, rendered (never display: none) and playing, the
preview mirrored and the tracking video not; the compact view one row inside 360x132; the dialog's
role, aria-modal and label; the screen mapper, opened by its shortcut over a target window, has a
transparent page with its guide in view; the development-server label over no content, at the top
and at the end of the page; the calibration dock with Cancel in view once calibration starts, from
the control card's button and from the calibration panel's far down the page; the start overlay's
bar as long as its percentage says; the compact view's line whole or with its whole text as tooltip.
"""

import argparse
import base64
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "updater"))
import connected_program  # noqa: E402
from connected_program import wait_for  # noqa: E402
from program_update_test import DIALOG, UpdateFixture, press_check_for_updates  # noqa: E402
from wrenlow_driver import DriverError, WrenlowSession, expect, run_checks  # noqa: E402

WIDTHS = (980, 820, 760, 700, 600, 520, 340)
FULL_HEIGHT = 760


# The boxes the tests read, in CSS pixels of the web view.
MEASURE = """
const box = (el) => { if (!el) return null; const b = el.getBoundingClientRect();
  return {left: b.left, top: b.top, width: b.width, height: b.height, right: b.right, bottom: b.bottom}; };
const all = (sel) => [...document.querySelectorAll(sel)].map(box);
const video = (el) => el && {box: box(el), display: getComputedStyle(el).display, opacity: getComputedStyle(el).opacity,
  transform: getComputedStyle(el).transform, paused: el.paused, readyState: el.readyState, time: el.currentTime,
  streaming: !!el.srcObject};
const doc = document.documentElement;
const wide = [...document.querySelectorAll('body *')].filter((el) => {
  const b = el.getBoundingClientRect();
  return b.width > 0 && b.right > innerWidth + 0.5 && !el.closest('.hidden-video');
}).slice(0, 6).map((el) => el.tagName + '.' + el.className);
return {
  innerWidth, innerHeight, scrollWidth: doc.scrollWidth, scrollHeight: doc.scrollHeight, wide,
  hero: all('.hero-grid > *'), strip: all('.desktop-setup-strip > *'), info: all('.info-grid > *'),
  compact: box(document.querySelector('.compact-shell')),
  compactItems: [...document.querySelectorAll('.compact-shell > *')].map((el) => ({cls: el.className, ...box(el)})),
  tracking: video(document.querySelector('video.hidden-video')),
  preview: video(document.querySelector('video.camera')),
};
"""

# What the development-server label covers, with the page scrolled to its top and to its end.
LABEL_COVERS = """
const label = document.querySelector('.build-origin');
if (!label || !label.textContent) return {label: null};
const covered = () => { const l = label.getBoundingClientRect();
  return [...document.querySelectorAll('body *')].filter((el) => {
    if (el.contains(label) || label.contains(el)) return false;
    const style = getComputedStyle(el), b = el.getBoundingClientRect();
    return style.visibility !== 'hidden' && b.width > 0 && b.height > 0
      && b.left < l.right && b.right > l.left && b.top < l.bottom && b.bottom > l.top;
  }).slice(0, 6).map((el) => el.tagName + '.' + el.className + ' "' + (el.textContent || '').slice(0, 24) + '"'); };
const before = scrollY;
scrollTo(0, 0); const top = covered();
scrollTo(0, document.documentElement.scrollHeight); const end = covered();
scrollTo(0, before);
return {label: label.textContent, top, end};
"""

# The calibration dock's two meters: each percentage and its bar's share of the meter.
DOCK_METERS = """
return [...document.querySelectorAll('.desktop-calibration-dock .calibration-meter')].map((meter) => {
  const bar = meter.querySelector('i');
  bar.getAnimations().forEach((animation) => animation.finish());
  return {label: meter.querySelector('b').textContent,
    share: bar.getBoundingClientRect().width / meter.getBoundingClientRect().width * 100,
    caption: meter.previousElementSibling?.textContent};
});
"""

# Where the calibration dock and its Cancel button are in the window.
DOCK_IN_VIEW = """
const box = (el) => el && el.getBoundingClientRect().toJSON();
return {dock: box(document.querySelector('.desktop-calibration-dock')),
  cancel: box(document.querySelector('.calibration-cancel')), innerHeight, innerWidth, scrollY};
"""

# Records the start overlay's percentage and its bar's share of the track on every animation frame
# until the overlay has gone; read back with PROGRESS_SAMPLES.
PROGRESS_RECORDER = """
const samples = globalThis.__layoutProgress = [];
let seen = false;
const step = (t) => {
  const overlay = document.querySelector('.runtime-startup');
  if (overlay) {
    seen = true;
    const track = overlay.querySelector('.runtime-progress'), bar = track && track.firstElementChild;
    // Where the bar is going: a busy page draws so few frames that its 0.22 s animation may span them.
    if (bar) bar.getAnimations().forEach((animation) => animation.finish());
    samples.push({t, label: overlay.querySelector('b')?.textContent ?? null,
      share: bar ? bar.getBoundingClientRect().width / track.getBoundingClientRect().width * 100 : null});
  }
  if (!seen || overlay) requestAnimationFrame(step);
  else samples.done = true;
};
requestAnimationFrame(step);
return true;
"""
PROGRESS_SAMPLES = "const s = globalThis.__layoutProgress; return s && s.done ? [...s] : null"

# The compact view's line: its text, its tooltip and whether it is cut.
COMPACT_LINE = """
const line = document.querySelector('.compact-copy > span');
return line && {text: line.textContent, title: line.getAttribute('title'),
  cut: line.scrollWidth > line.clientWidth + 0.5, width: line.clientWidth};
"""

TWO_FRAMES = ("const done = arguments[arguments.length - 1];"
              "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));")


def columns(boxes):
    """How many boxes share the first row (same top)."""
    if not boxes:
        return 0
    return sum(1 for b in boxes if abs(b["top"] - boxes[0]["top"]) < 1)


class Layout:
    def __init__(self, app, shots):
        self.app = app
        self.shots = shots
        os.makedirs(shots, exist_ok=True)

    def resize(self, width, height):
        self.app._command("POST", "window/rect", {"width": width, "height": height})
        wait_for(f"the page at {width}x{height}", lambda: self.app.execute(
            "return innerWidth === arguments[0] && innerHeight === arguments[1]", width, height), 10)
        self.app.execute_async(TWO_FRAMES, timeout=120)

    def measure(self):
        return self.app.execute(MEASURE)

    def shot(self, name):
        self.app.execute_async(TWO_FRAMES, timeout=120)
        png = self.app._command("GET", "screenshot")
        with open(os.path.join(self.shots, f"{name}.png"), "wb") as f:
            f.write(base64.b64decode(png))

    def playing(self, selector):
        """The video advances: two readings of its time 300 ms apart differ."""
        first = self.app.execute(f"const v = document.querySelector('{selector}'); return v && v.currentTime")
        time.sleep(0.3)
        return wait_for(f"{selector} to play", lambda: (lambda now: now is not None and now != first and not self.app.execute(
            f"return document.querySelector('{selector}').paused"))(self.app.execute(
                f"const v = document.querySelector('{selector}'); return v && v.currentTime")), 20)

    def full_view_at_every_width(self, state, checks=None, label_clear=True):
        """Photographs the full view at each width and checks what every width must hold."""
        seen = {}
        for width in WIDTHS:
            self.resize(width, FULL_HEIGHT)
            m = self.measure()
            self.shot(f"{state}-{width}")
            expect(m["scrollWidth"] <= width, f"{state} at {width}: page {m['scrollWidth']} px wide, "
                                              f"sticking out: {m['wide']!r}")
            check_tracking_video(m, f"{state} at {width}")
            if label_clear:
                check_label_covers_nothing(self.app, f"{state} at {width}")
            if checks:
                checks(width, m)
            seen[width] = m
        return seen


def check_tracking_video(m, where):
    t = m["tracking"]
    expect(t is not None, f"{where}: no tracking video")
    expect(abs(t["box"]["width"] - 2) < 0.01 and abs(t["box"]["height"] - 2) < 0.01, f"{where}: tracking video {t!r}")
    expect(t["display"] != "none", f"{where}: tracking video not rendered: {t!r}")
    expect(t["transform"] == "none", f"{where}: tracking video transformed: {t!r}")


def check_breakpoints(width, m):
    """The grid columns the Part fixes at each width."""
    hero = columns(m["hero"])
    strip = columns(m["strip"])
    info = columns(m["info"])
    expect(hero == (2 if width > 760 else 1), f"hero grid at {width}: {hero} columns")
    expect(info == (2 if width > 760 else 1), f"info grid at {width}: {info} columns")
    want_strip = 4 if width > 820 else 2 if width > 520 else 1
    expect(strip == want_strip, f"setup strip at {width}: {strip} columns, want {want_strip}")


def check_label_covers_nothing(app, where):
    seen = app.execute(LABEL_COVERS)
    expect(seen["label"] == "Development server", f"{where}: development-server label {seen!r}")
    expect(seen["top"] == [] and seen["end"] == [], f"{where}: the development-server label lies over {seen!r}")


def check_bars_agree(samples, where):
    """Each bar is as long as the percentage beside it says ({label, share} per sample)."""
    expect(samples, f"{where}: no progress bar was seen")
    for sample in samples:
        expect(sample["label"] and sample["label"].endswith("%") and sample["share"] is not None
               and abs(float(sample["label"][:-1]) - sample["share"]) <= 1.5,
               f"{where}: the bar is {sample['share']!r} % long while its label says {sample['label']!r}: {sample!r}")


def check_progress_agrees(samples, where):
    check_bars_agree(samples, f"{where}'s overlay")


def check_dock_in_view(app, where):
    seen = wait_for(f"{where}: the calibration dock", lambda: (lambda m: m if m["dock"] and m["cancel"] else None)(
        app.execute(DOCK_IN_VIEW)), 120)
    app.execute_async(TWO_FRAMES, timeout=120)
    seen = app.execute(DOCK_IN_VIEW)
    for part in ("dock", "cancel"):
        b = seen[part]
        expect(b["top"] >= 0 and b["bottom"] <= seen["innerHeight"] and b["left"] >= 0 and b["right"] <= seen["innerWidth"],
               f"{where}: the calibration {part} is out of view: {seen!r}")


def click(app, xpath):
    """A WebDriver click: the element is scrolled into view and pressed as a user would."""
    element = app._command("POST", "element", {"using": "xpath", "value": xpath})
    app._command("POST", f"element/{next(iter(element.values()))}/click", {})


PANEL_CALIBRATE = "//section[contains(@class, 'info-grid')]//button[normalize-space() = 'Calibrate camera']"


MAPPER_TITLE = "Wrenlow screen mapper"
TARGET_TITLE = "Layout target"

# What makes the mapper page see-through: its classes and the computed backgrounds.
MAPPER_PAGE = """
const bg = (el) => el && (getComputedStyle(el).backgroundColor + ' ' + getComputedStyle(el).backgroundImage);
const overlay = document.querySelector('.mapper-overlay');
return {htmlClass: document.documentElement.className, bodyClass: document.body.className,
  html: bg(document.documentElement), body: bg(document.body), root: bg(document.getElementById('root')),
  overlay: bg(overlay), overlayBox: overlay && overlay.getBoundingClientRect().toJSON(), innerWidth, innerHeight,
  guide: document.querySelector('.mapper-guide')?.getBoundingClientRect().toJSON()};
"""


def switch_to_page(app, label):
    """Switches WebDriver to the window whose page runs in the host window `label`."""
    for handle in app.window_handles():
        try:
            app.switch_to_window(handle)
            if app.execute("return globalThis.__wrenlowHost?.label") == label:
                return handle
        except Exception:
            continue
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--shots", required=True, help="folder for the screenshots")
    parser.add_argument("--probe", required=True, help="an X client that owns a focused window (control tests)")
    parser.add_argument("--only", default="", help="comma-separated step names to run (all by default)")
    args = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="wrenlow-layout-", dir=os.environ.get("WRENLOW_SESSION_TMP"))
    fixture = UpdateFixture(folder)
    service = connected_program.StandIn()
    failures = 0
    try:
        with WrenlowSession(args.binary, env=fixture.environment(), start_timeout=60, command_timeout=60) as app:
            app.wait_until("return document.readyState === 'complete'", timeout=30)
            layout = Layout(app, args.shots)
            layout.resize(980, FULL_HEIGHT)
            token = connected_program.returning_user(app, service, calibrated=False)
            # The self-check loads the vision runtime on the page's thread; measure once it is over.
            wait_for("the tracking self-check", lambda: app.execute(
                "const s = document.querySelector('.desktop-setup-strip');"
                "return !!s && /Ready ✓|Needs attention/.test(s.textContent)"), 600)

            def during_calibration():
                button = "button.calibration-cta"
                wait_for("Calibrate camera to be offered", lambda: app.execute(
                    f"const b = document.querySelector('{button}'); return b && !b.disabled"), 120)
                app.execute(PROGRESS_RECORDER)
                app.execute(f"document.querySelector('{button}').click(); return true")
                wait_for("the calibration dock", lambda: app.execute(
                    "return document.querySelector('.hero-grid.calibration-mode .desktop-calibration-dock') !== null"), 120)
                check_progress_agrees(wait_for("the start overlay's record", lambda: app.execute(PROGRESS_SAMPLES), 30),
                                      "calibration start")
                check_dock_in_view(app, "calibration from the control card")

                def hero_one_column(width, m):
                    expect(columns(m["hero"]) == 1, f"calibration hero at {width}: {columns(m['hero'])} columns")
                    meters = app.execute(DOCK_METERS)
                    expect(len(meters) == 2, f"calibration dock at {width}: meters {meters!r}")
                    check_bars_agree(meters, f"the calibration dock at {width}")
                layout.full_view_at_every_width("calibration", hero_one_column)
                layout.resize(980, FULL_HEIGHT)
                cancel_calibration()

                # The calibration panel's button sits far down the page; the wizard opens above it.
                for width in (980, 340):
                    layout.resize(width, FULL_HEIGHT)
                    wait_for("Calibrate camera in the panel", lambda: app.execute(
                        "return [...document.querySelectorAll('.info-grid button')]"
                        ".some(b => b.textContent === 'Calibrate camera' && !b.disabled)"), 120)
                    app.execute("scrollTo(0, document.documentElement.scrollHeight); return true")
                    click(app, PANEL_CALIBRATE)
                    check_dock_in_view(app, f"calibration from the panel at {width}")
                    layout.shot(f"calibration-from-panel-{width}")
                    cancel_calibration()
                layout.resize(980, FULL_HEIGHT)

            def cancel_calibration():
                app.execute("document.querySelector('.calibration-cancel').click(); return true")
                wait_for("the end of calibration", lambda: app.execute(
                    "return document.querySelector('.desktop-calibration-dock') === null"), 60)

            def connected_and_idle():
                connected_program.calibrate(app, service, token)
                connected_program.reload(app)
                connected_program.wait_connected(app)
                wait_for("Start to be offered", lambda: app.execute(
                    "const b = document.querySelector('button.primary.big');"
                    "return b && b.textContent === 'Start Wrenlow' && !b.disabled"), 120)
                layout.full_view_at_every_width("idle", check_breakpoints)
                m = layout.measure()
                expect(m["preview"] is not None and m["preview"]["transform"] == "matrix(-1, 0, 0, 1, 0, 0)",
                       f"preview not mirrored: {m['preview']!r}")

            def control_running_compact_then_full():
                layout.resize(980, FULL_HEIGHT)
                app.execute(PROGRESS_RECORDER)
                app.execute("document.querySelector('button.primary.big').click(); return true")
                wait_for("the compact view", lambda: app.execute(
                    "return document.querySelector('.compact-shell') !== null"), 120)
                check_progress_agrees(wait_for("the start overlay's record", lambda: app.execute(PROGRESS_SAMPLES), 30),
                                      "control start")
                # The compact window's size (the host sets it when compact mode is built in).
                layout.resize(360, 132)
                layout.playing("video.hidden-video")
                m = layout.measure()
                layout.shot("compact-360x132")
                shell, items = m["compact"], m["compactItems"]
                expect(shell["left"] >= 0 and shell["top"] >= 0 and shell["right"] <= 360.5 and shell["bottom"] <= 132.5,
                       f"compact view outside 360x132: {shell!r}")
                expect(m["scrollWidth"] <= 360 and m["scrollHeight"] <= 132, f"compact view scrolls: {m!r}")
                visible = [i for i in items if i["width"] > 0]
                expect([i["cls"] for i in visible][:3] == ["compact-logo", "status-dot live", "compact-copy"],
                       f"compact items: {visible!r}")
                for before, after in zip(visible, visible[1:]):
                    expect(after["left"] >= before["right"] - 0.5, f"compact items overlap or wrap: {before!r} {after!r}")
                middle = shell["top"] + shell["height"] / 2
                for item in visible:
                    expect(item["top"] <= middle <= item["bottom"] and item["right"] <= shell["right"],
                           f"compact item off the row: {item!r}")
                check_tracking_video(m, "compact view")
                line = app.execute(COMPACT_LINE)
                expect(line and line["text"] and (not line["cut"] or line["title"] == line["text"]),
                       f"the compact line is cut without its whole text as tooltip: {line!r}")

                app.execute("[...document.querySelectorAll('.compact-shell button')]"
                            ".find(b => b.textContent === 'Open').click(); return true")
                wait_for("the full view", lambda: app.execute(
                    "return document.querySelector('.hero-grid') !== null"), 30)
                layout.resize(980, FULL_HEIGHT)
                layout.playing("video.camera")
                layout.playing("video.hidden-video")
                seen = layout.full_view_at_every_width("control", check_breakpoints)
                preview = seen[980]["preview"]
                expect(preview["transform"] == "matrix(-1, 0, 0, 1, 0, 0)" and preview["streaming"],
                       f"preview: {preview!r}")
                layout.resize(980, FULL_HEIGHT)
                app.execute("document.querySelector('button.primary.big').click(); return true")
                wait_for("control to stop", lambda: app.execute(
                    "const b = document.querySelector('button.primary.big'); return b && b.textContent === 'Start Wrenlow'"), 60)

            def with_the_update_dialog():
                back_to_the_idle_full_view()
                fixture.set_routes(signed_by="release")
                press_check_for_updates(app)
                dialog = wait_for("the update dialog", lambda: app.execute(DIALOG), 60)
                expect(dialog["role"] == "dialog" and dialog["modal"] == "true"
                       and dialog["heading"] == "Version 1.0.10 is ready.", f"dialog: {dialog!r}")

                def dialog_inside(width, m):
                    d = app.execute("const b = document.querySelector('.update-modal').getBoundingClientRect();"
                                    "return {left: b.left, right: b.right, top: b.top, bottom: b.bottom}")
                    expect(d["left"] >= 0 and d["right"] <= width and d["top"] >= 0 and d["bottom"] <= FULL_HEIGHT,
                           f"dialog outside the window at {width}: {d!r}")
                # The dialog's backdrop lies over the whole window, the label included.
                layout.full_view_at_every_width("update-dialog", dialog_inside, label_clear=False)

            def back_to_the_idle_full_view():
                """Where an earlier step stopped half way, the next starts from the idle full view."""
                app.execute("const open = [...document.querySelectorAll('.compact-shell button')]"
                            ".find(b => b.textContent === 'Open'); if (open) open.click(); return true")
                layout.resize(980, FULL_HEIGHT)
                app.execute("const b = document.querySelector('button.primary.big');"
                            "if (b && b.textContent === 'Stop Wrenlow') b.click(); return true")

            def the_mapper_over_a_target_window():
                back_to_the_idle_full_view()
                # The control tests' probe client: an X client that owns a focused window.
                target = subprocess.Popen([args.probe, TARGET_TITLE], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                          text=True)
                try:
                    ready = target.stdout.readline().split()
                    expect(ready[:1] == ["ready"], f"the target did not start: {ready!r}")
                    subprocess.run(["xdotool", "windowactivate", "--sync", ready[1]], check=True, timeout=30)
                    front = lambda: app.invoke("get_active_window_info").get("ok") or {}  # noqa: E731
                    try:
                        wait_for("the target in front", lambda: front().get("title") == TARGET_TITLE, 30)
                    except AssertionError:
                        raise AssertionError(f"in front instead: {front()!r}") from None
                    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+shift+m"], check=True)
                    try:
                        mapper = wait_for("the mapper window", lambda: switch_to_page(app, "mapper"), 60)
                    except AssertionError:
                        switch_to_page(app, "main")
                        banner = app.execute("return document.querySelector('.error-banner')?.textContent")
                        raise AssertionError(f"no mapper: windows {app.window_handles()!r}, banner {banner!r}") from None
                    # The page marks itself once its overlay has been drawn.
                    page = wait_for("the mapper page", lambda: (lambda p: p if p["overlay"] and p["htmlClass"] else None)(
                        app.execute(MAPPER_PAGE)), 30)
                    layout.shot("mapper-over-target")
                    expect("mapper-html" in page["htmlClass"].split() and "mapper-body" in page["bodyClass"].split(),
                           f"mapper classes: {page!r}")
                    for part in ("html", "body", "root"):
                        expect(page[part] == "rgba(0, 0, 0, 0) none", f"the mapper's {part} is not transparent: {page!r}")
                    g = page["guide"]
                    expect(g and g["left"] >= 0 and g["top"] >= 0 and g["right"] <= page["innerWidth"],
                           f"the guide is not fully visible: {page!r}")
                    # Cancel closes the mapper's page, which on a busy machine can go before the
                    # script's answer has reached the driver: the click is judged by the mapper's
                    # window going away, not by that answer.
                    lost_answer = None
                    try:
                        app.execute("const b = [...document.querySelectorAll('.mapper-actions button')]"
                                    ".find(b => b.textContent === 'Cancel'); setTimeout(() => b.click(), 0); return true")
                    except DriverError as e:
                        lost_answer = e
                    try:
                        wait_for("Cancel to close the mapper", lambda: mapper not in app.window_handles(), 30)
                    except AssertionError:
                        raise AssertionError(f"the mapper stayed after Cancel (the click's script: {lost_answer!r})") from None
                finally:
                    target.stdin.close()
                    target.wait(10)
                    wait_for("the controller window", lambda: switch_to_page(app, "main"), 30)

            steps = (during_calibration, connected_and_idle, control_running_compact_then_full,
                     the_mapper_over_a_target_window, with_the_update_dialog)
            # Calibration, control and the mapper need the start of control (its button in the
            # control card); a build without it gets the states it can show.
            needs_start = {during_calibration, connected_and_idle, control_running_compact_then_full,
                           the_mapper_over_a_target_window}
            has_start = app.execute("return document.querySelector('.control-card button.primary.big') !== null")
            only = [name for name in args.only.split(",") if name]
            chosen = [c for c in steps if (not only or c.__name__ in only)]
            for c in chosen:
                if c in needs_start and not has_start:
                    print(f"skip {c.__name__}: this build has no start of control", flush=True)
            failures = run_checks([(c.__name__, c) for c in chosen if has_start or c not in needs_start])
            if failures:
                print("--- page ---\n" + connected_program.page_text(app), flush=True)
                print("--- driver and program output ---\n" + app.output()[-20000:], flush=True)
    finally:
        service.stop()
        fixture.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
