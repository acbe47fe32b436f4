#!/usr/bin/env python3
"""The real wrenlow-desktop under WebDriver: the main window as configured, the page from the
embedded assets under the security policy, page calls answered by the dispatcher, the view kept
inside the application origin, and Delete Session ending the program with status 0.

Usage: host_test.py --binary PATH   (under tests/support/xsession.sh)
"""

import argparse
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from wrenlow_driver import expect, expect_equal, run_session_checks  # noqa: E402


def x_window(title):
    """Geometry and size hints of the top-level window with this title, from xwininfo and xprop."""
    info = subprocess.run(["xwininfo", "-name", title], capture_output=True, text=True, timeout=10)
    expect(info.returncode == 0, f"no X window titled {title!r}: {info.stderr.strip()}")
    geometry = {key: int(value) for key, value in re.findall(r"(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)",
                                                            info.stdout)}
    hints = subprocess.run(["xprop", "-name", title, "WM_NORMAL_HINTS"], capture_output=True, text=True, timeout=10)
    minimum = re.search(r"minimum size: (\d+) by (\d+)", hints.stdout)
    maximum = re.search(r"maximum size: (\d+) by (\d+)", hints.stdout)
    return geometry, minimum and tuple(map(int, minimum.groups())), maximum


def check_main_window(app):
    expect_equal(app.title(), "Wrenlow", "document title")
    geometry, minimum, maximum = x_window("Wrenlow")
    expect_equal((geometry["Width"], geometry["Height"]), (980, 760), "window size")
    expect_equal(minimum, (340, 120), "minimum size hint")
    expect(maximum is None, "the window has no maximum size")
    screen = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True, timeout=10).stdout
    width = int(re.search(r"Width:\s+(\d+)", screen).group(1))
    height = int(re.search(r"Height:\s+(\d+)", screen).group(1))
    expect_equal(geometry["Absolute upper-left X"], (width - 980) // 2, "centred horizontally")
    expect_equal(geometry["Absolute upper-left Y"], (height - 760) // 2, "centred vertically")


def check_page_from_embedded_assets(app):
    expect_equal(app.url(), "wrenlow://localhost/index.html", "page address")
    page = app.execute("""
        const answer = await fetch('/index.html');
        return {status: answer.status, type: answer.headers.get('content-type'),
                policy: answer.headers.get('content-security-policy'), body: await answer.text()};""")
    expect_equal(page["status"], 200, "status of /index.html")
    expect(page["type"].startswith("text/html"), f"content type of /index.html: {page['type']}")
    policy = page["policy"] or ""
    expect(policy.startswith("default-src 'self'; connect-src 'self' https: "), f"policy header: {policy!r}")
    expect(policy.endswith("worker-src 'self' blob:"), f"policy header: {policy!r}")
    expect(re.search(r"script-src 'self' 'wasm-unsafe-eval' 'sha256-[A-Za-z0-9+/=]+'", policy),
           f"script-src carries the page script's digest: {policy!r}")
    script = re.search(r'<script type="module" crossorigin src="(/assets/[^"]+\.js)"', page["body"])
    expect(script, "the start page names its module script")
    loaded = app.execute("return [...document.scripts].map(s => s.src)")
    expect_equal(loaded, ["wrenlow://localhost" + script.group(1)], "scripts of the page")
    head = app.execute("""
        const answer = await fetch('/index.html', {method: 'HEAD'});
        return {status: answer.status, type: answer.headers.get('content-type'),
                policy: answer.headers.get('content-security-policy'), body: await answer.text()};""")
    expect_equal(head, {**page, "body": ""}, "HEAD /index.html: the headers of GET without a body")


def check_inline_script_refused(app):
    outcome = app.execute_async("""
        const done = arguments[arguments.length - 1];
        document.addEventListener('securitypolicyviolation',
            event => done({ran: globalThis.__inlineRan === true, directive: event.effectiveDirective}), {once: true});
        const script = document.createElement('script');
        script.textContent = 'globalThis.__inlineRan = true;';
        document.body.appendChild(script);
        setTimeout(() => done({ran: globalThis.__inlineRan === true, directive: null}), 3000);""")
    expect(not outcome["ran"], "an inline script ran")
    expect_equal(outcome["directive"], "script-src-elem", "violated directive")


def check_page_calls_reach_the_dispatcher(app):
    # The page's own bundle asked the host for the controller token through web/shell: the window
    # then shows the connect panel, or, without a reachable credential store, the error banner.
    app.wait_until("return document.querySelector('.connect-panel, .error-banner') !== null")
    expect_equal(app.invoke("desktop_platform"), {"ok": "linux"}, "desktop_platform")
    expect_equal(app.invoke("desktop_platform", {"anything": [1, 2]}), {"ok": "linux"}, "desktop_platform with args")
    for name in ("no_such_command", "Desktop_platform", "desktop_platform ", "quit_app2"):
        expect_equal(app.invoke(name), {"error": f"Command {name} not found", "type": "string"}, name)


UNREADABLE = "Wrenlow could not read the command message"
TOO_DEEP = UNREADABLE + ": it nests deeper than 512 levels."


def post_raw(app, text_script):
    """Posts the text that `text_script` (an expression) makes straight to the host's handler, as
    any script of the page could, and answers the parsed reply."""
    return app.execute(f"""
        const deep = (n) => '['.repeat(n) + ']'.repeat(n);
        return window.webkit.messageHandlers.wrenlowIpc.postMessage({text_script}).then(JSON.parse);""")


def check_raw_messages_are_refused_and_the_program_answers_on(app):
    cases = [
        ("a forged token", "JSON.stringify({token: 'forged', cmd: 'desktop_platform', args: {}})",
         "Wrenlow answers commands only from the windows it created."),
        ("not a text", "{cmd: 1}", UNREADABLE + "."),
        ("an object without a name", "JSON.stringify({token: 'forged', args: {}})", UNREADABLE + "."),
        # Deeper than the page's JSON.stringify could write, deep enough to overflow a recursive copy.
        ("an action's config 52,500 deep",
         """'{"token":"t","cmd":"execute_control_actions","args":{"actions":[{"kind":"SCROLL","config":'
            + deep(52500) + '}],"regions":[]}}'""", TOO_DEEP),
        ("an event payload 100,000 deep",
         """'{"token":"t","cmd":"plugin:event|emit","args":{"event":"e","payload":' + deep(100000) + '}}'""", TOO_DEEP),
        ("a store value 100,000 deep",
         """'{"token":"t","cmd":"plugin:store|set","args":{"rid":1,"key":"k","value":' + deep(100000) + '}}'""",
         TOO_DEEP),
        ("an action giving its kind twice",
         """'{"token":"t","cmd":"execute_control_actions","args":{"actions":[{"kind":"SCROLL","config":null,'
            + '"kind":"KEYBOARD_CHORD"}],"regions":[]}}'""",
         UNREADABLE + ': the key "kind" is given twice in one object.'),
        ("a region giving x twice",
         """'{"token":"t","cmd":"execute_control_actions","args":{"actions":[],"regions":[{"id":"r","x":0,"y":0,'
            + '"width":1,"height":1,"x":0.5}]}}'""",
         UNREADABLE + ': the key "x" is given twice in one object.'),
    ]
    for what, text, error in cases:
        expect_equal(post_raw(app, text), {"ok": False, "error": error}, what)
        expect_equal(app.invoke("desktop_platform"), {"ok": "linux"}, f"the next call after {what}")


def check_navigation_stays_in_the_application(app):
    app.execute("location.href = 'https://example.invalid/'; return null;")
    time.sleep(0.5)
    expect_equal(app.url(), "wrenlow://localhost/index.html", "address after leaving for the web")
    app.execute("window.open('https://example.invalid/', '_blank'); return null;")
    time.sleep(0.3)
    expect_equal(len(app.window_handles()), 1, "windows after window.open")
    app.execute("location.href = '/index.html?mapper=0'; return null;")
    # A page load answered by the program's own scheme: seconds on a loaded machine.
    app.wait_until("return location.search === '?mapper=0' && document.readyState === 'complete'", timeout=60)
    expect_equal(app.title(), "Wrenlow", "title of an in-application page")


def check_the_page_is_told_the_displays_renderer(app):
    # Xvfb has no GPU: the host finds Mesa's software rasteriser, which the page's own WebGL only
    # shows under a masked name, and tells every page before its scripts run.
    told = app.execute("return [globalThis.__wrenlowGlRenderer]")
    expect(isinstance(told[0], str) and re.search(r"llvmpipe|softpipe|swrast", told[0]),
           f"the renderer the page was told: {told!r}")


def check_the_web_process_is_given_the_cpu_painter(app):
    # On that rasteriser the web process is started with Skia's CPU painter: the variable was in
    # the program's environment before the first web process was.
    program = app.app_pid()
    web = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
            with open(f"/proc/{entry}/environ", "rb") as f:
                environment = f.read().split(b"\0")
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        if int(stat[stat.rindex(")") + 2:].split()[1]) == program and name.startswith("WebKitWebProces"):
            web.append(environment)
    expect(web, "the program's web processes")
    for environment in web:
        expect(b"WEBKIT_SKIA_ENABLE_CPU_RENDERING=1" in environment, "a web process without the CPU painter")


def check_delete_session_ends_the_program(app):
    app.delete_session()
    expect_equal(app.wait_for_exit(timeout=15), 0, "exit status after Delete Session")


CHECKS = [
    check_main_window,
    check_page_from_embedded_assets,
    check_inline_script_refused,
    check_page_calls_reach_the_dispatcher,
    check_raw_messages_are_refused_and_the_program_answers_on,
    check_navigation_stays_in_the_application,
    check_the_page_is_told_the_displays_renderer,
    check_the_web_process_is_given_the_cpu_painter,
    check_delete_session_ends_the_program,  # last: it ends the program
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    return run_session_checks(parser.parse_args().binary, CHECKS)


if __name__ == "__main__":
    sys.exit(main())
