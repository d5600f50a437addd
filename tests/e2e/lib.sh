# shellcheck shell=bash disable=SC2034  # the E2E_ variables are for the tests that source this
# End-to-end test library: runs a real program on its own Xvfb and works it
# with a real pointer and keyboard (xdotool), the way a person would.
#
#   source "$(dirname "$0")/lib.sh"     # sets `set -euo pipefail` and the cleanup trap
#   e2e_start_x                         # private Xvfb; exports DISPLAY
#   e2e_start /abs/path/Program [args]  # sets E2E_PID (call it directly, not in $(...))
#   e2e_wait_window "$E2E_PID"          # sets E2E_WIN, the visible top-level window
#   e2e_click "$E2E_WIN" 244 164        # left click at client-area pixel (x, y)
#   e2e_expect_exit "$E2E_PID" 0        # must end with status 0 within E2E_EXIT_TIMEOUT
#
# Windows and coordinates
#   e2e_wait_window PID [NAME]     first visible window of PID (whose title matches
#                                  the regex NAME, if given) within E2E_WINDOW_TIMEOUT
#   e2e_windows PID                prints the ids of PID's visible windows
#   e2e_wait_windows PID N [SECONDS]
#                                  waits until PID shows exactly N visible windows (a menu
#                                  or a message box counts as one); else fails
#   e2e_client_origin WIN          prints "X Y": the top-left of the window's inner area
#                                  on the screen, wherever the window system put it. For a
#                                  form without a menu bar that is its client area; a menu
#                                  bar stands above the client, inside that area.
#   e2e_client_size WIN            prints "W H" in pixels (the inner area, menu bar included)
#   e2e_expect_client_size WIN W H [SECONDS]
#                                  waits until the client area is W x H pixels; else fails
#   e2e_click WIN X Y [BUTTON]     moves the pointer there (client-relative) and clicks
#   e2e_drag WIN X0 Y0 X1 Y1 [STEPS]
#                                  presses the left button at client (X0, Y0), moves with it
#                                  held to (X1, Y1) in STEPS steps (8), and lets go there
#   e2e_press WIN NAME             logs "press: NAME" and clicks at E2E_CENTRE[NAME], an
#                                  "X Y" the test puts in that associative array
#   e2e_focus WIN                  gives WIN the keyboard focus (no window manager does)
#   e2e_key KEY...                 xdotool key names, e.g. space Return ctrl+c
#   e2e_type TEXT                  types TEXT into the focused window
#   e2e_close_request WIN          asks WIN to close as a title bar's close box does
#                                  (WM_DELETE_WINDOW; needs E2E_CLOSE_REQUEST, the helper)
# Pictures
#   e2e_screenshot FILE            the whole screen as PNG
#   e2e_pixel FILE X Y             prints "R G B" (0-255) of a screen pixel in FILE
#   e2e_client_shot WIN            fresh screenshot; sets E2E_SHOT (the file) and
#                                  E2E_ORIGIN ("X Y" of the client area in it)
#   e2e_client_pixel WIN X Y       fresh screenshot; prints "R G B" at client (X, Y)
#                                  (one look: after a wait for the first paint, say)
#   e2e_wait_pixel WIN X Y RGB WHAT [SECONDS]
#                                  polls fresh screenshots (for E2E_WAIT_TIMEOUT unless
#                                  told) until client (X, Y) is RGB ("R G B"); else fails
#   e2e_wait_not_pixel WIN X Y RGB WHAT [SECONDS]
#                                  the same until client (X, Y) is anything but RGB; with
#                                  RGB "0 0 0", the bare screen, it waits for the first paint
#   e2e_expect_not_pixel ...       the same as e2e_wait_not_pixel
# Waiting (a window is mapped before it is painted, and a loaded machine is slow)
#   e2e_until SECONDS COMMAND...   runs COMMAND until it succeeds, the last time after
#                                  SECONDS; false if it never did. COMMAND runs as a
#                                  condition, without set -e; e2e_fail in it still ends
#                                  the test
#   e2e_holds SECONDS COMMAND...   runs COMMAND until it fails or SECONDS have passed, the
#                                  last time after them; true if it never failed: a thing
#                                  that must not happen, given time to happen
# Processes
#   e2e_alive PID                  true while PID runs (one look)
#   e2e_wait_exit PID [SECONDS]    waits for PID to end; sets E2E_STATUS; false on time-out
#   e2e_expect_exit PID STATUS [SECONDS]
#   e2e_track PID                  adds a process started by hand to the cleanup
# Accessibility
#   e2e_start_atspi                AT-SPI bus and registry on the session bus; run the
#                                  test under dbus-run-session so that bus is private
# Messages
#   e2e_log TEXT, e2e_fail TEXT    (e2e_fail exits 1; the cleanup prints program logs)
#
# The screen is E2E_SCREEN (WIDTHxHEIGHTxDEPTH, 1280x1024x24 unless set before e2e_start_x).
#
# Time limits are wall-clock seconds: E2E_WINDOW_TIMEOUT (60), E2E_EXIT_TIMEOUT (30) and
# E2E_WAIT_TIMEOUT (30, any other state), generous for a machine busy with other work.
#
# Programs run with QT_QPA_PLATFORM=xcb in C.UTF-8; anything in E2E_ENV (an array of
# NAME=VALUE) is added. The cleanup trap ends, by PID, only the processes this test
# started and its Xvfb, then removes its temporary folder. The AT-SPI helper scripts
# import atspi_tree from this folder; they write no bytecode cache into the sources.

set -euo pipefail

E2E_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
E2E_NAME="$(basename "$0" .sh)"
E2E_WINDOW_TIMEOUT=${E2E_WINDOW_TIMEOUT:-60}
E2E_EXIT_TIMEOUT=${E2E_EXIT_TIMEOUT:-30}
E2E_WAIT_TIMEOUT=${E2E_WAIT_TIMEOUT:-30}
E2E_PIDS=()
E2E_LOGS=()
E2E_ENV=()
E2E_XVFB_PID=""
E2E_PID=""
E2E_WIN=""
E2E_STATUS=""
E2E_SEQ=0
E2E_SHOT=""
E2E_ORIGIN=""
declare -A E2E_CENTRE=()
export PYTHONDONTWRITEBYTECODE=1
E2E_TMP="$(mktemp -d "${TMPDIR:-/tmp}/e2e-$E2E_NAME.XXXXXX")"
mkdir -m 700 "$E2E_TMP/runtime"

e2e_log() { printf '%s: %s\n' "$E2E_NAME" "$*" >&2; }
e2e_fail() {
    printf '%s: FAIL: %s\n' "$E2E_NAME" "$*" >&2
    exit 1
}

e2e_require() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || e2e_fail "$tool is not installed (scripts/setup.sh installs it)"
    done
}

_e2e_stop() {
    local pid=$1 i
    kill -TERM "$pid" 2>/dev/null || return 0
    for ((i = 0; i < 20; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

_e2e_cleanup() {
    local rc=$? pid log
    trap - EXIT
    for pid in "${E2E_PIDS[@]}"; do _e2e_stop "$pid"; done
    if [[ -n $E2E_XVFB_PID ]]; then _e2e_stop "$E2E_XVFB_PID"; fi
    if ((rc != 0)); then
        for log in "${E2E_LOGS[@]}"; do
            if [[ -s $log ]]; then
                printf -- '--- %s\n' "$(basename "$log")" >&2
                tail -n 40 "$log" >&2
            fi
        done
    fi
    rm -rf "$E2E_TMP"
    exit "$rc"
}
trap _e2e_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

_e2e_forget() {
    local pid=$1 kept=() p
    for p in "${E2E_PIDS[@]}"; do [[ $p == "$pid" ]] || kept+=("$p"); done
    E2E_PIDS=("${kept[@]}")
}

e2e_track() { E2E_PIDS+=("$1"); }

# Polls count wall-clock time, not tries: under load one try can take a second.
# _e2e_deadline VAR SECONDS sets VAR to that many whole seconds from now (in
# microseconds); _e2e_before END is true until then.
_e2e_deadline() { printf -v "$1" '%d' $((${EPOCHREALTIME//[!0-9]/} + $2 * 1000000)); }
_e2e_before() { ((${EPOCHREALTIME//[!0-9]/} < $1)); }

e2e_until() {
    local seconds=$1 end last=0
    shift
    _e2e_deadline end "$seconds"
    while :; do
        _e2e_before "$end" || last=1
        "$@" && return 0
        ((last)) && return 1
        sleep 0.1
    done
}

e2e_holds() {
    local seconds=$1 end last=0
    shift
    _e2e_deadline end "$seconds"
    while :; do
        _e2e_before "$end" || last=1
        "$@" || return 1
        ((last)) && return 0
        sleep 0.1
    done
}

# Display numbers are tried from a random point in 91..190 so that tests run in
# parallel seldom race; the lock file holding our Xvfb's PID settles any race.
# While other tests hold every one, the sweep is tried again until the limit.
e2e_start_x() {
    e2e_require Xvfb xdpyinfo xdotool xwininfo
    local start=$((RANDOM % 100)) i n lockpid end ready
    _e2e_deadline end "$E2E_WINDOW_TIMEOUT"
    while :; do
        for ((i = 0; i < 100; i++)); do
            n=$((91 + (start + i) % 100))
            [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
            Xvfb ":$n" -screen 0 "${E2E_SCREEN:-1280x1024x24}" -nolisten tcp -noreset >"$E2E_TMP/xvfb.log" 2>&1 &
            E2E_XVFB_PID=$!
            _e2e_deadline ready "$E2E_WINDOW_TIMEOUT"
            while _e2e_before "$ready"; do
                kill -0 "$E2E_XVFB_PID" 2>/dev/null || break
                lockpid=""
                if [[ -r /tmp/.X$n-lock ]]; then read -r lockpid </tmp/.X$n-lock 2>/dev/null || true; fi
                if [[ $lockpid == "$E2E_XVFB_PID" ]] && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
                    export DISPLAY=":$n"
                    return 0
                fi
                sleep 0.1
            done
            _e2e_stop "$E2E_XVFB_PID"
            E2E_XVFB_PID=""
        done
        _e2e_before "$end" || break
        sleep 1
    done
    cat "$E2E_TMP/xvfb.log" >&2 2>/dev/null || true
    e2e_fail "no Xvfb could be started on :91..:190 within ${E2E_WINDOW_TIMEOUT}s"
}

e2e_start() {
    local program=$1
    shift
    [[ $program == /* ]] || e2e_fail "e2e_start needs an absolute path, not $program"
    [[ -x $program ]] || e2e_fail "$program is not an executable"
    [[ -n ${DISPLAY:-} ]] || e2e_fail "e2e_start before e2e_start_x"
    E2E_SEQ=$((E2E_SEQ + 1))
    local log
    log="$E2E_TMP/$E2E_SEQ-$(basename "$program").log"
    env QT_QPA_PLATFORM=xcb LANG=C.UTF-8 LC_ALL=C.UTF-8 XDG_RUNTIME_DIR="$E2E_TMP/runtime" \
        "${E2E_ENV[@]}" "$program" "$@" >"$log" 2>&1 </dev/null &
    E2E_PID=$!
    E2E_PIDS+=("$E2E_PID")
    E2E_LOGS+=("$log")
}

e2e_alive() { kill -0 "$1" 2>/dev/null; }

# Polls rather than `xdotool search --sync` so that a program that dies before
# showing a window fails at once, with its log.
e2e_wait_window() {
    local pid=$1 name=${2:-} ids end last=0
    local args=(search --onlyvisible --pid "$pid")
    [[ -n $name ]] && args+=(--all --name "$name")
    _e2e_deadline end "$E2E_WINDOW_TIMEOUT"
    while :; do
        _e2e_before "$end" || last=1
        if ids=$(xdotool "${args[@]}" 2>/dev/null) && [[ -n $ids ]]; then
            E2E_WIN=${ids%%$'\n'*}
            return 0
        fi
        if ! e2e_alive "$pid"; then
            E2E_STATUS=0
            wait "$pid" || E2E_STATUS=$?
            _e2e_forget "$pid"
            e2e_fail "process $pid ended with status $E2E_STATUS before showing a window"
        fi
        ((last)) && break
        sleep 0.1
    done
    e2e_fail "no visible window of process $pid${name:+ named $name} within ${E2E_WINDOW_TIMEOUT}s"
}

e2e_windows() { xdotool search --onlyvisible --pid "$1" 2>/dev/null || true; }

e2e_wait_windows() {
    local pid=$1 want=$2 seconds=${3:-$E2E_WAIT_TIMEOUT} ids n end last=0
    _e2e_deadline end "$seconds"
    while :; do
        _e2e_before "$end" || last=1
        ids=$(e2e_windows "$pid")
        n=$(grep -c . <<<"$ids" || true)
        ((n == want)) && return 0
        ((last)) && break
        sleep 0.1
    done
    e2e_fail "process $pid shows $n visible windows, expected $want"
}

_e2e_wininfo() {
    xwininfo -id "$1" 2>/dev/null || e2e_fail "window $1 is gone"
}

e2e_client_origin() {
    _e2e_wininfo "$1" | awk '/Absolute upper-left X:/ {x = $NF} /Absolute upper-left Y:/ {y = $NF} END {print x, y}'
}

e2e_client_size() {
    _e2e_wininfo "$1" | awk '/^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF} END {print w, h}'
}

e2e_expect_client_size() {
    local win=$1 want="$2 x $3" seconds=${4:-$E2E_WAIT_TIMEOUT} got end last=0
    _e2e_deadline end "$seconds"
    while :; do
        _e2e_before "$end" || last=1
        got=$(e2e_client_size "$win")
        [[ ${got/ / x } == "$want" ]] && return 0
        ((last)) && break
        sleep 0.1
    done
    e2e_fail "client area is ${got/ / x }, expected $want"
}

e2e_click() {
    local win=$1 x=$2 y=$3 button=${4:-1} ox oy
    read -r ox oy < <(e2e_client_origin "$win")
    [[ -n $ox && -n $oy ]] || e2e_fail "no position for window $win"
    local tx=$((ox + x)) ty=$((oy + y)) X Y
    # --sync waits for the pointer to move, which never happens when it is
    # already there (the same key clicked twice).
    eval "$(xdotool getmouselocation --shell 2>/dev/null | grep -E '^[XY]=')"
    if [[ ${X:-} == "$tx" && ${Y:-} == "$ty" ]]; then
        timeout "$E2E_WAIT_TIMEOUT" xdotool click "$button" || e2e_fail "could not click at ($x, $y) in window $win"
    else
        timeout "$E2E_WAIT_TIMEOUT" xdotool mousemove --sync "$tx" "$ty" click "$button" ||
            e2e_fail "could not click at ($x, $y) in window $win"
    fi
}

e2e_drag() {
    local win=$1 x0=$2 y0=$3 x1=$4 y1=$5 steps=${6:-8} ox oy i
    read -r ox oy < <(e2e_client_origin "$win")
    [[ -n $ox && -n $oy ]] || e2e_fail "no position for window $win"
    timeout "$E2E_WAIT_TIMEOUT" xdotool mousemove --sync $((ox + x0)) $((oy + y0)) mousedown 1 ||
        e2e_fail "could not press at ($x0, $y0) in window $win"
    for ((i = 1; i <= steps; i++)); do
        timeout "$E2E_WAIT_TIMEOUT" xdotool mousemove --sync $((ox + x0 + (x1 - x0) * i / steps)) $((oy + y0 + (y1 - y0) * i / steps)) ||
            e2e_fail "could not move the pointer in window $win"
    done
    timeout "$E2E_WAIT_TIMEOUT" xdotool mouseup 1 || e2e_fail "could not let go at ($x1, $y1) in window $win"
}

e2e_press() {
    local x y
    [[ -n ${E2E_CENTRE[$2]:-} ]] || e2e_fail "no E2E_CENTRE for $2"
    read -r x y <<<"${E2E_CENTRE[$2]}"
    e2e_log "press: $2"
    e2e_click "$1" "$x" "$y"
}

e2e_focus() {
    timeout "$E2E_WAIT_TIMEOUT" xdotool windowfocus --sync "$1" || e2e_fail "could not focus window $1"
}

e2e_key() { timeout 60 xdotool key --delay 50 "$@" || e2e_fail "xdotool key $* failed"; }

e2e_type() { timeout 120 xdotool type --delay 50 -- "$1" || e2e_fail "xdotool type failed"; }

e2e_close_request() {
    local helper=${E2E_CLOSE_REQUEST:-}
    [[ -x $helper ]] || e2e_fail "E2E_CLOSE_REQUEST must name the close_request helper (ctest sets it)"
    "$helper" "$1" || e2e_fail "close request to window $1 failed"
}

e2e_screenshot() {
    e2e_require import
    import -window root "$1" || e2e_fail "screenshot failed"
}

e2e_pixel() {
    e2e_require convert
    convert "$1" -format "%[fx:int(255*p{$2,$3}.r+0.5)] %[fx:int(255*p{$2,$3}.g+0.5)] %[fx:int(255*p{$2,$3}.b+0.5)]\n" info: ||
        e2e_fail "cannot read pixel ($2, $3) of $1"
}

e2e_client_shot() {
    E2E_ORIGIN=$(e2e_client_origin "$1")
    E2E_SEQ=$((E2E_SEQ + 1))
    E2E_SHOT="$E2E_TMP/shot-$E2E_SEQ.png"
    e2e_screenshot "$E2E_SHOT"
}

e2e_client_pixel() {
    local win=$1 x=$2 y=$3 ox oy
    e2e_client_shot "$win"
    read -r ox oy <<<"$E2E_ORIGIN"
    e2e_pixel "$E2E_SHOT" $((ox + x)) $((oy + y))
}

e2e_wait_pixel() {
    local win=$1 x=$2 y=$3 want=$4 what=$5 seconds=${6:-$E2E_WAIT_TIMEOUT} got end last=0
    _e2e_deadline end "$seconds"
    while :; do
        _e2e_before "$end" || last=1
        got=$(e2e_client_pixel "$win" "$x" "$y")
        [[ $got == "$want" ]] && return 0
        ((last)) && break
        sleep 0.1
    done
    e2e_fail "$what: pixel ($x, $y) is $got, expected $want"
}

e2e_wait_not_pixel() {
    local win=$1 x=$2 y=$3 colour=$4 what=$5 seconds=${6:-$E2E_WAIT_TIMEOUT} got end last=0
    _e2e_deadline end "$seconds"
    while :; do
        _e2e_before "$end" || last=1
        got=$(e2e_client_pixel "$win" "$x" "$y")
        [[ $got != "$colour" ]] && return 0
        ((last)) && break
        sleep 0.1
    done
    e2e_fail "$what: pixel ($x, $y) still shows $colour"
}

e2e_expect_not_pixel() { e2e_wait_not_pixel "$@"; }

# bash keeps the status of a reaped background child, so `wait` after the
# process is gone still reports how it ended.
e2e_wait_exit() {
    local pid=$1 limit=${2:-$E2E_EXIT_TIMEOUT} end last=0
    _e2e_deadline end "$limit"
    while :; do
        _e2e_before "$end" || last=1
        if ! e2e_alive "$pid"; then
            E2E_STATUS=0
            wait "$pid" || E2E_STATUS=$?
            _e2e_forget "$pid"
            return 0
        fi
        ((last)) && return 1
        sleep 0.1
    done
}

e2e_expect_exit() {
    local pid=$1 want=$2 limit=${3:-$E2E_EXIT_TIMEOUT}
    e2e_wait_exit "$pid" "$limit" || e2e_fail "process $pid still running ${limit}s later"
    [[ $E2E_STATUS == "$want" ]] || e2e_fail "process $pid ended with status $E2E_STATUS, expected $want"
}

# Debian 12 starts the AT-SPI bus on demand through the session bus; starting the
# launcher ourselves makes it ours to end. The registry is then activated on
# the accessibility bus when the first application registers.
e2e_start_atspi() {
    local launcher=/usr/libexec/at-spi-bus-launcher
    [[ -n ${DBUS_SESSION_BUS_ADDRESS:-} ]] || e2e_fail "no session bus: run the test under dbus-run-session"
    [[ -x $launcher ]] || e2e_fail "$launcher is missing (package at-spi2-core)"
    e2e_require dbus-send
    E2E_SEQ=$((E2E_SEQ + 1))
    local log="$E2E_TMP/$E2E_SEQ-at-spi-bus-launcher.log"
    "$launcher" --launch-immediately >"$log" 2>&1 </dev/null &
    e2e_track $!
    E2E_LOGS+=("$log")
    local end
    _e2e_deadline end "$E2E_WAIT_TIMEOUT"
    while _e2e_before "$end"; do
        # Asking org.a11y.Bus itself would have the session bus start a second launcher.
        if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'; then
            E2E_ENV+=(QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1)
            return 0
        fi
        sleep 0.1
    done
    e2e_fail "the AT-SPI bus did not come up"
}
