#!/usr/bin/python3
"""Reads a variable's value in the studio's variables view, through the accessibility bus.

read_variable.py --pid PID --name NAME [--expect TEXT] [--timeout 30]

Finds the table named 变量 in the application with process id PID and, in
its cells (row by row: name, value, type), the cell whose text is NAME;
prints the text of the cell after it, its value. With --expect it waits until
that value is TEXT (the view fills after the stop). Exit status: 0 read (and as
expected), 1 no such variable, 2 the value stayed different.
"""
import argparse
import sys
import time

from atspi_tree import find_application, find_named


def cells(table):
    table.clear_cache()
    out = []
    for cell in table:
        if cell is None:
            continue
        cell.clear_cache()
        out.append(cell.name or "")
    return out


def read(pid, name):
    app = find_application(pid)
    if app is None:
        return None
    app.clear_cache()
    table = find_named(app, "变量")
    if table is None:
        return None
    try:
        texts = cells(table)
    except Exception:
        return None  # refilled while we looked
    for i, text in enumerate(texts[:-1]):
        if text == name:
            return texts[i + 1]
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--expect")
    parser.add_argument("--timeout", type=float, default=30)
    args = parser.parse_args()

    deadline = time.monotonic() + args.timeout
    value = None
    while True:
        value = read(args.pid, args.name)
        if value is not None and (args.expect is None or value == args.expect):
            print(value)
            return 0
        if time.monotonic() >= deadline:
            break
        time.sleep(0.3)
    if value is None:
        print(f"read_variable: process {args.pid} shows no variable {args.name!r}", file=sys.stderr)
        return 1
    print(f"read_variable: {args.name} is {value!r}, not {args.expect!r}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
