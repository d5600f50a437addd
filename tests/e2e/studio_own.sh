#!/usr/bin/env bash
# A program of one's own with the new controls, made in the studio with the
# real keyboard: 新建, its text replaced by a source with a text box, a list
# box and a picture box typed in, F5; in its window a name typed in the text
# box and the button pressed list the name, and a click on the picture box
# draws there. Back in the source, F1 on TextBox shows the text box's page
# beside the editor and Esc closes it. With STUDIO_SHOT set, a picture of the
# studio with the program running and the page open is saved there.
#   studio_own.sh /path/to/forms-studio
set -euo pipefail

if [[ -z ${E2E_PRIVATE_BUS:-} ]]; then
    command -v dbus-run-session >/dev/null || { echo "dbus-run-session is not installed" >&2; exit 1; }
    E2E_PRIVATE_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

# shellcheck source=tests/e2e/studio_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/studio_lib.sh"

[[ $# -eq 1 ]] || e2e_fail "usage: studio_own.sh /path/to/forms-studio"
data="$E2E_TMP/data" cache="$E2E_TMP/cache"
E2E_ENV+=(XDG_DATA_HOME="$data" XDG_CACHE_HOME="$cache")

# Typed as a learner types it, each line from its start: the editor indents.
source_text='#include <forms/forms.h>
using namespace forms;
namespace {
const FormTable kForm1 = {
row::Form{.Name = "Form1", .Caption = "Names", .ClientWidth = 4800, .ClientHeight = 3000, .StartUpPosition = 0},
row::TextBox{.Name = "txtName", .Left = 240, .Top = 240, .Width = 2400, .Height = 375, .TabIndex = 0},
row::CommandButton{.Name = "cmdAdd", .Caption = "Add", .Left = 2880, .Top = 240, .Width = 1215, .Height = 375, .Default = true},
row::ListBox{.Name = "lstNames", .Left = 240, .Top = 840, .Width = 2400, .Height = 1215},
row::PictureBox{.Name = "picPad", .Left = 2880, .Top = 840, .Width = 1680, .Height = 1215, .BackColor = 0xFFFFFF},
};
class Form1 : public Form {
public:
Form1() : Form(kForm1) {
Handle(cmdAdd.Click, &Form1::cmdAdd_Click);
Handle(picPad.MouseDown, &Form1::picPad_MouseDown);
}
private:
TextBox& txtName = Get<TextBox>("txtName");
CommandButton& cmdAdd = Get<CommandButton>("cmdAdd");
ListBox& lstNames = Get<ListBox>("lstNames");
PictureBox& picPad = Get<PictureBox>("picPad");
void cmdAdd_Click() { lstNames.AddItem(txtName.Text); txtName.Text = ""; }
void picPad_MouseDown(std::int16_t, std::int16_t, float X, float Y) { picPad.Line({X - 90, Y - 90}, {X + 90, Y + 90}, 0x0000FF, BF); }
};
}
FORMS_MAIN_FORM(Form1)
'

studio_start "$1"
studio_win=$E2E_WIN

e2e_log "新建 a program of one's own"
studio_click_text 新建 "push button"
studio_expect_text "新程序的名字"
e2e_type "Names"
e2e_key Return
studio_expect_text "Names.cpp"

e2e_log "type its source over the new one's"
# The keyboard back to the studio's window, the dialog gone.
e2e_focus "$studio_win"
e2e_key ctrl+a Delete
# A line at a time, each ended with Return (a typed line feed is no key the editor takes).
while IFS= read -r text_line; do
    [[ -z $text_line ]] || timeout 60 xdotool type --delay 20 -- "$text_line" || e2e_fail "xdotool type failed"
    e2e_key Return
done <<<"$source_text"
file="$data/forms-studio/own/Names/Names.cpp"

e2e_log "F5: built and started"
e2e_key F5
studio_expect_text "Names 构建好了"
program_window Names
win=$E2E_PROGRAM_WIN
pid=$(xdotool getwindowpid "$win") || e2e_fail "the program's window names no process"
grep -q 'row::ListBox{.Name = "lstNames"' "$file" || e2e_fail "the source saved is not the one typed: $(cat "$file")"

# txtName at (240, 240) twips, 2400 × 375: pixels (16, 16) 160 × 25; picPad
# at (2880, 840), 1680 × 1215: pixels (192, 56) 112 × 81 inside its border.
read -r ox oy < <(e2e_client_origin "$win")
shown() { timeout 60 "$STUDIO_PYTHON" "$E2E_DIR/find_shown.py" --pid "$pid" "$@"; }
e2e_wait_not_pixel "$win" 248 96 "0 0 0" "the program's first paint"
e2e_focus "$win"
for name in Ada Grace; do
    e2e_log "type $name and press Add"
    e2e_click "$win" 96 28
    e2e_type "$name"
    read -r x y w h < <(shown --name Add --role "push button") || e2e_fail "no Add button"
    e2e_click "$win" $((x - ox + w / 2)) $((y - oy + h / 2))
    shown --name "$name" --role "list item" >/dev/null || e2e_fail "$name is not in the list"
done

e2e_log "a click on the picture box draws a red square there"
e2e_click "$win" 248 96
e2e_wait_pixel "$win" 248 96 "255 0 0" "the square under the click"
e2e_wait_pixel "$win" 200 64 "255 255 255" "the picture box away from the click"

e2e_log "F1 on TextBox in the source shows its page"
e2e_focus "$studio_win"
# The TextBox row's line, from the top a key at a time: a long line wraps,
# so Down goes on until the location line under the editor says it is there.
line=$(grep -n 'row::TextBox{' "$file" | cut -d: -f1)
e2e_key ctrl+Home
for ((i = 1; i < line; i++)); do e2e_key Down; done
for ((i = 0; i < 20; i++)); do
    timeout 60 "$STUDIO_PYTHON" "$E2E_DIR/find_text.py" --pid "$E2E_PID" --contains "第 $line 行" --timeout 2 \
        >/dev/null && break
    e2e_key Down
done
# Inside the word TextBox, however deep the editor indented the row.
e2e_key Home
column=$(sed -n "${line}p" "$file" | awk '{ print index($0, "TextBox") + 1 }')
for ((i = 0; i < column; i++)); do e2e_key Right; done
e2e_key F1
studio_expect_text "参考：TextBox（文本框）"
if [[ -n ${STUDIO_SHOT:-} ]]; then
    xdotool windowmove "$win" 70 560
    sleep 1
    e2e_screenshot "$STUDIO_SHOT"
    # The studio's window only, not the bare screen around it.
    read -r sx sy < <(e2e_client_origin "$studio_win")
    read -r sw sh < <(e2e_client_size "$studio_win")
    convert "$STUDIO_SHOT" -crop "${sw}x${sh}+${sx}+${sy}" +repage "$STUDIO_SHOT" || e2e_fail "cannot crop $STUDIO_SHOT"
    e2e_log "saved $STUDIO_SHOT"
fi
e2e_key Escape
gone() { ! timeout 60 "$STUDIO_PYTHON" "$E2E_DIR/find_text.py" --pid "$E2E_PID" --contains "参考：TextBox（文本框）" --timeout 1 >/dev/null 2>&1; }
e2e_until "$E2E_WAIT_TIMEOUT" gone || e2e_fail "Esc did not close the reference"

e2e_close_request "$win"
e2e_until "$E2E_EXIT_TIMEOUT" bash -c "! kill -0 $pid 2>/dev/null" || e2e_fail "the program did not end"
e2e_alive "$E2E_PID" || e2e_fail "the studio ended"
e2e_log "passed"
