#!/usr/bin/env bash
# 气球 as a person uses it: the balloon rises to the top and reset puts it
# back; the close box ends the program, also while it rises.
#   balloon.sh /path/to/气球
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[[ $# -eq 1 ]] || e2e_fail "usage: balloon.sh /path/to/气球"
balloon="$(realpath "$1")"

# 上   升 at (192, 392), 复   位 at (192, 432), both 57 x 33 pixels.
declare -A centre=(
    [cmdOk]="220 408"
    [cmdReset]="220 448"
)
# The balloon's red, 83 pixels into its picture and 60 down; the box's left is at pixel 8.
red="224 16 16"
x=$((8 + 83))
at_design=$((304 + 60))  # Top 4560
at_reset=$((333 + 60))   # Top 5000
at_top=60                # Top 0.01: pixel 0

wait_for() {
    local y=$1 want=$2 what=$3 got="" i
    for ((i = 0; i < 100; i++)); do
        got=$(e2e_client_pixel "$E2E_WIN" "$x" "$y")
        [[ $got == "$want" ]] && return 0
        sleep 0.1
    done
    e2e_fail "$what: pixel ($x, $y) is $got, expected $want"
}
press() {
    local x y
    read -r x y <<<"${centre[$1]}"
    e2e_log "press: $1"
    e2e_click "$E2E_WIN" "$x" "$y"
}

e2e_start_x

e2e_log "case: rise, reset, rise again, then the close box"
e2e_start "$balloon"
e2e_wait_window "$E2E_PID"
read -r width height < <(e2e_client_size "$E2E_WIN")
[[ "$width x $height" == "260 x 475" ]] || e2e_fail "client area is $width x $height, expected 260 x 475"
wait_for "$at_design" "$red" "the balloon at its design place"
# The top of the window shows the form's face, not the balloon.
got=$(e2e_client_pixel "$E2E_WIN" "$x" "$at_top")
[[ $got != "$red" ]] || e2e_fail "the balloon is at the top before it rose"

press cmdOk
wait_for "$at_top" "$red" "rise"
press cmdReset
wait_for "$at_reset" "$red" "reset"
got=$(e2e_client_pixel "$E2E_WIN" "$x" "$at_top")
[[ $got != "$red" ]] || e2e_fail "reset left the balloon at the top"
press cmdOk
wait_for "$at_top" "$red" "rise again"
e2e_close_request "$E2E_WIN"
e2e_expect_exit "$E2E_PID" 0

e2e_log "case: reset, then the close box while the balloon rises"
e2e_start "$balloon"
e2e_wait_window "$E2E_PID"
# The pointer is still where the last case left it, on 上   升.
press cmdReset
wait_for "$at_reset" "$red" "reset"
press cmdOk
e2e_close_request "$E2E_WIN"
e2e_expect_exit "$E2E_PID" 0
e2e_log "passed"
