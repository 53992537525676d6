#!/usr/bin/env bash
# Builds the libFuzzer harnesses of the parsers (fuzz/) with clang and runs
# each for SECONDS seconds (default 20), as many at once as there are cores,
# printing how many inputs each ran and any input that broke one of its
# promises.
#
#   scripts/fuzz.sh [SECONDS] [HARNESS...]      harnesses: preset value library state
#
# Seeds are made afresh from the project's own data into build/fuzz/seeds;
# what a run finds interesting is kept in build/fuzz/corpus/<harness> for the
# next run; a finding is written to build/fuzz/findings/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
[ $# -gt 0 ] && shift
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=(preset value library state)
"$root/scripts/setup.sh"

build="$root/build/fuzz"
# Line tables only (-g1): the reports still name files and lines, and the
# build is a sixth quicker than with full debug information.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-16 \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DQL_FUZZ=ON -DQL_TESTS=OFF -DQL_BENCH=OFF -DQL_WERROR=ON \
  > /dev/null
targets=(fuzz_seeds)
for h in "${harnesses[@]}"; do targets+=("fuzz_$h"); done
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

rm -rf "$build/seeds"
"$build/fuzz/fuzz_seeds" "$build/seeds"
mkdir -p "$build/findings" "$build/logs"

# Reports name functions and lines when an llvm-symbolizer is at hand.
symbolize=""
if symbolizer=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer); then
  symbolize=":external_symbolizer_path=$symbolizer"
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}$symbolize"
export UBSAN_OPTIONS="print_stacktrace=1$symbolize"
# Each harness runs on one core: as many run at once as there are cores,
# each for the whole time, and their reports follow in the order asked.
fuzz_one() {
  local h=$1 code=0
  mkdir -p "$build/corpus/$h"
  # The harnesses' own standard error (the state loader's report of each
  # refused record) is closed; a finding is run again below to show it all.
  "$build/fuzz/fuzz_$h" -max_total_time="$seconds" -max_len=4096 -timeout=25 -close_fd_mask=2 \
    -print_final_stats=1 -dict="$root/fuzz/dict/$h.dict" -artifact_prefix="$build/findings/$h-" \
    "$build/corpus/$h" "$build/seeds/$h" > "$build/logs/$h.log" 2>&1 || code=$?
  echo "$code" > "$build/logs/$h.status"
}
cores=$(nproc)
for h in "${harnesses[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$cores" ]; do wait -n || true; done
  fuzz_one "$h" &
done
wait

status=0
for h in "${harnesses[@]}"; do
  harness="$build/fuzz/fuzz_$h"
  log="$build/logs/$h.log"
  if [ "$(cat "$build/logs/$h.status")" = 0 ]; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $h: ${runs:-?} inputs in $seconds s, no finding"
  else
    status=1
    input=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
    echo "fuzz $h: FINDING (log: $log)"
    if [ -n "$input" ] && [ -f "$input" ]; then
      echo "input: $input ($(wc -c < "$input") bytes)"
      od -A d -c "$input" | head -n 40
      "$harness" "$input" 2>&1 | tail -n 60 || true
    else
      tail -n 40 "$log"
    fi
  fi
done
exit $status
