#!/usr/bin/env bash
# 画板 as a person uses it: lines drawn by dragging with the real pointer, in
# black and then in the red chosen from the box, wider after the bar is
# dragged; read back from screenshots. 退出 ends the program with status 0.
#   sketchpad.sh /path/to/Sketchpad
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[[ $# -eq 1 ]] || e2e_fail "usage: sketchpad.sh /path/to/Sketchpad"
pad="$(realpath "$1")"

e2e_start_x
e2e_start "$pad"
e2e_wait_window "$E2E_PID"
win=$E2E_WIN
e2e_expect_client_size "$win" 480 320
# picPad is at Left 120, Top 120 twips, (8, 8) pixels, inside a border of 2:
# its drawing starts at (10, 10). It is white.
e2e_wait_pixel "$win" 130 110 "255 255 255" "the white pad"

e2e_log "case: a black line"
e2e_drag "$win" 50 110 210 110
e2e_wait_pixel "$win" 130 110 "0 0 0" "the black line along the drag"
e2e_expect_not_pixel "$win" 130 130 "0 0 0" "the line is only where the pointer went"

# grpColour is at (372, 8); 红色, optColour(1), at (12, 48) 80 × 25 inside it.
e2e_log "case: a red line"
e2e_click "$win" $((372 + 12 + 30)) $((8 + 48 + 12))
e2e_drag "$win" 50 170 210 170
e2e_wait_pixel "$win" 130 170 "255 0 0" "the red line along the drag"
e2e_wait_pixel "$win" 130 110 "0 0 0" "the black line stays"

# hsbWidth is at Left 5580, Top 2700 twips: (372, 180) 100 × 17; its thumb
# dragged to the right end widens the pen to 12 pixels.
e2e_log "case: a wide line"
e2e_drag "$win" $((372 + 20)) $((180 + 8)) $((372 + 99)) $((180 + 8))
e2e_drag "$win" 50 240 210 240
e2e_wait_pixel "$win" 130 244 "255 0 0" "the wide line, 4 pixels below its middle"

# 退出 is at Left 5580, Top 4080 twips: (372, 272) 100 × 29.
e2e_click "$win" $((372 + 50)) $((272 + 14))
e2e_expect_exit "$E2E_PID" 0
e2e_log "passed"
