#!/usr/bin/env bash
# Lumidrome as a person uses it: the black window opens at its place, Enter
# starts the line jump and a click on the button stops it, the coloured
# points fill the window, and closing the window mid-run ends the program.
#   lumidrome.sh /path/to/Lumidrome
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[[ $# -eq 1 ]] || e2e_fail "usage: lumidrome.sh /path/to/Lumidrome"
lumidrome="$(realpath "$1")"
e2e_require convert

# The client area is 7470 × 3855 twips, 498 × 257 pixels, and opens with its
# top-left at (960, 2535) twips, pixel (64, 169) of the screen. The button
# 开始演示 is at Left 240, Top 120, Width 1830, Height 390: pixels (16, 8)
# 122 × 26, centre (77, 21). Below y 40 the client shows only the drawing.
client_w=498 client_h=257

e2e_start_x
e2e_start "$lumidrome"
e2e_wait_window "$E2E_PID" Lumidrome

# The window's inner area holds the menu bar above the client.
placed() {
    read -r ox oy < <(e2e_client_origin "$E2E_WIN")
    read -r width height < <(e2e_client_size "$E2E_WIN")
    menu_h=$((height - client_h))
    ((width == client_w && menu_h > 0)) && [[ "$ox $((oy + menu_h))" == "64 169" ]]
}
e2e_until "$E2E_WAIT_TIMEOUT" placed || {
    ((width == client_w && menu_h > 0)) || e2e_fail "inner area is $width x $height, expected $client_w x ($client_h + a menu bar)"
    e2e_fail "client area at ($ox, $((oy + menu_h))), expected (64, 169)"
}

# Prints how many pixels of the drawing area (the client below the button)
# match: "blue" the line control's colour, "lit" anything but black.
count_pixels() {
    local what=$1 shot match
    E2E_SEQ=$((E2E_SEQ + 1))
    shot="$E2E_TMP/shot-$E2E_SEQ.png"
    e2e_screenshot "$shot"
    local crop="${client_w}x$((client_h - 40))+$ox+$((oy + menu_h + 40))"
    if [[ $what == blue ]]; then
        match=(-fill black +opaque 'rgb(0,0,255)' -fill white -opaque 'rgb(0,0,255)')
    else
        match=(-fill white +opaque black)
    fi
    convert "$shot" -crop "$crop" +repage "${match[@]}" -format '%[fx:int(mean*w*h+0.5)]\n' info: ||
        e2e_fail "cannot read the screenshot"
}

# Waits for at least one blue pixel (want=some) or for none in two
# screenshots in a row (want=none).
wait_for_line() {
    local want=$1 n quiet=0 end last=0
    _e2e_deadline end "$E2E_WAIT_TIMEOUT"
    while :; do
        _e2e_before "$end" || last=1
        n=$(count_pixels blue)
        if [[ $want == some ]] && ((n > 0)); then return 0; fi
        if [[ $want == none ]] && ((n == 0)); then
            quiet=$((quiet + 1))
            ((quiet == 2)) && return 0
        else
            quiet=0
        fi
        ((last)) && break
        sleep 0.1
    done
    e2e_fail "expected $want of the blue line, saw $n blue pixels"
}

# Lumidrome shows its form, and its menu as a second window while that is open.
menu_open() { e2e_wait_windows "$E2E_PID" 2; }
menu_closed() { e2e_wait_windows "$E2E_PID" 1; }

# The menu bar is painted (the bare screen is black): the first paint.
e2e_wait_not_pixel "$E2E_WIN" $((client_w - 5)) 2 "0 0 0" "no menu bar above the client area"
read -r r g b < <(e2e_client_pixel "$E2E_WIN" 250 $((menu_h + 150)))
[[ "$r $g $b" == "0 0 0" ]] || e2e_fail "client area is $r $g $b, expected black"
# The 1 ms timer runs from the start; a second holds up to a thousand ticks.
dark() { lit=$(count_pixels lit) && ((lit == 0)); }
e2e_holds 1 dark || e2e_fail "$lit pixels drawn before any start"

e2e_log "Enter starts the line jump"
e2e_focus "$E2E_WIN"
e2e_key Return
wait_for_line some

e2e_log "a click on the button stops it"
e2e_click "$E2E_WIN" 77 $((menu_h + 21))
wait_for_line none
e2e_alive "$E2E_PID" || e2e_fail "Lumidrome ended after the stop"

e2e_log "the coloured points, from the menu by its access keys"
# Keys sent while the menu opens or closes would go to the window that has
# just lost them: each waits for the menu to have answered the last.
e2e_key alt+o
menu_open
e2e_key c
menu_closed
e2e_key Return
lots_lit() { lit=$(count_pixels lit) && ((lit > 500)); }
e2e_until "$E2E_WAIT_TIMEOUT" lots_lit || e2e_fail "only $lit pixels lit by the coloured points"
e2e_log "$lit pixels lit by the points"
# Coloured, not white: points of random colour show several colours.
colourful() {
    E2E_SEQ=$((E2E_SEQ + 1))
    local shot="$E2E_TMP/shot-$E2E_SEQ.png"
    e2e_screenshot "$shot"
    colours=$(convert "$shot" -crop "${client_w}x$((client_h - 40))+$ox+$((oy + menu_h + 40))" +repage \
        -unique-colors -format '%w\n' info:) || e2e_fail "cannot read the screenshot"
    ((colours > 20))
}
e2e_until "$E2E_WAIT_TIMEOUT" colourful || e2e_fail "only $colours colours in the window"

e2e_log "closing the window while the points run"
e2e_close_request "$E2E_WIN"
e2e_expect_exit "$E2E_PID" 0
e2e_log "passed"
