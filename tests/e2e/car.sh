#!/usr/bin/env bash
# car as a person uses it: each drive takes the car to its end of the road,
# and the exit button or the close box ends the program.
#   car.sh /path/to/car
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[[ $# -eq 1 ]] || e2e_fail "usage: car.sh /path/to/car"
car="$(realpath "$1")"

# Buttons 1455 x 375 twips in a column from the top-left: 97 x 25 pixels, 24 apart.
E2E_CENTRE=(
    [cmdMove]="48 12"
    [cmdSlow]="48 36"
    [cmdBack]="48 60"
    [cmdExit]="48 84"
)
# The car's red body, 215 pixels into its picture; the box's top is at pixel 136.
red="208 32 32"
body_y=$((136 + 50))
at_start=215           # Left 1: pixel 0
at_end=$((600 + 215))  # Left 9000 (or 8999.99): pixel 600

# Waits for the car's body at x on its row (a minute: the slow drive on a busy
# machine); waits for it to be gone from there.
car_at() { e2e_wait_pixel "$E2E_WIN" "$1" "$body_y" "$red" "$2" 60; }
car_gone_from() { e2e_wait_not_pixel "$E2E_WIN" "$1" "$body_y" "$red" "$2"; }

e2e_start_x

e2e_log "case: every drive, then the exit button"
e2e_start "$car"
e2e_wait_window "$E2E_PID"
e2e_expect_client_size "$E2E_WIN" 832 241
car_at "$at_start" "the car at its design place"

e2e_press "$E2E_WIN" cmdMove
car_at "$at_end" "forward"
car_gone_from "$at_start" "forward"
e2e_press "$E2E_WIN" cmdBack
car_at "$at_start" "backwards"
car_gone_from "$at_end" "backwards"
e2e_press "$E2E_WIN" cmdSlow
car_at "$at_end" "slowly forward"
car_gone_from "$at_start" "slowly forward"
e2e_press "$E2E_WIN" cmdExit
e2e_expect_exit "$E2E_PID" 0

e2e_log "case: the close box while the car drives slowly"
e2e_start "$car"
e2e_wait_window "$E2E_PID"
e2e_press "$E2E_WIN" cmdSlow
e2e_close_request "$E2E_WIN"
e2e_expect_exit "$E2E_PID" 0
e2e_log "passed"
