#!/usr/bin/python3
"""Reads the studio's panes and controls through the accessibility bus.

studio_panes.py --pid PID --screen WIDTHxHEIGHT

Prints the names of the panes in the order a screen reader reads them (the
splitter named 窗格, its showing children other than its handles), one a line, then
a line per showing control that has no name or lies outside the screen.
Exit status: 0 when there are none of those, 1 otherwise, 2 when the panes
are not found.
"""
import argparse
import sys

import pyatspi

from atspi_tree import find_application, find_named, matching

# The roles of what a learner works with; labels and fillers may be unnamed.
CONTROLS = {"push button", "check box", "spin button", "list", "table", "tree table", "text", "split pane"}


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--screen", required=True)
    args = parser.parse_args()
    width, height = (int(v) for v in args.screen.split("x"))

    app = find_application(args.pid)
    panes = find_named(app, "窗格") if app is not None else None
    if panes is None:
        print("studio_panes: no splitter named 窗格", file=sys.stderr)
        return 2
    for child in panes:
        # The splitter keeps a hidden handle before its first pane.
        if child is not None and showing(child) and "分隔条" not in (child.name or ""):
            print(child.name or "(no name)")

    bad = 0
    for node in matching(app, lambda n: n.getRoleName() in CONTROLS and showing(n), enter=showing):
        role = node.getRoleName()
        if not node.name:
            print(f"unnamed {role}")
            bad += 1
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if box.x < 0 or box.y < 0 or box.x + box.width > width or box.y + box.height > height:
            print(f"outside the screen: {role} {node.name!r} at {box.x},{box.y} {box.width}x{box.height}")
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
