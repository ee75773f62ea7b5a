#!/usr/bin/env bash
# Builds the shell in its dev form (window `main` loads the local dashboard stand-in on
# http://localhost:3000/dashboard, which the shipped grant allows) and launches it.
# With a display, the shell runs until its window is closed. Without one, it runs under a
# private Xvfb, saves a screenshot once the page has loaded, and exits.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

cmake --preset run >/dev/null
cmake --build build/run -j "$(nproc)" --target orvane orvane_demo_server

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

log=$(mktemp)
build/run/orvane_demo_server "$root/demo" 3000 >"$log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q "demo server:" "$log" && break; sleep 0.1; done
if ! grep -q "http://localhost" "$log"; then
  cat "$log" >&2
  echo "run: the demo server did not start (is port 3000 taken?)" >&2
  exit 1
fi

if [ -n "${DISPLAY:-}" ] && xset q >/dev/null 2>&1; then
  echo "run: launching the shell on $DISPLAY" >&2
  build/run/orvane
  exit $?
fi

echo "run: no display; starting the shell under Xvfb and taking a screenshot" >&2
exec 3< <(Xvfb -displayfd 1 -screen 0 2880x1800x24 -nolisten tcp 2>/dev/null & echo "pid $!"; wait)
read -r _ xvfb_pid <&3
pids+=("$xvfb_pid")
read -r display_number <&3
export DISPLAY=":$display_number"

build/run/orvane &
shell_pid=$!
pids+=("$shell_pid")
for _ in $(seq 300); do
  grep -q "page loaded" "$log" && break
  kill -0 "$shell_pid" 2>/dev/null || { echo "run: the shell ended early" >&2; exit 1; }
  sleep 0.1
done
sleep 3
mkdir -p artifacts
shot="$root/artifacts/run-screenshot.png"
import -window root -crop 1440x920+720+440 "$shot" 2>/dev/null || import -window root "$shot"
echo "run: the shell is up; screenshot saved to $shot" >&2
