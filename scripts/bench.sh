#!/usr/bin/env bash
# Runs every benchmark: one program per bench/*.cpp, from the build directory given
# (default build/dev). A program that is missing or exits non-zero (a failed or wrong
# round, a missing tool or figure, a figure that misses its goal) does not stop the rest;
# the script lists them at the end and exits non-zero.
set -uo pipefail
build_dir=${1:-build/dev}
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
shopt -s nullglob

failed=()
for source in "$source_dir"/bench/*.cpp; do
  name=$(basename "$source" .cpp)
  program="$build_dir/bench/$name"
  echo "== $name"
  if [ ! -x "$program" ]; then
    echo "bench.sh: $program is not built" >&2
    failed+=("$name (not built)")
    continue
  fi
  "$program"
  status=$?
  if [ "$status" -ne 0 ]; then
    failed+=("$name (exit $status)")
  fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "bench.sh: ${#failed[@]} benchmark(s) failed: ${failed[*]}" >&2
  exit 1
fi
echo "bench.sh: every benchmark passed"
