#!/usr/bin/python3
"""Waits until a program shows a text, read through the accessibility bus.

find_text.py --pid PID --contains TEXT [--role ROLE] [--timeout 30]

Looks at the name and the description of every control of the application
with process id PID (a label's name is its text; a row of a list may describe
itself) until one contains TEXT. Prints that control's name and description,
separated by a tab. Exit status: 0 found, 1 not within the time-out.
"""
import argparse
import sys
import time

from atspi_tree import find_application, matching


def texts(node):
    node.clear_cache()
    return node.name or "", node.description or ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--contains", required=True)
    parser.add_argument("--role")
    parser.add_argument("--timeout", type=float, default=30)
    args = parser.parse_args()

    def wanted(n):
        if args.role is not None and n.getRoleName() != args.role:
            return False
        name, description = texts(n)
        return args.contains in name or args.contains in description

    deadline = time.monotonic() + args.timeout
    while True:
        app = find_application(args.pid)
        if app is not None:
            app.clear_cache()
            found = next(matching(app, wanted), None)
            if found is not None:
                name, description = texts(found)
                print(f"{name}\t{description}")
                return 0
        if time.monotonic() >= deadline:
            break
        time.sleep(0.3)
    print(f"find_text: process {args.pid} shows no {args.contains!r}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
