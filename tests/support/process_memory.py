"""Memory of a running program and the processes it started (the web view runs its page and its
network in processes of their own), read from /proc."""

import os


def descendants(pid):
    """The process and every process below it."""
    children = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        todo.extend(children.get(current, []))
    return found


def pss_mib(pid):
    """Proportional set size of the process tree in MiB, and the share of each program name."""
    total, by_name = 0, {}
    for process in descendants(pid):
        try:
            with open(f"/proc/{process}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{process}/smaps_rollup") as f:
                kib = next(int(line.split()[1]) for line in f if line.startswith("Pss:"))
        except (OSError, StopIteration, ValueError):
            continue
        total += kib
        by_name[name] = by_name.get(name, 0) + kib
    return round(total / 1024, 1), {name: round(kib / 1024, 1) for name, kib in sorted(by_name.items())}
