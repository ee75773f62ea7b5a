#!/usr/bin/env bash
# Runs scripts/check-layers.sh on two small trees: one with two separate cycles (one of
# them through a nested folder and closed by an include written relative to the file),
# which must fail naming both with their file:line steps; and the same tree without the back edges,
# which must pass and list the folders bottom-up.
set -euo pipefail
check=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-layers.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

fail() {
    echo "check_layers_test: $1" >&2
    printf '%s\n' "$output" >&2
    exit 1
}

mkdir -p "$tree/a" "$tree/b" "$tree/c" "$tree/p/q"
printf '#pragma once\n#include "b/y.h"\n' >"$tree/a/x.h"
printf '#pragma once\n' >"$tree/b/y.h"
printf '#include "a/x.h"\n' >"$tree/b/y.cpp"
printf '#pragma once\n#include "p/q/z.h"\n' >"$tree/c/w.h"
printf '#pragma once\n#include "helper.h"\n' >"$tree/p/q/z.h"
printf '#pragma once\n' >"$tree/p/q/helper.h"
printf '#include "z.h"\n\n#include "../../c/w.h"\n' >"$tree/p/q/z.cpp"
printf '#include "build_settings.h"\n#include "a/x.h"\n#include "c/w.h"\n' >"$tree/main.cpp"

status=0
output=$(bash "$check" "$tree") || status=$?
[ "$status" -eq 1 ] || fail "a tree with cycles exited $status, not 1"
grep -qx '  a -> b -> a' <<<"$output" || fail "no cycle a -> b -> a"
grep -qE '^ +a -> b +a/x\.h:2$' <<<"$output" || fail "no file:line for a -> b"
grep -qE '^ +b -> a +b/y\.cpp:1$' <<<"$output" || fail "no file:line for b -> a"
grep -qx '  c -> p/q -> c' <<<"$output" || fail "no cycle c -> p/q -> c"
grep -qE '^ +p/q -> c +p/q/z\.cpp:3$' <<<"$output" || fail "no file:line for p/q -> c"

rm "$tree/b/y.cpp" "$tree/p/q/z.cpp"
status=0
output=$(bash "$check" "$tree") || status=$?
[ "$status" -eq 0 ] || fail "a tree without cycles exited $status, not 0"
grep -qE 'bottom-up: .*\bb\b.*\ba\b.* \.$' <<<"$output" || fail "b must come before a, and src/ itself last"
grep -qE 'bottom-up: .*p/q.*\bc\b' <<<"$output" || fail "p/q must come before c"
echo "check_layers_test: passed"
