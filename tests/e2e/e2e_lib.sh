# shellcheck shell=bash
# What the end-to-end scripts share: checks, bounded waits, one application driven
# through its line control (e2e_control.h) and the reference service. Source it after
# desktop.sh, with `out` set to the script's folder for logs; the caller's EXIT trap
# calls e2e_cleanup. Every wait is bounded.
failures=0
APP_PID=""
SERVER_PID=""

e2e_cleanup() {  # ends what was started here, then the desktop
  exec 7>&- 2>/dev/null
  kill -CONT "$SERVER_PID" 2>/dev/null
  for pid in $APP_PID $SERVER_PID "$@"; do
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  desktop_stop
}

check() {  # check <name> <command...>
  local name=$1; shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failures=$((failures + 1)); fi
}
wait_for() { local tenths=$1; shift; desktop_wait "$tenths" "$@"; }
e2e_end() {  # the script's last line: its verdict
  echo "screenshots and logs: $out"
  [ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
}

# --- the application, driven through its control on standard input -----------------
app_start() {  # app_start <binary> <args...>
  local bin=$1; shift
  rm -f "$out/ctl.in"; mkfifo "$out/ctl.in"; : >"$out/ctl.out"
  "$bin" "$@" <"$out/ctl.in" >"$out/ctl.out" 2>"$out/app.err" &
  APP_PID=$!
  exec 7>"$out/ctl.in"
}
ctl() {  # ctl <command...>: the answer's lines without their tag; waits CTL_WAIT tenths
  # The tag counter lives in a file: ctl mostly runs in a command substitution.
  local seq=$(($(cat "$out/seq" 2>/dev/null || echo 0) + 1))
  echo "$seq" >"$out/seq"
  echo "$seq $*" >&7 || return 1
  if ! desktop_wait "${CTL_WAIT:-100}" grep -q "^$seq end\$" "$out/ctl.out"; then
    echo "ctl: no answer to '$*'" >&2; return 1
  fi
  sed -n "s/^$seq //p" "$out/ctl.out" | grep -v '^end$'
}
app_gone() { ! kill -0 "$APP_PID" 2>/dev/null; }
app_ended() {  # keeps the log of an app that has ended; true when its status was <status>
  local status
  wait "$APP_PID"; status=$?
  exec 7>&- 2>/dev/null
  APP_PID=""
  cp "$out/app.err" "$out/app-$(date +%s%N).err"
  if [ "$status" != "$1" ]; then
    echo "  exit status $status; the end of its log:" >&2; tail -25 "$out/app.err" >&2
  fi
  [ "$status" = "$1" ]
}
app_stop() {  # asks the application to end (SIGTERM); true when it ends with 0 within 5 s
  kill -TERM "$APP_PID" 2>/dev/null
  if ! desktop_wait 50 app_gone; then
    kill -KILL "$APP_PID"
  fi
  app_ended 0
}
visible() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
not_visible() { ! visible "$1"; }
logged() { grep -qF -- "$1" "$out/app.err"; }
data_folder() { echo "$HOME/Library/Application Support/com.kibbo/kibbo"; }

# --- windows on the test desktop ------------------------------------------------------
window_origin() {  # <window id>: "x y" of its client area on the screen
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    END { print x, y }'
}
close_button() {  # <window id>: clicks the window manager's close button in its title bar
  local x y width top
  read -r x y < <(window_origin "$1")
  width=$(xwininfo -id "$1" | awk '/Width:/ { print $NF }')
  top=$(xprop -id "$1" _NET_FRAME_EXTENTS | awk -F', ' '{ print $3 }')
  xdotool mousemove $((x + width - 11)) $((y - top / 2)) click 1
}
tray_icon() {  # the app's icon in the tray host: its one small window
  local w
  for w in $(xdotool search --onlyvisible --class kibbo 2>/dev/null); do
    if xwininfo -id "$w" | awk '/Width:/ { w = $NF } /Height:/ { h = $NF }
         END { exit !(w <= 64 && h <= 64) }'; then
      echo "$w"; return 0
    fi
  done
  return 1
}
tray_click() {  # a left click on the middle of the app's tray icon
  local icon
  icon=$(tray_icon) || return 1
  eval "$(xdotool getwindowgeometry --shell "$icon")"
  xdotool mousemove --window "$icon" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
}

# --- the reference service ------------------------------------------------------------
server_start() {  # <data folder>: the service (KIBBO_SERVER, else beside KIBBO_BIN) on it;
  # exports KIBBO_API_BASE
  local data=$1
  "${KIBBO_SERVER:-$(dirname "$KIBBO_BIN")/kibbo-server}" --port 0 --port-file "$data/port" \
    --data "$data" >"$out/server.log" 2>&1 &
  SERVER_PID=$!
  wait_for 100 test -s "$data/port" || return 1
  export KIBBO_API_BASE="http://127.0.0.1:$(cat "$data/port")"
}
server_stop() {
  kill -TERM "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null; SERVER_PID=""
  unset KIBBO_API_BASE
}
