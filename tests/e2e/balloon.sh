#!/usr/bin/env bash
# 气球 as a person uses it: the balloon rises to the top and reset puts it
# back; the close box ends the program, also while it rises.
#   balloon.sh /path/to/气球
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[[ $# -eq 1 ]] || e2e_fail "usage: balloon.sh /path/to/气球"
balloon="$(realpath "$1")"

# 上   升 at (192, 392), 复   位 at (192, 432), both 57 x 33 pixels.
E2E_CENTRE=(
    [cmdOk]="220 408"
    [cmdReset]="220 448"
)
# The balloon's red, 83 pixels into its picture and 60 down; the box's left is at pixel 8.
red="224 16 16"
x=$((8 + 83))
at_design=$((304 + 60))  # Top 4560
at_reset=$((333 + 60))   # Top 5000
at_top=60                # Top 0.01: pixel 0

# Waits for the balloon at y in its column; waits for it not to show there.
balloon_at() { e2e_wait_pixel "$E2E_WIN" "$x" "$1" "$red" "$2"; }
balloon_not_at() { e2e_wait_not_pixel "$E2E_WIN" "$x" "$1" "$red" "$2"; }

e2e_start_x

e2e_log "case: rise, reset, rise again, then the close box"
e2e_start "$balloon"
e2e_wait_window "$E2E_PID"
e2e_expect_client_size "$E2E_WIN" 260 475
balloon_at "$at_design" "the balloon at its design place"
# The top of the window shows the form's face, not the balloon.
balloon_not_at "$at_top" "the balloon at the top before it rose"

e2e_press "$E2E_WIN" cmdOk
balloon_at "$at_top" "rise"
e2e_press "$E2E_WIN" cmdReset
balloon_at "$at_reset" "reset"
balloon_not_at "$at_top" "reset left the balloon at the top"
e2e_press "$E2E_WIN" cmdOk
balloon_at "$at_top" "rise again"
e2e_close_request "$E2E_WIN"
e2e_expect_exit "$E2E_PID" 0

e2e_log "case: reset, then the close box while the balloon rises"
e2e_start "$balloon"
e2e_wait_window "$E2E_PID"
# The pointer is still where the last case left it, on 上   升.
e2e_press "$E2E_WIN" cmdReset
balloon_at "$at_reset" "reset"
e2e_press "$E2E_WIN" cmdOk
e2e_close_request "$E2E_WIN"
e2e_expect_exit "$E2E_PID" 0
e2e_log "passed"
