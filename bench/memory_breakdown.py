"""Where a process tree's memory (PSS) goes, by kind of mapping, read from /proc/<pid>/smaps.

Kinds, as the web process of the program shows them:
  * "WebAssembly memory": anonymous reservations of 4 GiB and more (each WebAssembly.Memory is
    reserved with its guard region; only the pages in use count);
  * "JIT code": anonymous executable mappings (JavaScriptCore's and WebAssembly's compiled code,
    and the software rasteriser's compiled shaders);
  * "shared buffers": memfd, /dev/shm and /dev/dri mappings (frames and surfaces shared with the
    compositor or the GPU process);
  * "heap": the malloc heap and the other anonymous mappings (the page's objects, the rasteriser's
    textures and buffers, decoded video frames);
  * "files": code and data of the libraries and other mapped files.
"""

import os

KINDS = ("WebAssembly memory", "JIT code", "shared buffers", "heap", "files")
GIB = 1 << 30


def _kind(size_kib, perms, name):
    if name.startswith(("/memfd:", "memfd:", "/dev/shm", "/dev/dri")):
        return "shared buffers"
    if name.startswith("/"):
        return "files"
    if size_kib * 1024 >= 4 * GIB:
        return "WebAssembly memory"
    if "x" in perms:
        return "JIT code"
    return "heap"


def mappings(pid):
    """Every mapping of one process as (size KiB, permissions, name, PSS KiB); none if it has gone."""
    found = []
    try:
        with open(f"/proc/{pid}/smaps") as f:
            current = None
            for line in f:
                fields = line.split()
                if not fields:
                    continue
                if "-" in fields[0] and not fields[0].endswith(":"):
                    start, end = (int(part, 16) for part in fields[0].split("-"))
                    current = [(end - start) // 1024, fields[1], " ".join(fields[5:]), 0]
                    found.append(current)
                elif fields[0] == "Pss:" and current:
                    current[3] = int(fields[1])
    except OSError:
        return []
    return [tuple(mapping) for mapping in found]


def breakdown_kib(pid):
    """PSS in KiB by kind for one process (empty if it has gone)."""
    found = mappings(pid)
    if not found:
        return {}
    totals = dict.fromkeys(KINDS, 0)
    for size_kib, permissions, name, pss_kib in found:
        kind = _kind(size_kib, permissions, name)
        if kind:
            totals[kind] += pss_kib
    return totals


def anonymous_mib(pids):
    """Anonymous memory (RSS, not shared with other programs) of these processes in MiB: unlike PSS,
    it does not move when other programs map the same libraries."""
    kib = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                kib += next((int(line.split()[1]) for line in f if line.startswith("Anonymous:")), 0)
        except OSError:
            continue
    return round(kib / 1024, 1)


def file_pss_mib(pids, path):
    """PSS in MiB of one file's mappings in these processes (the clip camera maps its whole clip)."""
    kib = sum(pss for pid in pids for _size, _permissions, name, pss in mappings(pid) if name == path)
    return round(kib / 1024, 1)


def largest_mappings(pid, count=12):
    """The mappings with the most PSS: (PSS MiB, size MiB, permissions, name)."""
    found = [[round(pss / 1024, 1), round(size / 1024, 1), permissions, name]
             for size, permissions, name, pss in mappings(pid)]
    return sorted(found, reverse=True)[:count]


def breakdown_mib(pids):
    """PSS in MiB by kind, summed over the processes."""
    totals = dict.fromkeys(KINDS, 0)
    for pid in pids:
        for kind, kib in breakdown_kib(pid).items():
            totals[kind] += kib
    return {kind: round(kib / 1024, 1) for kind, kib in totals.items()}


def web_processes(pids):
    """The web-content processes among them (WebKit's and Chromium's renderers)."""
    found = []
    for pid in pids:
        try:
            with open(f"/proc/{pid}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        if name.startswith("WebKitWebProces") or name == "chrome" and _is_renderer(pid):
            found.append(pid)
    return found


def _is_renderer(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return b"--type=renderer" in f.read()
    except OSError:
        return False


if __name__ == "__main__":
    import sys

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "support"))
    from process_memory import descendants  # noqa: E402

    tree = descendants(int(sys.argv[1]))
    print("whole tree:", breakdown_mib(tree))
    print("web processes:", breakdown_mib(web_processes(tree)))
    for pid in web_processes(tree):
        for mapping in largest_mappings(pid):
            print(pid, mapping)
