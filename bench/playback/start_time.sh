#!/usr/bin/env bash
# Start to the pet on screen: the first start with an empty matte cache (it prepares
# the "stand" clip) and a second start that finds the cache, on a private test desktop.
# The second start's steps come from the app's start-up marks (KIBBO_TRACE_START), each
# as milliseconds after the script started the process.
# Usage: bench/playback/start_time.sh BUILD_DIR [PET_ID]
set -uo pipefail
pet=${2:-builtin-shiba}
source "$(dirname "$0")/app_desktop.sh" "$1" "$pet"
work=$DESKTOP_DIR
import -window root "$work/below.png"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# The pet window's square differs from the desktop below it in many pixels.
drawn() {
  local id geom n
  id=$(xdotool search --onlyvisible --name '^kibbo pet$' 2>/dev/null | head -n1)
  [ -n "$id" ] || return 1
  geom=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {printf "%dx%d+%d+%d", w, h, x, y}')
  import -window root -crop "$geom" +repage "$work/now.png" 2>/dev/null || return 1
  convert "$work/below.png" -crop "$geom" +repage "$work/below-crop.png"
  n=$(compare -metric AE -fuzz 10% "$work/now.png" "$work/below-crop.png" null: 2>&1)
  awk -v n="$n" 'BEGIN { exit !(n + 0 > 2000) }'
}
export KIBBO_TRACE_START=1
run_once() {  # prints ms from start to the pet drawn
  local start i
  start=$(now_ms)
  echo "$start" >"$work/started"
  : >"$DESKTOP_DIR/app.err"
  app_start
  for ((i = 0; i < 1200; i++)); do
    if drawn; then echo $(($(now_ms) - start)); break; fi
    sleep 0.05
  done
  app_stop
}
first=$(run_once)
second=$(run_once)
echo "start to the pet on screen ($pet): first start ${first:-?} ms (prepares the clip), second start ${second:-?} ms (from the cache)"
echo "second start, step by step (ms after the process was started):"
awk -v t0="$(cat "$work/started")" '/^kibbo.start: / {
  at = $NF; sub(/^kibbo.start: /, ""); sub(/ at [0-9.]+$/, "");
  printf "  %7.1f  %s\n", at - t0, $0 }' "$DESKTOP_DIR/app.err"
