#!/usr/bin/env bash
# Builds everything and runs every test: the end-to-end tests, which drive the
# door through real terminals and sockets, in a plain build (build-test), and
# the unit and scenario tests in a build under AddressSanitizer and UBSan
# (build-asan). run.sh builds in build-release, so none rebuilds another.
#
# The end-to-end tests mostly wait on the door (the stress run plays for more
# than two minutes), so they start as soon as the plain door is built, and the
# fault run (thousands of short-lived nodes) as soon as its program is; both
# run while the sanitizer build compiles the other tests. Their reports follow.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
# The fault run's random delays come from this seed, the same on every run
# unless it is set; a failure names it.
export QRVL_FAULT_SEED=${QRVL_FAULT_SEED:-1994}
# Line tables only (-g1): all a sanitizer report or a backtrace needs to name
# the file and line; full debug information costs a good part of the compile.
build_type=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1)
# Ninja for a new build folder: make's own bookkeeping (a cmake process or two
# for every file) cost a tenth of a build. A folder made with make stays so.
generator() { [ -f "$1/CMakeCache.txt" ] || echo "-GNinja"; }

e2e_log=$(mktemp)
fault_log=$(mktemp)
e2e=""
fault=""
trap 'for p in $e2e $fault; do kill "$p" 2>/dev/null; done; rm -f "$e2e_log" "$fault_log"' EXIT

status=0
cmake -S . -B build-test $(generator build-test) "${build_type[@]}" -DQRVL_SANITIZE=OFF > /dev/null
if cmake --build build-test -j "$jobs" --target qrvl qrvl_league_tool; then
  # One more at a time than there are cores: these tests mostly wait on the
  # door, and the short ones then run beside the stress run and the package
  # build instead of queueing after them.
  ctest --test-dir build-test -L e2e --output-on-failure -j "$((jobs + 1))" > "$e2e_log" 2>&1 &
  e2e=$!
else
  status=1
fi

export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
cmake -S . -B build-asan $(generator build-asan) "${build_type[@]}" -DQRVL_SANITIZE=ON > /dev/null
if cmake --build build-asan -j "$jobs" --target qrvl_fault_run; then
  # Run from the tests' own folder, so that its ctest log is not the other's.
  ctest --test-dir build-asan/tests -R '^FaultRun$' --output-on-failure > "$fault_log" 2>&1 &
  fault=$!
else
  status=1
fi
if cmake --build build-asan -j "$jobs" --target qrvl_tests; then
  echo "== unit and scenario tests: build-asan"
  ctest --test-dir build-asan -E '^FaultRun$' --output-on-failure -j "$jobs" || status=1
else
  status=1
fi

if [ -n "$fault" ]; then
  wait "$fault" || status=1
  fault=""
  echo "== fault run: build-asan"
  cat "$fault_log"
fi
if [ -n "$e2e" ]; then
  wait "$e2e" || status=1
  e2e=""
  echo "== end-to-end tests: build-test"
  cat "$e2e_log"
fi
exit $status
