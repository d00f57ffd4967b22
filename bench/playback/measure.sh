#!/usr/bin/env bash
# Whole-process CPU of the app while its pet window loops a prepared "stand" clip at
# 360 px, side by side with the floor (playback_decode_floor on the same file) in the
# same run, on a private test desktop with a compositor.
# Usage: bench/playback/measure.sh BUILD_DIR [SECONDS]   (BUILD_DIR: Release, with
# -DKIBBO_BENCHMARKS=ON so that bin/playback_decode_floor exists)
set -uo pipefail
secs=${2:-20}
source "$(dirname "$0")/app_desktop.sh" "$1" builtin-shiba
app_start

# The first start prepares the clip; wait for the cache file, then let the swap settle.
if ! desktop_wait 1800 compgen -G "$data/matte-cache/v1/*.kibmat"; then
  echo "no matte cache file after 180 s" >&2; cat "$DESKTOP_DIR/app.err" >&2; exit 1
fi
clip=$(ls "$data"/matte-cache/v1/*.kibmat | head -1)
sleep 5

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks "$app")
t0=$(date +%s.%N)
"$build/bin/playback_decode_floor" "$clip" "$secs" &
floor=$!
sleep "$secs"
after=$(ticks "$app")
t1=$(date +%s.%N)
wait "$floor"
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$app/status")
hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$app/status")
awk -v b="$before" -v a="$after" -v hz="$hz" -v t0="$t0" -v t1="$t1" -v rss="$rss" -v hwm="$hwm" \
  'BEGIN { cpu = (a - b) / hz; wall = t1 - t0;
           printf "app:   %.3f s CPU in %.1f s wall (%.2f%% of one core), RSS %d KiB, peak %d KiB\n",
                  cpu, wall, 100 * cpu / wall, rss, hwm }'
import -window root "$build/playback.png" 2>/dev/null && echo "screenshot: $build/playback.png"
