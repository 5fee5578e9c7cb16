#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when all are there.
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
