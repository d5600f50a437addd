#!/usr/bin/env bash
# 打字练习 as a person uses it: 开始 clicked, the letter shown read through the
# accessibility bus and typed on the real keyboard, a wrong key typed; the
# score follows. The close box ends the program with status 0.
#   typerace.sh /path/to/Typerace
set -euo pipefail

if [[ -z ${E2E_PRIVATE_BUS:-} ]]; then
    command -v dbus-run-session >/dev/null || { echo "dbus-run-session is not installed" >&2; exit 1; }
    E2E_PRIVATE_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[[ $# -eq 1 ]] || e2e_fail "usage: typerace.sh /path/to/Typerace"
game="$(realpath "$1")"
python=/usr/bin/python3
"$python" -c 'import pyatspi' 2>/dev/null || e2e_fail "pyatspi is missing (package python3-pyatspi)"

shown() { timeout 60 "$python" "$E2E_DIR/find_shown.py" --pid "$E2E_PID" "$@"; }
# The labels in the order of the table: the letter is the first.
letter() { timeout 60 "$python" "$E2E_DIR/read_label.py" --pid "$E2E_PID" --index 0 "$@"; }

e2e_start_x
e2e_start_atspi
e2e_start "$game"
e2e_wait_window "$E2E_PID"
win=$E2E_WIN
e2e_expect_client_size "$win" 320 240
e2e_focus "$win"

# 开始 is at Left 1680, Top 2880, Width 1455, Height 495 twips: (112, 192) 97 × 33.
e2e_click "$win" $((112 + 48)) $((192 + 16))
shown --name "快打！" --role label >/dev/null || e2e_fail "the game did not start"
right=0
for round in 1 2 3; do
    shown_letter=$(letter) || e2e_fail "no letter to read"
    [[ $shown_letter =~ ^[A-Z]$ ]] || e2e_fail "the letter reads \"$shown_letter\""
    e2e_log "round $round: $shown_letter"
    e2e_type "${shown_letter,,}"
    right=$((right + 1))
    shown --name "对：$right  错：0" --role label >/dev/null || e2e_fail "typing $shown_letter did not count"
done
# A digit is never the letter; Space is the game's too and presses nothing.
e2e_key 7 space
shown --name "对：$right  错：2" --role label >/dev/null || e2e_fail "the wrong keys did not count"
shown --name "快打！" --role label >/dev/null || e2e_fail "Space pressed 开始 again"

e2e_close_request "$win"
e2e_expect_exit "$E2E_PID" 0
e2e_log "passed"
