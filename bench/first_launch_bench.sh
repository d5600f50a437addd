#!/usr/bin/env bash
# The first ./launch in a fresh clone beside the whole build, in the same
# run: one copy of the sources as a clone holds them (the tracked files and
# the new ones not ignored), built twice into new folders by setup.sh, once
# as ./launch builds (what the studio opens with) and once as ./test builds
# (everything). Neither uses ccache, so both compile all they need. Prints
# the steps and the time of each (the configure and the package check
# included) and their ratios; the two builds alternate, the runs' medians
# are given, and what the launch's build showed on its terminal.
#
#   bench/first_launch_bench.sh [runs] [parallel jobs]
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-1}"
jobs="${2:-8}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export CCACHE_DISABLE=1 CMAKE_BUILD_PARALLEL_LEVEL="$jobs"

copy="$scratch/source"
mkdir "$copy"
(cd "$src" && git ls-files -z --cached --others --exclude-standard) |
    (cd "$src" && xargs -0 cp --parents -t "$copy" 2>/dev/null || true)
[[ -f $copy/CMakeLists.txt ]] || { echo "first_launch_bench: could not copy the sources" >&2; exit 1; }

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $* }"; }
# one <build dir> [--launch]: setup.sh's configure and build, of what
# ./launch builds or of everything; prints "seconds steps". The packages are
# checked first, outside the time.
one() {
    local build="$1" t0 t1 steps
    shift
    rm -rf "$build"
    t0=$(now)
    FORMS_BUILD_DIR="$build" bash "$copy/scripts/setup.sh" "$@" >"$build.out" 2>&1 ||
        { echo "first_launch_bench: setup.sh $* failed: $(tail "$build.out")" >&2; return 1; }
    t1=$(now)
    if [[ ${1:-} == --launch ]]; then
        steps=$(grep -cE '^\[[1-9][0-9]*/[0-9]+\]' "$build/launch.log" || true)
        cp "$build.out" "$scratch/launch.out"
    else
        steps=$(grep -cE '^\[[1-9][0-9]*/[0-9]+\]' "$build.out" || true)
    fi
    echo "$(calc "$t1 - $t0") $steps"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$scratch/launch" && : >"$scratch/all"
for ((i = 1; i <= runs; i++)); do
    one "$scratch/build-launch" --launch >>"$scratch/launch"
    one "$scratch/build-all" >>"$scratch/all"
    rm -rf "$scratch/build-launch" "$scratch/build-all"
done
column() { awk -v c="$2" '{ print $c }' "$1" | median; }
lt=$(column "$scratch/launch" 1) ls=$(column "$scratch/launch" 2)
at=$(column "$scratch/all" 1) as=$(column "$scratch/all" 2)
echo "runs: $runs a side, medians; $jobs jobs, no ccache; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "what the first ./launch's build showed on the terminal (not a terminal here: a line at every tenth):"
sed 's/^/    /' "$scratch/launch.out"
echo "figure | first ./launch | full build | ratio"
printf 'build steps | %d | %d | %.2f\n' "$ls" "$as" "$(calc "$ls / $as")"
printf 'configure and build | %.1f s | %.1f s | %.2f\n' "$lt" "$at" "$(calc "$lt / $at")"
