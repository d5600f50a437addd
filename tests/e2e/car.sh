#!/usr/bin/env bash
# car as a person uses it: each drive takes the car to its end of the road,
# and the exit button or the close box ends the program.
#   car.sh /path/to/car
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[[ $# -eq 1 ]] || e2e_fail "usage: car.sh /path/to/car"
car="$(realpath "$1")"

# Buttons 1455 x 375 twips in a column from the top-left: 97 x 25 pixels, 24 apart.
declare -A centre=(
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

# Polls fresh screenshots until the client pixel shows the colour.
wait_for() {
    local x=$1 y=$2 want=$3 what=$4 got="" i
    for ((i = 0; i < 100; i++)); do
        got=$(e2e_client_pixel "$E2E_WIN" "$x" "$y")
        [[ $got == "$want" ]] && return 0
        sleep 0.1
    done
    e2e_fail "$what: pixel ($x, $y) is $got, expected $want"
}
expect_not() {
    local x=$1 y=$2 colour=$3 what=$4 got
    got=$(e2e_client_pixel "$E2E_WIN" "$x" "$y")
    [[ $got != "$colour" ]] || e2e_fail "$what: pixel ($x, $y) still shows $colour"
}
drive() {
    local x y
    read -r x y <<<"${centre[$1]}"
    e2e_log "drive: $1"
    e2e_click "$E2E_WIN" "$x" "$y"
}

e2e_start_x

e2e_log "case: every drive, then the exit button"
e2e_start "$car"
e2e_wait_window "$E2E_PID"
read -r width height < <(e2e_client_size "$E2E_WIN")
[[ "$width x $height" == "832 x 241" ]] || e2e_fail "client area is $width x $height, expected 832 x 241"
wait_for "$at_start" "$body_y" "$red" "the car at its design place"

drive cmdMove
wait_for "$at_end" "$body_y" "$red" "forward"
expect_not "$at_start" "$body_y" "$red" "forward"
drive cmdBack
wait_for "$at_start" "$body_y" "$red" "backwards"
expect_not "$at_end" "$body_y" "$red" "backwards"
drive cmdSlow
wait_for "$at_end" "$body_y" "$red" "slowly forward"
expect_not "$at_start" "$body_y" "$red" "slowly forward"
drive cmdExit
e2e_expect_exit "$E2E_PID" 0

e2e_log "case: the close box while the car drives slowly"
e2e_start "$car"
e2e_wait_window "$E2E_PID"
drive cmdSlow
e2e_close_request "$E2E_WIN"
e2e_expect_exit "$E2E_PID" 0
e2e_log "passed"
