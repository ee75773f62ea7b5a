#!/usr/bin/env bash
# Builds the shell in its dev form (window `main` loads the local dashboard stand-in on
# http://localhost:3000/dashboard, which the shipped grant allows) and launches it.
# With a display, the shell runs until its window is closed. Without one, it runs under a
# private Xvfb, saves a screenshot once the page has loaded, and exits.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# The run preset builds the shell into target/ beside the development-build marker, so the
# shell takes that folder as its resource directory.
shell=build/run/target/orvane
shot="$root/artifacts/run-screenshot.png"
rm -f "$shot" # a picture from an earlier run must not pass for this one

cmake --preset run >/dev/null
cmake --build build/run -j "$(nproc)" --target orvane orvane_demo_server

pids=()
log=$(mktemp)
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -f "$log"
}
trap cleanup EXIT

build/run/orvane_demo_server "$root/demo" 3000 >"$log" 2>&1 &
server_pid=$!
pids+=("$server_pid")
# The banner comes once the socket listens; a server that cannot bind exits instead.
for _ in $(seq 100); do
  grep -q "demo server: listening" "$log" && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q "demo server: listening" "$log"; then
  cat "$log" >&2
  if grep -q "is taken" "$log"; then
    echo "run: port 3000 is taken; stop whatever listens on 127.0.0.1:3000 and run again" >&2
  else
    echo "run: the demo server did not start" >&2
  fi
  exit 1
fi

if [ -n "${DISPLAY:-}" ] && xset q >/dev/null 2>&1; then
  echo "run: launching the shell on $DISPLAY" >&2
  "$shell"
  exit $?
fi

echo "run: no display; starting the shell under Xvfb and taking a screenshot" >&2
exec 3< <(Xvfb -displayfd 1 -screen 0 2880x1800x24 -nolisten tcp -noreset 2>/dev/null & echo "pid $!"; wait)
read -r _ xvfb_pid <&3
pids+=("$xvfb_pid")
read -r display_number <&3
export DISPLAY=":$display_number"

"$shell" &
shell_pid=$!
pids+=("$shell_pid")
# The dashboard posts to /__loaded once its first calls through the bridge have
# settled, and the demo server logs "page loaded"; nothing else writes that line.
loaded=0
for _ in $(seq 300); do
  if grep -q "^page loaded$" "$log"; then loaded=1; break; fi
  kill -0 "$shell_pid" 2>/dev/null || { echo "run: the shell ended before the page loaded" >&2; exit 1; }
  sleep 0.1
done
if [ "$loaded" -ne 1 ]; then
  echo "run: the dashboard page did not load within 30 s (no report from" \
    "http://localhost:3000/dashboard); no screenshot taken" >&2
  exit 1
fi
# Give WebKit a moment to paint what the page just wrote.
sleep 3
mkdir -p artifacts
import -window root -crop 1440x920+720+440 "$shot" 2>/dev/null || import -window root "$shot"
echo "run: the shell is up; screenshot saved to $shot" >&2
