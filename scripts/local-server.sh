# Sourced by ./run: starts the reference service (build/bin/kibbo-server) on a free local
# port with its SQLite file in build/server-data and points KIBBO_API_BASE at it, unless
# KIBBO_API_BASE is set already. local_server_stop ends it.
local_server_pid=""

local_server_start() {
  if [ -n "${KIBBO_API_BASE:-}" ]; then
    echo "run: using the service at $KIBBO_API_BASE"
    return
  fi
  local data="$PWD/build/server-data"
  mkdir -p "$data"
  rm -f "$data/port"
  build/bin/kibbo-server --port 0 --port-file "$data/port" --data "$data" \
    >>"$data/server.log" 2>&1 &
  local_server_pid=$!
  local tries=0
  while [ ! -s "$data/port" ]; do
    if ! kill -0 "$local_server_pid" 2>/dev/null || [ $tries -ge 100 ]; then
      echo "run: the local service did not start; see $data/server.log" >&2
      local_server_stop
      return 1
    fi
    sleep 0.1
    tries=$((tries + 1))
  done
  export KIBBO_API_BASE="http://127.0.0.1:$(cat "$data/port")"
  echo "run: local service at $KIBBO_API_BASE (data and sign-in codes in $data/sms.log)"
}

local_server_stop() {
  if [ -n "$local_server_pid" ]; then
    kill -TERM "$local_server_pid" 2>/dev/null || true
    wait "$local_server_pid" 2>/dev/null || true
    local_server_pid=""
  fi
}
