#!/usr/bin/env bash
# Pictures of the programs: runs each one headless until its window first
# shows, after Load, and saves that window as <dir>/<name>.png.
#
#   gallery.sh <dir> <name>=<executable>...
#
# `cmake --build build --target gallery` remakes docs/gallery/ this way.
set -euo pipefail

if (($# < 2)); then
    echo "usage: gallery.sh <dir> <name>=<executable>..." >&2
    exit 2
fi
dir="$1"
shift
mkdir -p "$dir"

failed=0
for pair in "$@"; do
    name="${pair%%=*}"
    executable="${pair#*=}"
    picture="$dir/$name.png"
    rm -f "$picture"
    # The program saves its window to FORMS_SNAPSHOT and ends by itself.
    if env QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8 FORMS_SNAPSHOT="$picture" \
        timeout 60 "$executable" </dev/null >/dev/null && [[ -s $picture ]]; then
        echo "gallery: $picture"
    else
        echo "gallery: $name ($executable) did not save its window" >&2
        failed=1
    fi
done
exit "$failed"
