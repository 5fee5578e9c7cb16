#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when all are there.
# `install-deps.sh windows` adds what the Windows cross build and its tests under Wine need.
# Nothing is fetched from anywhere but Debian's package registry.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config
  clang libclang-rt-14-dev            # libFuzzer and the sanitizer runtimes of the fuzz build
  libgtest-dev libgmock-dev libbenchmark-dev
  libsimpleini-dev libcli11-dev nlohmann-json3-dev
  qt6-base-dev libgl-dev libqcustomplot-dev
  xvfb xauth dbus at-spi2-core        # the program under a virtual display, with accessibility
  python3-pyatspi                     # the test that reads its status bar through AT-SPI
)

# The Windows stage of scripts/test.sh: the mingw-w64 cross compiler (posix threads, for
# std::thread) and Wine to run what it builds. Only `install-deps.sh windows` asks for them.
WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  wine64
)
for extra in "$@"; do
  case $extra in
    windows) PACKAGES+=("${WINDOWS_PACKAGES[@]}") ;;
    *) echo "install-deps: unknown extra '$extra'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
