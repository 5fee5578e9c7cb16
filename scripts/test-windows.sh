#!/usr/bin/env bash
# The Windows build, proven under Wine: the unit and in-process tests of build-windows/, then
# calstation-cli.exe against the native virtual ECU on a pseudo-terminal that Wine sees as
# COM1 (a dosdevices link). Called by scripts/test.sh as its stage "windows".
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=${JOBS:-$(nproc)}
WIN=$ROOT/build-windows
WINE=${WINE:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
export WINEPREFIX=$WIN/wineprefix WINEDEBUG=-all
# No .NET or HTML engine to install into the prefix: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="

BUILD_DIR=build-windows JOBS=$JOBS scripts/build-windows.sh
# The prefix's server is started with its output going nowhere: when it ends it may print
# its object table to whatever it inherited.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$WINE" wineboot --init >/dev/null 2>&1
fi

echo "-- unit and in-process tests under Wine"
(cd "$WIN" && ctest --output-on-failure -j "$JOBS" --timeout 600)

echo "-- calstation-cli.exe under Wine against ecusim on a pseudo-terminal as COM1"
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j "$JOBS" --target ecusim >/dev/null
E2E=$WIN/e2e
rm -rf "$E2E" && mkdir -p "$E2E"
build/bin/ecusim --write-demo "$E2E/demo" >/dev/null
# Wine cannot give a pseudo-terminal 10400 baud: it asks for a custom divisor, which a
# pseudo-terminal ignores, and the line stays at 38400. The virtual ECU, which answers only at
# the tester's speed, therefore starts at 38400 here; 57600 after the speed change is real.
# After a session it waits at 10400 again, so every command gets an ECU of its own.
SIM=""
trap 'kill $SIM 2>/dev/null || true; "$WINESERVER" -k >/dev/null 2>&1 || true' EXIT
start_ecu() {
  [ -n "$SIM" ] && kill "$SIM" 2>/dev/null && wait "$SIM" 2>/dev/null || true
  : >"$E2E/sim.out"
  build/bin/ecusim --pty --baud 38400 --program-dir "$E2E/demo" >"$E2E/sim.out" 2>>"$E2E/sim.err" &
  SIM=$!
  for _ in $(seq 50); do grep -q '^PORT ' "$E2E/sim.out" && break; sleep 0.1; done
  local port
  port=$(sed -n 's/^PORT //p' "$E2E/sim.out")
  [ -n "$port" ] || { echo "ecusim gave no port"; exit 1; }
  # Wine's mount manager rewrites dosdevices/com1 from the serial devices it finds at start;
  # the registry's port list is what it keeps. The server restarts to read it.
  "$WINE" reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$port" /f >/dev/null 2>&1
  "$WINESERVER" -k >/dev/null 2>&1 || true
}

winpath() { "$WINE" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
DEMO_W=$(winpath "$E2E/demo")
cli() { "$WINE" "$WIN/bin/calstation-cli.exe" --program-dir "$DEMO_W" --json "$@"; }

start_ecu
cli identify --port COM1 >"$E2E/identify.json" 2>"$E2E/identify.err"
python3 scripts/check-json-keys.py "$E2E/identify.json" result=1 ecu_id software type model \
  speed=57k6
start_ecu
cli upload --port COM1 "$(winpath "$E2E/demo/software/930413/basic.klc")" --save \
  >"$E2E/upload.json" 2>"$E2E/upload.err"
python3 scripts/check-json-keys.py "$E2E/upload.json" result=0 bytes
echo "windows: identify and upload over COM1 passed"
