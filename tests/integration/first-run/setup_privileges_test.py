#!/usr/bin/env python3
"""scripts/setup-debian.sh asks for root only to install missing Debian packages: as root it
installs them itself, as a normal user through sudo, and without sudo it names them and stops;
with nothing missing a normal user is never asked. The system's tools it calls (dpkg-query,
apt-get, sudo, id) are stand-ins that record what they were asked, in a copy of the script whose
npm packages are up to date.

Usage: setup_privileges_test.py --source REPO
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

MISSING = "xvfb"
TOOLS = {
    # Every package is installed but the one the case names.
    "dpkg-query": '#!/bin/bash\n[ "${!#}" = "$FAKE_MISSING" ] && exit 1\nprintf "install ok installed"\n',
    "apt-get": '#!/bin/bash\necho "apt-get $* (uid $FAKE_UID)" >>"$FAKE_LOG"\n',
    "sudo": '#!/bin/bash\necho "sudo $1" >>"$FAKE_LOG"\nFAKE_UID=0 exec "$@"\n',
    "id": '#!/bin/bash\n[ "$1" = -u ] && echo "$FAKE_UID"\n',
    "node": "#!/bin/bash\n",
}
SYSTEM_TOOLS = ("bash", "env", "grep", "dirname")


def layout(scratch, source, with_sudo):
    repo = os.path.join(scratch, "repo")
    os.makedirs(os.path.join(repo, "scripts"))
    os.makedirs(os.path.join(repo, "web", "node_modules"))
    shutil.copy(os.path.join(source, "scripts", "setup-debian.sh"), os.path.join(repo, "scripts"))
    lock = os.path.join(repo, "web", "package-lock.json")
    installed = os.path.join(repo, "web", "node_modules", ".package-lock.json")
    for path in (lock, installed):
        with open(path, "w") as f:
            f.write("{}\n")
    os.utime(lock, (1_000_000, 1_000_000))
    tools = os.path.join(scratch, "bin")
    os.makedirs(tools)
    for name, text in TOOLS.items():
        if name == "sudo" and not with_sudo:
            continue
        path = os.path.join(tools, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)
    for name in SYSTEM_TOOLS:
        os.symlink(shutil.which(name), os.path.join(tools, name))
    return repo, tools


def setup(source, uid, missing, with_sudo):
    scratch = tempfile.mkdtemp(prefix="wrenlow-setup-")
    try:
        repo, tools = layout(scratch, source, with_sudo)
        log = os.path.join(scratch, "asked.log")
        open(log, "w").close()
        env = {"PATH": tools, "FAKE_UID": str(uid), "FAKE_MISSING": missing, "FAKE_LOG": log, "HOME": scratch}
        done = subprocess.run([os.path.join(tools, "bash"), os.path.join(repo, "scripts", "setup-debian.sh")],
                              env=env, capture_output=True, text=True, timeout=120)
        with open(log) as f:
            return done.returncode, f.read().splitlines(), done.stderr
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


INSTALL = ["apt-get update -qq (uid 0)", f"apt-get install -y -qq --no-install-recommends {MISSING} (uid 0)"]


def run(source):
    for name, uid, missing, with_sudo, expected_status, expected_asked, said in [
        ("root installs what is missing itself", 0, MISSING, True, 0, INSTALL, "installing 1 Debian packages"),
        ("a user installs through sudo", 1000, MISSING, True, 0, ["sudo env", INSTALL[0], "sudo env", INSTALL[1]],
         "needs root; asking sudo"),
        ("a user without sudo is told what to install", 1000, MISSING, False, 1, [],
         f"these Debian packages are missing: {MISSING}"),
        ("a user with nothing missing is never asked", 1000, "", True, 0, [], None),
    ]:
        status, asked, stderr = setup(source, uid, missing, with_sudo)
        expect_equal((status, asked), (expected_status, expected_asked), f"{name}:\n{stderr}")
        if said:
            expect(said in stderr, f"{name}: says {said!r}:\n{stderr}")
        if not with_sudo:
            expect("sudo is not installed" in stderr, f"{name}: says why it stops:\n{stderr}")
        print(f"ok   {name}", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    options = parser.parse_args()
    try:
        run(options.source)
    except Exception:
        print(f"FAIL\n{traceback.format_exc()}", flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
