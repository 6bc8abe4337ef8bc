#!/usr/bin/env bash
# Builds everything and runs every test: the door in a plain build for the
# end-to-end tests, which drive it through real terminals and sockets, and
# the unit and scenario tests in a build under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
# The fault run's random delays come from this seed, the same on every run
# unless it is set; a failure names it.
export QRVL_FAULT_SEED=${QRVL_FAULT_SEED:-1994}

cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug -DQRVL_SANITIZE=OFF > /dev/null
cmake --build build -j "$jobs" --target qrvl
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQRVL_SANITIZE=ON > /dev/null

# The end-to-end tests spend their time waiting on the door: they run while
# the sanitizer build compiles, and their report follows it.
e2e_log=$(mktemp)
trap 'rm -f "$e2e_log"' EXIT
ctest --test-dir build -L e2e --output-on-failure -j "$jobs" > "$e2e_log" 2>&1 &
e2e=$!
built=0
cmake --build build-asan -j "$jobs" --target qrvl_tests || built=$?

status=0
wait "$e2e" || status=1
echo "== end-to-end tests: build"
cat "$e2e_log"
[ "$built" -eq 0 ] || exit "$built"

echo "== unit and scenario tests: build-asan"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" || status=1
exit $status
