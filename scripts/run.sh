#!/usr/bin/env bash
# Builds and launches the shell.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev >/dev/null
cmake --build build/dev -j "$(nproc)"
echo "run: starting the shell on the headless platform (no real window yet)" >&2
exec build/dev/orvane
