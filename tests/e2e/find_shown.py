#!/usr/bin/python3
"""Finds a control on the screen through the accessibility bus, as a screen reader would.

find_shown.py --pid PID --name NAME [--role "list item"] [--timeout 30]

Waits until the application with process id PID shows a control with that
accessible name (and role): it and every container around it showing. Prints
its place on the screen, "X Y WIDTH HEIGHT" in pixels. Exit status: 0 found,
1 not shown within the time-out.
"""
import argparse
import sys
import time

import pyatspi

from atspi_tree import find_application, matching


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def find_shown(node, name, role):
    def wanted(n):
        return n.name == name and (role is None or n.getRoleName() == role)

    # A closed list still reports its items as showing; its own state tells.
    return next(matching(node, wanted, enter=showing), None)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--role")
    parser.add_argument("--timeout", type=float, default=30)
    args = parser.parse_args()

    deadline = time.monotonic() + args.timeout
    while True:
        app = find_application(args.pid)
        control = find_shown(app, args.name, args.role) if app is not None else None
        if control is not None:
            try:
                box = control.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                if box.width > 0 and box.height > 0:
                    print(box.x, box.y, box.width, box.height)
                    return 0
            except Exception:
                pass  # not laid out yet
        if time.monotonic() >= deadline:
            break
        time.sleep(0.2)
    what = f"{args.role} {args.name!r}" if args.role else repr(args.name)
    print(f"find_shown: process {args.pid} shows no {what}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
