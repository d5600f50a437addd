#!/usr/bin/env bash
# cpack -G DEB makes a package that holds the studio and every program in
# /usr/lib/forms-programs, only forms-studio in /usr/bin, their desktop
# entries and icons, the copyright, changelog and manual page Debian asks
# for, says what it depends on, and that lintian accepts.
#
#   package_test.sh <build dir> <number of programs> <number of examples>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

build="$1"
programs="$2"
examples="$3"
(cd "$build" && cpack -G DEB -B "$scratch/package" >"$scratch/cpack.log") ||
    fail "cpack: $(cat "$scratch/cpack.log")"
packages=("$scratch"/package/*.deb)
((${#packages[@]} == 1)) || fail "cpack made ${#packages[@]} packages"
deb="${packages[0]}"
[[ $(basename "$deb") == forms-programs_*.deb ]] || fail "the package is $(basename "$deb")"

dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|' >"$scratch/contents"
has() { grep -qx -- "$1" "$scratch/contents" || fail "the package has no $1"; }
count() { grep -c -- "$1" "$scratch/contents" || true; }
for file in /usr/bin/forms-studio /usr/lib/forms-programs/forms-studio /usr/lib/forms-programs/Hello \
    /usr/lib/forms-programs/计算器 /usr/share/man/man1/forms-studio.1.gz \
    /usr/share/doc/forms-programs/copyright /usr/share/doc/forms-programs/changelog.Debian.gz \
    /usr/share/applications/forms-studio.desktop /usr/share/applications/forms-welcome.desktop \
    /usr/share/icons/hicolor/48x48/apps/forms-studio.png /usr/share/icons/hicolor/48x48/apps/forms-calculator.png \
    /usr/lib/forms-programs/Greeter /usr/share/doc/forms-studio/reference/index.html \
    /usr/share/doc/forms-studio/reference/services.html /usr/share/doc/forms-studio/reference/TextBox.html; do
    has "$file"
done
(($(count '^/usr/bin/.') == 1)) || fail "$(count '^/usr/bin/.') files in /usr/bin"
# The programs, the examples, the studio and its designer's drawing host, and beside them the toolchain learners' programs are built with.
has /usr/lib/forms-programs/forms-design-host
(($(count '^/usr/lib/forms-programs/[^/][^/]*$') == programs + examples + 2)) ||
    fail "$(count '^/usr/lib/forms-programs/[^/][^/]*$') files in /usr/lib/forms-programs"
for file in /usr/lib/forms-programs/toolchain/forms-toolchain.conf /usr/lib/forms-programs/toolchain/include/forms/forms.h \
    /usr/lib/forms-programs/toolchain/lib/libforms.so /usr/lib/forms-programs/toolchain/pch/forms/forms.h.gch \
    /usr/lib/forms-programs/toolchain/pch-debug/forms/forms.h.gch /usr/lib/forms-programs/debugger/forms_printers.py; do
    has "$file"
done
(($(count '^/usr/share/applications/.*\.desktop$') == programs + 1)) || fail "not one desktop entry each"
(($(count '^/usr/share/icons/hicolor/48x48/apps/.*\.png$') == programs + 1)) || fail "not one 48x48 icon each"
link="$(dpkg-deb --contents "$deb" | grep ' \./usr/bin/forms-studio' || true)"
[[ $link == *' ./usr/bin/forms-studio -> ../lib/forms-programs/forms-studio' ]] ||
    fail "forms-studio is not a relative link to the studio: $link"

dpkg-deb --field "$deb" Package Version Maintainer Depends >"$scratch/fields"
for dependency in libqt6widgets6 libqt6gui6 libqt6core6 fonts-arphic-uming g++ mold gdb; do
    grep -q "^Depends:.*$dependency" "$scratch/fields" || fail "the package does not depend on $dependency"
done
grep -q '^Maintainer: .' "$scratch/fields" || fail "the package names no maintainer"

# The entries in the package start the programs from their folder.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/forms-welcome.desktop >"$scratch/hello.desktop"
grep -qx 'Exec="/usr/lib/forms-programs/Hello"' "$scratch/hello.desktop" || fail "the packaged Hello entry: $(cat "$scratch/hello.desktop")"

# No errors and no warnings but this one: the changelog closes no bug
# because the package has no intent-to-package bug in Debian's tracker to
# close; it is not uploaded to Debian's archive.
lintian --fail-on error,warning --tag-display-limit 0 --suppress-tags initial-upload-closes-no-bugs \
    "$deb" >"$scratch/lintian" 2>&1 || fail "lintian: $(cat "$scratch/lintian")"
echo "ok: $(basename "$deb"), lintian: $(grep -c '^[EW]: ' "$scratch/lintian" || true) errors or warnings"
