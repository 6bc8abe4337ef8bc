#!/usr/bin/env bash
# Builds everything and runs every test: a plain build, then one under
# AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
for variant in build build-asan; do
  sanitize=OFF
  [ "$variant" = build-asan ] && sanitize=ON
  cmake -S . -B "$variant" -DCMAKE_BUILD_TYPE=Debug -DQRVL_SANITIZE=$sanitize > /dev/null
  cmake --build "$variant" -j "$jobs"
done

status=0
for variant in build build-asan; do
  echo "== tests: $variant"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$variant" --output-on-failure -j "$jobs" || status=1
done
exit $status
