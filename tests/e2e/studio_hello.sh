#!/usr/bin/env bash
# The studio with Hello: choose it in the studio, start it from there and
# click its button with a real pointer. The monitor shows the Click and its
# handler, the source view has gone to that handler, and the studio says
# the program ended with status 0.
#   studio_hello.sh /path/to/forms-studio   (Hello beside it)
set -euo pipefail

# A private session bus, so the test neither needs nor disturbs a desktop's.
if [[ -z ${E2E_PRIVATE_BUS:-} ]]; then
    command -v dbus-run-session >/dev/null || { echo "dbus-run-session is not installed" >&2; exit 1; }
    E2E_PRIVATE_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

# shellcheck source=tests/e2e/studio_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/studio_lib.sh"

[[ $# -eq 1 ]] || e2e_fail "usage: studio_hello.sh /path/to/forms-studio"
studio_start "$1"

e2e_log "choose Hello"
studio_click_text Hello
studio_expect_text "welcome.cpp"
studio_expect_text "Command1_Click"

e2e_log "start it from the studio"
studio_click_text 启动 "push button"
program_window 欢迎
hello_win=$E2E_PROGRAM_WIN

# 退出's centre, client pixel (244, 164).
e2e_log "click 退出 with the pointer"
e2e_click "$hello_win" 244 164

studio_expect_text "Hello 已结束，退出状态 0"
row=$(studio_expect_text "Command1 Click 1 次")
[[ $row == Command1_Click$'\t'* ]] || e2e_fail "the monitor's row names the handler as ${row%%$'\t'*}"
where=$(studio_expect_text "welcome.cpp 第")
line=$(grep -n 'void Command1_Click(' "$E2E_DIR/../../programs/welcome/welcome.cpp" | cut -d: -f1)
# The location line is named 光标位置; what it says is its description.
[[ ${where#*$'\t'} == "welcome.cpp 第 $line 行 · Command1_Click"* ]] ||
    e2e_fail "the source view is at '${where#*$'\t'}', not at Command1_Click on line $line"
e2e_alive "$E2E_PID" || e2e_fail "the studio ended with the program"
e2e_log "passed"
