#!/usr/bin/env bash
# Builds a configured build folder, all of it or the targets given. With
# --keep-going (./launch), a program that does not build leaves the other
# programs and the studio built: this names each such program with its
# first error and ends with status 0 when the studio is built. Any other
# failure, or any failure without --keep-going (./test, CI), ends with 1.
#
#   build.sh <build dir> [--keep-going] [target...]
set -euo pipefail

build="$1"
shift
keep_going=0
if [[ ${1:-} == --keep-going ]]; then
    keep_going=1
    shift
fi
targets=()
(($# == 0)) || targets=(--target "$@")

if ((!keep_going)); then
    exec cmake --build "$build" "${targets[@]}"
fi
# -k 0: go on past failures, building all that does not depend on them.
cmake --build "$build" "${targets[@]}" -- -k 0 && exit 0

# What failed to build is recorded by scripts/build_step.sh, one file a program.
shopt -s nullglob
records=("$build"/bin/.forms-build/*.failed)
if ((${#records[@]} == 0)) || ! cmake --build "$build" --target forms-studio >/dev/null 2>&1; then
    echo "build: the build failed (see above)" >&2
    exit 1
fi
echo "build: ${#records[@]} program(s) did not build; the studio opens all the same and lists them as not built:" >&2
for record in "${records[@]}"; do
    name="${record##*/}"
    printf '  %s: %s\n' "${name%.failed}" "$(head -n 1 "$record")" >&2
done
