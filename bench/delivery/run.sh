#!/usr/bin/env bash
# Installing a 30 MB package from a local kibbo-server, against curl fetching the same
# files (each checked with sha256sum) in the same run. Prints both throughputs and their
# ratio. Usage: bench/delivery/run.sh [BUILD_DIR] (a tree with kibbo-server and
# kibbo_install_bench built; default build-bench, built Release here when missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-}
if [ -z "$build" ]; then
  build="$root/build-bench"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIBBO_TESTS=OFF \
    -DKIBBO_BENCHMARKS=ON >/dev/null
  cmake --build "$build" --target kibbo-server kibbo_install_bench >/dev/null
fi
server=$(find "$build" -name kibbo-server -type f -perm -u+x | head -n1)
bench=$(find "$build" -name kibbo_install_bench -type f -perm -u+x | head -n1)
rounds=${ROUNDS:-5}

work=$(mktemp -d /tmp/kibbo-install-bench.XXXXXX)
pid=""
trap '[ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null; rm -rf "$work"' EXIT

# A package of 30 MiB: the shiba's description and cover, a 20 MiB clip, seven clips of
# 1 MiB and 3 MiB of voices.
pkg="$work/pkg"
mkdir -p "$pkg/voices/v"
cp "$root/assets/pets/builtin-shiba/pet.json" "$root/assets/pets/builtin-shiba/cover.png" "$pkg/"
head -c $((20 << 20)) /dev/urandom >"$pkg/stand.mp4"
for i in 1 2 3; do head -c $((1 << 20)) /dev/urandom >"$pkg/voices/v/stand-$i.wav"; done
for f in walk sleep feed play act_cute run spin; do head -c $((1 << 20)) /dev/urandom >"$pkg/$f.mp4"; done
"$server" publish-character --code bench --folder "$pkg" --data "$work/data" >/dev/null
"$server" --port 0 --port-file "$work/port" --data "$work/data" 2>"$work/server.log" &
pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
base="http://127.0.0.1:$(cat "$work/port")"
curl -sS "$base/api/kibbo/characters/bench/assets" >"$work/assets.json"
# path bytes sha256 url, one file a line
python3 -c 'import json,sys
for f in json.load(open(sys.argv[1]))["data"]["files"]: print(f["path"], f["bytes"], f["sha256"], f["url"])' \
  "$work/assets.json" >"$work/files.txt"
total=$(awk '{ s += $2 } END { print s }' "$work/files.txt")

app_times=() curl_times=()
for round in $(seq "$rounds"); do
  rm -rf "$work/pets"
  app_times+=("$("$bench" "$base" bench "$work/pets" | cut -d' ' -f1)")
  # One curl for all files (one connection, as the app keeps), then one sha256sum.
  rm -rf "$work/curl"; mkdir -p "$work/curl/voices/v"
  args=() sums=""
  while read -r path bytes sha url; do
    args+=(-o "$work/curl/$path" "$url")
    sums+="$sha  $work/curl/$path"$'\n'
  done <"$work/files.txt"
  start=$(date +%s.%N)
  curl -sS "${args[@]}"
  printf '%s' "$sums" | sha256sum -c --quiet -
  curl_times+=("$(echo "$(date +%s.%N) - $start" | bc -l)")
done
best() { printf '%s\n' "$@" | sort -g | head -n1; }
app=$(best "${app_times[@]}")
cur=$(best "${curl_times[@]}")
mib=$(echo "$total / 1048576" | bc -l)
printf 'package: %.1f MiB in %d files; best of %d rounds\n' "$mib" "$(wc -l <"$work/files.txt")" "$rounds"
printf 'app install (download, SHA-256, swap): %.3f s = %.1f MiB/s\n' "$app" "$(echo "$mib / $app" | bc -l)"
printf 'curl + sha256sum:                     %.3f s = %.1f MiB/s\n' "$cur" "$(echo "$mib / $cur" | bc -l)"
printf 'app / curl throughput: %.2f\n' "$(echo "$cur / $app" | bc -l)"
