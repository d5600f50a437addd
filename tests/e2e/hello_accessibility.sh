#!/usr/bin/env bash
# Hello through the accessibility bus: a screen reader finds the push button
# named 退出 and presses it, and the program ends with status 0.
#   hello_accessibility.sh /path/to/Hello
set -euo pipefail

# A private session bus, so the test neither needs nor disturbs a desktop's.
if [[ -z ${E2E_PRIVATE_BUS:-} ]]; then
    command -v dbus-run-session >/dev/null || { echo "dbus-run-session is not installed" >&2; exit 1; }
    E2E_PRIVATE_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[[ $# -eq 1 ]] || e2e_fail "usage: hello_accessibility.sh /path/to/Hello"
hello="$(realpath "$1")"
# Debian's pyatspi is for the system Python, whatever python3 is first on PATH.
python=/usr/bin/python3
"$python" -c 'import pyatspi' 2>/dev/null || e2e_fail "pyatspi is missing (package python3-pyatspi)"

e2e_start_x
e2e_start_atspi
e2e_start "$hello"
e2e_wait_window "$E2E_PID"

timeout 60 "$python" "$E2E_DIR/press_by_name.py" --pid "$E2E_PID" --name 退出 --role "push button" ||
    e2e_fail "could not press 退出 through AT-SPI"
e2e_expect_exit "$E2E_PID" 0
e2e_log "passed"
