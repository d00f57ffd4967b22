#!/usr/bin/env bash
# Runs a command against a throw-away PostgreSQL cluster: initdb into a temporary
# folder, a server listening only on a Unix socket there (no port to collide with),
# one database, KIBBO_TEST_POSTGRES_URL naming it; everything is removed afterwards.
# The cluster runs as the `postgres` user when started as root (PostgreSQL refuses
# root), otherwise as the caller. fsync is off unless KIBBO_PG_FSYNC=on.
# usage: with_postgres.sh COMMAND [ARGS...]
set -euo pipefail

pg_bin=""
for dir in /usr/lib/postgresql/*/bin; do
  if [ -x "$dir/initdb" ]; then pg_bin=$dir; fi
done
if [ -z "$pg_bin" ]; then
  echo "with_postgres: no PostgreSQL server found (install the Debian package postgresql)" >&2
  exit 1
fi

as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  as_owner=(runuser -u postgres --)
fi

folder=$(mktemp -d /tmp/kibbo-pg.XXXXXX)
if [ "$(id -u)" -eq 0 ]; then
  chown postgres: "$folder"
fi
chmod 700 "$folder"

stop_cluster() {
  set +e
  "${as_owner[@]}" "$pg_bin/pg_ctl" -D "$folder/data" -m immediate stop >/dev/null 2>&1
  rm -rf "$folder"
}
trap stop_cluster EXIT

"${as_owner[@]}" "$pg_bin/initdb" -D "$folder/data" -U kibbo --auth=trust -E UTF8 \
  --no-sync >"$folder/initdb.log" 2>&1 || { cat "$folder/initdb.log" >&2; exit 1; }
"${as_owner[@]}" "$pg_bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w \
  -o "-c listen_addresses='' -k $folder -c fsync=${KIBBO_PG_FSYNC:-off} -p 5432" start >/dev/null \
  || { cat "$folder/server.log" >&2; exit 1; }
"${as_owner[@]}" "$pg_bin/createdb" -h "$folder" -p 5432 -U kibbo kibbo_test

export KIBBO_TEST_POSTGRES_URL="postgresql:///kibbo_test?host=$folder&port=5432&user=kibbo"
"$@"
