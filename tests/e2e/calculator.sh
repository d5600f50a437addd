#!/usr/bin/env bash
# 计算器 as a person uses it: real pointer clicks on the keys, the readout read
# through the accessibility bus. 5 + 3 = shows 8; C 8 / 0 = brings up the
# warning, a real Enter closes it, and the readout shows the dividend 8.
#   calculator.sh /path/to/计算器
set -euo pipefail

# A private session bus, so the test neither needs nor disturbs a desktop's.
if [[ -z ${E2E_PRIVATE_BUS:-} ]]; then
    command -v dbus-run-session >/dev/null || { echo "dbus-run-session is not installed" >&2; exit 1; }
    E2E_PRIVATE_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[[ $# -eq 1 ]] || e2e_fail "usage: calculator.sh /path/to/计算器"
calculator="$(realpath "$1")"
# Debian's pyatspi is for the system Python, whatever python3 is first on PATH.
python=/usr/bin/python3
"$python" -c 'import pyatspi' 2>/dev/null || e2e_fail "pyatspi is missing (package python3-pyatspi)"

# Key centres in client pixels: each key is 480 × 480 twips (32 × 32 px) at its
# form-table place / 15; "0" is 1080 twips (72 px) wide.
declare -A key=(
    [0]="44 176" [3]="104 136" [5]="64 96" [8]="64 56"
    [+]="152 96" [/]="192 136" [=]="152 176" [C]="152 56"
)

readout_is() {
    timeout 60 "$python" "$E2E_DIR/read_label.py" --pid "$E2E_PID" --expect "$1" >/dev/null ||
        e2e_fail "the readout does not show $1"
}

click_key() {
    local x y
    read -r x y <<<"${key[$1]}"
    e2e_click "$E2E_WIN" "$x" "$y"
}

# Clicks a key and checks what the readout shows afterwards.
press() {
    click_key "$1"
    readout_is "$2"
}

# Prints the ids of the program's visible windows other than the form's.
other_windows() {
    xdotool search --onlyvisible --pid "$E2E_PID" 2>/dev/null | grep -vx "$E2E_WIN" || true
}

e2e_start_x
e2e_require xprop
e2e_start_atspi
e2e_start "$calculator"
e2e_wait_window "$E2E_PID"

e2e_expect_client_size "$E2E_WIN" 218 198
# A fixed border (the size cannot change), no maximise box, the calculator icon.
fixed() {
    grep -q "minimum size: 218 by 198" <<<"$hints" && grep -q "maximum size: 218 by 198" <<<"$hints"
}
not_maximisable() {
    motif_functions=$(sed -n 's/^_MOTIF_WM_HINTS.* = [^,]*, \([^,]*\),.*/\1/p' <<<"$hints")
    [[ -n $motif_functions ]] && (((motif_functions & 0x10) == 0))
}
with_icon() { grep -q "Icon (32 x 32)" <<<"$hints"; }
# The properties are the window's to set; a loaded machine may show it first.
hinted() {
    hints=$(xprop -id "$E2E_WIN" WM_NORMAL_HINTS _MOTIF_WM_HINTS _NET_WM_ICON) && fixed && not_maximisable && with_icon
}
if ! e2e_until "$E2E_WAIT_TIMEOUT" hinted; then
    fixed || e2e_fail "the window can be resized: $hints"
    not_maximisable || e2e_fail "the window can be maximised: $hints"
    e2e_fail "the window has no 32 x 32 icon"
fi

readout_is "0."
e2e_wait_pixel "$E2E_WIN" 12 12 "255 255 0" "the readout is not yellow"

press 5 "5."
press + "5."
press 3 "3."
press '=' "8"

# After C the dividend is the typed text, which the readout shows again.
press C "0."
press 8 "8."
press / "8."
press 0 "0."
click_key '='

box=""
box_shown() {
    box=$(other_windows | head -n 1)
    [[ -n $box ]]
}
e2e_until "$E2E_WINDOW_TIMEOUT" box_shown || e2e_fail "no message box after 8 / 0 ="
title=""
titled() {
    title=$(xdotool getwindowname "$box" 2>/dev/null) || e2e_fail "the message box went away"
    [[ $title == "计算器" ]]
}
e2e_until "$E2E_WAIT_TIMEOUT" titled || e2e_fail "the message box is titled $title"
timeout 60 "$python" "$E2E_DIR/read_label.py" --pid "$E2E_PID" --window 1 --expect 除数不能为零 >/dev/null ||
    e2e_fail "the message box does not say 除数不能为零"
readout_is "0."  # the key press waits for the box

e2e_focus "$box"
e2e_key Return
box_closed() { [[ -z $(other_windows) ]]; }
e2e_until "$E2E_WAIT_TIMEOUT" box_closed || e2e_fail "Enter did not close the message box"
readout_is "8."

e2e_alive "$E2E_PID" || e2e_fail "计算器 ended"
e2e_close_request "$E2E_WIN"
e2e_expect_exit "$E2E_PID" 0
e2e_log "passed"
