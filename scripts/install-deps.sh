#!/usr/bin/env bash
# Installs every Debian 12 package the shell needs to build, run and test.
# Idempotent: packages already present are left alone; the package lists are
# refreshed only when something is missing. Run as root (or through sudo).
set -euo pipefail

packages=(
  # toolchain; the fuzz preset needs clang 19 (clang 14 cannot compile std::expected
  # from libstdc++ 12), its libFuzzer runtime, and llvm-19 for the symbolizer that
  # turns sanitizer reports into file:line
  build-essential cmake ninja-build ccache pkg-config clang-format
  clang-19 libclang-rt-19-dev llvm-19
  # window + web view
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # support libraries in use: JSON, Ed25519/BLAKE2b/entropy, worker pool, RFC 3339,
  # URL hosts (ICU's UTS #46) and URLPattern regular expressions
  nlohmann-json3-dev libsodium-dev libasio-dev libhowardhinnant-date-dev libicu-dev libpcre2-dev
  # tests, benchmarks and `make run`: gtest/gmock, benchmarks, the demo and page servers
  # (with the certificates of the HTTPS one), the private X server, screenshots
  # (imagemagick's import), real pointer input (XTest), xset to tell whether $DISPLAY
  # answers, node for the page-script tests
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev
  xvfb libxtst-dev x11-xserver-utils imagemagick nodejs
  # the updater's benchmark times curl next to our own client
  curl
  # the updater's HTTP client (libcurl) and the bundle's property lists (libplist); the
  # minisign program makes the signatures the verification tests check;
  # libarchive-dev (unpacking the release), dbus dbus-x11 (a private session bus for the
  # notification tests), xauth (test displays shared with child processes)
  libcurl4-openssl-dev libarchive-dev libplist-dev minisign dbus dbus-x11 xauth
  # desktop services: xdg-open opens links and files, gtk-launch (libgtk-3-bin) opens
  # them with a named application, dunst is the notification daemon the notification
  # tests talk to on their private session bus; desktop-file-utils refreshes the MIME
  # cache when `cmake --install` adds the desktop entry
  xdg-utils libgtk-3-bin dunst desktop-file-utils
  # the release archive's tar (libarchive, above) and gzip stream (zlib); pkexec asks for
  # an administrator's password when the installed bundle may not be replaced otherwise
  zlib1g-dev pkexec
  # `make package` and its test: dpkg-shlibdeps (dpkg-dev) for the package's dependencies,
  # lintian, appstreamcli (appstream) for the metainfo, file to tell stripped binaries
  dpkg-dev lintian appstream file
  # the Wayland tests: weston's headless compositor (with weston-screenshooter), and
  # libweston's headers for the test seat module that gives it a keyboard and a pointer
  weston libweston-10-dev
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
