#!/usr/bin/env bash
# How soon a click passes through the pet window once the pointer leaves the pet's body for
# a transparent part of its window: the pointer rests on the body (the window takes the
# mouse), moves to the window's top-left corner, and the time is taken until the X server
# reports the window below under it. Four moves; the last after a 3 s rest.
# Usage: bench/playback/click_through_latency.sh BUILD_DIR
set -uo pipefail
source "$(dirname "$0")/app_desktop.sh" "$1" builtin-shiba
app_start
if ! desktop_wait 1800 compgen -G "$data/matte-cache/v1/*.kibmat"; then
  echo "no matte cache file after 180 s" >&2; exit 1
fi
sleep 4
pet=$(xdotool search --onlyvisible --name '^kibbo pet$' | head -n1)
eval "$(xdotool getwindowgeometry --shell "$pet")"
px=$X; py=$Y; pw=$WIDTH; ph=$HEIGHT
under() { eval "$(xdotool getmouselocation --shell)"; echo "$WINDOW"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
leave_for_corner() {  # the pointer on the body, then the corner: prints the ms until it passes
  xdotool mousemove $((px + pw / 2)) $((py + ph * 2 / 3))
  sleep "$1"
  local body t0
  body=$(under)
  xdotool mousemove $((px + 3)) $((py + 3))
  t0=$(now_ms)
  while [ "$(under)" = "$body" ] && [ $(($(now_ms) - t0)) -lt 2000 ]; do sleep 0.01; done
  echo $(($(now_ms) - t0))
}
for round in 1 2 3; do
  echo "move $round: passes through after $(leave_for_corner 0.4) ms"
  sleep 1
done
echo "after a 3 s rest: passes through after $(leave_for_corner 3) ms"
