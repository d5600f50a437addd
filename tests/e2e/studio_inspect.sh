#!/usr/bin/env bash
# Inside a running program, from the studio: Lumidrome started from the
# studio, its bounce begun, picBall chosen in the inspector's tree: its Left
# and Top change there as it moves. Held, it raises no Timer event; three
# steps let exactly three through; 继续 lets it run on. With STUDIO_SHOT set,
# a picture of the studio holding it is saved there.
#   studio_inspect.sh /path/to/forms-studio   (Lumidrome beside it)
set -euo pipefail

# A private session bus, so the test neither needs nor disturbs a desktop's.
if [[ -z ${E2E_PRIVATE_BUS:-} ]]; then
    command -v dbus-run-session >/dev/null || { echo "dbus-run-session is not installed" >&2; exit 1; }
    E2E_PRIVATE_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

# shellcheck source=tests/e2e/studio_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/studio_lib.sh"

[[ $# -eq 1 ]] || e2e_fail "usage: studio_inspect.sh /path/to/forms-studio"
studio_start "$1"

e2e_log "start Lumidrome and its bounce"
studio_click_text Lumidrome
studio_expect_text "screen_demo.cpp" >/dev/null
studio_click_text 启动 "push button"
program_window Lumidrome
win=$E2E_PROGRAM_WIN
program=$(xdotool getwindowpid "$win") || e2e_fail "Lumidrome's window names no process"
e2e_focus "$win"
e2e_key alt+o
e2e_wait_windows "$program" 2
e2e_key b
e2e_wait_windows "$program" 1
e2e_key Return
studio_expect_text "Timer1 Timer" >/dev/null

e2e_log "choose picBall in the inspector's tree"
# Below the source on a screen this size: its tab first, the program out of its way.
xdotool windowmove "$win" 900 720
studio_click_text 窗体 "page tab"
studio_click_text picBall
# A value reads "属性 Left = 1800 twips · 120 px" to a screen reader.
value() { studio_expect_text "属性 $1 = " 10 | cut -f2; }
left=$(value Left)
top=$(value Top)
e2e_log "picBall: $left, $top"
[[ $left == "属性 Left = "*" twips · "*" px" ]] || e2e_fail "Left shows as '$left'"
moved() { [[ $(value Left) != "$left" && $(value Top) != "$top" ]]; }
e2e_until "$E2E_WAIT_TIMEOUT" moved || e2e_fail "picBall's Left and Top did not change in the inspector"

ticks() { timeout 60 "$STUDIO_PYTHON" "$E2E_DIR/sum_counts.py" --pid "$E2E_PID" --event "Timer1 Timer" | cut -d' ' -f1; }
e2e_log "hold it: no tick comes"
studio_click_text 暂停程序 "push button"
# Held once the count stands still (the studio shows new rows a few times a second).
held_at=$(ticks)
standing() {
    local now
    sleep 0.5
    now=$(ticks)
    [[ $now == "$held_at" ]] || { held_at=$now; return 1; }
}
e2e_until "$E2E_WAIT_TIMEOUT" standing || e2e_fail "the ticks went on while held"
e2e_holds 1 standing || e2e_fail "a held program raised a Timer event"

e2e_log "three steps, three ticks"
for step in 1 2 3; do
    studio_click_text 下一个事件 "push button"
    counted() { (($(ticks) == held_at + step)); }
    e2e_until "$E2E_WAIT_TIMEOUT" counted || e2e_fail "step $step: $(($(ticks) - held_at)) ticks let through"
done
e2e_holds 1 counted || e2e_fail "more than three ticks came for three steps: $(($(ticks) - held_at))"
# STUDIO_SHOT=<file.png>: the studio held after three steps, for the README.
if [[ -n ${STUDIO_SHOT:-} ]]; then
    xdotool windowmove "$win" 40 520
    sleep 1
    e2e_screenshot "$STUDIO_SHOT"
fi

e2e_log "go on: it runs again"
studio_click_text 继续 "push button"
running() { (($(ticks) > held_at + 50)); }
e2e_until "$E2E_WAIT_TIMEOUT" running || e2e_fail "the program did not run on after 继续"

e2e_close_request "$win"
studio_expect_text "Lumidrome 已结束，退出状态 0" >/dev/null
e2e_log "passed"
