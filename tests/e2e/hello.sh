#!/usr/bin/env bash
# Hello as a person uses it: the window opens at its size, and each way of
# leaving it ends the program with status 0.
#   hello.sh /path/to/Hello
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[[ $# -eq 1 ]] || e2e_fail "usage: hello.sh /path/to/Hello"
hello="$(realpath "$1")"

# 退出 is at Left 2880, Top 2160, Width 1575, Height 615 twips: pixels
# (192, 144) 105 × 41, so its centre is (244, 164).
quit_button() { e2e_click "$1" $((192 + 52)) $((144 + 20)); }
close_box() { e2e_close_request "$1"; }
space_on_focused_button() {
    e2e_focus "$1"
    e2e_key space
}

e2e_start_x

for leave in quit_button close_box space_on_focused_button; do
    e2e_log "case: $leave"
    e2e_start "$hello"
    e2e_wait_window "$E2E_PID"

    e2e_expect_client_size "$E2E_WIN" 312 213

    # The form is painted: its background is not the black of the bare screen.
    e2e_wait_not_pixel "$E2E_WIN" 10 10 "0 0 0" "client area not painted"

    e2e_alive "$E2E_PID" || e2e_fail "Hello ended before $leave"
    "$leave" "$E2E_WIN"
    e2e_expect_exit "$E2E_PID" 0
done
e2e_log "passed"
