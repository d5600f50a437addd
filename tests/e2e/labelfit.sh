#!/usr/bin/env bash
# Labelfit as a person uses it: the cycle button pressed with the pointer four
# times steps the label through its four fits and back to the reset size, and
# Esc ends it. The label's size and the boxes' ticks are read as a screen
# reader reads them, and a screenshot shows the label's border at that size.
#   labelfit.sh /path/to/Labelfit
set -euo pipefail

# A private session bus, so the test neither needs nor disturbs a desktop's.
if [[ -z ${E2E_PRIVATE_BUS:-} ]]; then
    command -v dbus-run-session >/dev/null || { echo "dbus-run-session is not installed" >&2; exit 1; }
    E2E_PRIVATE_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[[ $# -eq 1 ]] || e2e_fail "usage: labelfit.sh /path/to/Labelfit"
labelfit="$(realpath "$1")"
# Debian's pyatspi is for the system Python, whatever python3 is first on PATH.
python=/usr/bin/python3
"$python" -c 'import pyatspi' 2>/dev/null || e2e_fail "pyatspi is missing (package python3-pyatspi)"

caption="AutoSize 和 WordWrap 属性的示范。"
auto_size_box="自动调整大小(A)"
word_wrap_box="文本换行(W)"

# The screen shows the label's bottom-right corner at client pixel ($1, $2):
# its sunken border is white there, and the grey form lies just beyond it.
painted_at() {
    local shot="$E2E_TMP/shot.png" ox oy
    read -r ox oy < <(e2e_client_origin "$E2E_WIN")
    e2e_screenshot "$shot"
    [[ $(e2e_pixel "$shot" $((ox + $1)) $((oy + $2))) == "255 255 255" &&
        $(e2e_pixel "$shot" $((ox + $1 + 1)) $((oy + $2))) != "255 255 255" &&
        $(e2e_pixel "$shot" $((ox + $1)) $((oy + $2 + 1))) != "255 255 255" ]]
}

# Waits until the label and the boxes show what the arithmetic test $1 on w,
# h (the label's size), ww and as (the boxes' ticks) says: the program handles
# the click on its own time. The label must also stay where its table put it.
expect_shown() {
    local want=$1 what=$2 ox oy shown x y w h ww as _ end last=0
    read -r ox oy < <(e2e_client_origin "$E2E_WIN")
    _e2e_deadline end "$E2E_WAIT_TIMEOUT"
    while :; do
        _e2e_before "$end" || last=1
        shown=$(timeout 60 "$python" "$E2E_DIR/control_state.py" --pid "$E2E_PID" \
            --name "$caption" --name "$word_wrap_box" --name "$auto_size_box") ||
            e2e_fail "the label or a box is not on the accessibility bus"
        { read -r _ x y w h _; read -r _ _ _ _ _ ww; read -r _ _ _ _ _ as; } <<<"$shown"
        if ((x - ox == 32 && y - oy == 32 && (want))) && painted_at "$((32 + w - 1))" "$((32 + h - 1))"; then
            e2e_log "$what: label $w x $h, WordWrap box $ww, AutoSize box $as"
            return 0
        fi
        ((last)) && break
        sleep 0.2
    done
    e2e_fail "$what: label at $((x - ox)),$((y - oy)) $w x $h, WordWrap box $ww, AutoSize box $as; expected $want"
}

# 循环(&Y) is at Left 480, Top 2520, Width 1215, Height 495 twips: pixels
# (32, 168) 81 × 33, so its centre is (72, 184).
# The pointer leaves the button between presses: a move to where it already
# is would never report that it arrived.
press_cycle() {
    e2e_click "$E2E_WIN" $((32 + 40)) $((168 + 16))
    timeout 10 xdotool mousemove 0 0 || e2e_fail "could not move the pointer away"
}

e2e_start_x
e2e_start_atspi
e2e_start "$labelfit"
e2e_wait_window "$E2E_PID"

e2e_expect_client_size "$E2E_WIN" 384 288

# 1815 × 255 twips until the first click; the reset size is 1695 × 225, 113 × 15 pixels.
expect_shown 'w == 121 && h == 17 && ww == 0 && as == 0' "at the start"
press_cycle
expect_shown 'w > 113 && h < 17 && ww == 0 && as == 1' "auto-size only: one line as wide as the caption"
press_cycle
expect_shown 'w == 113 && h > 30 && ww == 1 && as == 1' "both: as wide as the reset size, the lines' height"
press_cycle
expect_shown 'w == 113 && h == 15 && ww == 1 && as == 0' "word-wrap only: the reset size"
press_cycle
expect_shown 'w == 113 && h == 15 && ww == 0 && as == 0' "neither: the reset size, not the start size"

# Esc presses the close button.
e2e_focus "$E2E_WIN"
e2e_key Escape
e2e_expect_exit "$E2E_PID" 0
e2e_log "passed"
