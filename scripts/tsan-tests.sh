#!/usr/bin/env bash
# Runs the threaded seethru tests (clip ticker, pacer, prepare queue) under
# ThreadSanitizer, in build-tsan/. Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DKIBBO_SANITIZE=thread -DKIBBO_TESTS=ON >/dev/null
cmake --build build-tsan --target seethru_tests -- -j2
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
# Bounded, so a deadlock fails the run instead of stalling it.
exec timeout 600 build-tsan/bin/seethru_tests \
  --gtest_filter='SeethruClipThreads.*:SteadyPacer.*:PrepareQueueTest.*'
