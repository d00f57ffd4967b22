#!/usr/bin/env bash
# Opening the library window from the tray: the time from the click on the tray icon
# to the window's first paint, on a private test desktop with a pet on it. The first
# open makes the window's engine (cold); the later opens show the hidden window again
# (warm: the window was closed with the window manager's close button, which hides it).
# Each figure is taken twice: from the app's own marks (KIBBO_TRACE_START: the tray's
# click as the app received it, to the first paint) and from the moment this script
# sent the click.
# Usage: bench/library/open_time.sh BUILD_DIR [WARM_RUNS]
set -uo pipefail
runs=${2:-10}
# The window helpers of the end-to-end checks; app_desktop.sh then brings its own app_start.
source "$(dirname "$0")/../../tests/e2e/e2e_lib.sh"
source "$(dirname "$0")/../playback/app_desktop.sh" "$1" builtin-ragdoll
export KIBBO_TRACE_START=1
: >"$DESKTOP_DIR/app.err"
app_start

now_ms() { echo $(($(date +%s%N) / 1000000)); }
marks() { grep -c "kibbo.start: library painted" "$DESKTOP_DIR/app.err"; }
painted_after() { [ "$(marks)" -gt "$1" ]; }  # <marks before>
mark_at() {  # <step> <n>: the n-th mark of a step, in ms since the epoch
  grep "kibbo.start: $1 at" "$DESKTOP_DIR/app.err" | sed -n "$2p" | awk '{ print $NF }'
}
close_library() {
  close_button "$(xdotool search --onlyvisible --name '^Tovali$' | head -n1)"
  wait_for 50 not_visible Tovali
}

wait_for 300 tray_icon >/dev/null || { echo "no tray icon" >&2; exit 1; }
sleep 3  # the pet settles
icon=$(tray_icon)  # found once: the search must not count in the figures
results=()
for ((n = 1; n <= runs + 1; n++)); do
  before=$(marks)
  sent=$(now_ms)
  xdotool mousemove --window "$icon" 8 8 click 1
  wait_for 100 painted_after "$before" ||
    { echo "open $n: no paint" >&2; tail -5 "$DESKTOP_DIR/app.err" >&2; exit 1; }
  painted=$(mark_at "library painted" "$((before + 1))")
  clicked=$(mark_at "tray click" "$n")
  results+=("$(awk -v s="$sent" -v c="$clicked" -v p="$painted" 'BEGIN { printf "%.1f %.1f", p - c, p - s }')")
  sleep 1
  close_library || { echo "open $n: the window did not close" >&2; exit 1; }
  sleep 1
done
echo "library window, tray click to first paint (ms: from the app's click / from the sent click)"
echo "  cold (makes the window's engine): ${results[0]}"
printf '%s\n' "${results[@]:1}" | sort -n | awk '{ a[NR] = $1; b[NR] = $2 }
  END { printf "  warm, %d opens: median %.1f / %.1f, worst %.1f\n", NR, a[int((NR + 1) / 2)], b[int((NR + 1) / 2)], a[NR] }'
