#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   1. the normal build in build/ with all tests (unit, integration, end-to-end, gui offscreen)
#   2. unit and integration tests again under AddressSanitizer + UndefinedBehaviorSanitizer
#   3. the threaded tests under ThreadSanitizer
#   4. every libFuzzer target for FUZZ_SECONDS seconds (clang build)
#   5. the Windows cross build (mingw-w64) with its tests and calstation-cli.exe under Wine
# Set STAGES="normal asan" (any subset) to run only some of them.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=${JOBS:-$(nproc)}
STAGES=${STAGES:-"normal asan tsan fuzz windows"}
FUZZ_SECONDS=${FUZZ_SECONDS:-20}
export QT_QPA_PLATFORM=offscreen

if [[ " $STAGES " == *" windows "* ]]; then
  scripts/install-deps.sh windows
else
  scripts/install-deps.sh
fi

configure() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja "$@" >/dev/null
}

run_normal() {
  echo "== build and test (build/)"
  configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCALSTATION_GUI=ON -DCALSTATION_BENCH=ON
  cmake --build build -j "$JOBS"
  (cd build && ctest --output-on-failure -j "$JOBS" --timeout 600)
}

run_asan() {
  echo "== unit and integration tests under ASan+UBSan (build-asan/)"
  configure build-asan -DCMAKE_BUILD_TYPE=Debug -DCALSTATION_SANITIZE=ON \
    -DCALSTATION_BENCH=OFF -DCALSTATION_GUI=OFF
  cmake --build build-asan -j "$JOBS"
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j "$JOBS" -L 'unit|integration' --timeout 900)
}

run_tsan() {
  echo "== threaded tests under ThreadSanitizer (build-tsan/)"
  configure build-tsan -DCMAKE_BUILD_TYPE=Debug -DCALSTATION_TSAN=ON \
    -DCALSTATION_BENCH=OFF -DCALSTATION_GUI=OFF
  local targets
  targets=$(cd build-tsan && ctest -N -L thread | sed -n 's/^ *Test *#[0-9]*: //p')
  if [ -z "$targets" ]; then echo "no threaded tests"; return; fi
  # shellcheck disable=SC2086
  cmake --build build-tsan -j "$JOBS" --target $targets
  (cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --output-on-failure -L thread --timeout 900)
}

run_fuzz() {
  echo "== fuzz targets, ${FUZZ_SECONDS}s each (build-fuzz/)"
  configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCALSTATION_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCALSTATION_BENCH=OFF -DCALSTATION_GUI=OFF
  local fuzzers
  fuzzers=$(cat build-fuzz/fuzzers.txt 2>/dev/null || true)
  if [ -z "$fuzzers" ]; then echo "no fuzz targets"; return; fi
  # shellcheck disable=SC2086
  cmake --build build-fuzz -j "$JOBS" --target $fuzzers
  local failed=0 passed=0
  for f in $fuzzers; do
    local corpus="build-fuzz/corpus/$f"
    mkdir -p "$corpus"
    local seeds=()
    [ -d "tests/fuzz-seeds/$f" ] && seeds+=("tests/fuzz-seeds/$f")
    if build-fuzz/bin/"$f" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=1 "$corpus" "${seeds[@]}" >"build-fuzz/$f.log" 2>&1; then
      local runs
      runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/$f.log")
      passed=$((passed + 1))
      echo "fuzz $f: ok, ${runs:-?} inputs, $(( ${runs:-0} / FUZZ_SECONDS )) a second"
    else
      failed=$((failed + 1)); echo "fuzz $f: FAILED"; tail -40 "build-fuzz/$f.log"
    fi
  done
  echo "fuzz: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

run_windows() {
  echo "== Windows build and its tests under Wine (build-windows/)"
  local start=$SECONDS
  JOBS=$JOBS scripts/test-windows.sh
  echo "windows stage: $((SECONDS - start)) s"
}

for stage in $STAGES; do "run_$stage"; done
echo "all stages passed: $STAGES"
