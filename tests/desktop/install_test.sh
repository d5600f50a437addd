#!/usr/bin/env bash
# Installs the build into a fresh prefix (with a space in its path): the
# programs and the studio, stripped, in lib/forms-programs/, only the
# studio's command forms-studio in bin/. Checks every desktop entry with
# desktop-file-validate and against the installed files, starts a program by
# its entry's Exec line, and asks the installed studio, with no display set,
# which programs it finds and how it is used.
#
#   install_test.sh <build dir> <number of programs> <number of examples>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

build="$1"
programs="$2"
examples="$3"
prefix="$scratch/installed here"
programdir="$prefix/lib/forms-programs"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
    fail "cmake --install: $(cat "$scratch/install.log")"

[[ $(ls "$prefix/bin") == forms-studio ]] || fail "$prefix/bin holds: $(ls "$prefix/bin")"
[[ $(readlink -f "$prefix/bin/forms-studio") == "$(readlink -f "$programdir/forms-studio")" ]] ||
    fail "forms-studio is not the installed studio: $(ls -l "$prefix/bin/forms-studio")"
for page in share/man/man1/forms-studio.1.gz share/doc/forms-programs/changelog.Debian.gz; do
    gzip -t "$prefix/$page" || fail "$prefix/$page is not gzip"
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
    "$prefix/share/doc/forms-programs/copyright" || fail "no machine-readable copyright file"
# Installed stripped: the build's Hello carries its debugging information, the installed one none.
built_sections="$(readelf --section-headers --wide "$build/bin/Hello")"
installed_sections="$(readelf --section-headers --wide "$programdir/Hello")"
[[ $built_sections == *' .debug_info '* ]] || fail "the build's Hello has no debugging information to strip"
[[ $installed_sections != *' .debug_info '* && $installed_sections != *' .symtab '* ]] ||
    fail "the installed Hello is not stripped"
echo "ok: Hello is $(stat -c %s "$build/bin/Hello") bytes built, $(stat -c %s "$programdir/Hello") installed"

entries=("$prefix"/share/applications/*.desktop)
((${#entries[@]} == programs + 1)) ||
    fail "${#entries[@]} desktop entries for $programs programs and the studio"
# key <entry> <key>: the value of the key in the entry's main group.
key() { sed -n "s/^$2=//p" "$1"; }
for entry in "${entries[@]}"; do
    desktop-file-validate "$entry" || fail "$entry is not a valid desktop entry"
    exec_line="$(key "$entry" Exec)"
    [[ $exec_line =~ ^\"$programdir/[^/\"]+\"$ ]] || fail "$entry: Exec=$exec_line is not a quoted path in $programdir"
    executable="${exec_line:1:-1}"
    [[ -x $executable ]] || fail "$entry: $executable is not installed"
    [[ -n $(key "$entry" Name) && -n $(key "$entry" Comment) ]] || fail "$entry has no Name or Comment"
    icon="$(key "$entry" Icon)"
    for size in 16 32 48 64 128; do
        picture="$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png"
        [[ $(png_size "$picture") == "${size}x$size" ]] || fail "$entry: $picture is not ${size}x$size"
    done
done

# Each entry is named as the studio lists the program, the names all
# distinct, and the window's caption is the generic name where it differs.
for case in forms-studio=编程工作室= forms-welcome=Hello=欢迎 forms-calculator=计算器= \
    forms-timetable=Railboard=T105次列车时刻表 forms-car_drive=car=Drivette forms-short_track_car=Drivette=; do
    IFS== read -r id name generic <<<"$case"
    entry="$prefix/share/applications/$id.desktop"
    [[ $(key "$entry" Name) == "$name" ]] || fail "$id: Name=$(key "$entry" Name), not $name"
    [[ $(key "$entry" GenericName) == "$generic" ]] || fail "$id: GenericName=$(key "$entry" GenericName), not $generic"
done
doubled="$(for entry in "${entries[@]}"; do key "$entry" Name; done | sort | uniq -d)"
[[ -z $doubled ]] || fail "two entries share the name $doubled"

# Started as the desktop would start it, the program shows its window and
# ends with status 0 once the window is saved.
hello="$(key "$prefix/share/applications/forms-welcome.desktop" Exec)"
hello="${hello:1:-1}"
(cd / && FORMS_SNAPSHOT="$scratch/hello.png" "$hello") || fail "$hello ended with status $?"
[[ $(png_size "$scratch/hello.png") == 312x213 ]] || fail "$hello showed a $(png_size "$scratch/hello.png") window"

# The installed studio lists the installed programs, found beside the
# studio that forms-studio links to. --list and --help open no window, so
# they need no display.
headless() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }
headless "$prefix/bin/forms-studio" --list >"$scratch/list" 2>"$scratch/list.err" ||
    fail "forms-studio --list ended with status $?: $(cat "$scratch/list.err")"
[[ ! -s $scratch/list.err ]] || fail "forms-studio --list says: $(cat "$scratch/list.err")"
listed="$(wc -l <"$scratch/list")"
# The examples too, which have no desktop entries.
((listed == programs + examples)) || fail "the installed studio lists $listed programs: $(cat "$scratch/list")"
while read -r path; do
    [[ $path == "$programdir/"* && -x $path ]] || fail "the installed studio lists $path"
done <"$scratch/list"
grep -qx "$programdir/Hello" "$scratch/list" || fail "the installed studio does not list Hello"
grep -qx "$programdir/Greeter" "$scratch/list" || fail "the installed studio does not list the example Greeter"
# The reference's pages, to read in a browser, as the studio shows them.
reference="$prefix/share/doc/forms-studio/reference"
for page in index.html services.html TextBox.html ListBox.html Form.html; do
    [[ -s $reference/$page ]] || fail "no $reference/$page"
done
grep -q 'href="TextBox.html"' "$reference/index.html" || fail "the index does not lead to the text box's page"
grep -q 'name="MaxLength"' "$reference/TextBox.html" || fail "the text box's page has no MaxLength"
grep -q 'name="AskText"' "$reference/services.html" || fail "the services' page has no AskText"
headless "$prefix/bin/forms-studio" --help >"$scratch/help" || fail "forms-studio --help ended with status $?"
grep -q '^usage: forms-studio \[--list | --help\]$' "$scratch/help" || fail "forms-studio --help: $(cat "$scratch/help")"
for option in --list --help; do
    grep -q "^  $option  [a-z]" "$scratch/help" || fail "forms-studio --help does not explain $option: $(cat "$scratch/help")"
done
echo "ok: $programs programs and the studio installed in $prefix"
