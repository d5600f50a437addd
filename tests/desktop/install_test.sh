#!/usr/bin/env bash
# Installs the build into a fresh prefix (with a space in its path), checks
# every desktop entry with desktop-file-validate and against the installed
# files, starts a program by its entry's Exec line, and asks the installed
# launcher which programs it finds.
#
#   install_test.sh <build dir> <number of programs>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

build="$1"
programs="$2"
prefix="$scratch/installed here"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
    fail "cmake --install: $(cat "$scratch/install.log")"

entries=("$prefix"/share/applications/*.desktop)
((${#entries[@]} == programs + 1)) ||
    fail "${#entries[@]} desktop entries for $programs programs and the launcher"
# key <entry> <key>: the value of the key in the entry's main group.
key() { sed -n "s/^$2=//p" "$1"; }
for entry in "${entries[@]}"; do
    desktop-file-validate "$entry" || fail "$entry is not a valid desktop entry"
    exec_line="$(key "$entry" Exec)"
    [[ $exec_line =~ ^\"$prefix/bin/[^/\"]+\"$ ]] || fail "$entry: Exec=$exec_line is not a quoted path in $prefix/bin"
    executable="${exec_line:1:-1}"
    [[ -x $executable ]] || fail "$entry: $executable is not installed"
    [[ -n $(key "$entry" Name) && -n $(key "$entry" Comment) ]] || fail "$entry has no Name or Comment"
    icon="$(key "$entry" Icon)"
    for size in 16 32 48 64 128; do
        picture="$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png"
        [[ $(png_size "$picture") == "${size}x$size" ]] || fail "$entry: $picture is not ${size}x$size"
    done
done

# The names are the windows' captions.
for pair in forms-launcher=程序列表 forms-welcome=欢迎 forms-calculator=计算器 forms-timetable=T105次列车时刻表; do
    name="$(key "$prefix/share/applications/${pair%%=*}.desktop" Name)"
    [[ $name == "${pair#*=}" ]] || fail "${pair%%=*}: Name=$name, not ${pair#*=}"
done

# Started as the desktop would start it, the program shows its window and
# ends with status 0 once the window is saved.
hello="$(key "$prefix/share/applications/forms-welcome.desktop" Exec)"
hello="${hello:1:-1}"
(cd / && FORMS_SNAPSHOT="$scratch/hello.png" "$hello") || fail "$hello ended with status $?"
[[ $(png_size "$scratch/hello.png") == 312x213 ]] || fail "$hello showed a $(png_size "$scratch/hello.png") window"

# The installed launcher lists the installed programs, each from the prefix.
# --list and --help open no window, so they need no display.
headless() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }
headless "$prefix/bin/launcher" --list >"$scratch/list" 2>"$scratch/list.err" ||
    fail "launcher --list ended with status $?: $(cat "$scratch/list.err")"
[[ ! -s $scratch/list.err ]] || fail "launcher --list says: $(cat "$scratch/list.err")"
listed="$(wc -l <"$scratch/list")"
((listed == programs)) || fail "the installed launcher lists $listed programs: $(cat "$scratch/list")"
while read -r path; do
    [[ $path == "$prefix/bin/"* && -x $path ]] || fail "the installed launcher lists $path"
done <"$scratch/list"
grep -qx "$prefix/bin/Hello" "$scratch/list" || fail "the installed launcher does not list Hello"
headless "$prefix/bin/launcher" --help >"$scratch/help" || fail "launcher --help ended with status $?"
grep -q '^usage: launcher \[--list | --help\]$' "$scratch/help" || fail "launcher --help: $(cat "$scratch/help")"
for option in --list --help; do
    grep -q "^  $option  [a-z]" "$scratch/help" || fail "launcher --help does not explain $option: $(cat "$scratch/help")"
done
echo "ok: $programs programs and the launcher installed in $prefix"
