#!/usr/bin/env bash
# Drivette as a person uses it: the slow drive ends at the far end of the
# track, back returns to the start, and the exit button or the close box ends
# the program.
#   drivette.sh /path/to/Drivette
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[[ $# -eq 1 ]] || e2e_fail "usage: drivette.sh /path/to/Drivette"
drivette="$(realpath "$1")"

# Buttons at Left -120 twips, 975 x 375: pixels -8 to 57 wide, 25 high, 24 apart.
E2E_CENTRE=(
    [cmdMove]="24 12"
    [cmdBack]="24 36"
    [cmdSlow]="24 60"
    [cmdExit]="24 84"
)
# The car's blue, 40 pixels into its picture; the box's top is at pixel 136.
blue="32 80 208"
body_y=$((136 + 14))
at_design=$((8 + 40))  # Left 120: pixel 8
at_start=40            # Left 0
at_end=$((400 + 40))   # Left 6000: pixel 400, the box cut off by the edge at 449

# Waits (a minute: the slow drive on a busy machine) for the car at x on its
# row; waits for it to be gone from there.
car_at() { e2e_wait_pixel "$E2E_WIN" "$1" "$body_y" "$blue" "$2" 60; }
car_gone_from() { e2e_wait_not_pixel "$E2E_WIN" "$1" "$body_y" "$blue" "$2"; }

e2e_start_x

e2e_log "case: slowly to the end, back, then the exit button"
e2e_start "$drivette"
e2e_wait_window "$E2E_PID"
e2e_expect_client_size "$E2E_WIN" 449 178
car_at "$at_design" "the car at its design place"

e2e_press "$E2E_WIN" cmdSlow
car_at "$at_end" "slowly"
car_gone_from "$at_design" "slowly"
e2e_press "$E2E_WIN" cmdBack
car_at "$at_start" "back"
car_gone_from "$at_end" "back"
e2e_press "$E2E_WIN" cmdMove
car_at "$at_end" "forward"
e2e_press "$E2E_WIN" cmdExit
e2e_expect_exit "$E2E_PID" 0

e2e_log "case: the close box while the car drives slowly"
e2e_start "$drivette"
e2e_wait_window "$E2E_PID"
e2e_press "$E2E_WIN" cmdSlow
e2e_close_request "$E2E_WIN"
e2e_expect_exit "$E2E_PID" 0 60
e2e_log "passed"
