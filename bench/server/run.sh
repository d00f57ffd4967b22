#!/usr/bin/env bash
# Load run of kibbo-server: 50 simulated devices send event batches for 60 s, first
# against SQLite, then against a throw-away PostgreSQL cluster (fsync on). Prints
# request rate, p50/p99 latency and lost or doubled events for each.
# Builds a Release tree in build-bench/. Options pass to kibbo_server_load
# (e.g. --seconds 10).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIBBO_TESTS=OFF \
  -DKIBBO_BENCHMARKS=ON >/dev/null
cmake --build build-bench --target kibbo-server kibbo_server_load >/dev/null

# run_one DB_URL DATA_DIR [load options]
run_one() {
  local db=$1 data=$2
  shift 2
  rm -f "$data/port"
  build-bench/bin/kibbo-server --port 0 --port-file "$data/port" --data "$data" --db "$db" \
    2>"$data/server.log" &
  local server=$!
  for _ in $(seq 100); do
    [ -s "$data/port" ] && break
    sleep 0.1
  done
  local status=0
  build-bench/bin/kibbo_server_load --port "$(cat "$data/port")" --db "$db" "$@" || status=$?
  kill -TERM "$server"
  wait "$server" || true
  return $status
}
export -f run_one

work=$(mktemp -d /tmp/kibbo-server-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
echo "== SQLite"
run_one "sqlite3:$work/kibbo.db" "$work" "$@"
echo "== PostgreSQL"
mkdir -p "$work/pg"
KIBBO_PG_FSYNC=on tests/server/with_postgres.sh \
  bash -c 'run_one "$KIBBO_TEST_POSTGRES_URL" "$0" "$@"' "$work/pg" "$@"
