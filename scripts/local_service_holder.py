#!/usr/bin/env python3
"""Usage: local_service_holder.py HOST PORT PROGRAM_ORIGIN

Prints what listens on HOST:PORT:
  free         nothing
  ours         a local account service this user started, which lets PROGRAM_ORIGIN's pages in
  ours-closed  a local account service this user started, which does not
  impostor     something that answers as the local account service but cannot prove it is ours
  other        anything else

A service of ours proves that it knows the key in the user's data folder
({data}/wrenlow-dev-service/owner.key, readable by the user only) by answering a fresh nonce with
HMAC-SHA256(key, "wrenlow-dev-service owner proof\\n{address}\\n{nonce}"); the key is never sent.
"""

import hmac
import json
import os
import secrets
import socket
import stat
import sys
import urllib.error
import urllib.request

SERVICE = "wrenlow-dev-service"


def key_path():
    data = os.environ.get("XDG_DATA_HOME", "")
    if not data.startswith("/"):
        data = os.path.join(os.path.expanduser("~"), ".local", "share")
    return os.path.join(data, SERVICE, "owner.key")


def owner_key():
    """The key, or None when there is none this user alone can read."""
    try:
        fd = os.open(key_path(), os.O_RDONLY | os.O_NOFOLLOW)
    except OSError:
        return None
    with os.fdopen(fd, "rb") as f:
        info = os.fstat(f.fileno())
        if not stat.S_ISREG(info.st_mode) or info.st_uid != os.geteuid() or info.st_mode & 0o077:
            return None
        text = f.read(257).decode("ascii", "replace").strip()
    try:
        return bytes.fromhex(text) if len(text) == 64 else None
    except ValueError:
        return None


def holder(host, port, program_origin):
    with socket.socket(socket.AF_INET6 if ":" in host else socket.AF_INET) as s:
        s.settimeout(2)
        if s.connect_ex((host, port)) != 0:
            return "free"
    address = f"http://[{host}]:{port}" if ":" in host else f"http://{host}:{port}"
    nonce = secrets.token_hex(32)
    try:
        with urllib.request.urlopen(f"{address}/owner-proof?nonce={nonce}", timeout=5) as answer:
            reply = json.loads(answer.read(65536))
    except (OSError, ValueError, urllib.error.URLError):
        return "other"
    if not isinstance(reply, dict) or reply.get("service") != SERVICE:
        return "other"
    key = owner_key()
    proof = reply.get("proof")
    if key is None or not isinstance(proof, str):
        return "impostor"
    message = f"{SERVICE} owner proof\n{address}\n{nonce}".encode()
    if not hmac.compare_digest(hmac.new(key, message, "sha256").hexdigest(), proof):
        return "impostor"
    origins = reply.get("allowedOrigins")
    return "ours" if isinstance(origins, list) and program_origin in origins else "ours-closed"


if __name__ == "__main__":
    if len(sys.argv) == 2 and sys.argv[1] == "--key-path":
        print(key_path())
        sys.exit(0)
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        sys.exit(2)
    print(holder(sys.argv[1], int(sys.argv[2]), sys.argv[3]))
