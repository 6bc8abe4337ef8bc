#!/usr/bin/env bash
# Builds everything and runs every test: the unit and scenario tests in a
# build under AddressSanitizer and UBSan, and the end-to-end tests, which
# drive the door through real terminals and sockets, in a plain build
# (build-test). run.sh builds in build-release, so neither rebuilds the other.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
# The fault run's random delays come from this seed, the same on every run
# unless it is set; a failure names it.
export QRVL_FAULT_SEED=${QRVL_FAULT_SEED:-1994}

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQRVL_SANITIZE=ON > /dev/null
cmake --build build-asan -j "$jobs" --target qrvl_tests

# The unit and scenario tests run while the plain build compiles and the
# end-to-end tests (which mostly wait on the door) run; their report follows.
asan_log=$(mktemp)
asan=""
trap '[ -z "$asan" ] || kill "$asan" 2>/dev/null; rm -f "$asan_log"' EXIT
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" > "$asan_log" 2>&1 &
asan=$!

status=0
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DQRVL_SANITIZE=OFF > /dev/null
if cmake --build build-test -j "$jobs" --target qrvl qrvl_league_tool; then
  echo "== end-to-end tests: build"
  ctest --test-dir build-test -L e2e --output-on-failure -j "$jobs" || status=1
else
  status=1
fi

wait "$asan" || status=1
asan=""
echo "== unit and scenario tests: build-asan"
cat "$asan_log"
exit $status
