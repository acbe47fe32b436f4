"""Approval of a pairing in the test's default browser (chromium_default_browser.sh): presses
"Approve this computer" in the page it opened, through the DevTools protocol, then ends that
browser."""

import json
import os
import signal
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def opened_links(folder):
    try:
        with open(os.path.join(folder, "opened-links.txt"), encoding="utf-8") as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def end_browser(folder, timeout=30):
    """Ends the browser the handler started (by its recorded pid), if it still runs."""
    try:
        with open(os.path.join(folder, "browser.pid"), encoding="utf-8") as f:
            pid = int(f.read().strip())
    except (FileNotFoundError, ValueError):
        return
    deadline = time.monotonic() + timeout
    try:
        os.kill(pid, signal.SIGTERM)
        while time.monotonic() < deadline:
            os.kill(pid, 0)
            time.sleep(0.1)
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def approve(folder, page_prefix, timeout=180):
    """Presses the approval button; what the approval answered: {status, title, url}."""
    done = subprocess.run(["node", os.path.join(HERE, "approve_in_browser.mjs"), folder, page_prefix],
                          capture_output=True, text=True, timeout=timeout + 30,
                          env=dict(os.environ, APPROVE_TIMEOUT_MS=str(timeout * 1000)))
    if done.returncode != 0:
        log = ""
        try:
            with open(os.path.join(folder, "browser.log"), encoding="utf-8", errors="replace") as f:
                log = f.read()[-2000:]
        except FileNotFoundError:
            pass
        raise AssertionError(f"approving in the browser failed:\n{done.stdout}{done.stderr}\nbrowser log:\n{log}")
    return json.loads(done.stdout.strip().splitlines()[-1])
