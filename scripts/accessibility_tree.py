#!/usr/bin/python3
"""Prints what a screen reader sees of a running tervane: its accessibility tree over AT-SPI.

Needs Debian's python3-pyatspi and at-spi2-core, a session bus, and the program started with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. scripts/accessibility_tree.sh does all of that under Xvfb.
Each line: indentation, role, name in quotes, description after '--', states of interest.
"""
import sys

import pyatspi

INTERESTING_STATES = {
    pyatspi.STATE_FOCUSED: "focused",
    pyatspi.STATE_CHECKED: "checked",
    pyatspi.STATE_EDITABLE: "editable",
}


def describe(node):
    states = node.getState()
    marks = [text for state, text in INTERESTING_STATES.items() if states.contains(state)]
    if not states.contains(pyatspi.STATE_SHOWING):
        marks.append("hidden")
    line = f"{node.getRoleName()} \"{node.name}\""
    if node.description:
        line += f" -- {node.description}"
    if marks:
        line += " [" + ", ".join(marks) + "]"
    return line


def walk(node, depth, out, max_depth=12):
    out.append("  " * depth + describe(node))
    if depth >= max_depth or node.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE):
        if node.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE):
            out.append("  " * (depth + 1) + f"({node.childCount} cells)")
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out, max_depth)


def main():
    wanted = sys.argv[1] if len(sys.argv) > 1 else "tervane"
    desktop = pyatspi.Registry.getDesktop(0)
    found = False
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None or wanted not in (app.name or ""):
            continue
        found = True
        out = []
        walk(app, 0, out)
        print("\n".join(out))
    if not found:
        names = [desktop.getChildAtIndex(i).name for i in range(desktop.childCount)]
        print(f"no application named {wanted!r} on the bus; found {names}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
