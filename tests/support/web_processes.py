"""The web processes a program under test has started, read from /proc."""

import os
import re


def web_processes(parent):
    """The live WebKit web processes whose parent is `parent` (one per page)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1 : stat.rindex(")")]
        state, ppid = stat[stat.rindex(")") + 2 :].split()[:2]
        if int(ppid) == parent and name.startswith("WebKitWebProces") and state != "Z":
            found.append(int(entry))
    return found


def threads(pid):
    """How many threads `pid` runs; 0 once it is gone. A web process is ready for its page at 8 or more."""
    try:
        with open(f"/proc/{pid}/status") as f:
            return int(re.search(r"^Threads:\s+(\d+)", f.read(), re.M).group(1))
    except (OSError, AttributeError):
        return 0
