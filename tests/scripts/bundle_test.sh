#!/usr/bin/env bash
# The `bundle` target's layout, made by the same command into a throw-away folder: the
# shell at Contents/MacOS/orvane (executable, stripped), an Info.plist naming it with the
# project's version, the resource folder; and orvane-release accepts the bundle and packs
# it under its one top-level directory.
# Usage: bundle_test.sh <cmake> <orvane-release> <version> <make_bundle arguments…>
set -euo pipefail
cmake=$1 tool=$2 version=$3
shift 3
executable=""
for arg in "$@"; do
    case "$arg" in -DEXECUTABLE=*) executable=${arg#-DEXECUTABLE=} ;; esac
done
if [ ! -x "$executable" ]; then
    echo "bundle_test: $executable is not built in this tree" >&2
    exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() {
    echo "bundle_test: $1" >&2
    exit 1
}

"$cmake" "-DBUNDLE=$dir/Orvane.app" "$@"
app="$dir/Orvane.app/Contents"
[ -x "$app/MacOS/orvane" ] || fail "no executable Contents/MacOS/orvane"
[[ "$(file -b "$app/MacOS/orvane")" == *", stripped"* ]] || fail "Contents/MacOS/orvane is not stripped"
[ -d "$app/Resources" ] || fail "no Contents/Resources"
[ ! -e "$dir/Orvane.app.partial" ] || fail "the staging folder was left"
plist=$(cat "$app/Info.plist")
grep -qz '<key>CFBundleExecutable</key>[[:space:]]*<string>orvane</string>' <<<"$plist" ||
    fail "Info.plist does not name orvane as CFBundleExecutable"
grep -qz "<key>CFBundleShortVersionString</key>[[:space:]]*<string>$version</string>" <<<"$plist" ||
    fail "Info.plist does not carry version $version"

# A second run replaces the bundle whole.
touch "$app/MacOS/stale"
"$cmake" "-DBUNDLE=$dir/Orvane.app" "$@"
[ ! -e "$app/MacOS/stale" ] || fail "a second run kept a file of the first bundle"

"$tool" --generate-key --key "$dir/release.key" --unencrypted >/dev/null
"$tool" --bundle "$dir/Orvane.app" --version 9.9.9 --notes "bundle test" --key "$dir/release.key" \
    --base-url https://releases.orvane.com/downloads/macos --out "$dir/release" >/dev/null ||
    fail "orvane-release refused the bundle"
tar -tzf "$dir/release/Orvane_9.9.9.app.tar.gz" >"$dir/entries"
grep -qx 'Orvane.app/Contents/MacOS/orvane' "$dir/entries" ||
    fail "the archive does not hold Orvane.app/Contents/MacOS/orvane"
