#!/usr/bin/env bash
# The studio on a 1024x768 screen, as a screen reader and a keyboard meet it:
# every control that shows has a name and lies on the screen, the panes read
# programs, source (the events below it at this size); Tab reaches the event
# table from the row-limit box, Enter on a row (the keys alone) takes the
# source to its handler, and Ctrl+Tab walks the panes, Esc back to the source. With STUDIO_SHOT
# set, a picture of the screen with Lumidrome running is saved there.
#   studio_access.sh /path/to/forms-studio   (Hello and Lumidrome beside it)
set -euo pipefail

if [[ -z ${E2E_PRIVATE_BUS:-} ]]; then
    command -v dbus-run-session >/dev/null || { echo "dbus-run-session is not installed" >&2; exit 1; }
    E2E_PRIVATE_BUS=1 exec dbus-run-session -- bash ${E2E_TRACE:+-x} "${BASH_SOURCE[0]}" "$@"
fi

E2E_SCREEN=1024x768x24
# shellcheck source=tests/e2e/studio_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/studio_lib.sh"

[[ $# -eq 1 ]] || e2e_fail "usage: studio_access.sh /path/to/forms-studio"
studio_start "$1"

e2e_log "every pane named, in the order seen, everything on the screen"
panes_read() {
    panes=$(timeout 60 "$STUDIO_PYTHON" "$E2E_DIR/studio_panes.py" --pid "$E2E_PID" --screen 1024x768)
}
e2e_until "$E2E_WAIT_TIMEOUT" panes_read || e2e_fail "the studio's panes: ${panes:-not found}"
# At this size the events stand below the source, in the editing pane.
[[ $panes == $'程序窗格\n编辑窗格' ]] || e2e_fail "the panes read: $(tr '\n' ' ' <<<"$panes")"

e2e_log "choose Hello, start it and click 退出"
studio_click_text Hello
studio_expect_text "welcome.cpp" >/dev/null
studio_click_text 启动 "push button"
program_window 欢迎
e2e_click "$E2E_PROGRAM_WIN" 244 164
studio_expect_text "Hello 已结束，退出状态 0" >/dev/null
studio_expect_text "Command1 Click 1 次" >/dev/null
line=$(grep -n 'void Command1_Click(' "$E2E_DIR/../../programs/welcome/welcome.cpp" | cut -d: -f1)

e2e_log "put the source's cursor on line 1, then Enter on the event row"
read -r x y w h < <(timeout 60 "$STUDIO_PYTHON" "$E2E_DIR/find_shown.py" --pid "$E2E_PID" --name 源代码 --role text) ||
    e2e_fail "no source text"
timeout "$E2E_WAIT_TIMEOUT" xdotool mousemove --sync $((x + 60)) $((y + 8)) click 1
# The view may have followed the handler down: the top of the text by keyboard.
e2e_key ctrl+Home
at_top() { studio_expect_text "welcome.cpp 第 1 行" 5 >/dev/null 2>&1; }
e2e_until "$E2E_WAIT_TIMEOUT" at_top || e2e_fail "the click in the source did not move its cursor to line 1"
studio_click_text 行数上限 "spin button"
# Tab: 暂停, 清除, the table; the last row is Hello's end, the one above it its click.
e2e_key Tab Tab Tab End Up Return
jumped() {
    where=$(studio_expect_text "welcome.cpp 第 $line 行 · Command1_Click" 5 2>/dev/null)
}
e2e_until "$E2E_WAIT_TIMEOUT" jumped || e2e_fail "Enter on the event row did not take the source to line $line"

e2e_log "the keyboard alone: Ctrl+Tab from the source through every pane, Esc back into it"
focused_is() {
    now=$(timeout 30 "$STUDIO_PYTHON" "$E2E_DIR/focused.py" --pid "$E2E_PID" --timeout 2 2>/dev/null)
    [[ $now == "$1" ]]
}
walk_to() {
    e2e_key "$1"
    e2e_until "$E2E_WAIT_TIMEOUT" focused_is "$2" || e2e_fail "after $1 the focus is on '${now:-nothing}', not '$2'"
}
walk_to Escape 源代码
# Hello has ended: its form takes no focus, and is passed over.
walk_to ctrl+Tab 构建的错误
walk_to ctrl+Tab 事件表
walk_to ctrl+Tab 程序列表
walk_to ctrl+Tab 源代码
walk_to ctrl+shift+Tab 程序列表
walk_to Escape 源代码
# The tables and buttons beside them are in the Tab order too: from the row-limit box to the table.
studio_click_text 行数上限 "spin button"
walk_to Tab 暂停
walk_to Tab 清除
walk_to Tab 事件表

if [[ -n ${STUDIO_SHOT:-} ]]; then
    e2e_log "Lumidrome running, for the picture"
    studio_click_text Lumidrome
    studio_expect_text "screen_demo.cpp" >/dev/null
    studio_click_text 启动 "push button"
    program_window Lumidrome
    win=$E2E_PROGRAM_WIN
    program=$(xdotool getwindowpid "$win")
    e2e_focus "$win"
    e2e_key alt+o
    e2e_wait_windows "$program" 2
    e2e_key c
    e2e_wait_windows "$program" 1
    e2e_key Return
    studio_expect_text "Timer1 Timer" >/dev/null
    # The studio in front, the program beside it.
    xdotool windowmove "$win" 560 380
    sleep 2
    e2e_screenshot "$STUDIO_SHOT"
fi
e2e_alive "$E2E_PID" || e2e_fail "the studio ended"
e2e_log "passed"
