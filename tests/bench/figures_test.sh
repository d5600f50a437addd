#!/usr/bin/env bash
# bench/figures on a build of stub benches: every bench's rows in one table,
# a bench that is not built named and skipped, a failing one failing the run,
# and start-up launched on a private Xvfb when no DISPLAY is set.
set -euo pipefail
figures=$1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/figures-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { printf 'figures_test: FAIL: %s\n--- output:\n%s\n' "$1" "$out" >&2; exit 1; }

stub() {  # stub NAME BODY: an executable shell script in the stub build
    printf '#!/usr/bin/env bash\n%s\n' "$2" >"$tmp/build/bin/$1"
    chmod +x "$tmp/build/bin/$1"
}
mkdir -p "$tmp/build/bin" "$tmp/build/bench"
stub lumidrome_bench 'echo "platform: $QT_QPA_PLATFORM"; echo "figure | runtime | bare toolkit | ratio"
echo "1 ms ticks, a point | 900 ticks/s | 950 ticks/s | 0.95"'
stub motion_bench 'echo "car, cmdMove | 4.80 ms | 5.10 ms | 0.94"'
stub startup_reference 'exit 0'
stub startup_bench 'echo "display $DISPLAY $QT_QPA_PLATFORM"; [[ $1 == --runs && $2 == 3 ]] || exit 3
shift 2; twins=""; if [[ $1 == --twins ]]; then twins=$3; [[ -x $2 ]] || exit 4; shift 3; fi; shift
for p in "$@"; do echo "start-up ${p##*/} | 45.0 ms | 42.0 ms | 1.07"
  [[ -z $twins || ! -e $twins/${p##*/}.twin ]] || echo "start-up ${p##*/}, beside its bare twin | 45.0 ms | 44.0 ms | 1.02"
done'
printf '%s\n' /x/Hello /x/计算器 >"$tmp/build/bench/programs.txt"

# Offscreen, no drawing bench built, start-up on a private X server.
out=$(env -u DISPLAY "$figures" --build "$tmp/build" --runs 3) || fail "exit status $?"
for want in "draw_bench: not built" "platform: offscreen" \
    "| 1 ms ticks, a point | 900 ticks/s | 950 ticks/s | 0.95 | higher |" \
    "| car, cmdMove | 4.80 ms | 5.10 ms | 0.94 | lower |" \
    "| start-up Hello | 45.0 ms | 42.0 ms | 1.07 | lower |" \
    "| start-up 计算器 | 45.0 ms | 42.0 ms | 1.07 | lower |" "(a private Xvfb)"; do
    grep -qF -- "$want" <<<"$out" || fail "no \"$want\""
done
display=$(sed -n 's/^startup_bench: display \(:[0-9]*\) xcb$/\1/p' <<<"$out")
[[ -n $display ]] || fail "start-up did not run on an X server of its own"
[[ ! -e /tmp/.X11-unix/X${display#:} ]] || fail "the private Xvfb on $display was left running"

# With the describer and the twin built, each described program is also set beside its twin.
stub twin_describe 'mkdir -p "$1" && : >"$1/Hello.twin"'
stub startup_twin 'exit 0'
out=$(env -u DISPLAY "$figures" --build "$tmp/build" --runs 3) || fail "exit status $?"
grep -qF "| start-up Hello, beside its bare twin | 45.0 ms | 44.0 ms | 1.02 | lower |" <<<"$out" ||
    fail "no row beside the twin"
grep -qF "计算器, beside" <<<"$out" && fail "a program without a description was set beside a twin"
stub twin_describe 'exit 1'
out=$(env -u DISPLAY "$figures" --build "$tmp/build" --runs 3 2>&1) && fail "a failed describer passed"
rm "$tmp/build/bin/twin_describe" "$tmp/build/bin/startup_twin"

# The drawing bench's plain numbers are per second; rows keep the bench's order.
stub draw_bench 'echo "operation | runtime per s | bare QPainter per s | ratio"
echo "PSet, width 5 | 1000 | 1000 | 1.00"'
out=$(DISPLAY=:0 "$figures" --build "$tmp/build" --no-startup) || fail "exit status $?"
grep -qF "| PSet, width 5 | 1000 /s | 1000 /s | 1.00 | higher |" <<<"$out" || fail "no drawing row"
grep -qF "platform: xcb" <<<"$out" || fail "DISPLAY set, yet not on the X server"
[[ $(grep -n "PSet" <<<"$out" | cut -d: -f1) -lt $(grep -n "car, cmdMove" <<<"$out" | cut -d: -f1) ]] ||
    fail "rows out of order"
grep -qF "start-up" <<<"$out" && fail "--no-startup still ran start-up"

# A bench that fails, or a row without a ratio, makes the run fail; the rest still prints.
stub motion_bench 'echo "car, cmdMove | 4.80 ms"; exit 1'
out=$(DISPLAY=:0 "$figures" --build "$tmp/build" --no-startup 2>&1) && fail "a failed bench passed"
grep -qF "motion_bench failed (status 1)" <<<"$out" || fail "the failed bench is not named"
grep -qF "1 ms ticks, a point" <<<"$out" || fail "the other rows are gone"
stub motion_bench 'echo "car, cmdMove | failed | 5.10 ms | -"'
out=$(DISPLAY=:0 "$figures" --build "$tmp/build" --no-startup 2>&1) && fail "a row without a figure passed"
echo "figures_test: ok"
