#!/usr/bin/env bash
# 问候 as a person uses it: a name typed on the real keyboard and Enter greet
# that person and list the name, read back through the accessibility bus as a
# screen reader reads them; the name clicked in the list is greeted again;
# Esc ends the program with status 0.
#   greeter.sh /path/to/Greeter
set -euo pipefail

# A private session bus, so the test neither needs nor disturbs a desktop's.
if [[ -z ${E2E_PRIVATE_BUS:-} ]]; then
    command -v dbus-run-session >/dev/null || { echo "dbus-run-session is not installed" >&2; exit 1; }
    E2E_PRIVATE_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[[ $# -eq 1 ]] || e2e_fail "usage: greeter.sh /path/to/Greeter"
greeter="$(realpath "$1")"
python=/usr/bin/python3
"$python" -c 'import pyatspi' 2>/dev/null || e2e_fail "pyatspi is missing (package python3-pyatspi)"

# Prints "X Y W H" on the screen of what the program shows under that name.
shown() { timeout 60 "$python" "$E2E_DIR/find_shown.py" --pid "$E2E_PID" "$@"; }

e2e_start_x
e2e_start_atspi
e2e_start "$greeter"
e2e_wait_window "$E2E_PID"
win=$E2E_WIN
e2e_expect_client_size "$win" 360 240
read -r ox oy < <(e2e_client_origin "$win")
e2e_focus "$win"

# txtName is at Left 1320, Top 240, Width 2175, Height 375 twips: pixels (88, 16) 145 × 25.
for name in "Li Lei" "Han Meimei"; do
    e2e_log "case: $name"
    e2e_click "$win" $((88 + 72)) $((16 + 12))
    e2e_type "$name"
    e2e_key Return
    shown --name "你好，$name！" --role label >/dev/null || e2e_fail "no greeting for $name"
    shown --name "$name" --role "list item" >/dev/null || e2e_fail "$name is not in the list"
    shown --name "已经问候了 $([[ $name == "Li Lei" ]] && echo 1 || echo 2) 个人。" --role label >/dev/null ||
        e2e_fail "the count did not follow $name"
done

# The first name clicked in the list is greeted again.
read -r x y w h < <(shown --name "Li Lei" --role "list item") || e2e_fail "Li Lei is not shown in the list"
e2e_click "$win" $((x - ox + w / 2)) $((y - oy + h / 2))
shown --name "又见面了，Li Lei！" --role label >/dev/null || e2e_fail "no greeting again after Li Lei was chosen"

e2e_key Escape
e2e_expect_exit "$E2E_PID" 0
e2e_log "passed"
