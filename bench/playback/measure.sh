#!/usr/bin/env bash
# Whole-process CPU of the app while its pet window loops a prepared "stand" clip at
# 360 px with everything a user has on (the HUD panel shown by the pointer resting on
# the pet, click-through polling, the companion's timers), side by side with the floor
# (playback_decode_floor on the same file) in the same run, on a private test desktop
# with a compositor. Then the app's memory: resident, anonymous and file-backed, and the
# largest mappings.
# Usage: bench/playback/measure.sh BUILD_DIR [SECONDS [SETTLE]]   (BUILD_DIR: Release,
# with -DKIBBO_BENCHMARKS=ON so that bin/playback_decode_floor exists). SETTLE (default 2)
# is how long the pointer rests on the pet before measuring: the hover reaction's clip
# plays its first round decoded and scaled, its later rounds from the kept frames.
set -uo pipefail
secs=${2:-20}
settle=${3:-2}
source "$(dirname "$0")/app_desktop.sh" "$1" builtin-shiba
app_start

# The first start prepares the clip; wait for the cache file, then let the swap settle.
if ! desktop_wait 1800 compgen -G "$data/matte-cache/v1/*.kibmat"; then
  echo "no matte cache file after 180 s" >&2; cat "$DESKTOP_DIR/app.err" >&2; exit 1
fi
clip=$(ls "$data"/matte-cache/v1/*.kibmat | head -1)
sleep 5
# The pointer on the pet's body brings up the HUD panel, and keeps it up.
pet=$(xdotool search --onlyvisible --name '^kibbo pet$' | head -n1)
eval "$(xdotool getwindowgeometry --shell "$pet")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT * 2 / 3))
if desktop_wait 50 xdotool search --onlyvisible --name '^kibbo hud$'; then
  echo "the HUD panel is shown"
else
  echo "the HUD panel did not show; measuring without it" >&2
fi
sleep "$settle"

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
awk '/^(Rss|Anonymous|Pss_Anon|Pss_File|Shared_Clean|Private_Clean|Private_Dirty):/ {
       printf "  %-14s %7d KiB\n", $1, $2 }' "/proc/$app/smaps_rollup"
echo "largest mappings (resident KiB, by file or kind):"
awk '/^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6) ? $6 : "[anonymous]" }
     /^Rss:/ { rss[name] += $2 }
     END { for (n in rss) printf "  %7d %s\n", rss[n], n }' "/proc/$app/smaps" | sort -rn | head -15
import -window root "$build/playback.png" 2>/dev/null && echo "screenshot: $build/playback.png"
