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
declare -A centre=(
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

wait_for() {
    local x=$1 y=$2 want=$3 what=$4 got="" i
    for ((i = 0; i < 200; i++)); do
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
press() {
    local x y
    read -r x y <<<"${centre[$1]}"
    e2e_log "press: $1"
    e2e_click "$E2E_WIN" "$x" "$y"
}

e2e_start_x

e2e_log "case: slowly to the end, back, then the exit button"
e2e_start "$drivette"
e2e_wait_window "$E2E_PID"
read -r width height < <(e2e_client_size "$E2E_WIN")
[[ "$width x $height" == "449 x 178" ]] || e2e_fail "client area is $width x $height, expected 449 x 178"
wait_for "$at_design" "$body_y" "$blue" "the car at its design place"

press cmdSlow
wait_for "$at_end" "$body_y" "$blue" "slowly"
expect_not "$at_design" "$body_y" "$blue" "slowly"
press cmdBack
wait_for "$at_start" "$body_y" "$blue" "back"
expect_not "$at_end" "$body_y" "$blue" "back"
press cmdMove
wait_for "$at_end" "$body_y" "$blue" "forward"
press cmdExit
e2e_expect_exit "$E2E_PID" 0

e2e_log "case: the close box while the car drives slowly"
e2e_start "$drivette"
e2e_wait_window "$E2E_PID"
press cmdSlow
e2e_close_request "$E2E_WIN"
e2e_expect_exit "$E2E_PID" 0 60
e2e_log "passed"
