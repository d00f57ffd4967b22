#!/usr/bin/env bash
# Runs the tests labelled "threads" (the clip's ticker, the pacer, the prepare queue, and
# the plug-in's channel with its worker and tickers) under ThreadSanitizer, in build-tsan/
# (or the folder named by KIBBO_TSAN_BUILD). Any report fails the run. The Qt-linked
# tests stay out: Qt is not built with ThreadSanitizer, so its own locking is invisible to
# it and every queued call across threads would be reported.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KIBBO_TSAN_BUILD:-build-tsan}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DKIBBO_SANITIZE=thread -DKIBBO_TESTS=ON >/dev/null
cmake --build "$build" --target seethru_tests seethru_plugin_tests -- -j2
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
# One bound per test, so a deadlock fails the run instead of stalling it.
exec ctest --test-dir "$build" -L threads --output-on-failure --timeout 600
