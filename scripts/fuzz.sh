#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in build-fuzz and runs
# each for a while on a copy of its seed corpus.
#
#   scripts/fuzz.sh [seconds per target, default 180] [targets at once, default 1]
#
# Prints runs, coverage and crashes per target; exits 1 when any target found
# a crash (the reproducer is kept under build-fuzz/artifacts/<target>/).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
seconds=${1:-180}
parallel=${2:-1}
scripts/install-deps.sh fuzz

build=$top/build-fuzz
targets=(fuzz_game_file fuzz_config fuzz_drop_file fuzz_shown_file fuzz_utf8_input)
# The largest input worth trying: a game file of a few pages of slots, a
# configuration or drop file of some dozens of lines, a screenful of picture.
declare -A max_len=([fuzz_game_file]=3200 [fuzz_config]=1024 [fuzz_drop_file]=2048 [fuzz_shown_file]=8192 [fuzz_utf8_input]=1024)

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQRVL_FUZZ=ON -DQRVL_TESTS=OFF > /dev/null
cmake --build "$build" -j "$parallel" --target "${targets[@]}"

# The game-file target writes its file (and the lock) in a temporary
# directory on every run; in memory that goes three times as fast.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

run_target() {
  local t=$1
  local corpus=$build/corpus/$t artifacts=$build/artifacts/$t
  mkdir -p "$corpus" "$artifacts"
  rm -f "$artifacts"/*
  cp -n "$top/tests/fuzz/corpus/$t"/* "$corpus"/
  # Standard error is closed for the target's own console lines; the fuzzer
  # and sanitizers still report on a copy of it.
  "$build/tests/fuzz/$t" "$corpus" -max_total_time="$seconds" -max_len="${max_len[$t]}" \
      -timeout=10 -artifact_prefix="$artifacts/" -close_fd_mask=2 -print_final_stats=1 > "$build/$t.log" 2>&1 || true
}

for ((i = 0; i < ${#targets[@]}; i += parallel)); do
  for t in "${targets[@]:i:parallel}"; do
    echo "== fuzzing $t for ${seconds}s"
    run_target "$t" &
  done
  wait
done

status=0
printf '%-16s %12s %8s %8s %8s\n' target runs cov corpus crashes
for t in "${targets[@]}"; do
  log=$build/$t.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  units=$(find "$build/corpus/$t" -type f | wc -l)
  crashes=$(find "$build/artifacts/$t" -type f | wc -l)
  printf '%-16s %12s %8s %8s %8s\n' "$t" "${runs:-?}" "${cov:-?}" "$units" "$crashes"
  if [ "$crashes" -ne 0 ] || [ -z "$runs" ]; then
    status=1
    echo "   see $log and $build/artifacts/$t/"
  fi
done
exit $status
