"""Finding a program and its controls on the AT-SPI bus, for the e2e helper scripts.

The scripts beside this file import it; python puts a script's own folder on
the import path, so `python3 tests/e2e/<script>.py` finds it from anywhere.
"""
import time

import pyatspi

# Deeper than any form's tree; stops a walk round a broken tree.
MAX_DEPTH = 40


def find_application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue  # an application that went away while we looked
    return None


def matching(node, match, enter=None, depth=0):
    """Yields node and the nodes below it, in tree order, for which match(node) holds.

    A node that cannot be read (it went away while we looked) ends its branch;
    so does one below the first for which enter(node) is false.
    """
    if depth > MAX_DEPTH or (depth > 0 and enter is not None and not enter(node)):
        return
    try:
        found = match(node)
    except Exception:
        return
    if found:
        yield node
    try:
        children = list(node)
    except Exception:
        return
    for child in children:
        if child is not None:
            yield from matching(child, match, enter, depth + 1)


def find_named(node, name):
    return next(matching(node, lambda n: n.name == name), None)


def wait_for_named(pid, name, deadline):
    """The control named name in process pid, or None if none shows by deadline (time.monotonic()).

    The application registers and builds its tree after its window shows.
    Looks at least once, even when the deadline has passed.
    """
    while True:
        app = find_application(pid)
        control = find_named(app, name) if app is not None else None
        if control is not None or time.monotonic() >= deadline:
            return control
        time.sleep(0.2)
