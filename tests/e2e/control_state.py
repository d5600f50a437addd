#!/usr/bin/python3
"""Prints what the accessibility bus shows of one control, as a screen reader sees it.

control_state.py --pid PID --name NAME [--name NAME...] [--timeout 30]

Finds the application with process id PID on the AT-SPI desktop and, for
each name in turn, the control with that accessible name, and prints a line
    ROLE X Y WIDTH HEIGHT CHECKED
with the control's extents in screen pixels and CHECKED 1 when it shows a
tick, else 0. Exit status: 0 all found, 1 one is not found.
"""
import argparse
import sys
import time

import pyatspi

from atspi_tree import wait_for_named


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--name", action="append", required=True)
    parser.add_argument("--timeout", type=float, default=30)
    args = parser.parse_args()

    # One time-out for them all.
    deadline = time.monotonic() + args.timeout
    for name in args.name:
        control = wait_for_named(args.pid, name, deadline)
        if control is None:
            print(f"control_state: no control named {name!r} in process {args.pid}", file=sys.stderr)
            return 1
        box = control.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        checked = control.getState().contains(pyatspi.STATE_CHECKED)
        role = control.getRoleName().replace(" ", "_")
        print(f"{role} {box.x} {box.y} {box.width} {box.height} {int(checked)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
