#!/usr/bin/env bash
# Builds everything (plug-in, tools, tests, benchmarks) and runs the whole test suite.
#   scripts/test.sh             the ordinary optimised build, with the bridge under ThreadSanitizer
#   scripts/test.sh --no-bench  the same without building the benchmarks (CI: it never runs them)
#   scripts/test.sh --sanitize  the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer
# A compiler warning fails these builds (QL_WERROR); scripts/install.sh leaves it off.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)
bench=ON
case "${1:-}" in
  "" | --sanitize) ;;
  --no-bench) bench=OFF ;;
  *)
    echo "usage: scripts/test.sh [--no-bench | --sanitize]" >&2
    exit 2
    ;;
esac

if [ "${1:-}" = "--sanitize" ]; then
  # Line tables only and light optimisation: the build stays quick and the
  # reports still name files and lines.
  asan="$root/build/asan"
  cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -g1" \
        -DQL_SANITIZE=ON -DQL_TESTS=ON -DQL_BENCH=OFF -DQL_WERROR=ON > /dev/null
  cmake --build "$asan" -j "$jobs"
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir "$asan" -j "$jobs" --output-on-failure --timeout 900
  exit 0
fi

# The lock-free channels between the editor and the audio thread, under
# ThreadSanitizer (a small build: only the bridge and its tests).
tsan="$root/build/tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQL_TSAN=ON -DQL_BENCH=OFF -DQL_WERROR=ON > /dev/null
bridge_tests=(bridge_channels_test bridge_link_test bridge_note_test bridge_ring_test bridge_telemetry_test bridge_threads_test)
cmake --build "$tsan" -j "$jobs" --target "${bridge_tests[@]}"
pattern="^($(IFS='|'; echo "${bridge_tests[*]}"))\\."
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir "$tsan" -j "$jobs" --output-on-failure --timeout 600 -R "$pattern"

# Everything else, in an ordinary optimised build.
build="$root/build/test"
# Line tables only (-g1): full debug information made this tree four times
# larger and its build a fifth slower, for the sake of a debugger session that
# a build of one's own serves better. The plug-in's own sources are compiled
# at -O3 as in a Release build (QL_PRODUCT_O3), so that a warning that only
# the release build's optimisation brings fails this build too.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DQL_PRODUCT_O3=ON -DQL_TESTS=ON -DQL_BENCH="$bench" \
      -DQL_WERROR=ON
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600
