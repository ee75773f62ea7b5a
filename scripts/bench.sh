#!/usr/bin/env bash
# Runs every benchmark binary that the build produced.
set -euo pipefail
build_dir=${1:-build/dev}
shopt -s nullglob
for b in "$build_dir"/bench/*_bench; do
  echo "== $(basename "$b")"
  "$b"
done
