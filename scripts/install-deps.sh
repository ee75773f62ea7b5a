#!/usr/bin/env bash
# Installs every Debian 12 package the shell needs to build, run and test.
# Idempotent: packages already present are left alone; the package lists are
# refreshed only when something is missing. Run as root (or through sudo).
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang clang-format libclang-rt-14-dev
  # window + web view
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # support libraries
  nlohmann-json3-dev libcurl4-openssl-dev libsodium-dev libarchive-dev libplist-dev
  libasio-dev libhowardhinnant-date-dev libicu-dev libidn2-dev libpcre2-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev minisign
  xvfb xauth dbus-x11 dbus x11-apps imagemagick nodejs
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
