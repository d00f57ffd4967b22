#!/usr/bin/env bash
# Fails when a tracked C++ file is not as clang-format (with the repository's
# .clang-format) would write it; names each such file. `clang-format -i <file>` mends it.
set -euo pipefail
cd "$(dirname "$0")/.."
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 -P2 -n50 clang-format --dry-run --Werror 2>"$report"; then
  grep -o '^[^:]*:[0-9]*:[0-9]*: error' "$report" | cut -d: -f1 | sort -u |
    sed 's/^/check-format: not formatted: /' >&2
  exit 1
fi
