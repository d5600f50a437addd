#!/usr/bin/env bash
# Installs the build into a fresh prefix (with a space in its path) and
# builds a new program with the installed toolchain, the one compiler call
# the studio makes: the precompiled header taken, the program linked against
# the installed runtime and run against it.
#
#   install_test.sh <build dir>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../desktop/lib.sh"

build="$1"
prefix="$scratch/installed here"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
    fail "cmake --install: $(cat "$scratch/install.log")"

conf="$prefix/lib/forms-programs/toolchain/forms-toolchain.conf"
[[ -f $conf ]] || fail "no $conf"
# value <key>: the key's value; a relative folder is relative to the file's.
value() { sed -n "s/^$1=//p" "$conf"; }
folder() { (cd "$(dirname "$conf")" && cd "$(value "$1")" && pwd); }
include="$(folder include)" pch="$(folder pch)" lib="$(folder lib)"
[[ $include == "$prefix/"* && $pch == "$prefix/"* && $lib == "$prefix/"* ]] ||
    fail "the toolchain names folders outside the prefix: $include $pch $lib"
for f in "$include/forms/forms.h" "$include/forms/property.h" "$pch/forms/forms.h.gch" "$pch/forms/forms.h" \
    "$lib/libforms.so" "$lib/libforms_main.a"; do
    [[ -f $f ]] || fail "$f is not installed"
done
[[ ! -e $include/forms/testing.h ]] || fail "the test driver's header is installed"
if grep -rlq "<Q" "$include/forms"; then fail "an installed header names the toolkit"; fi

mkdir "$scratch/mine"
cat >"$scratch/mine/mine.cpp" <<'PROGRAM'
#include <cstdint>
#include <forms/forms.h>

using namespace forms;

const FormTable kForm1 = {
    row::Form{.Name = "Form1", .Caption = "我的", .ClientWidth = 3000, .ClientHeight = 1500},
    row::Label{.Name = "Label1", .Caption = "新的程序", .Left = 120, .Top = 120, .Width = 2000, .Height = 400},
};

class Form1 : public Form {
public:
    Form1() : Form(kForm1) { Handle(Load, &Form1::Form_Load); }

private:
    Label& Label1 = Get<Label>("Label1");
    void Form_Load() { Label1.Left = Label1.Left + 60; }
};

FORMS_MAIN_FORM(Form1)
PROGRAM
read -r -a flags <<<"$(value flags)"
read -r -a link_flags <<<"$(value link_flags)"
LC_ALL=C "$(value compiler)" "${flags[@]}" -fdiagnostics-format=json -Winvalid-pch -I"$pch" -include forms/forms.h \
    -I"$include" "$scratch/mine/mine.cpp" -o "$scratch/mine/mine" -L"$lib" -lforms_main -lforms -Wl,-rpath,"$lib" \
    "${link_flags[@]}" 2>"$scratch/compiler.txt" || fail "the build failed: $(cat "$scratch/compiler.txt")"
[[ $(tr -d ' \n' <"$scratch/compiler.txt") == "[]" ]] || fail "the compiler said: $(cat "$scratch/compiler.txt")"
# Read whole first: grep -q leaving early would end ldd by SIGPIPE, a failure under pipefail.
libraries="$(ldd "$scratch/mine/mine")"
grep -qF "$lib/libforms.so" <<<"$libraries" || fail "the program does not run against the installed runtime: $libraries"
(cd / && FORMS_SNAPSHOT="$scratch/mine.png" "$scratch/mine/mine") || fail "the program ended with status $?"
[[ $(png_size "$scratch/mine.png") == 200x100 ]] || fail "the program showed a $(png_size "$scratch/mine.png") window"

# The debugger's build of it, with its own precompiled header, stops under
# GDB in its handler and shows a control and a property by the installed
# printers.
debug_pch="$(folder debug_pch)"
[[ -f $debug_pch/forms/forms.h.gch && $debug_pch == "$prefix/"* ]] || fail "no debug precompiled header in $debug_pch"
printers="$prefix/lib/forms-programs/debugger/forms_printers.py"
[[ -f $printers ]] || fail "no $printers"
read -r -a debug_flags <<<"$(value debug_flags)"
LC_ALL=C "$(value compiler)" "${debug_flags[@]}" -fdiagnostics-format=json -Winvalid-pch -I"$debug_pch" -include forms/forms.h \
    -I"$include" "$scratch/mine/mine.cpp" -o "$scratch/mine/mine-debug" -L"$lib" -lforms_main -lforms -Wl,-rpath,"$lib" \
    "${link_flags[@]}" 2>"$scratch/compiler.txt" || fail "the debug build failed: $(cat "$scratch/compiler.txt")"
[[ $(tr -d ' \n' <"$scratch/compiler.txt") == "[]" ]] || fail "the compiler said of the debug build: $(cat "$scratch/compiler.txt")"
(cd / && FORMS_SNAPSHOT="$scratch/mine-debug.png" ASAN_OPTIONS=detect_leaks=0 gdb -nx -batch -iex 'set auto-load off' \
    -ix "$printers" -ex 'set startup-with-shell off' -ex 'break Form1::Form_Load' -ex run \
    -ex 'print Label1' -ex 'print Label1.Left' -ex kill "$scratch/mine/mine-debug") >"$scratch/gdb.txt" 2>&1 ||
    fail "gdb: $(cat "$scratch/gdb.txt")"
grep -q 'Breakpoint 1, .*Form1::Form_Load' "$scratch/gdb.txt" || fail "no stop in Form_Load: $(cat "$scratch/gdb.txt")"
grep -q '^\$1 = Label1$' "$scratch/gdb.txt" || fail "the control is not shown by its name: $(cat "$scratch/gdb.txt")"
grep -q '^\$2 = 120$' "$scratch/gdb.txt" || fail "the property is not shown by its value: $(cat "$scratch/gdb.txt")"
echo "ok: a new program built with the toolchain installed in $prefix, and debugged"
