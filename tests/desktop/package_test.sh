#!/usr/bin/env bash
# cpack -G DEB makes a package that holds the launcher, every program, their
# desktop entries and icons under /usr, and says what it depends on.
#
#   package_test.sh <build dir> <number of programs>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

build="$1"
programs="$2"
(cd "$build" && cpack -G DEB -B "$scratch/package" >"$scratch/cpack.log") ||
    fail "cpack: $(cat "$scratch/cpack.log")"
packages=("$scratch"/package/*.deb)
((${#packages[@]} == 1)) || fail "cpack made ${#packages[@]} packages"
deb="${packages[0]}"
[[ $(basename "$deb") == forms-programs_*.deb ]] || fail "the package is $(basename "$deb")"

dpkg-deb --contents "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$scratch/contents"
has() { grep -qx -- "$1" "$scratch/contents" || fail "the package has no $1"; }
count() { grep -c -- "$1" "$scratch/contents" || true; }
has /usr/bin/launcher
has /usr/bin/Hello
has /usr/bin/计算器
has /usr/share/applications/forms-launcher.desktop
has /usr/share/applications/forms-welcome.desktop
has /usr/share/icons/hicolor/48x48/apps/forms-launcher.png
has /usr/share/icons/hicolor/48x48/apps/forms-calculator.png
(($(count '^/usr/bin/.') == programs + 1)) || fail "$(count '^/usr/bin/.') files in /usr/bin"
(($(count '^/usr/share/applications/.*\.desktop$') == programs + 1)) || fail "not one desktop entry each"
(($(count '^/usr/share/icons/hicolor/48x48/apps/.*\.png$') == programs + 1)) || fail "not one 48x48 icon each"

dpkg-deb --field "$deb" Package Version Maintainer Depends >"$scratch/fields"
for dependency in libqt6widgets6 libqt6gui6 libqt6core6 fonts-arphic-uming; do
    grep -q "^Depends:.*$dependency" "$scratch/fields" || fail "the package does not depend on $dependency"
done
grep -q '^Maintainer: .' "$scratch/fields" || fail "the package names no maintainer"

# The entries in the package start the programs from /usr/bin.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/forms-welcome.desktop >"$scratch/hello.desktop"
grep -qx 'Exec="/usr/bin/Hello"' "$scratch/hello.desktop" || fail "the packaged Hello entry: $(cat "$scratch/hello.desktop")"
echo "ok: $(basename "$deb")"
