# A private test desktop: Xvfb on a display number the server picks itself, the
# openbox window manager, the xcompmgr compositor and the trayer tray host, with a
# HOME of its own. Source this file, then:
#   desktop_start [--bare]   (--bare: the X server alone, no manager, compositor or tray)
#   desktop_stop             (also run by the caller's EXIT trap)
# It sets DISPLAY, DESKTOP_DIR (a temporary folder), HOME (DESKTOP_DIR/home) and
# XDG_RUNTIME_DIR; desktop_stop puts them back. The desktop's processes run in a session
# of their own, so a Ctrl+C in the terminal reaches the app (which quits in order) but
# not the X server under it; desktop_stop ends them.

DESKTOP_PIDS=()

desktop_wait() {  # desktop_wait <tenths of a second> <command...>
  local tries=$1; shift
  while ((tries-- > 0)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

desktop_start() {
  local bare=0
  [ "${1:-}" = --bare ] && bare=1
  DESKTOP_SAVED_ENV=$(declare -p DISPLAY HOME XDG_RUNTIME_DIR WAYLAND_DISPLAY \
    DBUS_SESSION_BUS_ADDRESS 2>/dev/null || true)
  DESKTOP_DIR=$(mktemp -d "${TMPDIR:-/tmp}/kibbo-desktop.XXXXXX")
  mkdir -p "$DESKTOP_DIR/home"
  export HOME="$DESKTOP_DIR/home"
  export XDG_RUNTIME_DIR="$DESKTOP_DIR/runtime"
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
  unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
  setsid Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp -noreset \
    9>"$DESKTOP_DIR/display" >"$DESKTOP_DIR/xvfb.log" 2>&1 &
  DESKTOP_PIDS+=($!)
  if ! desktop_wait 100 test -s "$DESKTOP_DIR/display"; then
    echo "desktop: Xvfb did not start" >&2; return 1
  fi
  export DISPLAY=":$(head -n1 "$DESKTOP_DIR/display")"
  desktop_wait 50 xdpyinfo || { echo "desktop: $DISPLAY does not answer" >&2; return 1; }
  [ $bare = 1 ] && return 0

  setsid openbox >"$DESKTOP_DIR/openbox.log" 2>&1 &
  DESKTOP_PIDS+=($!)
  desktop_wait 100 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    { echo "desktop: openbox did not start" >&2; return 1; }
  setsid xcompmgr >"$DESKTOP_DIR/xcompmgr.log" 2>&1 &
  DESKTOP_PIDS+=($!)
  setsid trayer --edge bottom --align right --widthtype request --height 32 --SetDockType true \
    --transparent false --tint 0x303030 >"$DESKTOP_DIR/trayer.log" 2>&1 &
  DESKTOP_PIDS+=($!)
  desktop_wait 100 xdotool search --classname trayer ||
    { echo "desktop: trayer did not start" >&2; return 1; }
  sleep 0.3  # xcompmgr has no readiness signal; it claims its selection at once
}

desktop_stop() {
  local i pid
  for ((i = ${#DESKTOP_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${DESKTOP_PIDS[$i]}
    kill -TERM "$pid" 2>/dev/null || continue
    desktop_wait 20 sh -c "! kill -0 $pid" || kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  DESKTOP_PIDS=()
  [ -n "${DESKTOP_DIR:-}" ] && rm -rf "$DESKTOP_DIR"
  DESKTOP_DIR=""
  if [ -n "${DESKTOP_SAVED_ENV+x}" ]; then
    unset DISPLAY XDG_RUNTIME_DIR WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
    eval "${DESKTOP_SAVED_ENV//declare -/declare -g}"  # globals, not locals of this function
    unset DESKTOP_SAVED_ENV
  fi
  return 0
}
