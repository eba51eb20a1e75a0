#!/usr/bin/env bash
# Builds and tests Vorlix: a Release build with every test and benchmark, an AddressSanitizer + UBSan
# build, a ThreadSanitizer build of the threaded tests, a short run of every fuzz target, and one short
# run of every benchmark from the Release build. Every stage runs; the script
# fails at the end when any stage failed, and closes with the summed test counts.
# The test trees are unity builds (each program's sources compiled a few at a time), which halves the
# build; the fuzz tree and `make run` compile source by source, so a missing include still shows.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
fuzz_seconds=${VORLIX_FUZZ_SECONDS:-15}
failed_stages=()
passed_total=0
failed_total=0
failed_tests=()
flaky_tests=()
skipped_tests=()
failure_lines=()
allowances=scripts/test-allowances.txt

configure() { cmake -S . -B "$1" -G Ninja "${@:2}" >/dev/null; }

# Prints "<failed> <total>" from the summary line of a ctest log (nothing when it has none).
ctest_counts() {
  grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1 |
    sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/'
}

# Prints the names of the tests a ctest log lists as failed, one per line, without ctest's status
# ("(Failed)", "(Timeout)", "(SEGFAULT)" ...) and labels.
ctest_failed_names() {
  sed -n '/^The following tests FAILED:/,/^Errors while running/p' "$1" |
    grep -E '^\s+[0-9]+ - ' | sed -E 's/^\s+[0-9]+ - //; s/ \([^)]*\).*$//'
}

# Prints "<name><tab><first line of its skip message>" for every test that a ctest run's LastTest.log
# shows as skipped (GoogleTest's skips pass ctest's skip expression).
ctest_skips() {
  awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); message = ""; out = 0; next }
    /^Output:$/ { out = 1; prev = ""; next }
    /^<end of output>$/ { out = 0; next }
    out && prev ~ /: Skipped$/ && message == "" { message = $0 }
    out { prev = $0 }
    /^Test Skipped\.|^Skip regular expression found in output/ { print name "\t" message }
  ' "$1"
}

# True when the allowance file has a line "<kind> <text>" whose text equals (rerun) or occurs in
# (skip) the second argument.
allowed() {
  local kind=$1 text=$2 line
  while IFS= read -r line; do
    case $line in
      "$kind "*) line=${line#"$kind "} ;;
      *) continue ;;
    esac
    if [ "$kind" = rerun ] && [ "$line" = "$text" ]; then return 0; fi
    if [ "$kind" = skip ] && [[ $text == *"$line"* ]]; then return 0; fi
  done < <(grep -v '^#' "$allowances")
  return 1
}

# The value of --test-dir in a ctest argument list.
test_dir() {
  while [ $# -gt 0 ]; do
    if [ "$1" = --test-dir ]; then echo "$2"; return; fi
    shift
  done
}

# Runs ctest with the given arguments, adds its counts to the totals, and fails when ctest failed.
# Failed tests run once more on their own. One that then passes fails the stage all the same unless the
# allowance file names it ("rerun <name>"); allowed, it counts as passed and is named at the end as
# flaky. A skipped test fails the stage unless its message names a platform reason of the allowance
# file ("skip <text>"); every skip is named at the end.
run_ctest() {
  local log rc failed=0 total=0 name message first=() dir bad=0
  log=$(mktemp)
  ctest "$@" --output-on-failure 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  read -r failed total < <(ctest_counts "$log") || true
  mapfile -t -O "${#failure_lines[@]}" failure_lines < \
    <(grep -E -A 4 ': Failure$|\*\*\*Timeout|\*\*\*Exception|Subprocess aborted' "$log" | head -n 40)
  dir=$(test_dir "$@")
  if [ -f "$dir/Testing/Temporary/LastTest.log" ]; then
    while IFS=$'\t' read -r name message; do
      if allowed skip "$message"; then
        skipped_tests+=("$stage: $name ($message)")
      else
        skipped_tests+=("$stage: $name ($message; not a platform reason: the stage fails)")
        failed_tests+=("$stage: $name (skipped)")
        bad=1
      fi
    done < <(ctest_skips "$dir/Testing/Temporary/LastTest.log")
  fi
  if [ "${failed:-0}" -gt 0 ]; then
    mapfile -t first < <(ctest_failed_names "$log")
    echo "== running the failed tests once more"
    ctest "$@" --rerun-failed --output-on-failure 2>&1 | tee "$log"
    rc=${PIPESTATUS[0]}
    local again="" still
    read -r again _ < <(ctest_counts "$log") || true
    failed=${again:-$failed}
    still=$(ctest_failed_names "$log")
    for name in "${first[@]}"; do
      if grep -qxF "$name" <<<"$still"; then
        failed_tests+=("$stage: $name")
      elif allowed rerun "$name"; then
        flaky_tests+=("$stage: $name")
      else
        failed_tests+=("$stage: $name (passed only on its rerun)")
        failed=$((failed + 1))
        bad=1
      fi
    done
  fi
  [ "$bad" -eq 0 ] || rc=1
  failed_total=$((failed_total + ${failed:-0}))
  passed_total=$((passed_total + ${total:-0} - ${failed:-0}))
  rm -f "$log"
  return "$rc"
}

# Release (-O3, so the optimiser's warnings show) with warnings as errors, the benchmarks included: the
# bench stage runs them from this tree. GCC 12's -Wrestrict misfires on std::string's inlined insert at
# -O3 (GCC bug 105329, "text" + a string), so that one stays a warning.
stage_normal() {
  configure build/release -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON -DVORLIX_BENCH=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_CXX_FLAGS=-Wno-error=restrict &&
    cmake --build build/release -j "$jobs" &&
    run_ctest --test-dir build/release -j "$jobs"
}

# The sanitizer and fuzz trees carry line tables only (-g1): enough for the reports' stacks, far less to
# compile.
stage_asan() {
  configure build/asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_UNITY_BUILD=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
    -DVORLIX_SANITIZE=address,undefined,float-cast-overflow &&
    cmake --build build/asan -j "$jobs" &&
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest --test-dir build/asan -j "$jobs"
}

# Only the test programs that hold threaded tests (and what they load) are built here.
stage_tsan() {
  local targets
  targets=$(ctest --test-dir build/release -L threaded --show-only=json-v1 | scripts/test-targets.py) || return 1
  [ -n "$targets" ] || return 0
  configure build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON -DVORLIX_SANITIZE=thread \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" &&
    # shellcheck disable=SC2086
    cmake --build build/tsan -j "$jobs" --target $targets vorlix_runtime &&
    TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/scripts/tsan-qt.supp" run_ctest --test-dir build/tsan -j "$jobs" -L threaded
}

# Every fuzz target starts from its seed corpus, the folder "<any folder>/fuzz/corpus/<target>/" of
# the source tree; a copy is handed to libFuzzer so that the inputs it adds stay out of the sources.
stage_fuzz() {
  configure build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLIX_FUZZ=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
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

# Every benchmark (built by the normal stage) run once on its shortest setting: it must run and exit
# cleanly; its figures are not judged.
stage_bench() {
  [ -f build/release/bench/benchmarks.txt ] || { echo "the normal stage built no benchmarks"; return 1; }
  local program log rc=0
  while read -r program; do
    log=$(mktemp)
    if VORLIX_BENCH_SMOKE=1 "$program" >"$log" 2>&1; then
      echo "-- $(basename "$program")"
    else
      echo "-- $(basename "$program") FAILED"
      tail -n 40 "$log"
      rc=1
    fi
    rm -f "$log"
  done <build/release/bench/benchmarks.txt
  return "$rc"
}

stage_times=()
for stage in normal asan tsan fuzz bench; do
  echo "== stage: $stage"
  started=$SECONDS
  if ! "stage_$stage"; then
    failed_stages+=("$stage")
    echo "== stage $stage FAILED"
  fi
  stage_times+=("$stage $((SECONDS - started)) s")
done

for name in "${failure_lines[@]}"; do
  echo "   $name"
done
echo "== failed stages: ${failed_stages[*]:-none}"
for name in "${flaky_tests[@]}"; do
  echo "== flaky test (failed, then passed on its own; allowed): $name"
done
for name in "${skipped_tests[@]}"; do
  echo "== skipped test: $name"
done
for name in "${failed_tests[@]}"; do
  echo "== failed test: $name"
done
echo "== stage times on $jobs cores: $(IFS=,; echo "${stage_times[*]}" | sed 's/,/, /g')"
echo "tests: $passed_total passed, $failed_total failed"
[ ${#failed_stages[@]} -eq 0 ]
