#!/usr/bin/env bash
# Wingle as a person uses it: the start button sets the butterfly flying up
# and to the right; the close box ends the program.
#   wingle.sh /path/to/Wingle
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[[ $# -eq 1 ]] || e2e_fail "usage: wingle.sh /path/to/Wingle"
wingle="$(realpath "$1")"
e2e_require convert

# 开   始 is at Left 4080, Top 3000, Width 1650, Height 525 twips: pixels
# (272, 200) 110 × 35, so its centre is (327, 217). Above it (y < 200) the
# window shows nothing but the butterfly on white.
start_x=327 start_y=217

# Sets x and y to the top-left corner of the butterfly's pixels above the button.
butterfly_corner() {
    local ox oy box w h
    e2e_client_shot "$E2E_WIN"
    read -r ox oy <<<"$E2E_ORIGIN"
    box=$(convert "$E2E_SHOT" -crop "401x200+$ox+$oy" +repage -bordercolor white -border 1 -trim \
        -format '%w %h %X %Y' info:) || e2e_fail "cannot read the screenshot"
    read -r w h x y <<<"$box"
    ((w > 1 && h > 1)) || e2e_fail "no butterfly in the window"
    x=$((x - 1)) y=$((y - 1))
}

# True while the butterfly is still at (x0, y0).
still_at_start() {
    butterfly_corner
    [[ "$x $y" == "$x0 $y0" ]]
}

# True once it has gone right and up from (x0, y0): each hop goes right and
# up by a random amount, never back.
gone_right_and_up() {
    butterfly_corner
    ((x > x0 + 30 && y < y0 - 2))
}

e2e_start_x
e2e_start "$wingle"
e2e_wait_window "$E2E_PID"

e2e_expect_client_size "$E2E_WIN" 401 249
# The first paint: the form's white where the bare screen is black.
e2e_wait_pixel "$E2E_WIN" 5 5 "255 255 255" "the form painted"

butterfly_corner
x0=$x y0=$y
e2e_log "butterfly at ($x0, $y0) before the start"
# Image1(0) stands at (975, 1440) twips, pixel (65, 96); its picture may leave
# a white margin.
((x0 >= 65 && x0 < 100 && y0 >= 96 && y0 < 130)) || e2e_fail "butterfly at ($x0, $y0), expected near (65, 96)"

# Two seconds hold ten of its 200 ms hops, had the timer started by itself.
e2e_holds 2 still_at_start || e2e_fail "butterfly moved to ($x, $y) before the start"

e2e_click "$E2E_WIN" $start_x $start_y
# Hops of 200 ms: on average 185 twips right and 40 up each, so a few will do.
e2e_until "$E2E_WAIT_TIMEOUT" gone_right_and_up || {
    ((x > x0 + 30)) || e2e_fail "butterfly went from x $x0 to $x, not right"
    e2e_fail "butterfly went from y $y0 to $y, not up"
}
e2e_log "butterfly at ($x, $y) after the start"

e2e_alive "$E2E_PID" || e2e_fail "Wingle ended during the flight"
e2e_close_request "$E2E_WIN"
e2e_expect_exit "$E2E_PID" 0
e2e_log "passed"
