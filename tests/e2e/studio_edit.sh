#!/usr/bin/env bash
# The studio as a place to write programs, with the real keyboard: Hello's
# greeting changed in the editor and F5 shows it in the new window; a deleted
# ';' starts nothing and the error list names its line; a learner's program
# whose Click never returns is ended by 停止, and one that dereferences a null
# pointer in its Click is reported as a crash there, the studio answering
# throughout; 新建 makes a program of one's own.
#   studio_edit.sh /path/to/forms-studio [folder for screenshots]
# With a folder, the README's pictures of the studio are saved there.
set -euo pipefail

if [[ -z ${E2E_PRIVATE_BUS:-} ]]; then
    command -v dbus-run-session >/dev/null || { echo "dbus-run-session is not installed" >&2; exit 1; }
    E2E_PRIVATE_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

# shellcheck source=tests/e2e/studio_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/studio_lib.sh"

[[ $# -ge 1 ]] || e2e_fail "usage: studio_edit.sh /path/to/forms-studio [screenshot folder]"
shots=${2:-}
shot() {
    [[ -n $shots ]] || return 0
    mkdir -p "$shots"
    e2e_screenshot "$shots/$1"
    # The studio's window only, not the bare screen below it.
    local w h
    read -r w h < <(e2e_client_size "$studio_win")
    convert "$shots/$1" -crop "${w}x${h}+0+0" +repage "$shots/$1" || e2e_fail "cannot crop $1"
    e2e_log "saved $shots/$1"
}

# The learner's work and the builds go to folders of this test's own.
data="$E2E_TMP/data" cache="$E2E_TMP/cache"
E2E_ENV+=(XDG_DATA_HOME="$data" XDG_CACHE_HOME="$cache")

# Two programs of the learner's own, written before the studio starts.
own_program() { # name, the Click handler's body
    mkdir -p "$data/forms-studio/own/$1"
    cat >"$data/forms-studio/own/$1/$1.cpp" <<CPP
#include <forms/forms.h>

using namespace forms;

namespace {

const FormTable kForm1 = {
    row::Form{.Name = "Form1", .Caption = "$1", .ClientWidth = 4680, .ClientHeight = 3195, .StartUpPosition = 3},
    row::CommandButton{.Name = "Command1", .Caption = "点我", .Left = 1560, .Top = 1290, .Width = 1575, .Height = 615},
};

class Form1 : public Form {
public:
    Form1() : Form(kForm1) { Handle(Command1.Click, &Form1::Command1_Click); }

private:
    CommandButton& Command1 = Get<CommandButton>("Command1");

    void Command1_Click() {
        $2
    }
};

}  // namespace

FORMS_MAIN_FORM(Form1)
CPP
}
own_program Spin 'for (volatile int n = 0;; n = n + 1) {}'
own_program Crash 'volatile int* p = nullptr; *p = 1;'
# The button's centre, client pixel: (1560 + 1575 / 2, 1290 + 615 / 2) twips.
button_x=156 button_y=106

studio_start "$1"
studio_win=$E2E_WIN
hello_source="$E2E_DIR/../../programs/welcome/welcome.cpp"

# Puts the editor's cursor at the start of line $1 (from 1), moving down from
# the top a key at a time: the location line under the editor says where it is.
cursor_to_line() {
    local line=$1 i
    e2e_key ctrl+Home
    for ((i = 1; i < line; i++)); do e2e_key Down; done
    # A long line wraps; Down may have stopped short, on a line's first part.
    for ((i = 0; i < 20; i++)); do
        timeout 60 "$STUDIO_PYTHON" "$E2E_DIR/find_text.py" --pid "$E2E_PID" --contains "第 $line 行" --timeout 2 \
            >/dev/null && break
        e2e_key Down
    done
    e2e_key Home
}

e2e_log "choose Hello and click into its source"
studio_click_text Hello
studio_expect_text "welcome.cpp"
read -r x y w h < <(timeout 60 "$STUDIO_PYTHON" "$E2E_DIR/find_shown.py" --pid "$E2E_PID" --name Command1_Click) ||
    e2e_fail "no Command1_Click in the handler strip"
# Well below the strip of handlers: the text itself.
timeout "$E2E_WAIT_TIMEOUT" xdotool mousemove --sync $((x + w / 2)) $((y + h + 150)) click 1

e2e_log "change the greeting with the keyboard"
greeting_line=$(grep -n '你好，欢迎学习程序设计！' "$hello_source" | cut -d: -f1)
cursor_to_line "$greeting_line"
# Just after the greeting's last character, in characters, not bytes.
column=$(sed -n "${greeting_line}p" "$hello_source" | /usr/bin/python3 -c 'import sys; print(sys.stdin.read().index("！") + 1)')
for ((i = 0; i < column; i++)); do e2e_key Right; done
e2e_type "e2e"
studio_expect_text "welcome.cpp（已修改）"
studio_expect_text "【已修改】"

e2e_log "F5: it is built and the new window greets anew"
e2e_key F5
program_window 欢迎
hello_win=$E2E_PROGRAM_WIN
hello_pid=$(xdotool getwindowpid "$hello_win") || e2e_fail "the new window names no process"
"$STUDIO_PYTHON" "$E2E_DIR/read_label.py" --pid "$hello_pid" --expect "你好，欢迎学习程序设计！e2e" >/dev/null ||
    e2e_fail "the new window does not show the changed greeting"
studio_expect_text "Hello 构建好了"
shot studio-edit.png
e2e_close_request "$hello_win"
studio_expect_text "Hello 已结束，退出状态 0"

e2e_log "delete a ';' and press F5: nothing starts, the error list names the line"
end_line=$(grep -n 'EndProgram();' "$hello_source" | cut -d: -f1)
# The keyboard back to the studio, whose editor still has the focus inside it.
e2e_focus "$studio_win"
cursor_to_line "$end_line"
e2e_key End Left Left BackSpace
e2e_key F5
studio_expect_text "Hello 没有构建成功"
studio_expect_text "错误，第 $end_line 行：expected ';'"
no_window() { ! xdotool search --onlyvisible --name '^欢迎$' >/dev/null 2>&1; }
e2e_holds 3 no_window || e2e_fail "a program started from a build that failed"
shot studio-error.png
# Mended again, so the next steps start from a program that builds.
e2e_key semicolon

e2e_log "Spin: its Click never returns; 停止 ends it"
studio_click_text Spin
studio_expect_text "Spin.cpp"
e2e_key F5
program_window Spin
spin_win=$E2E_PROGRAM_WIN
spin_pid=$(xdotool getwindowpid "$spin_win") || e2e_fail "Spin's window names no process"
e2e_wait_not_pixel "$spin_win" "$button_x" "$button_y" "0 0 0" "Spin's first paint"
e2e_click "$spin_win" "$button_x" "$button_y"
studio_expect_text "Command1 Click"
e2e_holds 2 e2e_alive "$spin_pid" || e2e_fail "Spin ended by itself"
studio_click_text 停止 "push button"
studio_expect_text "Spin 已停止"
e2e_until "$E2E_EXIT_TIMEOUT" bash -c "! kill -0 $spin_pid 2>/dev/null" || e2e_fail "Spin is still running"

e2e_log "Crash: a null pointer in its Click is a crash there, at its line"
studio_click_text Crash
studio_expect_text "Crash.cpp"
e2e_key F5
program_window Crash
crash_win=$E2E_PROGRAM_WIN
e2e_wait_not_pixel "$crash_win" "$button_x" "$button_y" "0 0 0" "Crash's first paint"
e2e_click "$crash_win" "$button_x" "$button_y"
studio_expect_text "Crash 异常结束：段错误"
click_line=$(grep -n 'void Command1_Click(' "$data/forms-studio/own/Crash/Crash.cpp" | cut -d: -f1)
studio_expect_text "程序死在 Command1_Click 里（第 $click_line 行）"

e2e_log "the studio still answers: 新建 makes a program of one's own"
studio_click_text 新建 "push button"
studio_expect_text "新程序的名字"
e2e_type "Mine"
e2e_key Return
studio_expect_text "Mine.cpp"
[[ -f $data/forms-studio/own/Mine/Mine.cpp ]] || e2e_fail "新建 wrote no Mine.cpp"
shot studio-new.png
e2e_alive "$E2E_PID" || e2e_fail "the studio ended"
e2e_log "passed"
