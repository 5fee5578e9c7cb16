#!/usr/bin/env bash
# Cross-builds the Windows programs with mingw-w64 into build-windows/: calstation-cli.exe,
# romwriter.dll, ecusim.exe's in-process library and the unit tests that run under Wine. Qt is
# not part of this build. BUILD_DIR and JOBS override the defaults.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build-windows}
JOBS=${JOBS:-2}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake "${launcher[@]}" >/dev/null

# Only the targets that belong to Windows; the rest of the tree (the pseudo-terminal helpers of
# the end-to-end tests) has no Windows form.
read -r -a tests < "$BUILD_DIR/windows-tests.txt"
cmake --build "$BUILD_DIR" -j"$JOBS" --target calstation-cli romwriter ecusim_core "${tests[@]}"
