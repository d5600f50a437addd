#!/usr/bin/python3
"""Adds up the counts of the event rows a studio shows for one event.

sum_counts.py --pid PID --event "Timer1 Timer"

Reads, through the accessibility bus, every row whose description begins
with the event ("Timer1 Timer <count> 次 每秒 <rate>") and prints the sum of
their counts, and how many rows there are, separated by a blank.
"""
import argparse
import sys

from atspi_tree import find_application, matching


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--event", required=True)
    args = parser.parse_args()
    app = find_application(args.pid)
    if app is None:
        print(f"sum_counts: no application of process {args.pid}", file=sys.stderr)
        return 1
    app.clear_cache()
    total = rows = 0
    prefix = args.event + " "

    def wanted(n):
        return (n.description or "").startswith(prefix)

    for node in matching(app, wanted):
        fields = node.description[len(prefix):].split()
        if fields and fields[0].isdigit():
            total += int(fields[0])
            rows += 1
    print(f"{total} {rows}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
