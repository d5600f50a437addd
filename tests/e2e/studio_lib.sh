# shellcheck shell=bash
# The studio on a private Xvfb with the accessibility bus on, for the studio
# tests: its controls are found and read the way a screen reader finds them,
# and clicked with the real pointer.
#
#   studio_start /path/to/forms-studio     starts it; E2E_PID is the studio
#   studio_click_text TEXT [ROLE]      clicks the centre of the control named TEXT
#   studio_expect_text TEXT [SECONDS]  waits (30 s unless told) until a control's name or
#                                      description contains TEXT; prints "name<TAB>description"
#   program_window TITLE               waits for the started program's window;
#                                      sets E2E_PROGRAM_WIN
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Debian's pyatspi is for the system Python, whatever python3 is first on PATH.
STUDIO_PYTHON=/usr/bin/python3
E2E_PROGRAM_WIN=""

studio_start() {
    local studio
    studio="$(realpath "$1")"
    "$STUDIO_PYTHON" -c 'import pyatspi' 2>/dev/null || e2e_fail "pyatspi is missing (package python3-pyatspi)"
    e2e_start_x
    e2e_start_atspi
    # Its settings in a folder of the test's own, never the user's.
    E2E_ENV+=(XDG_CONFIG_HOME="$E2E_TMP/config")
    e2e_start "$studio"
    e2e_wait_window "$E2E_PID" 编程工作室
}

studio_click_text() {
    local x y w h
    read -r x y w h < <(timeout 60 "$STUDIO_PYTHON" "$E2E_DIR/find_shown.py" --pid "$E2E_PID" --name "$1" \
        ${2:+--role "$2"}) || e2e_fail "the studio shows no $1"
    timeout "$E2E_WAIT_TIMEOUT" xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1 || e2e_fail "could not click $1"
}

studio_expect_text() {
    timeout 60 "$STUDIO_PYTHON" "$E2E_DIR/find_text.py" --pid "$E2E_PID" --contains "$1" --timeout "${2:-30}" ||
        e2e_fail "the studio never showed '$1'"
}

program_window() {
    local ids end last=0
    _e2e_deadline end "$E2E_WINDOW_TIMEOUT"
    while :; do
        _e2e_before "$end" || last=1
        if ids=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null) && [[ -n $ids ]]; then
            E2E_PROGRAM_WIN=${ids%%$'\n'*}
            return 0
        fi
        ((last)) && break
        sleep 0.1
    done
    e2e_fail "no window named $1 within ${E2E_WINDOW_TIMEOUT}s"
}
