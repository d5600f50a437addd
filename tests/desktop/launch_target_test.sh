#!/usr/bin/env bash
# What ./launch builds: the target launch makes the studio, every program and
# example, and the learners' toolchain, and compiles nothing of the tests or
# the benchmarks. Read from the build's own plan (ninja -t commands), so
# nothing is built here.
#
#   launch_target_test.sh <build dir> <source dir> <file the target must make>...
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

build="$1" src="$2"
shift 2
ninja -C "$build" -t commands launch >"$scratch/commands" 2>"$scratch/err" ||
    fail "ninja -t commands launch: $(cat "$scratch/err")"
for file in "$@"; do
    grep -qF -e " $file" -e " ${file#"$build"/}" "$scratch/commands" ||
        fail "the target launch does not make $file"
done
for folder in tests bench; do
    if grep -F "$src/$folder/" "$scratch/commands" >"$scratch/found"; then
        fail "the target launch builds from $folder/: $(head -n 3 "$scratch/found")"
    fi
done
# The whole build makes more: the tests and the benchmarks (a check that the
# plan read above is the launch target's, not everything).
ninja -C "$build" -t commands all >"$scratch/all" || fail "ninja -t commands all failed"
grep -qF "$src/tests/" "$scratch/all" || fail "the whole build compiles no test either"
echo "ok: launch makes $# files and no test or benchmark"
