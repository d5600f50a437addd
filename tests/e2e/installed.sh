#!/usr/bin/env bash
# An installed program as the desktop starts it: installed into a fresh
# prefix, started by its desktop entry's Exec line on a real X display, it
# opens at its size and its 退出 button ends it with status 0.
#   installed.sh /path/to/build
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[[ $# -eq 1 ]] || e2e_fail "usage: installed.sh /path/to/build"
prefix="$E2E_TMP/prefix"
cmake --install "$1" --prefix "$prefix" >"$E2E_TMP/install.log" || e2e_fail "cmake --install failed"

exec_line="$(sed -n 's/^Exec=//p' "$prefix/share/applications/forms-welcome.desktop")"
[[ $exec_line == \"*\" ]] || e2e_fail "Exec=$exec_line is not one quoted path"
hello="${exec_line:1:-1}"
[[ $hello == "$prefix/lib/forms-programs/Hello" ]] || e2e_fail "the entry starts $hello"

e2e_start_x
e2e_start "$hello"
e2e_wait_window "$E2E_PID" '^欢迎$'
e2e_expect_client_size "$E2E_WIN" 312 213
# 退出's centre, as in hello.sh.
e2e_click "$E2E_WIN" 244 164
e2e_expect_exit "$E2E_PID" 0
e2e_log "passed"
