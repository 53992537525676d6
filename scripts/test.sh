#!/usr/bin/env bash
# Builds everything (plug-in, tools, tests, benchmarks) and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)

# The lock-free channels between the editor and the audio thread, under
# ThreadSanitizer (a small build: only the bridge and its tests).
tsan="$root/build/tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQL_TSAN=ON -DQL_BENCH=OFF > /dev/null
bridge_tests=(bridge_channels_test bridge_link_test bridge_note_test bridge_ring_test bridge_telemetry_test bridge_threads_test)
cmake --build "$tsan" -j "$jobs" --target "${bridge_tests[@]}"
pattern="^($(IFS='|'; echo "${bridge_tests[*]}"))\$"
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir "$tsan" -j "$jobs" --output-on-failure --timeout 600 -R "$pattern"

# Everything else, in an ordinary optimised build.
build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQL_TESTS=ON -DQL_BENCH=ON
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600
