# The pet window in the user's hands: click-through, hover, the menu and its sizes,
# dragging, hiding. Sourced by e2e.sh, whose helpers it uses.

echo "== the pet window in the user's hands"
desktop_start || exit 1
remember_pets builtin-shiba builtin-shiba
# A window below the pet that records its clicks.
xev -geometry 700x640+20+20 -name xev-below -event button >"$out/xev.log" 2>&1 &
XEV_PID=$!
wait_for 50 visible xev-below
app_start "$KIBBO_E2E_APP"
check "the remembered pet shows" wait_for 300 visible "kibbo pet"
pet_id=$(xdotool search --onlyvisible --name '^kibbo pet$' | head -n1)
native setRect '{"title":"kibbo pet","x":150,"y":150,"width":360,"height":360}' >/dev/null
saved_pet_geom=$pet_geom
pet_geom=360x360+150+150
shot pw-below-hidden
ctl hide kibbo pet >/dev/null
wait_for 30 sh -c '! xdotool search --onlyvisible --name "^kibbo pet$"'
shot pw-below
convert "$out/pw-below.png" -crop "$pet_geom" +repage "$out/below-pet.png"
ctl show kibbo pet >/dev/null
check "its clip is drawn" wait_for 600 pet_drawn
# With a compositor the frames go to the X server through shared memory, into a child
# window over the clip.
clip_layer_shown() { xwininfo -children -id "$pet_id" | grep -q '^ *1 child:'; }
check "its frames are shown from shared memory, in a child window of the pet window" \
  wait_for 30 clip_layer_shown

pet_geometry() {  # "<x> <y> <width> <height>" of the pet window
  xdotool getwindowgeometry "$pet_id" |
    sed -n 's/^ *Position: \(-*[0-9]*\),\(-*[0-9]*\).*/\1 \2/p; s/^ *Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' |
    tr '\n' ' ' | sed 's/ $//'
}
pet_geometry_is() { [ "$(pet_geometry)" = "$1" ]; }
xev_clicks() { grep -c ButtonPress "$out/xev.log"; }
hud_visible() { visible "kibbo hud"; }
# The pet's body and a transparent corner, on the screen (the keyed shiba stands in the
# lower middle of its square).
body_x=$((150 + 180)); body_y=$((150 + 200))
corner_x=$((150 + 6)); corner_y=$((150 + 6))

xdotool mousemove "$corner_x" "$corner_y"
sleep 0.3  # a few polls of the pointer
: >"$out/xev.log"
xdotool click 1
check "a click on a transparent corner reaches the window below" wait_for 30 xev_pressed
xdotool mousemove "$body_x" "$body_y"
sleep 0.3
: >"$out/xev.log"
xdotool click 1
sleep 0.5
check "a click on the pet's body does not" test "$(xev_clicks)" = 0

# Resting on the pet shows the HUD beside it; moving away hides it.
xdotool mousemove "$((body_x + 4))" "$((body_y + 4))"
check "resting the pointer on the pet shows the HUD panel within a second" wait_for 12 hud_visible
sleep 0.5
shot hover
xdotool mousemove 1000 700
check "moving away hides it" wait_for 30 sh -c '! xdotool search --onlyvisible --name "^kibbo hud$"'

# The menu at a right click: 36 px rows under the click point.
menu_row() {  # <row>: the screen y of the middle of a row of a menu opened at body_y
  echo $((body_y + 5 + 36 * $1 + 18))
}
xdotool mousemove "$body_x" "$body_y"
sleep 0.3
shot menu-before
xdotool click 3
sleep 0.6
shot menu
check "a right click on the pet opens the menu" \
  other_pixel "$out/menu-before.png" "$out/menu.png" "$((body_x + 40))" "$(menu_row 5)"
xdotool mousemove "$((body_x + 40))" "$(menu_row 2)"  # 大小
sleep 0.2
xdotool click 1
sleep 0.6
shot menu-sizes
xdotool mousemove "$((body_x + 40))" "$(menu_row 1)"  # 中
sleep 0.2
xdotool click 1
# 360 at (150, 150) becomes 270 with the same bottom edge (510) and centre (330).
check "大小 → 中 makes the window 270 × 270 on the same bottom edge and centre" \
  wait_for 30 pet_geometry_is "195 240 270 270"
check "and writes {\"size\":\"medium\"}" \
  test "$(cat "$(data_folder)/pet_size.json")" = '{"size":"medium"}'

# Dragging the pet moves the window by the drag's distance.
body_x=$((195 + 135)); body_y=$((240 + 150))
xdotool mousemove "$body_x" "$body_y"
sleep 0.3
xdotool mousedown 1
for step in 10 20 40 60 80; do
  xdotool mousemove "$((body_x + step))" "$((body_y + step / 2))"
  sleep 0.05
done
sleep 0.2
xdotool mouseup 1
# The window follows from the point where the press became a drag (the first step,
# past Qt's start-drag distance): by the drag's distance less that step.
moved_by_drag() {
  local x y
  read -r x y _ < <(pet_geometry)
  ((x >= 195 + 80 - 12 && x <= 195 + 80 && y >= 240 + 40 - 6 && y <= 240 + 40))
}
check "dragging the pet moves the window by the drag's distance" wait_for 30 moved_by_drag
echo "  the pet window after a drag of (80, 40) from (195, 240): $(pet_geometry)"
read -r drag_x drag_y _ < <(pet_geometry)
shot dragged

# 隐藏 hides the window; Ctrl+Alt+H shows it again.
body_x=$((drag_x + 135)); body_y=$((drag_y + 150))
xdotool mousemove "$body_x" "$body_y"
sleep 0.3
xdotool click 3
sleep 0.6
xdotool mousemove "$((body_x + 40))" "$(menu_row 3)"  # 隐藏
sleep 0.2
xdotool click 1
check "隐藏 hides the pet window" wait_for 30 sh -c '! xdotool search --onlyvisible --name "^kibbo pet$"'
xdotool key --clearmodifiers ctrl+alt+h
check "Ctrl+Alt+H shows it again" wait_for 30 visible "kibbo pet"
check "the pet window ends cleanly" app_stop

app_start "$KIBBO_E2E_APP"
wait_for 300 visible "kibbo pet"
pet_id=$(xdotool search --onlyvisible --name '^kibbo pet$' | head -n1)
check "a new start comes back at 270" wait_for 30 sh -c "xdotool getwindowgeometry $pet_id | grep -q 'Geometry: 270x270'"
check "the second start ends cleanly" app_stop
kill "$XEV_PID"; wait "$XEV_PID" 2>/dev/null; XEV_PID=""
check "no sanitizer report" sh -c "! grep -l 'Sanitizer' '$out'/app-*.err"
pet_geom=$saved_pet_geom
desktop_stop
