#!/usr/bin/env bash
# Builds a configured build folder, all of it or the targets given. With
# --keep-going (./launch), a program that does not build leaves the other
# programs and the studio built: this names each such program with its
# first error and ends with status 0 when the studio is built. Any other
# failure, or any failure without --keep-going (./test, CI), ends with 1.
# With --log <file> (./launch), the build's own lines go to that file, and
# the terminal sees one line of progress instead: updated in place on a
# terminal, a plain line at every tenth of the steps otherwise.
#
#   build.sh <build dir> [--keep-going] [--log <file>] [target...]
set -euo pipefail

build="$1"
shift
keep_going=0
if [[ ${1:-} == --keep-going ]]; then
    keep_going=1
    shift
fi
log=""
if [[ ${1:-} == --log ]]; then
    log="$2"
    shift 2
fi
targets=()
(($# == 0)) || targets=(--target "$@")

if ((!keep_going)) && [[ -z $log ]]; then
    exec cmake --build "$build" "${targets[@]}"
fi
native=()
((!keep_going)) || native=(-- -k 0) # -k 0: go on past failures, building all that does not depend on them

# progress: reads the build's lines, appends them to the log, and shows how
# far it is from ninja's "[done/all]" at their start.
progress() {
    local line done all shown=-1 tenth
    local tty=0
    [[ -t 1 ]] && tty=1
    while IFS= read -r line; do
        printf '%s\n' "$line" >>"$log"
        [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]] || continue
        done=${BASH_REMATCH[1]} all=${BASH_REMATCH[2]}
        ((done > 0)) || continue # the check of the build's own files, before any step
        if ((tty)); then
            printf '\r正在构建 %d/%d …\033[K' "$done" "$all"
        else
            tenth=$((done * 10 / all))
            ((tenth == shown)) || printf '正在构建 %d/%d …\n' "$done" "$all"
            shown=$tenth
        fi
    done
    ((!tty)) || printf '\r\033[K'
}

status=0
if [[ -n $log ]]; then
    set +e
    cmake --build "$build" "${targets[@]}" "${native[@]}" 2>&1 | progress
    status=${PIPESTATUS[0]}
    set -e
else
    cmake --build "$build" "${targets[@]}" "${native[@]}" || status=$?
fi
((status != 0)) || exit 0

# where: where the build's own lines are to be read.
where="see above"
[[ -z $log ]] || where="its whole output is in $log"
if ((!keep_going)); then
    echo "build: the build failed ($where)" >&2
    exit 1
fi
# What failed to build is recorded by scripts/build_step.sh, one file a program.
shopt -s nullglob
records=("$build"/bin/.forms-build/*.failed)
if ((${#records[@]} == 0)) || ! cmake --build "$build" --target forms-studio >/dev/null 2>&1; then
    if [[ -n $log ]]; then
        # The first failure's lines, as ninja printed them.
        sed -n '/^FAILED: /,/^\[[0-9]*\/[0-9]*\]/p' "$log" | head -n 30 >&2
    fi
    echo "build: the build failed ($where)" >&2
    exit 1
fi
echo "build: ${#records[@]} program(s) did not build; the studio opens all the same and lists them as not built:" >&2
for record in "${records[@]}"; do
    name="${record##*/}"
    printf '  %s: %s\n' "${name%.failed}" "$(head -n 1 "$record")" >&2
done
