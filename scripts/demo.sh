#!/usr/bin/env bash
# Installs what is missing, builds, writes a demo installation and runs the main job of the
# tool against the virtual ECU on a pseudo-terminal: find and identify the ECU, upload the
# basic calibration and make the ECU keep it, read a value back, and (when those parts are
# built) record a datalog, analyse it and run the static gain correction. Where a display is
# available it starts the program calstation on the demo installation instead
# (CALSTATION_DEMO_HEADLESS=1 forces the headless run).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target calstation-cli ecusim romwriter
BIN=$ROOT/build/bin
DEMO=$ROOT/build/demo
rm -rf "$DEMO"
"$BIN/ecusim" --write-demo "$DEMO"

# With a display: the program itself on the demo installation, its COM1 being the virtual ECU.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${CALSTATION_DEMO_HEADLESS:-}" ]; then
  cmake --build build -j "$(nproc)" --target calstation
  GUIOUT=$(mktemp)
  # The transients engine: load changes on petrol for the datalog and the analysis, and a
  # response on gas that the static page can correct.
  "$BIN/ecusim" --pty --program-dir "$DEMO" --scenario transients >"$GUIOUT" &
  GUISIM=$!
  trap 'kill $GUISIM 2>/dev/null; rm -f "$GUIOUT"' EXIT
  for _ in $(seq 50); do grep -q '^PORT ' "$GUIOUT" && break; sleep 0.1; done
  GUIPORT=$(sed -n 's/^PORT //p' "$GUIOUT")
  echo "virtual ECU on $GUIPORT, mapped as COM1; close the window to end the demo"
  echo "the road: Create New Calibration, settings, datalog, analysis, static, back to the"
  echo "welcome page; the manual button opens Manuals/demo_manual.pdf in a PDF viewer on PATH"
  "$BIN/calstation" --program-dir "$DEMO" --port-map "COM1=$GUIPORT"
  exit 0
fi

SIMOUT=$(mktemp)
# Engine time runs 10 ms per live read, so the demo's datalog covers minutes of driving with
# many load changes in a few seconds.
"$BIN/ecusim" --pty --program-dir "$DEMO" --virtual-time-ms 10 >"$SIMOUT" &
SIM=$!
trap 'kill $SIM 2>/dev/null; rm -f "$SIMOUT"' EXIT
for _ in $(seq 50); do grep -q '^PORT ' "$SIMOUT" && break; sleep 0.1; done
PORT=$(sed -n 's/^PORT //p' "$SIMOUT")
echo "virtual ECU on $PORT"
cli() { "$BIN/calstation-cli" --program-dir "$DEMO" "$@"; }

echo "== identify"
cli identify --port "$PORT"
echo "== upload the basic calibration and save it in the ECU"
cli upload --port "$PORT" "$DEMO/software/930413/basic.klc" --save
echo "== read a value back"
cli read --port "$PORT" --id 1238
if cli --help | grep -q datalog; then
  echo "== datalog of 20 seconds of driving"
  cli datalog --port "$PORT" --seconds 20 "$DEMO/data/demo.dat"
fi
if cli --help | grep -q analyze; then
  echo "== wall-film analysis"
  cli analyze "$DEMO/data/demo.dat" --out "$DEMO/data/result.txt" --plot "$DEMO/data/analysis.svg"
fi
if cli --help | grep -q ' static'; then
  echo "== static gain correction on a steady load (a second virtual ECU holding the load)"
  STATOUT=$(mktemp)
  "$BIN/ecusim" --pty --program-dir "$DEMO" --scenario static >"$STATOUT" &
  STAT=$!
  for _ in $(seq 50); do grep -q '^PORT ' "$STATOUT" && break; sleep 0.1; done
  grep '^ENGINE right' "$STATOUT" || true
  cli static --port "$(sed -n 's/^PORT //p' "$STATOUT")" || echo "static correction did not finish"
  kill $STAT 2>/dev/null || true
  rm -f "$STATOUT"
fi
echo "== reflash an empty ECU with the software image"
EMPTYOUT=$(mktemp)
"$BIN/ecusim" --pty --empty --byte-timing >"$EMPTYOUT" &
EMPTY=$!
trap 'kill $SIM $EMPTY 2>/dev/null; rm -f "$SIMOUT" "$EMPTYOUT"' EXIT
for _ in $(seq 50); do grep -q '^PORT ' "$EMPTYOUT" && break; sleep 0.1; done
cli flash --port "$(sed -n 's/^PORT //p' "$EMPTYOUT")" "$DEMO/software/930413/Kalo930413.ULP"
echo "demo finished; the installation is in $DEMO"
