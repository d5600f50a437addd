#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, if any are
# missing, then configures and builds into build/ (or FORMS_BUILD_DIR). Run as
# root or as a user with sudo; safe to run again: it installs nothing when
# nothing is missing. --keep-going builds past a program that does not build
# and names it (scripts/build.sh). --launch (./launch) does that for only
# what the studio opens with (the target launch: not the tests and the
# benchmarks), with the configure's and the build's lines in
# <build>/launch.log and one line of progress on the terminal.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
launch=0
if [[ ${1:-} == --launch ]]; then
    launch=1
    shift
fi

packages=(
    # compiler, build tools, toolkit, test framework; mold links the studio's builds of learners' programs
    build-essential cmake ninja-build mold
    # the studio's debugger
    gdb
    qt6-base-dev qt6-base-dev-tools libqt6test6 libgl-dev libx11-dev
    libgtest-dev libgmock-dev googletest
    # the programs' Chinese text
    fonts-arphic-uming fonts-arphic-ukai
    # the studio's source view: monospace code, the Chinese from AR PL UMing
    fonts-dejavu-core
    # end-to-end tests: a virtual display, a real pointer, screenshots, a fixed clock
    xvfb xdotool x11-utils imagemagick faketime
    # the installed desktop entries and the Debian package are checked
    desktop-file-utils lintian
    # the start-up benchmark: it sees a program's first frame by the X server's damage reports
    libxdamage-dev
    # the accessibility check
    at-spi2-core dbus dbus-x11 python3-pyatspi
)

missing=()
if command -v dpkg-query >/dev/null 2>&1; then
    for p in "${packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
else
    echo "setup: no dpkg here, so packages are not checked; needed (Debian names): ${packages[*]}" >&2
fi

if ((${#missing[@]} == 0)); then
    if command -v dpkg-query >/dev/null 2>&1 && ((!launch)); then
        echo "setup: all needed packages are installed; installing nothing"
    fi
else
    echo "setup: installing ${missing[*]} (missing; needed to build, and to run the tests headless under Xvfb)"
    if [[ $(id -u) -eq 0 ]]; then
        as_root=(env)
    elif command -v sudo >/dev/null 2>&1; then
        as_root=(sudo env)
    else
        echo "setup: not root and no sudo: install these packages, then run again: ${missing[*]}" >&2
        exit 1
    fi
    "${as_root[@]}" DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${as_root[@]}" DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

build="${FORMS_BUILD_DIR:-$root/build}"
if ((!launch)); then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    exec bash "$root/scripts/build.sh" "$build" "$@"
fi
mkdir -p "$build"
log="$build/launch.log"
: >"$log"
[[ ! -t 1 ]] || printf '正在配置构建 …'
if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >>"$log" 2>&1; then
    [[ ! -t 1 ]] || printf '\r\033[K'
    tail -n 20 "$log" >&2
    echo "setup: the build could not be configured (its whole output is in $log)" >&2
    exit 1
fi
exec bash "$root/scripts/build.sh" "$build" --keep-going --log "$log" launch
