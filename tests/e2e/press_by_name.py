#!/usr/bin/python3
"""Presses a control through the accessibility bus, as a screen reader would.

press_by_name.py --pid PID --name 退出 [--role "push button"] [--timeout 30]

Finds the application with process id PID on the AT-SPI desktop, then the
control with that accessible name, checks its role, and invokes its press
action. Exit status: 0 pressed, 1 not found, 2 wrong role, 3 no press action.
"""
import argparse
import sys
import time

from atspi_tree import wait_for_named

PRESS_ACTIONS = ("press", "click", "activate")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--role", default="push button")
    parser.add_argument("--timeout", type=float, default=30)
    args = parser.parse_args()

    control = wait_for_named(args.pid, args.name, time.monotonic() + args.timeout)
    if control is None:
        print(f"press_by_name: no control named {args.name!r} in process {args.pid}", file=sys.stderr)
        return 1

    role = control.getRoleName()
    if role != args.role:
        print(f"press_by_name: {args.name!r} has role {role!r}, expected {args.role!r}", file=sys.stderr)
        return 2

    action = control.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for i, action_name in enumerate(names):
        if action_name.lower() in PRESS_ACTIONS:
            try:
                action.doAction(i)
            except Exception as error:
                # The press may end the program before it answers; the caller
                # judges by how the program ends.
                print(f"press_by_name: no answer to {action_name!r}: {error}", file=sys.stderr)
            print(f"press_by_name: {action_name} on {role} {args.name!r}")
            return 0
    print(f"press_by_name: {args.name!r} has no press action (has {names})", file=sys.stderr)
    return 3


if __name__ == "__main__":
    sys.exit(main())
