#!/usr/bin/env bash
# The Debian packages as a user gets them: built from a Release tree, checked by lintian,
# installed into a throw-away root (never onto this machine), and run from there.
# Environment: KIBBO_SOURCE_DIR, KIBBO_PACKAGE_BUILD (the Release tree, reused between
# runs), KIBBO_PACKAGE_OUT (logs and screenshots).
set -uo pipefail
: "${KIBBO_SOURCE_DIR:?}" "${KIBBO_PACKAGE_BUILD:?}"
out=${KIBBO_PACKAGE_OUT:-$(mktemp -d)}
mkdir -p "$out"
source "$KIBBO_SOURCE_DIR/tests/e2e/desktop.sh"
# The sanitizers' settings of ./test mean nothing to a Release build.
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
failures=0
root=""
APP_PID=""
SERVER_PID=""
cleanup() {
  for pid in $APP_PID $SERVER_PID; do
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  desktop_stop
  [ -n "$root" ] && rm -rf "$root"
}
trap cleanup EXIT
check() {  # check <name> <command...>
  local name=$1; shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failures=$((failures + 1)); fi
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

echo "== build"
started=$(now_ms)
cmake -S "$KIBBO_SOURCE_DIR" -B "$KIBBO_PACKAGE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKIBBO_TESTS=OFF >"$out/configure.log" 2>&1 || { tail -20 "$out/configure.log"; exit 1; }
cmake --build "$KIBBO_PACKAGE_BUILD" >"$out/build.log" 2>&1 || { tail -30 "$out/build.log"; exit 1; }
rm -f "$KIBBO_PACKAGE_BUILD"/packages/*.deb
cpack --config "$KIBBO_PACKAGE_BUILD/CPackConfig.cmake" >"$out/cpack.log" 2>&1 ||
  { tail -30 "$out/cpack.log"; exit 1; }
echo "  build and cpack: $(($(now_ms) - started)) ms"
version=$(sed -n 's/^project(kibbo VERSION \([0-9.]*\).*/\1/p' "$KIBBO_SOURCE_DIR/CMakeLists.txt")
app_deb="$KIBBO_PACKAGE_BUILD/packages/kibbo_${version}_amd64.deb"
server_deb="$KIBBO_PACKAGE_BUILD/packages/kibbo-server_${version}_amd64.deb"
check "kibbo_${version}_amd64.deb is built" test -f "$app_deb"
check "kibbo-server_${version}_amd64.deb is built" test -f "$server_deb"
[ -f "$app_deb" ] && [ -f "$server_deb" ] || exit 1
depends=$(dpkg-deb -f "$app_deb" Depends)
echo "  kibbo depends on: $depends"
check "the app's dependencies come from its libraries (Qt, FFmpeg, LZ4)" \
  sh -c "echo '$depends' | grep -q libqt6widgets6 && echo '$depends' | grep -q libavcodec &&
         echo '$depends' | grep -q liblz4"
check "the service's dependencies come from its libraries (SOCI)" \
  sh -c "dpkg-deb -f '$server_deb' Depends | grep -q libsoci"
check "this machine can satisfy both packages' dependencies" \
  sh -c "apt-get -s -q install '$app_deb' '$server_deb' >'$out/apt-simulate.log' 2>&1"

echo "== lintian"
started=$(now_ms)
lintian --fail-on error --tag-display-limit 0 "$app_deb" "$server_deb" >"$out/lintian.log" 2>&1
lintian_status=$?
echo "  lintian: $(grep -c '^E:' "$out/lintian.log") errors, $(grep -c '^W:' "$out/lintian.log") warnings, $(grep -c '^[IP]:' "$out/lintian.log") notes ($(($(now_ms) - started)) ms)"
grep '^[EW]:' "$out/lintian.log" | sed 's/^/  /'
check "lintian finds no error" test "$lintian_status" = 0

echo "== installed into a throw-away root"
root=$(mktemp -d "${TMPDIR:-/tmp}/kibbo-root.XXXXXX")
admin="$root/var/lib/dpkg"
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
: >"$admin/status"
: >"$admin/available"
# The root holds no dependencies: they are this machine's (checked above). The app's
# package has no maintainer scripts, so nothing runs outside the root.
dpkg_root() {
  dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless \
    --log=/dev/null "$@"
}
check "the app's package has no maintainer scripts" \
  sh -c "! dpkg-deb --ctrl-tarfile '$app_deb' | tar -t | grep -Eq 'inst|rm$'"
dpkg_root -i "$app_deb" >"$out/dpkg-install.log" 2>&1
check "dpkg installs the app's package" test $? = 0
# The service's package runs its scripts (a system user, systemd) on real installs only.
mkdir -p "$root/server"
dpkg-deb -x "$server_deb" "$root/server"
bin="$root/usr/bin"

check "kibbo --version answers without a display" \
  sh -c "env -u DISPLAY -u WAYLAND_DISPLAY '$bin/kibbo' --version >'$out/version.txt' &&
         test \"\$(cat '$out/version.txt')\" = 'kibbo $version'"
check "kibbo --help prints its usage" \
  sh -c "env -u DISPLAY -u WAYLAND_DISPLAY '$bin/kibbo' --help | grep -q '^usage: kibbo'"
seethru_used() {  # <program>: the libseethru the loader picks for it
  ldd "$1" | sed -n 's/^\s*libseethru.so.1 => \(\S*\) .*/\1/p' | xargs -r realpath
}
for program in kibbo kibmat; do
  check "the installed $program loads libseethru from the package's own folder" \
    test "$(seethru_used "$bin/$program")" = "$root/usr/lib/kibbo/lib/libseethru.so.1.0.6"
done
pets=("$root/usr/share/kibbo/assets/pets"/builtin-*)
"$bin/kibbo-pet" validate "${pets[@]}" >"$out/validate.txt" 2>&1
check "kibbo-pet validate passes the installed built-in pets" \
  sh -c "test \$(grep -c ' complete\$' '$out/validate.txt') = ${#pets[@]}"
HOME="$out/list-home" "$bin/kibbo-pet" list >"$out/list.txt" 2>&1
check "the installed kibbo-pet finds the built-in pets under /usr/share/kibbo/assets" \
  grep -q "builtin-shiba.*$root/usr/bin/../share/kibbo/assets/pets/builtin-shiba" "$out/list.txt"
check "kibmat runs" sh -c "'$bin/kibmat' 2>&1 | grep -q '^usage: kibmat'"
for page in kibbo kibbo-pet kibmat; do
  check "man page of $page" test -s "$root/usr/share/man/man1/$page.1.gz"
done
check "man page of kibbo-server" test -s "$root/server/usr/share/man/man1/kibbo-server.1.gz"
check "man renders the pages without a warning" sh -c "! for p in '$root'/usr/share/man/man1/*.gz \
  '$root'/server/usr/share/man/man1/*.gz; do LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l \"\$p\" 2>&1 >/dev/null; done | grep -q ."
check "icons in the hicolor theme" test -f "$root/usr/share/icons/hicolor/256x256/apps/kibbo.png"
desktop="$root/usr/share/applications/com.kibbo.kibbo.desktop"
metainfo="$root/usr/share/metainfo/com.kibbo.kibbo.metainfo.xml"
check "desktop-file-validate passes the menu entry" desktop-file-validate "$desktop"
check "appstreamcli validate passes the metainfo" \
  sh -c "appstreamcli validate --no-net '$metainfo' >'$out/appstream.log' 2>&1 || { cat '$out/appstream.log'; false; }"

echo "== the installed app on the test desktop"
desktop_start || exit 1
data="$HOME/Library/Application Support/com.kibbo/kibbo"
mkdir -p "$data"
printf '{"schema":1,"currentPetId":"builtin-shiba","adoptedPetIds":["builtin-shiba"]}' >"$data/settings.json"
printf '{"enabled":true}' >"$data/autostart.json"
import -window root "$out/below.png"
# No service: the app works offline; it must not reach a real one from a test.
KIBBO_API_BASE=http://127.0.0.1:9 "$bin/kibbo" >"$out/app.out" 2>"$out/app.err" &
APP_PID=$!
pet_window() { xdotool search --onlyvisible --name '^kibbo pet$' 2>/dev/null | head -n1; }
# The pet's square of the screen differs from the desktop below it in many pixels.
pet_drawn() {
  local id geometry n
  id=$(pet_window)
  [ -n "$id" ] || return 1
  geometry=$(xdotool getwindowgeometry "$id" |
    sed -n 's/^ *Position: \([0-9]*\),\([0-9]*\).*/+\1+\2/p; s/^ *Geometry: \([0-9x]*\).*/\1/p' |
    tac | tr -d '\n')
  import -window root "$out/poll.png" 2>/dev/null || return 1
  convert "$out/poll.png" -crop "$geometry" +repage "$out/poll-pet.png"
  convert "$out/below.png" -crop "$geometry" +repage "$out/below-pet.png"
  n=$(compare -metric AE -fuzz 10% "$out/poll-pet.png" "$out/below-pet.png" null: 2>&1)
  awk -v n="$n" 'BEGIN { exit !(n + 0 > 2000) }'
}
started=$(now_ms)
check "the installed app draws the remembered pet" desktop_wait 900 pet_drawn
echo "  start to the pet on screen: $(($(now_ms) - started)) ms"
cp "$out/poll.png" "$out/pet.png" 2>/dev/null
entry="$HOME/.config/autostart/kibbo.desktop"
check "the login item starts the installed executable" \
  grep -qxF "Exec=\"$bin/kibbo\"" "$entry"
kill -TERM "$APP_PID"
desktop_wait 50 sh -c "! kill -0 $APP_PID"
wait "$APP_PID"
status=$?
APP_PID=""
check "the installed app ends cleanly" test "$status" = 0
[ "$status" = 0 ] || tail -20 "$out/app.err"

echo "== removing the package"
find "$data" -type f | sort >"$out/data-before.txt"
check "the app filled its data folder" test "$(wc -l <"$out/data-before.txt")" -ge 3
dpkg_root --purge kibbo >"$out/dpkg-purge.log" 2>&1
check "dpkg removes the app's package" test $? = 0
check "its files are gone" test ! -e "$bin/kibbo" -a ! -e "$root/usr/share/kibbo"
find "$data" -type f | sort >"$out/data-after.txt"
check "the user's data folder stays as it was" cmp -s "$out/data-before.txt" "$out/data-after.txt"
check "maintainer scripts never touch a home folder" \
  sh -c "! dpkg-deb --ctrl-tarfile '$server_deb' | tar -xO --wildcards './*inst' './*rm' |
         grep -Eq 'HOME|/home|/root|~'"
desktop_stop

echo "== the service's package"
srv="$root/server"
check "a systemd unit" test -f "$srv/usr/lib/systemd/system/kibbo-server.service"
check "the unit runs it as its own user with its state in /var/lib/kibbo-server" sh -c \
  "grep -qx 'User=kibbo-server' '$srv/usr/lib/systemd/system/kibbo-server.service' &&
   grep -qx 'StateDirectory=kibbo-server' '$srv/usr/lib/systemd/system/kibbo-server.service' &&
   grep -q -- '--data /var/lib/kibbo-server' '$srv/usr/lib/systemd/system/kibbo-server.service'"
check "the environment file is a configuration file, root's alone" sh -c \
  "dpkg-deb --ctrl-tarfile '$server_deb' | tar -xO ./conffiles | grep -qx /etc/default/kibbo-server &&
   test \"\$(stat -c %a '$srv/etc/default/kibbo-server')\" = 600"
check "postinst creates the system user" sh -c \
  "dpkg-deb --ctrl-tarfile '$server_deb' | tar -xO ./postinst | grep -q 'adduser --system'"
check "the hosting guide ships with it" test -s "$srv/usr/share/doc/kibbo-server/hosting.md"
# The installed service on SQLite, its database URL from the environment.
mkdir -p "$out/server-data"
rm -f "$out/server-data/port"
KIBBO_SERVER_DB="sqlite3:$out/server-data/env.db" "$srv/usr/bin/kibbo-server" --port 0 \
  --port-file "$out/server-data/port" --data "$out/server-data" >"$out/server.log" 2>&1 &
SERVER_PID=$!
check "the installed kibbo-server listens" desktop_wait 100 test -s "$out/server-data/port"
check "on the database the environment names" test -f "$out/server-data/env.db"
kill -TERM "$SERVER_PID"
wait "$SERVER_PID"
status=$?
SERVER_PID=""
check "and stops in order" test "$status" = 0

echo "== $failures failures"
[ "$failures" = 0 ]
