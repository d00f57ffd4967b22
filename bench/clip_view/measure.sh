#!/bin/bash
# Whole-process playback cost on a private X desktop (Xvfb, openbox, xcompmgr): the pet
# window's playback (clip_view_playback) against the decode floor (playback_decode_floor),
# both looping the built-in shiba's "stand" clip prepared at a 960 canvas, shown at 360 px.
# The steady playback cost, without start-up (Qt's and the file's): the view measures it
# itself after its first second; the floor runs twice, short and long, and the difference
# counts.
#
# Usage: bench/clip_view/measure.sh BUILD_DIR [SECONDS]   (BUILD_DIR: -DKIBBO_BENCHMARKS=ON)
set -eu
build=$(cd "$1" && pwd)
seconds=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/e2e/desktop.sh"
trap desktop_stop EXIT

work=$(mktemp -d)
trap 'desktop_stop; rm -rf "$work"' EXIT
"$build/bin/kibmat" prepare "$here/../../assets/pets/builtin-shiba/stand.mp4" \
  "$work/stand.kibmat" --edge 960 >/dev/null
desktop_start

cpu() {  # cpu SECONDS PROGRAM...: the CPU seconds the program printed
  "${@:2}" "$work/stand.kibmat" "$1" 2>/dev/null | sed -n 's/.* \([0-9.]*\) s CPU.*/\1/p'
}
steady() {  # steady PROGRAM...: CPU milliseconds per second of playback
  local short long
  short=$(cpu 2 "$@")
  long=$(cpu $((seconds + 2)) "$@")
  echo "$short $long $seconds" | awk '{ printf "%.2f", ($2 - $1) * 1000 / $3 }'
}
view=$(QT_QPA_PLATFORM=xcb "$build/bin/clip_view_playback" "$work/stand.kibmat" "$seconds" \
  2>/dev/null | sed -n 's/after the first second: \([0-9.]*\) ms.*/\1/p')
floor=$(steady "$build/bin/playback_decode_floor")
echo "steady CPU per second of playback: clip view $view ms, decode floor $floor ms," \
  "ratio $(echo "$view $floor" | awk '{ printf "%.2f", $1 / $2 }') (goal <= 1.5)"
