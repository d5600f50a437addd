#!/usr/bin/python3
"""Reads a label of a program's window through the accessibility bus.

read_label.py --pid PID [--window 0] [--index 0] [--expect TEXT] [--timeout 30]

Finds the application with process id PID on the AT-SPI desktop, then the
labels of its window number --window (0 the form, 1 a message box over it) in
tree order, and prints the text of the one at --index. With --expect it waits until that text is TEXT (the program may
still be handling the last click). Exit status: 0 read (and as expected),
1 no such label, 2 the text stayed different.
"""
import argparse
import sys
import time

from atspi_tree import find_application, matching


def labels(node):
    return list(matching(node, lambda n: n.getRoleName() == "label"))


def text_of(label):
    # Asked afresh each time: a cached name would hold an old caption.
    label.clear_cache()
    try:
        text = label.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return label.name


def read(pid, window, index):
    app = find_application(pid)
    if app is None:
        return None
    app.clear_cache()
    windows = [w for w in app if w is not None]
    if window >= len(windows):
        return None
    found = labels(windows[window])
    return text_of(found[index]) if index < len(found) else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--window", type=int, default=0)
    parser.add_argument("--index", type=int, default=0)
    parser.add_argument("--expect")
    parser.add_argument("--timeout", type=float, default=30)
    args = parser.parse_args()

    deadline = time.monotonic() + args.timeout
    text = None
    while True:
        text = read(args.pid, args.window, args.index)
        if text is not None and (args.expect is None or text == args.expect):
            print(text)
            return 0
        if time.monotonic() >= deadline:
            break
        time.sleep(0.2)
    if text is None:
        print(f"read_label: no label {args.index} in window {args.window} of process {args.pid}", file=sys.stderr)
        return 1
    print(f"read_label: label {args.index} reads {text!r}, expected {args.expect!r}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
