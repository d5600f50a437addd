#!/usr/bin/env bash
# Railboard as a person uses it: the list opened with the pointer, a station
# clicked, and its arrival time read back through the accessibility bus, as a
# screen reader reads it; then 退出 ends the program with status 0.
#   railboard.sh /path/to/Railboard
set -euo pipefail

# A private session bus, so the test neither needs nor disturbs a desktop's.
if [[ -z ${E2E_PRIVATE_BUS:-} ]]; then
    command -v dbus-run-session >/dev/null || { echo "dbus-run-session is not installed" >&2; exit 1; }
    E2E_PRIVATE_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[[ $# -eq 1 ]] || e2e_fail "usage: railboard.sh /path/to/Railboard"
railboard="$(realpath "$1")"
# Debian's pyatspi is for the system Python, whatever python3 is first on PATH.
python=/usr/bin/python3
"$python" -c 'import pyatspi' 2>/dev/null || e2e_fail "pyatspi is missing (package python3-pyatspi)"

# Prints "X Y W H" on the screen of what the program shows under that name.
shown() { timeout 60 "$python" "$E2E_DIR/find_shown.py" --pid "$E2E_PID" "$@"; }

e2e_start_x
e2e_start_atspi
e2e_start "$railboard"
e2e_wait_window "$E2E_PID"
win=$E2E_WIN
read -r ox oy < <(e2e_client_origin "$win")

shown --name 到站 --role "combo box" >/dev/null || e2e_fail "the combo box does not open with 到站"
shown --name "始发站：北京  发车时间：19:43" --role label >/dev/null || e2e_fail "the departure is not shown"

# cboCity is at Left 2880, Top 1080, Width 1335, Height 300 twips: pixels
# (192, 72) 89 × 20; its drop-down arrow is at the right end.
arrow_x=$((192 + 89 - 8)) arrow_y=$((72 + 10))
# lblTime is at Left 240, Top 2040 twips: pixels (16, 136).
for stop in "无锡 到无锡的时刻为  次日08:06" "徐州 到徐州的时刻为  次日02:56"; do
    station=${stop%% *} caption=${stop#* }
    e2e_log "case: $station"
    e2e_click "$win" "$arrow_x" "$arrow_y"
    read -r x y w h < <(shown --name "$station" --role "list item") || e2e_fail "the open list shows no $station"
    e2e_click "$win" $((x - ox + w / 2)) $((y - oy + h / 2))
    read -r x y _ _ < <(shown --name "$caption" --role label) || e2e_fail "no label shows \"$caption\" after choosing $station"
    [[ "$((x - ox)) $((y - oy))" == "16 136" ]] || e2e_fail "\"$caption\" shows at ($((x - ox)), $((y - oy))), not where lblTime is (16, 136)"
done

# 退出 is at Left 3720, Top 2040, Width 975, Height 375 twips: pixels (248, 136) 65 × 25.
e2e_click "$win" $((248 + 32)) $((136 + 12))
e2e_expect_exit "$E2E_PID" 0
e2e_log "passed"
