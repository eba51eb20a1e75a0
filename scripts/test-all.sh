#!/usr/bin/env bash
# Builds and tests Vorlix: a normal build, an AddressSanitizer + UBSan build, a ThreadSanitizer
# build of the threaded tests, and a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
fuzz_seconds=${VORLIX_FUZZ_SECONDS:-15}

configure() { cmake -S . -B "$1" -G Ninja "${@:2}" >/dev/null; }

echo "== normal build"
configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$jobs"
ctest --test-dir build/release -j "$jobs" --output-on-failure

echo "== address and undefined-behaviour sanitizers"
configure build/asan -DCMAKE_BUILD_TYPE=Debug -DVORLIX_SANITIZE=address,undefined
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan -j "$jobs" --output-on-failure

echo "== thread sanitizer (threaded tests)"
# Only the test programs that hold threaded tests (and what they load) are built here.
threaded_targets=$(ctest --test-dir build/release -L threaded --show-only=json-v1 | scripts/test-targets.py)
if [ -n "$threaded_targets" ]; then
  configure build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLIX_SANITIZE=thread
  # shellcheck disable=SC2086
  cmake --build build/tsan -j "$jobs" --target $threaded_targets vorlix_runtime
  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan -j "$jobs" -L threaded --output-on-failure
fi

echo "== fuzz targets (${fuzz_seconds}s each)"
configure build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLIX_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build/fuzz -j "$jobs" --target fuzz_all
shopt -s nullglob
for f in build/fuzz/fuzz/*; do
  [ -x "$f" ] || continue
  echo "-- $(basename "$f")"
  "$f" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -print_final_stats=0 2>&1 | tail -n 2
done
