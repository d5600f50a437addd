#!/usr/bin/python3
"""Prints the accessible name of the control that has the keyboard focus, as a screen reader hears it.

focused.py --pid PID [--timeout 10]

Looks through the application with process id PID on the AT-SPI desktop for
the control whose state says it is focused (a view, not its current item),
and prints its name. Exit
status: 0 found, 1 none is focused by the time-out.
"""
import argparse
import sys
import time

import pyatspi

from atspi_tree import find_application, matching


# A view's current item says it is focused whether or not its view has the focus.
ITEM_ROLES = {pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TREE_ITEM, pyatspi.ROLE_COLUMN_HEADER,
              pyatspi.ROLE_ROW_HEADER, pyatspi.ROLE_PAGE_TAB}


def is_focused(node):
    return node.getRole() not in ITEM_ROLES and node.getState().contains(pyatspi.STATE_FOCUSED)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--timeout", type=float, default=10)
    args = parser.parse_args()
    deadline = time.monotonic() + args.timeout
    while True:
        app = find_application(args.pid)
        if app is not None:
            node = next(matching(app, is_focused), None)
            if node is not None:
                print(node.name)
                return 0
        if time.monotonic() >= deadline:
            print(f"focused: nothing focused in process {args.pid}", file=sys.stderr)
            return 1
        time.sleep(0.1)


if __name__ == "__main__":
    sys.exit(main())
