#!/usr/bin/env bash
# 泡沫 as a person uses it: the box stays empty until the start button is
# clicked, then bubbles pile up in it; the close box ends the program.
#   bubbles.sh /path/to/泡沫
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[[ $# -eq 1 ]] || e2e_fail "usage: bubbles.sh /path/to/泡沫"
bubbles="$(realpath "$1")"
e2e_require convert

# 开    始 is at Left 4320, Top 4680, Width 1815, Height 495 twips: pixels
# (288, 312) 121 × 33, centre (348, 328). picPicture1 is at (8, 16) 401 × 289
# with a border of 2 a side: its drawing is 397 × 285 at (10, 18).
start_x=348 start_y=328

# Sets colours to how many colours the box's drawing shows on the screen.
box_colours() {
    local ox oy
    e2e_client_shot "$E2E_WIN"
    read -r ox oy <<<"$E2E_ORIGIN"
    colours=$(convert "$E2E_SHOT" -crop "397x285+$((ox + 10))+$((oy + 18))" +repage -unique-colors \
        -format '%w\n' info:) || e2e_fail "cannot read the screenshot"
}
empty() { box_colours && ((colours == 1)); }
bubbly() { box_colours && ((colours > 10)); }

e2e_start_x
e2e_start "$bubbles"
e2e_wait_window "$E2E_PID"

e2e_expect_client_size "$E2E_WIN" 419 353
# The first paint: the bare screen, black, is one colour too.
e2e_wait_not_pixel "$E2E_WIN" 208 160 "0 0 0" "the box not painted"

# A second holds some 30 ticks of 30 ms, had the timer started by itself.
e2e_holds 1 empty || e2e_fail "the box shows $colours colours before the start, expected 1"

e2e_click "$E2E_WIN" $start_x $start_y
# Each tick a circle of its own random colour; nothing clears the box.
e2e_until "$E2E_WAIT_TIMEOUT" bubbly || e2e_fail "the box shows only $colours colours after the start"
e2e_log "the box shows $colours colours after the start"

e2e_alive "$E2E_PID" || e2e_fail "泡沫 ended while painting"
e2e_close_request "$E2E_WIN"
e2e_expect_exit "$E2E_PID" 0
e2e_log "passed"
