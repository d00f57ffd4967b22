# Shared by the playback scripts: BUILD_DIR from the first argument, a private test
# desktop (tests/e2e/desktop.sh) with a compositor, and the app's settings naming PET as
# the adopted, current pet. Source it with the script's arguments, then start the app as
# app_start; the EXIT trap ends the app and the desktop.
#   source "$(dirname "$0")/app_desktop.sh" BUILD_DIR PET
build=$(cd "${1:?usage: $(basename "$0") BUILD_DIR ...}" && pwd)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tests/e2e/desktop.sh"
app=""
app_stop() {
  [ -n "$app" ] && kill -TERM "$app" 2>/dev/null && wait "$app" 2>/dev/null
  app=""
}
trap 'app_stop; desktop_stop' EXIT
desktop_start
data="$HOME/Library/Application Support/com.kibbo/kibbo"
mkdir -p "$data"
printf '{"schema":1,"currentPetId":"%s","adoptedPetIds":["%s"]}' "$2" "$2" >"$data/settings.json"
app_start() {  # app_start: the app in the background, its stderr in $DESKTOP_DIR/app.err
  "$build/bin/kibbo" 2>>"$DESKTOP_DIR/app.err" &
  app=$!
}
