#!/usr/bin/env bash
# Screenshots of the library window on a private test desktop (tests/e2e/desktop.sh):
# the discover page (pets, then people), the mine page and the sign-in page, then the first
# adoption (the cat's "带它回家") and a voice chosen on its card, clicked to with the mouse
# as a user would. The coordinates are the window's own at its first size, 1200 × 760. Usage: scripts/library-screenshots.sh <bin/kibbo> <out>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/e2e/desktop.sh"
bin=$(realpath "$1")
out=$(realpath -m "$2")
mkdir -p "$out"
APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill -TERM "$APP_PID" 2>/dev/null && wait "$APP_PID" 2>/dev/null
  desktop_stop
}
trap cleanup EXIT

desktop_start || exit 1
"$bin" >"$out/app.log" 2>&1 &
APP_PID=$!
# The library window opens by itself: there is no pet yet.
desktop_wait 200 xdotool search --onlyvisible --name '^Tovali$' || { echo "no library window" >&2; exit 1; }
win=$(xdotool search --onlyvisible --name '^Tovali$' | head -n1)
click() {  # click <x> <y> in the window's own coordinates
  xdotool mousemove --window "$win" "$1" "$2" click 1
  sleep "${3:-0.8}"
}
sleep 2
import -window root "$out/library-discover-pets.png"
click 410 28                      # "人物" in the group switch
import -window root "$out/library-discover-people.png"
click 116 180                     # "我的" in the sidebar
import -window root "$out/library-mine.png"
chip_x=$((1200 - 28 - 40))
click "$chip_x" 28                # the account chip: "登录"
import -window root "$out/library-sign-in.png"
click 36 36                       # back
click 116 124                     # "发现"
click 300 28                      # "宠物"
click 365 725 8                   # the cat's "带它回家": preparing, then the companion
import -window root "$out/library-adopted.png"
click 400 684                     # the cat's voice line
xdotool key Down Down Return
sleep 1
import -window root "$out/library-voice-chosen.png"
echo "screenshots in $out"
