#!/usr/bin/env bash
# Runs the threaded seethru tests (clip ticker, pacer, prepare queue, and the plug-in's
# channel with its worker and tickers) under ThreadSanitizer, in build-tsan/ (or the
# folder named by KIBBO_TSAN_BUILD). Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KIBBO_TSAN_BUILD:-build-tsan}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DKIBBO_SANITIZE=thread -DKIBBO_TESTS=ON >/dev/null
cmake --build "$build" --target seethru_tests seethru_plugin_tests -- -j2
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
# One bound for both programs, so a deadlock fails the run instead of stalling it.
exec timeout 600 bash -c '
  "$1/bin/seethru_tests" --gtest_filter="SeethruClipThreads.*:SteadyPacer.*:PrepareQueueTest.*" &&
  "$1/bin/seethru_plugin_tests"' tsan-tests "$build"
