#!/usr/bin/env bash
# Fails unless the executable $1 can be read and names neither libcurl nor libarchive among
# the libraries it needs. A missing or unreadable file fails: a check that reads nothing
# proves nothing.
set -euo pipefail
binary=${1:?usage: no_updater_libraries.sh EXECUTABLE}
if ! dynamic=$(readelf -d "$binary" 2>&1); then
    printf 'no_updater_libraries: cannot read %s:\n%s\n' "$binary" "$dynamic" >&2
    exit 1
fi
if ! grep -q 'NEEDED' <<<"$dynamic"; then
    echo "no_updater_libraries: $binary names no library at all; is it a dynamic executable?" >&2
    exit 1
fi
if grep -E 'NEEDED.*(libcurl|libarchive)' <<<"$dynamic" >&2; then
    echo "no_updater_libraries: $binary loads the updater's libraries at launch" >&2
    exit 1
fi
