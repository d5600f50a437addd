#!/usr/bin/env bash
# The gallery tool writes one picture per program, each of its window's size:
# the client area of the form table, with the menu bar above it for a form
# that has menus.
#
#   gallery_test.sh <gallery.sh> <folder>=<width>,<height>,<menu>=<executable>...
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

tool="$1"
shift
programs=()
for c in "$@"; do
    programs+=("${c%%=*}=${c#*=*=}")
done
bash "$tool" "$scratch/gallery" "${programs[@]}" || fail "the gallery tool failed"

count="$(find "$scratch/gallery" -type f | wc -l)"
((count == $#)) || fail "$count files for $# programs: $(ls "$scratch/gallery")"
for c in "$@"; do
    name="${c%%=*}"
    rest="${c#*=}"
    IFS=, read -r width height menu <<<"${rest%%=*}"
    picture="$scratch/gallery/$name.png"
    [[ -f $picture ]] || fail "no $picture"
    size="$(png_size "$picture")"
    shown_width="${size%x*}"
    shown_height="${size#*x}"
    ((shown_width == width)) || fail "$name: $size, but the form is $width wide"
    if ((menu)); then
        # A menu bar is a line of text high, whatever the style.
        ((shown_height > height + 8 && shown_height < height + 60)) ||
            fail "$name: $size, but the form is $height high below a menu bar"
    else
        ((shown_height == height)) || fail "$name: $size, but the form is $height high"
    fi
    echo "ok: $name $size"
done

# A picture that cannot be written is a failure, not a silent end.
first="${1#*=*=}"
if FORMS_SNAPSHOT="$scratch/no such folder/window.png" "$first" 2>"$scratch/stderr"; then
    fail "$first ended with status 0 without saving its window"
fi
grep -q "没能写出图片" "$scratch/stderr" || fail "$first did not say why: $(cat "$scratch/stderr")"
