#!/usr/bin/env bash
# End-to-end checks of the application on a private test desktop (desktop.sh).
# Environment: KIBBO_BIN (bin/kibbo), KIBBO_E2E_APP (the same application with the
# line control of e2e_control.h), KIBBO_E2E_OUT (a folder for screenshots and logs).
# Every wait is bounded; every process started here is ended on exit.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop.sh"
source "$here/e2e_lib.sh"

: "${KIBBO_BIN:?}" "${KIBBO_E2E_APP:?}" "${KIBMAT:?}"
out=${KIBBO_E2E_OUT:-$(mktemp -d)}
mkdir -p "$out"
rm -f "$out"/app-*.err "$out/seq"
# The app runs at a local time near 01:00 (a zone picked from the current UTC hour): no meal
# or drink falls due for hours, so no reminder has the pet play another clip in the pictures.
export TZ="KIB-$(((25 - 10#$(date -u +%H)) % 24))"
XEV_PID=""
trap 'e2e_cleanup $XEV_PID' EXIT

engines_are() { [ "$(ctl windows | cut -d' ' -f2- | tr '\n' ';')" = "$1" ]; }
tray_is() { [ "$(ctl tray)" = "tray $1" ]; }
pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }
same_pixel() { [ "$(pixel "$1" "$3" "$4")" = "$(pixel "$2" "$3" "$4")" ]; }
other_pixel() { ! same_pixel "$@"; }
shot() { import -window root "$out/$1.png"; }
native() { ctl native "$@"; }
xev_pressed() { grep -q ButtonPress "$out/xev.log"; }
tray_has_icon() { [ -n "$(tray_icon)" ]; }
states_are_set() {  # <title>: on top, off the task bar and the pager
  local states
  states=$(xprop -id "$(xdotool search --onlyvisible --name "^$1\$" | head -n1)" _NET_WM_STATE)
  [[ $states == *_NET_WM_STATE_ABOVE* && $states == *_NET_WM_STATE_SKIP_TASKBAR* &&
     $states == *_NET_WM_STATE_SKIP_PAGER* ]]
}
pet_states_are_set() { states_are_set "kibbo pet"; }
hud_at() {  # <x> <y>: the HUD window's top-left corner
  local id
  id=$(xdotool search --onlyvisible --name '^kibbo hud$' | head -n1)
  [ -n "$id" ] && xdotool getwindowgeometry "$id" | grep -q "Position: $1,$2 "
}
hud_show_args() {  # <left> <top> <width> <height> <name> <intimacy>: "hudShow"'s arguments
  local cover
  cover="$(dirname "$KIBBO_BIN")/../share/kibbo/assets/pets/builtin-ragdoll/cover.png"
  printf '{"bounds":[%s,%s,%s,%s],"view":{"name":"%s","cover":"%s","status":"状态很好",' "$1" "$2" "$3" "$4" "$5" "$cover"
  printf '"companionDays":3,"todayInteractions":7,"intimacy":%s,"satiety":45,"health":90,' "$6"
  printf '"buttons":["stand","walk","feed","play"],"enabled":["stand","feed"]}}'
}
# The account chip (top right of the library window) differs between two shots.
chip_changed() {  # <shot before> <shot after>
  local x y n
  read -r x y < <(window_origin "$library")
  for s in "$1" "$2"; do
    convert "$out/$s.png" -crop "110x40+$((x + 1065))+$((y + 8))" +repage "$out/$s-chip.png"
  done
  n=$(compare -metric AE -fuzz 10% "$out/$1-chip.png" "$out/$2-chip.png" null: 2>&1)
  awk -v n="$n" 'BEGIN { exit !(n + 0 > 300) }'
}

# --- the pet on the desktop ---------------------------------------------------------
remember_pets() {  # remember_pets <current id> <adopted ids...>: writes settings.json
  local current=$1 list
  shift
  list=$(printf '"%s",' "$@")
  mkdir -p "$(data_folder)"
  printf '{"schema":1,"currentPetId":"%s","adoptedPetIds":[%s]}' "$current" "${list%,}" \
    >"$(data_folder)/settings.json"
}
cache_files() { find "$(data_folder)/matte-cache/v1" -maxdepth 1 -name '*.kibmat' 2>/dev/null | sort; }
staging_is_empty() { [ -z "$(find "$(data_folder)/matte-cache/v1/.staging" -type f 2>/dev/null)" ]; }
one_clean_cache_file() { [ "$(cache_files | wc -l)" = 1 ] && staging_is_empty; }
cache_identity() { cache_files | xargs -r stat -c '%n %i %Y'; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
pet_geom=360x360+100+100
# The pet's square of the screen differs from the desktop below it in many pixels.
pet_drawn() {
  import -window root "$out/poll.png" 2>/dev/null || return 1
  convert "$out/poll.png" -crop "$pet_geom" +repage "$out/poll-pet.png"
  local n
  n=$(compare -metric AE -fuzz 10% "$out/poll-pet.png" "$out/below-pet.png" null: 2>&1)
  awk -v n="$n" 'BEGIN { exit !(n + 0 > 2000) }'
}
# Waits until the pet is drawn; prints the milliseconds since <start ms>.
time_to_pet() {  # <start ms>
  local i
  for ((i = 0; i < 600; i++)); do
    if pet_drawn; then echo $(($(now_ms) - $1)); return 0; fi
    sleep 0.1
  done
  return 1
}
# The lowest normalised RMSE between <shot of the pet's square> and any frame of
# <matte file> scaled to the square over <the desktop below>; stops at a close match.
closest_frame_error() {
  local matte=$1 shot=$2 below=$3 frames i e best=1
  frames=$("$KIBMAT" info "$matte" | sed -n 's/^frame count: //p')
  for ((i = 0; i < frames; i++)); do
    "$KIBMAT" frame "$matte" "$i" "$out/frame.png" >/dev/null || return 1
    convert "$below" \( "$out/frame.png" -resize 360x360 \) -composite "$out/expected.png"
    e=$(compare -metric RMSE "$shot" "$out/expected.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
    best=$(awk -v a="$e" -v b="$best" 'BEGIN { print (a + 0 < b + 0) ? a : b }')
    awk -v b="$best" 'BEGIN { exit !(b < 0.03) }' && break
  done
  echo "$best"
}
below_error_under() { awk -v e="$1" -v m="$2" 'BEGIN { exit !(e + 0 < m) }'; }
current_pet_is() { grep -q "\"currentPetId\":\"$1\"" "$(data_folder)/settings.json"; }
pet_x() { xdotool getwindowgeometry "$pet_id" | sed -n 's/^ *Position: \(-*[0-9]*\),.*/\1/p'; }
pet_x_is() { local x; x=$(pet_x); [ -n "$x" ] && ((x >= $1 - 1 && x <= $1 + 1)); }
walk_state_is() { [ "$(ctl walkstate kibbo pet)" = "walkstate $1" ]; }
# The walk's samples, one x a line in walk-x.txt: they rise (never fall) to their
# highest, then fall (never rise).
walk_rises_from() {  # <start x>: the first sample that moved lies right of the start
  awk -v s="$1" '$1 != s { moved = 1; right = $1 > s; exit } END { exit !(moved && right) }' \
    "$out/walk-x.txt"
}
walk_within() {  # <min x> <max x>, a pixel of slack
  awk -v lo="$1" -v hi="$2" '$1 < lo - 1 || $1 > hi + 1 { bad = 1 } END { exit bad || NR == 0 }' \
    "$out/walk-x.txt"
}
# Samples come ~150 ms apart, longer on a loaded machine, so the highest one may lie
# short of the edge; where the walk ends shows that it turned exactly there.
walk_turns_near() {  # <edge x> <slack>: rises to within slack of the edge, then only falls
  awk -v edge="$1" -v slack="$2" '
    { x[NR] = $1; if (NR == 1 || $1 > x[top]) top = NR }
    END {
      if (NR < 10 || x[top] < edge - slack || x[NR] >= x[top] - slack) exit 1
      for (i = 2; i <= NR; i++) if ((i <= top && x[i] < x[i - 1]) || (i > top && x[i] > x[i - 1])) exit 1
    }' "$out/walk-x.txt"
}

echo "== roles (full desktop: openbox, xcompmgr, trayer)"
desktop_start || exit 1

app_start "$KIBBO_E2E_APP" --window main_window
check "main_window runs only the library entry" wait_for 150 engines_are "0 1 main_window Tovali;"
check "the library window is on screen" visible Tovali
check "main_window ends cleanly when asked" app_stop

app_start "$KIBBO_E2E_APP" --window hud_window
check "hud_window runs only the HUD entry, hidden" wait_for 150 engines_are "0 0 hud_window kibbo hud;"
check "hud_window ends cleanly when asked" app_stop

echo "== the application as started by the user, with the reference service"
server_data="$out/server-data"
rm -rf "$server_data"; mkdir -p "$server_data"
check "the reference service starts" server_start "$server_data"
app_start "$KIBBO_BIN"
check "kibbo opens the library window by itself (no pet yet)" wait_for 150 visible Tovali
check "the tray icon appears" wait_for 100 tray_has_icon
# A newcomer's first pet, with the mouse alone. The coordinates are the library window's
# own at its first size (1200 x 760): the discover page's first card is the cat.
library=$(xdotool search --onlyvisible --name '^Tovali$' | head -n1)
sleep 2
xdotool mousemove --window "$library" 365 725 click 1
sleep 0.5
shot adopting  # the card says "正在准备…" while the cat's clip is prepared
check "the cat's 带它回家 puts the cat on the desktop" wait_for 900 visible "kibbo pet"
check "settings.json keeps the cat as the companion" \
  grep -q '"currentPetId":"builtin-ragdoll"' "$(data_folder)/settings.json"
shot first-adoption
xdotool mousemove --window "$library" 400 684 click 1  # the cat's voice line
sleep 1
xdotool key Down Down Return
check "a voice chosen on the card is the pet's voice" \
  wait_for 50 grep -q '"builtin-ragdoll":"' "$(data_folder)/voice.json"
# The girl in "人物" comes home the same way and takes the cat's place.
xdotool mousemove --window "$library" 410 28 click 1  # "人物" in the group switch
sleep 1
xdotool mousemove --window "$library" 365 725 click 1
check "the girl's 带它回家 makes her the companion" \
  wait_for 900 grep -q '"currentPetId":"builtin-vemira"' "$(data_folder)/settings.json"
check "and the pet window stays on the desktop" visible "kibbo pet"
xdotool mousemove --window "$library" 300 28 click 1  # back to "宠物"
sleep 1
# Signing in with the code the service wrote to its text-message log. The sign-in page's
# fields in the window's own coordinates.
phone=13800138000
shot signed-out
xdotool mousemove --window "$library" 1132 28 click 1  # the account chip: "登录"
sleep 1
xdotool mousemove --window "$library" 599 267 click 1
xdotool type "$phone"
xdotool mousemove --window "$library" 815 327 click 1  # "获取验证码"
check "the service sends a sign-in code" wait_for 100 grep -q "^sms $phone " "$server_data/sms.log"
code=$(sed -n "s/^sms $phone //p" "$server_data/sms.log" | tail -n1)
xdotool mousemove --window "$library" 531 327 click 1
xdotool type "$code"
xdotool mousemove --window "$library" 599 422 click 1  # "登录"
account_mode() { stat -c %a "$(data_folder)/account.json" 2>/dev/null; }
check "signing in keeps the account, readable by the user alone" wait_for 100 test "$(account_mode)" = 600
sleep 1
shot signed-in
check "the account chip shows the signed-in phone" chip_changed signed-out signed-in
# The window manager's close button hides the library; the pet stays.
close_button "$library"
check "closing the library window hides it" wait_for 50 not_visible Tovali
check "and leaves the pet on the desktop" visible "kibbo pet"
check "and the app running" kill -0 "$APP_PID"
tray_click
check "a click on the tray icon shows the library again" wait_for 100 visible Tovali
sleep 1
xdotool mousemove --window "$library" 83 181 click 1  # "我的" in the sidebar
sleep 1
shot mine-signed-in
quit_at=$(now_ms)
xdotool mousemove --window "$library" 1112 722 click 1  # "退出程序", bottom right
check "退出程序 ends the app within 2 s" wait_for 20 app_gone
echo "  gone after $(($(now_ms) - quit_at)) ms"
check "with exit status 0" app_ended 0
# The sections below start from an empty data folder.
rm -rf "$(data_folder)"
server_stop

echo "== the pet window's start-up"
app_start "$KIBBO_E2E_APP"
check "three engines: pet (hidden), HUD (hidden), library (shown)" \
  wait_for 150 engines_are "0 0 - kibbo pet;1 0 hud_window kibbo hud;2 1 main_window Tovali;"
check "the tray menu says the pet is shown" wait_for 50 tray_is "1 打开宠物库|隐藏宠物  ⌃⌥H|开机启动||退出"
check "the tray icon's tooltip is the app's name" test "$(ctl traytip)" = "traytip Tovali"
xdotool key --clearmodifiers ctrl+alt+h
check "Ctrl+Alt+H reaches the hot-key handler" wait_for 50 tray_is "1 打开宠物库|显示宠物  ⌃⌥H|开机启动||退出"

# Translucency: the pet window over the library window; its corners are transparent.
native setRect '{"title":"kibbo pet","x":120,"y":140,"width":300,"height":300}' >/dev/null
shot before
ctl show kibbo pet >/dev/null
check "the pet window shows" wait_for 50 visible "kibbo pet"
check "it stays on top and out of the task bar and pager" wait_for 30 pet_states_are_set
ctl hide kibbo pet >/dev/null
wait_for 30 sh -c '! xdotool search --onlyvisible --name "^kibbo pet$"'
ctl show kibbo pet >/dev/null
check "and again after hiding and showing (the manager drops them on hide)" \
  wait_for 30 pet_states_are_set
sleep 0.5  # a paint and a composite
shot after
check "without a pet the window is fully transparent" \
  same_pixel "$out/before.png" "$out/after.png" 270 290

# Click-through: xev's window lies below the pet.
xev -geometry 400x400+700+100 -name xev-below -event button >"$out/xev.log" 2>&1 &
XEV_PID=$!
wait_for 50 visible xev-below
native setRect '{"title":"kibbo pet","x":750,"y":150,"width":300,"height":300}' >/dev/null
sleep 0.3
check "setIgnoresMouse true is answered" \
  test "$(native setIgnoresMouse '{"title":"kibbo pet","ignore":true}')" = "reply null"
xdotool mousemove 900 300 click 1
check "a click passes through to the window below" wait_for 30 xev_pressed
native setIgnoresMouse '{"title":"kibbo pet","ignore":false}' >/dev/null
: >"$out/xev.log"
xdotool mousemove 905 305 click 1
sleep 0.5
check "with setIgnoresMouse false the pet catches the click" sh -c "! grep -q ButtonPress '$out/xev.log'"
xdotool mousemove 800 200
# While the click-through polls, an answer may be the server's to the poll before.
cursor_is() { test "$(native cursor '{"title":"kibbo pet"}')" = "reply $1"; }
check "cursor is relative to the pet window" \
  wait_for 10 cursor_is '{"x":50.0,"y":50.0,"width":300.0,"height":300.0}'
check "an unknown title is an error" \
  test "$(native moveTo '{"title":"nobody","x":1,"y":2}')" = 'error not_found: no window titled "nobody"'
check "an unknown method is not implemented" \
  sh -c "echo '$(native frobnicate '{"title":"kibbo pet"}')' | grep -q 'not implemented'"
kill "$XEV_PID"; wait "$XEV_PID" 2>/dev/null; XEV_PID=""

# The HUD window: created hidden at start-up, shown beside the pet by "hudShow".
check "the HUD window is hidden until asked" sh -c '! xdotool search --onlyvisible --name "^kibbo hud$"'
read -r wa_x wa_y wa_w wa_h < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,/ /g' | awk '{print $1, $2, $3, $4}')
native setRect '{"title":"kibbo pet","x":1100,"y":60,"width":260,"height":260}' >/dev/null
check "hudShow is answered" test "$(ctl hud hudShow "$(hud_show_args 1100 60 260 260 糯米 72)")" = "reply null"
check "the HUD window shows" wait_for 50 visible "kibbo hud"
# No room above a pet 60 below the top: 6 under its frame; centred on it the panel
# would leave the screen, so it stops at the work area's right edge.
check "beside the pet, clamped into the work area" \
  wait_for 30 hud_at $((wa_x + wa_w - 440)) $((60 + 260 + 6 < wa_y + wa_h - 250 ? 60 + 260 + 6 : wa_y + wa_h - 250))
check "on top, off the task bar and pager" wait_for 30 states_are_set "kibbo hud"
sleep 0.5
shot hud-shown
bad=$(ctl hud hudUpdate '{"view":{"name":"x","cover":"","status":"","companionDays":1,"todayInteractions":0,"intimacy":1.5,"health":1,"buttons":[],"enabled":[]}}')
check "a view that cannot be read fails the call" test "$bad" = 'error error: view "intimacy" is not an integer'
sleep 0.3
shot hud-after-bad-view
hud_geom=440x250+$((wa_x + wa_w - 440))+$((60 + 260 + 6 < wa_y + wa_h - 250 ? 60 + 260 + 6 : wa_y + wa_h - 250))
convert "$out/hud-shown.png" -crop "$hud_geom" +repage "$out/hud-panel.png"
convert "$out/hud-after-bad-view.png" -crop "$hud_geom" +repage "$out/hud-panel-after.png"
check "and the panel keeps what it showed" \
  test "$(compare -metric AE "$out/hud-panel.png" "$out/hud-panel-after.png" null: 2>&1)" = 0
check "hudHide is answered" test "$(ctl hud hudHide)" = "reply null"
check "hudHide hides it" wait_for 30 sh -c '! xdotool search --onlyvisible --name "^kibbo hud$"'

# The three windows together, for the record: the pet across the library window's
# edge, the HUD above it, overlapping by 24.
native setRect '{"title":"kibbo pet","x":1010,"y":440,"width":260,"height":260}' >/dev/null
ctl hud hudShow "$(hud_show_args 1010 440 260 260 豆柴 35)" >/dev/null
check "the panel shows above the pet" wait_for 50 hud_at 840 214
sleep 0.5
shot three-windows

# Walking, with the pet window's own mover and walk driver. A window 1000 wide has
# little room on the work area, so a 5 s walk (450 px at 90 px/s) from 60 px right of
# its left edge heads right (the side with more room), turns at the right edge and
# comes back. Time only runs in capped steps, so where it ends does not depend on the
# machine's speed: 450 px after the start, reflected at the edge.
read -r wa_x _ wa_w _ < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g')
walk_width=1000
walk_start=$((wa_x + 60))
walk_max=$((wa_x + wa_w - walk_width))
walk_end=$((2 * walk_max - walk_start - 450))
ctl show kibbo pet >/dev/null
native setRect "{\"title\":\"kibbo pet\",\"x\":$walk_start,\"y\":300,\"width\":$walk_width,\"height\":200}" >/dev/null
pet_id=$(xdotool search --onlyvisible --name '^kibbo pet$' | head -n1)
check "the pet window stands at the walk's start" wait_for 50 pet_x_is "$walk_start"
check "walk is answered at once" test "$(ctl walk 5 kibbo pet)" = walking
: >"$out/walk-x.txt"
for ((i = 0; i < 300; i++)); do  # over 36 s: a stalling loop makes the walk take longer
  pet_x >>"$out/walk-x.txt"
  [ "$i" = 12 ] && shot walking
  if ((i % 8 == 7)) && [[ $(ctl walkstate kibbo pet) != "walkstate 1 "* ]]; then break; fi
  sleep 0.12
done
pet_x >>"$out/walk-x.txt"
echo "  x every ~150 ms: $(tr '\n' ' ' <"$out/walk-x.txt")"
check "the walk ran its full time with one turn" wait_for 30 walk_state_is "0 - 1 true"
check "the walk heads right first (more room there)" walk_rises_from "$walk_start"
check "it stays inside the work area" walk_within "$wa_x" "$walk_max"
check "it comes close to the right edge, then turns and walks back" walk_turns_near "$walk_max" 60
check "it ends where 450 px reflected at the edge lead" wait_for 30 pet_x_is "$walk_end"
check "the process ends cleanly when asked" app_stop
check "no sanitizer report" sh -c "! grep -l 'Sanitizer' '$out'/app-*.err"
desktop_stop

echo "== the remembered pet stands on the desktop"
desktop_start || exit 1
remember_pets builtin-shiba builtin-shiba
shot below
convert "$out/below.png" -crop "$pet_geom" +repage "$out/below-pet.png"
start=$(now_ms)
app_start "$KIBBO_E2E_APP"
check "the pet window shows the remembered pet, and the library stays closed" \
  wait_for 300 engines_are "0 1 - kibbo pet;1 0 hud_window kibbo hud;"
native setRect '{"title":"kibbo pet","x":100,"y":100,"width":360,"height":360}' >/dev/null
first_ms=$(time_to_pet "$start")
check "the pet is drawn (first start: its clip is prepared)" test -n "$first_ms"
check "one matte cache file, nothing left in staging" one_clean_cache_file
sleep 0.3
shot pet
convert "$out/pet.png" -crop "$pet_geom" +repage "$out/pet-square.png"
check "a transparent pixel of the pet window shows the desktop" \
  same_pixel "$out/below.png" "$out/pet.png" 104 104
check "the pet's body covers the desktop" other_pixel "$out/below.png" "$out/pet.png" 280 300
# Ended before the slow comparison: a pet left standing for three minutes roams.
check "the first start ends cleanly" app_stop
error=$(closest_frame_error "$(cache_files | head -n1)" "$out/pet-square.png" "$out/below-pet.png")
echo "  screen against the keyed frames: normalised RMSE $error"
check "the screen matches a keyed frame of the clip over the desktop" below_error_under "$error" 0.06
cache_before=$(cache_identity)

start=$(now_ms)
app_start "$KIBBO_E2E_APP"
wait_for 300 visible "kibbo pet"
native setRect '{"title":"kibbo pet","x":100,"y":100,"width":360,"height":360}' >/dev/null
second_ms=$(time_to_pet "$start")
check "the second start shows the pet" test -n "$second_ms"
check "from the same cache file, not prepared again" test "$(cache_identity)" = "$cache_before"
echo "  start to the pet on screen: first start ${first_ms:-?} ms (prepares), second ${second_ms:-?} ms (cached)"
check "the second start ends cleanly" app_stop

remember_pets e2e-removed e2e-removed builtin-ragdoll builtin-shiba
app_start "$KIBBO_E2E_APP"
check "a remembered pet that is gone gives way to the first complete adopted pet" \
  wait_for 300 current_pet_is builtin-ragdoll
check "and that pet is shown" wait_for 300 visible "kibbo pet"
check "the adopted list is kept" grep -q '"adoptedPetIds":\["e2e-removed","builtin-ragdoll","builtin-shiba"\]' "$(data_folder)/settings.json"
native setRect '{"title":"kibbo pet","x":100,"y":100,"width":360,"height":360}' >/dev/null
check "its clip is drawn" wait_for 600 pet_drawn
shot pet-fallback
check "the fallback start ends cleanly" app_stop
check "no sanitizer report" sh -c "! grep -l 'Sanitizer' '$out'/app-*.err"
desktop_stop

source "$here/e2e_pet_window.sh"

echo "== degraded: no window manager, compositor or tray host"
desktop_start --bare || exit 1
# A coloured root: on the bare server's black one, "not black" would prove nothing.
convert -size 640x480 gradient:'#3a6ea5-#c89650' "$out/root.png"
display -window root "$out/root.png"
remember_pets builtin-shiba builtin-shiba
shot bare-before
convert "$out/bare-before.png" -crop "$pet_geom" +repage "$out/below-pet.png"
app_start "$KIBBO_E2E_APP"
check "starts without a window manager" \
  wait_for 300 engines_are "0 1 - kibbo pet;1 0 hud_window kibbo hud;"
check "the missing tray host is logged once" \
  test "$(grep -c 'kibbo.tray: no tray host' "$out/app.err")" = 1
native setRect '{"title":"kibbo pet","x":100,"y":100,"width":360,"height":360}' >/dev/null
check "the pet draws without a compositor" wait_for 600 pet_drawn
sleep 0.6  # the shape from alpha follows the frames at most ten times a second
shot bare-after
check "without a compositor transparent pixels are cut away, not black" \
  same_pixel "$out/bare-before.png" "$out/bare-after.png" 104 104
check "the pet's body still covers the desktop" \
  other_pixel "$out/bare-before.png" "$out/bare-after.png" 280 300
# The panel at the screen's left edge, above the pet: (0, 74) to (440, 324).
ctl hud hudShow "$(hud_show_args 100 300 200 200 糯米 72)" >/dev/null
wait_for 50 visible "kibbo hud"
sleep 0.6
shot bare-hud
check "without a compositor the panel's round corners show the desktop, not black" \
  same_pixel "$out/bare-before.png" "$out/bare-hud.png" 1 75
check "and the panel itself is drawn" other_pixel "$out/bare-before.png" "$out/bare-hud.png" 60 200
# A second instance finds the hot key taken.
: >"$out/second.err"  # emptied here: the child's own redirection may come late
"$KIBBO_BIN" 2>"$out/second.err" &
second=$!
wait_for 100 grep -q "hotkey" "$out/second.err"
check "a hot key owned elsewhere is logged, not fatal" \
  grep -qF "kibbo.pet_window: hotkey ⌃⌥H not registered: Ctrl+Alt+H is taken by another program" "$out/second.err"
kill -TERM "$second"; wait "$second"; second_status=$?
check "the second instance ends cleanly" test "$second_status" = 0
# The tray's "开机启动" writes the login item and remembers the choice.
ctl click autostart >/dev/null
check "开机启动 writes the XDG autostart entry" \
  wait_for 50 test -f "$HOME/.config/autostart/kibbo.desktop"
check "and autostart.json remembers it" grep -qx '{"enabled":true}' "$(data_folder)/autostart.json"
# The tray menu's quit runs the orderly quit.
echo "$(($(cat "$out/seq") + 1)) click quit" >&7
echo "$(($(cat "$out/seq") + 1))" >"$out/seq"
check "the tray's quit ends the process" wait_for 50 app_gone
check "and it ends cleanly" app_stop
check "the state files read whole after the quit" python3 -c \
  'import json, sys; [json.load(open(f)) for f in sys.argv[1:]]' \
  "$(data_folder)/settings.json" "$(data_folder)/autostart.json"
desktop_stop

echo "== degraded: the offscreen platform"
: >"$out/offscreen.err"
rm -rf "$out/offscreen-home"; mkdir -p "$out/offscreen-home"
QT_QPA_PLATFORM=offscreen HOME="$out/offscreen-home" "$KIBBO_BIN" 2>"$out/offscreen.err" &
APP_PID=$!
wait_for 100 grep -q "hotkey" "$out/offscreen.err"
check "offscreen: the hot key failure is logged" \
  grep -qF "hotkey ⌃⌥H not registered: global hot keys need an X11 session" "$out/offscreen.err"
kill -TERM "$APP_PID"; wait "$APP_PID"; status=$?; APP_PID=""
check "offscreen: ends cleanly when asked" test "$status" = 0

e2e_end
echo "all end-to-end checks passed"
