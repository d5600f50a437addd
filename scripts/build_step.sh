#!/usr/bin/env bash
# Runs one step of a program's build, the compile of its source or its link
# (the command follows --), and keeps the record the studio reads. When the
# step fails, <record> holds the first error and the executable an earlier
# build left is removed, so the studio lists the program as not built; when
# it succeeds, the record goes. With <source> given, a command that does not
# compile that file (the pictures' resources) only runs.
#
#   build_step.sh <record> <executable> <source root> <source | -> -- <command>...
set -uo pipefail

record="$1" executable="$2" root="$3" source="$4"
shift 4
[[ ${1:-} == -- ]] || { echo "build_step.sh: no -- before the command" >&2; exit 2; }
shift

if [[ $source != - ]]; then
    mine=0
    for arg in "$@"; do
        [[ $arg == "$source" ]] && mine=1
    done
    ((mine)) || exec "$@"
fi

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
"$@" 2>"$log"
status=$?
cat "$log" >&2
if ((status == 0)); then
    rm -f "$record"
    exit 0
fi

# The compiler's first error, or the linker's first missing or doubled name;
# colours off, paths from the source root.
first="$(sed 's/\x1b\[[0-9;]*[mK]//g' "$log" | grep -m1 -E 'error:|undefined reference|multiple definition')"
[[ -n $first ]] || first="$(grep -m1 . "$log")"
[[ -n $first ]] || first="${1##*/} ended with status $status"
first="${first//"$root/"/}"
mkdir -p "$(dirname "$record")"
printf '%s\n' "$first" >"$record.tmp" && mv -f "$record.tmp" "$record"
rm -f "$executable"
exit "$status"
