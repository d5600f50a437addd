#!/usr/bin/env bash
# Clockrest under a fixed clock: two real clicks on the window print the
# figures for 14 June 2024, 10:30 (200 days, 14 hours, 30 minutes left) twice,
# one block below the other. Printed text is pixels, so the client area is
# compared with a screenshot of the same window on which the runtime printed
# the expected lines itself (clockrest_expected).
#   clockrest.sh /path/to/Clockrest /path/to/e2e_clockrest_expected
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[[ $# -eq 2 ]] || e2e_fail "usage: clockrest.sh /path/to/Clockrest /path/to/e2e_clockrest_expected"
clockrest="$(realpath "$1")"
expected="$(realpath "$2")"
e2e_require convert compare

# libfaketime in the program itself (the faketime command would run it as a
# child, under another PID). The clock starts at 10:30:00 and runs, so the
# clicks have a minute before the figures change; the monotonic clock stays
# real for the toolkit's timers.
faketime_lib='/usr/$LIB/faketime/libfaketime.so.1'
ls /usr/lib/*/faketime/libfaketime.so.1 >/dev/null 2>&1 || e2e_fail "libfaketime is missing (package faketime)"
lines=("" "" "" "    200 days left in the year." "" "    14 hours left in the day." "" "    30 minutes left in the hour.")

# Writes the client area of WIN, as shown now, to FILE.
client_shot() {
    local win=$1 file=$2 ox oy w h
    read -r ox oy < <(e2e_client_origin "$win")
    read -r w h < <(e2e_client_size "$win")
    e2e_screenshot "$E2E_TMP/screen.png"
    convert "$E2E_TMP/screen.png" -crop "${w}x${h}+${ox}+${oy}" +repage "$file" || e2e_fail "cannot crop $file"
}
differing_pixels() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

e2e_start_x

# The expected picture first, so that the clicked window can be waited on
# until it shows it. Its lines are printed before the window first shows, so
# the first paint (anything but the bare screen's black) holds them all.
e2e_start "$expected" "${lines[@]}" "${lines[@]}"
e2e_wait_window "$E2E_PID"
e2e_expect_client_size "$E2E_WIN" 439 261
e2e_wait_not_pixel "$E2E_WIN" 5 5 "0 0 0" "the expected window not painted"
client_shot "$E2E_WIN" "$E2E_TMP/expected.png"
e2e_close_request "$E2E_WIN"
e2e_expect_exit "$E2E_PID" 0

E2E_ENV=(TZ=UTC "LD_PRELOAD=$faketime_lib" "FAKETIME=@2024-06-14 10:30:00" FAKETIME_DONT_FAKE_MONOTONIC=1)
e2e_start "$clockrest"
e2e_wait_window "$E2E_PID"
win=$E2E_WIN
e2e_expect_client_size "$win" 439 261
e2e_wait_not_pixel "$win" 5 5 "0 0 0" "Clockrest not painted"
client_shot "$win" "$E2E_TMP/before.png"
changed=$(differing_pixels "$E2E_TMP/before.png" "$E2E_TMP/expected.png")
((changed > 0)) || e2e_fail "the expected lines left no mark ($changed pixels differ from the empty window)"

# Below and right of where the lines go; two places, as xdotool's --sync
# waits for the pointer to move. Half a second apart, so not a double click.
e2e_click "$win" 400 240
sleep 0.5
e2e_click "$win" 410 230
shows_expected() {
    client_shot "$win" "$E2E_TMP/shown.png"
    off=$(differing_pixels "$E2E_TMP/shown.png" "$E2E_TMP/expected.png")
    [[ $off == 0 ]]
}
if ! e2e_until "$E2E_WAIT_TIMEOUT" shows_expected; then
    # E2E_KEEP names a folder to keep both pictures in, for a look.
    if [[ -n ${E2E_KEEP:-} ]]; then mkdir -p "$E2E_KEEP" && cp "$E2E_TMP/shown.png" "$E2E_TMP/expected.png" "$E2E_KEEP/"; fi
    e2e_fail "after two clicks $off pixels differ from the expected lines"
fi
e2e_close_request "$win"
e2e_expect_exit "$E2E_PID" 0
e2e_log "passed ($changed pixels of text, all as expected)"
