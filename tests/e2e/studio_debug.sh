#!/usr/bin/env bash
# Line by line from the studio, with the real keyboard and pointer: 计算器
# chosen, a breakpoint set with F9 on the first line of Number_Click, Ctrl+F5;
# the key 7 clicked in its window stops it there with Index read as 7 in the
# variables; F6 steps one line, F8 goes on and the readout shows 7. With
# STUDIO_SHOT set, a picture of the stopped program with its variables is
# saved there.
#   studio_debug.sh /path/to/forms-studio
set -euo pipefail

if [[ -z ${E2E_PRIVATE_BUS:-} ]]; then
    command -v dbus-run-session >/dev/null || { echo "dbus-run-session is not installed" >&2; exit 1; }
    E2E_PRIVATE_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

# shellcheck source=tests/e2e/studio_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/studio_lib.sh"

[[ $# -eq 1 ]] || e2e_fail "usage: studio_debug.sh /path/to/forms-studio"
e2e_require gdb
# The learner's copy, its breakpoints and the builds in folders of this test's own.
data="$E2E_TMP/data" cache="$E2E_TMP/cache"
E2E_ENV+=(XDG_DATA_HOME="$data" XDG_CACHE_HOME="$cache")
source_file="$E2E_DIR/../../programs/calculator/calculator.cpp"
handler=$(grep -n 'void Number_Click(' "$source_file" | cut -d: -f1)
[[ -n $handler ]] || e2e_fail "no Number_Click in $source_file"
first=$((handler + 1))
second=$((handler + 2))

studio_start "$1"
studio_win=$E2E_WIN
status() { studio_expect_text "$@" >/dev/null; }

e2e_log "choose 计算器 and click into its source"
studio_click_text 计算器
status "calculator.cpp"
read -r x y w h < <(timeout 60 "$STUDIO_PYTHON" "$E2E_DIR/find_shown.py" --pid "$E2E_PID" --name Number_Click) ||
    e2e_fail "no Number_Click in the handler strip"
# Well below the strip of handlers: the text itself.
timeout "$E2E_WAIT_TIMEOUT" xdotool mousemove --sync $((x + w / 2)) $((y + h + 150)) click 1

e2e_log "F9 on Number_Click's first line (line $first)"
e2e_key ctrl+Home
# Down a key at a time until the location line under the editor says the line:
# a long line wraps, and Down may stop on a line's first part.
for ((i = 1; i < first; i++)); do e2e_key Down; done
for ((i = 0; i < 20; i++)); do
    timeout 60 "$STUDIO_PYTHON" "$E2E_DIR/find_text.py" --pid "$E2E_PID" --contains "第 $first 行" --timeout 2 \
        >/dev/null && break
    e2e_key Down
done
e2e_key F9

e2e_log "Ctrl+F5: built for the debugger and started under it"
e2e_key ctrl+F5
# The debugger's build is its own, and a first one makes its precompiled header.
program_window 计算器
calc_win=$E2E_PROGRAM_WIN
calc_pid=$(xdotool getwindowpid "$calc_win") || e2e_fail "计算器's window names no process"
# Key centres in client pixels: each key is 480 × 480 twips (32 × 32 px) at its place / 15.
e2e_wait_not_pixel "$calc_win" 24 56 "0 0 0" "计算器's first paint"
timeout 60 "$STUDIO_PYTHON" "$E2E_DIR/read_label.py" --pid "$calc_pid" --expect "0." >/dev/null ||
    e2e_fail "the readout does not show 0. before the click"

e2e_log "click 7: stopped at line $first with Index 7"
e2e_click "$calc_win" 24 56
status "停在断点" 60
status "Number_Click 第 $first 行"
index=$(timeout 60 "$STUDIO_PYTHON" "$E2E_DIR/read_variable.py" --pid "$E2E_PID" --name Index --expect 7) ||
    e2e_fail "Index does not read 7 in the variables"
e2e_log "Index = $index"

# STUDIO_SHOT=<file.png>: the studio stopped in Number_Click with its variables, the program beside it.
if [[ -n ${STUDIO_SHOT:-} ]]; then
    sleep 1
    e2e_screenshot "$STUDIO_SHOT"
    read -r sx sy < <(e2e_client_origin "$studio_win")
    read -r sw sh < <(e2e_client_size "$studio_win")
    read -r cx cy < <(e2e_client_origin "$calc_win")
    read -r cw ch < <(e2e_client_size "$calc_win")
    # The studio and the program's window together, not the bare screen around them.
    right=$((sx + sw > cx + cw ? sx + sw : cx + cw))
    bottom=$((sy + sh > cy + ch ? sy + sh : cy + ch))
    left=$((sx < cx ? sx : cx)) top=$((sy < cy ? sy : cy))
    convert "$STUDIO_SHOT" -crop "$((right - left))x$((bottom - top))+${left}+${top}" +repage "$STUDIO_SHOT" ||
        e2e_fail "cannot crop $STUDIO_SHOT"
    e2e_log "saved $STUDIO_SHOT"
fi

e2e_log "F6: one line on, the readout not yet changed"
e2e_key F6
status "Number_Click 第 $second 行"
timeout 60 "$STUDIO_PYTHON" "$E2E_DIR/read_variable.py" --pid "$E2E_PID" --name Index --expect 7 >/dev/null ||
    e2e_fail "Index does not read 7 after the step"

e2e_log "F8: it goes on and the readout shows 7"
e2e_key F8
timeout 60 "$STUDIO_PYTHON" "$E2E_DIR/read_label.py" --pid "$calc_pid" --expect "7." >/dev/null ||
    e2e_fail "the readout does not show 7. after 继续"

e2e_close_request "$calc_win"
e2e_until "$E2E_EXIT_TIMEOUT" bash -c "! kill -0 $calc_pid 2>/dev/null" || e2e_fail "计算器 did not end"
e2e_alive "$E2E_PID" || e2e_fail "the studio ended"
e2e_log "passed"
