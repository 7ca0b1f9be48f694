#!/usr/bin/env python3
"""Checks that the folders under src/ include each other one way only.

Every folder stands on a floor; a file may include its own folder, folders on a lower
floor, and folders on its own floor as long as no two folders end up including each other
(directly or round a circle). Core folders include no window code, and the shared widgets
include no subsystem's windows. docs/ARCHITECTURE.md explains the floors.

Usage: check_includes.py [SRC_DIR]   (exit 1 and one line per finding when a rule is broken)
"""

import os
import re
import sys

# Lowest first. A ui/ folder is a folder of its own, on the floor of all windows.
FLOORS = [
    ["base"],
    ["db", "codes"],
    ["grid", "masterdata"],
    ["stock"],
    ["feem", "reports", "export"],
    ["app"],
    ["widgets"],
    ["app/ui", "masterdata/ui", "stock/ui", "feem/ui", "reports/ui", "export/ui"],
    [".", "cli"],
]
FLOOR = {folder: n for n, folders in enumerate(FLOORS) for folder in folders}
WINDOW_FOLDERS = {"widgets"} | {f for f in FLOOR if f.endswith("/ui")}
# Folders that may use windows: the windows themselves and the desktop program.
USES_WINDOWS = WINDOW_FOLDERS | {"."}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(path):
    folder = os.path.dirname(path)
    return folder if folder else "."


def read_edges(src):
    """(from folder, to folder) -> first 'file -> include' that makes the edge."""
    edges = {}
    findings = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(root, name), src)
            here = folder_of(path)
            if here not in FLOOR:
                findings.append(f"{path}: folder '{here}' stands on no floor; add it to FLOORS")
                continue
            with open(os.path.join(src, path), encoding="utf-8") as f:
                text = f.read()
            for included in INCLUDE.findall(text):
                if not os.path.exists(os.path.join(src, included)):
                    continue  # generated files (ui_*.h, moc) and headers beside the file
                there = folder_of(included)
                if there != here:
                    edges.setdefault((here, there), f"{path} -> {included}")
    return edges, findings


def check(src):
    edges, findings = read_edges(src)
    for (a, b), example in sorted(edges.items()):
        if b not in FLOOR:
            continue
        if FLOOR[b] > FLOOR[a]:
            findings.append(f"{example}: '{a}' includes '{b}', which stands above it")
        if b in WINDOW_FOLDERS and a not in USES_WINDOWS:
            findings.append(f"{example}: core folder '{a}' includes window code ('{b}')")
        if a == "widgets" and b.endswith("/ui"):
            findings.append(f"{example}: the shared widgets include a subsystem's window")

    # No circle between folders, however long.
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == "open":
                circle = stack[stack.index(nxt):] + [nxt]
                steps = [edges[(circle[i], circle[i + 1])] for i in range(len(circle) - 1)]
                findings.append("circle " + " -> ".join(circle) + ": " + "; ".join(steps))
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            visit(node)
    return findings


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    findings = check(os.path.abspath(src))
    for line in findings:
        print(line)
    sys.stdout.flush()
    if findings:
        print(f"{len(findings)} include rule(s) broken; see docs/ARCHITECTURE.md", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
