#!/usr/bin/env bash
# One program that does not build breaks only itself. A copy of the sources
# is built as ./launch builds it, with Hello's source broken: the other
# programs and the studio are built, the failure is recorded with the
# compiler's first error and named in the terminal, and the studio lists
# Hello as not built; a strict build (./test) still fails. Mended, Hello
# builds and its record goes; broken again, at the link this time, the
# executable the last build left goes too. The broken and the mended build
# run as ./launch runs them, with the build's lines in a log and only a line
# of progress and the broken program's name on the terminal. Only the studio
# and three programs are built, in Debug, to keep it short.
#
#   broken_program_test.sh <source dir>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

src="$1"
copy="$scratch/source"
build="$scratch/build"
mkdir "$copy"
for f in "$src"/*; do
    [[ -e $f/CMakeCache.txt ]] || cp -r "$f" "$copy/" # not a build folder
done
hello_source="$copy/programs/welcome/welcome.cpp"
record="$build/bin/.forms-build/Hello.failed"
targets=(forms-studio welcome calculator car_drive)
built=("$build/bin/forms-studio" "$build/bin/计算器" "$build/bin/car")

# edit <sed expression>: changes Hello's source, or fails if nothing changed.
edit() {
    cp "$hello_source" "$scratch/before.cpp"
    sed -i "$1" "$hello_source"
    ! cmp -s "$hello_source" "$scratch/before.cpp" || fail "sed '$1' changed nothing in $hello_source"
}
# build <log> [--keep-going]: scripts/build.sh on the targets above.
build() {
    local log="$scratch/$1"
    shift
    bash "$copy/scripts/build.sh" "$build" "$@" "${targets[@]}" >"$log" 2>&1
}

cmake -S "$copy" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >"$scratch/configure.log" 2>&1 ||
    fail "configure: $(tail -20 "$scratch/configure.log")"

# A statement without its semicolon.
edit 's/EndProgram(); }/EndProgram() }/'
full="$scratch/launch.log"
build broken.log --keep-going --log "$full" ||
    fail "./launch's build stopped at the broken program: $(tail -30 "$scratch/broken.log")"
for f in "${built[@]}"; do
    [[ -x $f ]] || fail "$f was not built beside the broken program: $(tail -30 "$scratch/broken.log")"
done
[[ ! -e $build/bin/Hello ]] || fail "Hello was built from a broken source"
[[ -f $record ]] || fail "no record of Hello's failure in $record"
error="$(cat "$record")"
[[ $error == "programs/welcome/welcome.cpp:"*": error: "* ]] || fail "the record holds: $error"
grep -qF "  Hello: $error" "$scratch/broken.log" || fail "the terminal does not name Hello and its error: $(tail "$scratch/broken.log")"
# The terminal had the progress and the names, the log the compiler's own lines.
grep -q '^正在构建 [0-9]*/[0-9]* …$' "$scratch/broken.log" || fail "no progress on the terminal: $(head "$scratch/broken.log")"
if grep -v -e '^正在构建 [0-9]*/[0-9]* …$' -e '^build: 1 program(s) did not build' -e '^  Hello: ' \
    "$scratch/broken.log" >"$scratch/other"; then
    fail "the terminal shows the build's own lines: $(head "$scratch/other")"
fi
grep -q "^FAILED: " "$full" && grep -qF "error: " "$full" || fail "the log lacks the compiler's error: $(tail "$full")"

if build strict.log; then
    fail "a strict build passed with a broken program"
fi

env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "$build/bin/forms-studio" --list >"$scratch/list" 2>"$scratch/list.err" ||
    fail "studio --list ended with status $?: $(cat "$scratch/list.err")"
printf '%s\n' "$build/bin/计算器" "$build/bin/car" | cmp -s - "$scratch/list" ||
    fail "the studio lists: $(cat "$scratch/list")"
[[ $(cat "$scratch/list.err") == "Hello: not built: $error" ]] || fail "studio --list says: $(cat "$scratch/list.err")"

# Mended: Hello builds, the record goes, and nothing is reported.
cp "$src/programs/welcome/welcome.cpp" "$hello_source"
build mended.log --keep-going --log "$full" || fail "the mended build failed: $(tail -30 "$scratch/mended.log")"
[[ -x $build/bin/Hello && ! -e $record ]] || fail "mended, Hello is not built or its record stayed"
if grep -v '^正在构建 [0-9]*/[0-9]* …$' "$scratch/mended.log" >"$scratch/other"; then
    fail "the mended build says more than its progress: $(head "$scratch/other")"
fi

# It compiles but does not link: the record names the missing function, and
# the Hello the last build made is gone.
edit '1i void Nowhere();'
edit 's/EndProgram(); }/Nowhere(); }/'
build unlinked.log --keep-going || fail "./launch's build stopped at the link: $(tail -30 "$scratch/unlinked.log")"
[[ ! -e $build/bin/Hello ]] || fail "the Hello of the last build is still there"
grep -q "undefined reference to .Nowhere()" "$record" || fail "the record holds: $(cat "$record")"
echo "ok: a broken Hello breaks only itself"
