#!/usr/bin/env bash
# Builds and tests Vorlix: a normal build, an AddressSanitizer + UBSan build, a ThreadSanitizer
# build of the threaded tests, and a short run of every fuzz target. Every stage runs; the script
# fails at the end when any stage failed, and closes with the summed test counts.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
fuzz_seconds=${VORLIX_FUZZ_SECONDS:-15}
failed_stages=()
passed_total=0
failed_total=0

configure() { cmake -S . -B "$1" -G Ninja "${@:2}" >/dev/null; }

# Runs ctest with the given arguments, adds its counts to the totals, and fails when ctest failed.
run_ctest() {
  local log
  log=$(mktemp)
  ctest "$@" --output-on-failure 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -n "$line" ]; then
    local failed total
    failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    failed_total=$((failed_total + failed))
    passed_total=$((passed_total + total - failed))
  fi
  rm -f "$log"
  return "$rc"
}

stage_normal() {
  configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    cmake --build build/release -j "$jobs" &&
    run_ctest --test-dir build/release -j "$jobs"
}

stage_asan() {
  configure build/asan -DCMAKE_BUILD_TYPE=Debug -DVORLIX_SANITIZE=address,undefined,float-cast-overflow &&
    cmake --build build/asan -j "$jobs" &&
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest --test-dir build/asan -j "$jobs"
}

# Only the test programs that hold threaded tests (and what they load) are built here.
stage_tsan() {
  local targets
  targets=$(ctest --test-dir build/release -L threaded --show-only=json-v1 | scripts/test-targets.py) || return 1
  [ -n "$targets" ] || return 0
  configure build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLIX_SANITIZE=thread &&
    # shellcheck disable=SC2086
    cmake --build build/tsan -j "$jobs" --target $targets vorlix_runtime &&
    TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/scripts/tsan-qt.supp" run_ctest --test-dir build/tsan -j "$jobs" -L threaded
}

# Every fuzz target starts from its seed corpus, the folder "<any folder>/fuzz/corpus/<target>/" of
# the source tree; a copy is handed to libFuzzer so that the inputs it adds stay out of the sources.
stage_fuzz() {
  configure build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLIX_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ &&
    cmake --build build/fuzz -j "$jobs" --target fuzz_all || return 1
  local f name seeds corpus log rc=0
  for f in build/fuzz/fuzz/*; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    seeds=$(find . -path ./build -prune -o -type d -path "*/fuzz/corpus/$name" -print -quit)
    corpus=$(mktemp -d)
    [ -n "$seeds" ] && cp -R "$seeds/." "$corpus/"
    log=$(mktemp)
    if "$f" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -print_final_stats=0 "$corpus" >"$log" 2>&1; then
      echo "-- $name (${seeds:-no seed corpus}): $(tail -n 1 "$log")"
    else
      echo "-- $name FAILED"
      tail -n 60 "$log"
      rc=1
    fi
    rm -rf "$log" "$corpus"
  done
  return "$rc"
}

for stage in normal asan tsan fuzz; do
  echo "== stage: $stage"
  if ! "stage_$stage"; then
    failed_stages+=("$stage")
    echo "== stage $stage FAILED"
  fi
done

echo "== failed stages: ${failed_stages[*]:-none}"
echo "tests: $passed_total passed, $failed_total failed"
[ ${#failed_stages[@]} -eq 0 ]
