#!/usr/bin/env bash
# The studio with Lumidrome: started from the studio, the coloured points
# run on the 1 ms timer, and the monitor folds the ticks into one row that
# counts hundreds a second. Closing the program ends it with status 0.
#   studio_lumidrome.sh /path/to/forms-studio   (Lumidrome beside it)
set -euo pipefail

if [[ -z ${E2E_PRIVATE_BUS:-} ]]; then
    command -v dbus-run-session >/dev/null || { echo "dbus-run-session is not installed" >&2; exit 1; }
    E2E_PRIVATE_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

# shellcheck source=tests/e2e/studio_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/studio_lib.sh"

[[ $# -eq 1 ]] || e2e_fail "usage: studio_lumidrome.sh /path/to/forms-studio"
studio_start "$1"

e2e_log "choose Lumidrome and start it"
studio_click_text Lumidrome
studio_expect_text "screen_demo.cpp"
studio_click_text 启动 "push button"
program_window Lumidrome
win=$E2E_PROGRAM_WIN
program=$(xdotool getwindowpid "$win") || e2e_fail "Lumidrome's window names no process"

e2e_log "start the coloured points from the menu"
e2e_focus "$win"
# Each key waits for the menu to have answered the last (see lumidrome.sh).
e2e_key alt+o
e2e_wait_windows "$program" 2
e2e_key c
e2e_wait_windows "$program" 1
e2e_key Return

# The row's description reads "Timer1 Timer <count> 次 每秒 <rate>"; the
# rate is measured over a second or so, so wait for a few.
rate=0 count=0
counting() {
    row=$(studio_expect_text "Timer1 Timer")
    read -r _ _ count _ _ rate <<<"${row#*$'\t'}"
    ((${rate:-0} >= 200 && count >= 1000))
}
e2e_until "$E2E_WAIT_TIMEOUT" counting || true
e2e_log "tick row: $count ticks, $rate a second"
((${rate:-0} >= 200)) || e2e_fail "the tick row counts only ${rate:-no} ticks a second"
((count >= 1000)) || e2e_fail "the tick row has only $count ticks"

e2e_log "close the program"
e2e_close_request "$win"
studio_expect_text "Lumidrome 已结束，退出状态 0"
e2e_log "passed"
