#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh: its own Release tree, build/package, kept
# between runs) and checks it: its exact file list, the control fields (the dependencies
# dpkg-shlibdeps found, plus what the shell opens or starts itself), stripped binaries that
# carry the "deb" package kind, a desktop entry and metainfo that validate, and lintian
# with no error.
set -euo pipefail
export LC_ALL=C
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${ORVANE_PACKAGE_JOBS:-4}
fail() {
    echo "package_test: $1" >&2
    exit 1
}

start=$SECONDS
deb=$(bash "$source_dir/scripts/package.sh" "$jobs" | tail -n 1)
echo "package_test: built $deb in $((SECONDS - start)) s"
[ "$(basename "$deb")" = "orvane_0.1.5_amd64.deb" ] || fail "unexpected package name $deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = orvane ] || fail "Package is $(field Package)"
[ "$(field Version)" = 0.1.5 ] || fail "Version is $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is $(field Architecture)"
depends=$(field Depends)
echo "package_test: Depends: $depends"
# From the binaries' shared libraries, then what no linker record shows.
for dep in 'libc6 (>=' 'libgtk-3-0 (>=' 'libwebkit2gtk-4.1-0 (>=' 'libsodium23 (>=' 'libarchive13 (>=' \
    'libcurl4 (>= 7.68.0)' 'xdg-utils' 'libgtk-3-bin'; do
    grep -qF "$dep" <<<"$depends" || fail "Depends lacks $dep"
done
[ "$(field Recommends)" = desktop-file-utils ] || fail "Recommends is $(field Recommends)"

# Every file, exactly; nothing a trigger makes (mimeinfo.cache, an icon cache).
expected="./usr/bin/orvane
./usr/bin/orvane-release
./usr/share/applications/com.orvane.app.desktop
./usr/share/doc/orvane/changelog.gz
./usr/share/doc/orvane/copyright
./usr/share/icons/hicolor/32x32/apps/com.orvane.app.png
./usr/share/man/man1/orvane-release.1.gz
./usr/share/man/man1/orvane.1.gz
./usr/share/metainfo/com.orvane.app.metainfo.xml"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$files" = "$expected" ] || fail "the package holds:
$files"
# No maintainer scripts: the triggers of desktop-file-utils and hicolor-icon-theme refresh
# the caches.
control=$(dpkg-deb -I "$deb" | awk '/^ +[0-9]+ bytes/ {print $5}' | sort | tr '\n' ' ')
[ "$control" = "control md5sums " ] || fail "control members: $control"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
for binary in orvane orvane-release; do
    [[ "$(file -b "$root/usr/bin/$binary")" == *", stripped"* ]] || fail "$binary is not stripped"
done
echo "package_test: /usr/bin/orvane is $(stat -c %s "$root/usr/bin/orvane") bytes"
grep -q __VOSSA_BUNDLE_TYPE_VAR_DEB "$root/usr/bin/orvane" || fail "orvane does not carry the deb package kind"
! grep -q __VOSSA_BUNDLE_TYPE_VAR_UNK "$root/usr/bin/orvane" || fail "orvane still carries the unknown package kind"
desktop-file-validate "$root/usr/share/applications/com.orvane.app.desktop" || fail "desktop-file-validate"
grep -qx 'MimeType=x-scheme-handler/orvane;' "$root/usr/share/applications/com.orvane.app.desktop" ||
    fail "the desktop entry does not handle orvane: links"
appstreamcli validate --no-net "$root/usr/share/metainfo/com.orvane.app.metainfo.xml" || fail "appstreamcli validate"

start=$SECONDS
lintian_output=$(lintian --fail-on error --display-level '>=warning' "$deb" 2>&1) || {
    printf '%s\n' "$lintian_output" >&2
    fail "lintian reports errors"
}
echo "package_test: lintian took $((SECONDS - start)) s; its warnings:"
printf '%s\n' "$lintian_output"
