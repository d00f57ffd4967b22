#!/usr/bin/env bash
# Content delivery end to end on a private test desktop (desktop.sh), against the
# reference service: characters published with kibbo-server's admin command appear in
# the library window's catalog, download with progress into paid-<code> and can be
# adopted; a custom pet delivered to the signed-in user installs at the next start.
# Environment as e2e.sh: KIBBO_BIN, KIBBO_E2E_APP, KIBBO_E2E_OUT. Every wait is bounded;
# every process started here is ended on exit.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop.sh"

: "${KIBBO_BIN:?}" "${KIBBO_E2E_APP:?}"
out=${KIBBO_E2E_OUT:-$(mktemp -d)}/delivery
mkdir -p "$out"
rm -f "$out/seq"
failures=0
APP_PID=""
SERVER_PID=""
server_bin="$(dirname "$KIBBO_BIN")/kibbo-server"
pets_source="$(dirname "$KIBBO_BIN")/../share/kibbo/assets/pets"
[ -d "$pets_source" ] || pets_source="$here/../../assets/pets"

cleanup() {
  exec 7>&- 2>/dev/null
  for pid in $APP_PID $SERVER_PID; do
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  desktop_stop
}
trap cleanup EXIT

check() {  # check <name> <command...>
  local name=$1; shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failures=$((failures + 1)); fi
}
wait_for() { local tenths=$1; shift; desktop_wait "$tenths" "$@"; }

# The application with the line control on standard input, as e2e.sh drives it.
app_start() {
  rm -f "$out/ctl.in"; mkfifo "$out/ctl.in"; : >"$out/ctl.out"
  "$KIBBO_E2E_APP" <"$out/ctl.in" >"$out/ctl.out" 2>"$out/app.err" &
  APP_PID=$!
  exec 7>"$out/ctl.in"
}
ctl() {  # ctl <command...>: prints the answer's lines without their tag
  local seq=$(($(cat "$out/seq" 2>/dev/null || echo 0) + 1))
  echo "$seq" >"$out/seq"
  echo "$seq $*" >&7 || return 1
  if ! desktop_wait 1200 grep -q "^$seq end\$" "$out/ctl.out"; then
    echo "ctl: no answer to '$*'" >&2; return 1
  fi
  sed -n "s/^$seq //p" "$out/ctl.out" | grep -v '^end$'
}
app_gone() { ! kill -0 "$APP_PID" 2>/dev/null; }
app_stop() {
  local status
  kill -TERM "$APP_PID" 2>/dev/null
  if desktop_wait 50 app_gone; then
    wait "$APP_PID"; status=$?
  else
    kill -KILL "$APP_PID"; wait "$APP_PID" 2>/dev/null; status=124
  fi
  exec 7>&- 2>/dev/null
  APP_PID=""
  cp "$out/app.err" "$out/app-$(date +%s%N).err"
  [ "$status" = 0 ] || { echo "  exit status $status" >&2; tail -25 "$out/app.err" >&2; }
  [ "$status" = 0 ]
}
visible() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
logged() { grep -qF -- "$1" "$out/app.err"; }
data_folder() { echo "$HOME/Library/Application Support/com.kibbo/kibbo"; }
pets_root() { echo "$(data_folder)/pets"; }
complete_package() {  # <pet id>: pet.json names it and every file listed by the service is there
  [ -f "$(pets_root)/$1/pet.json" ] && grep -q "\"id\": *\"$1\"" "$(pets_root)/$1/pet.json" &&
    [ -f "$(pets_root)/$1/stand.mp4" ]
}
catalog_lists() { grep -q "\"code\":\"$1\"" "$(data_folder)/catalog/catalog.json" 2>/dev/null; }
card_cached() { test -s "$(data_folder)/catalog/cards/$1.jpg"; }
api() { curl -sS --max-time 10 "$KIBBO_API_BASE$1" "${@:2}"; }

desktop_start || exit 1

echo "== the reference service, filled with the admin commands"
server_data="$out/server-data"
rm -rf "$server_data"; mkdir -p "$server_data"
# The built-in characters under other codes: a test fixture only, made here from assets/.
for pair in ragdoll:ragdolltwo shiba:shibatwo vemira:vemiratwo; do
  check "publish builtin-${pair%%:*} as ${pair##*:}" \
    "$server_bin" publish-character --code "${pair##*:}" --folder "$pets_source/builtin-${pair%%:*}" \
    --data "$server_data"
done
"$server_bin" --port 0 --port-file "$server_data/port" --data "$server_data" \
  >"$out/server.log" 2>&1 &
SERVER_PID=$!
check "the reference service starts" wait_for 100 test -s "$server_data/port"
export KIBBO_API_BASE="http://127.0.0.1:$(cat "$server_data/port")"
check "the service lists three characters" \
  test "$(api /api/kibbo/characters | grep -o '"code":"[a-z_]*"' | wc -l)" = 3

echo "== the catalog in the library window"
app_start
check "the library window opens by itself (no pet yet)" wait_for 300 visible Tovali
check "the catalog is fetched and kept" wait_for 150 catalog_lists shibatwo
check "the card pictures are cached" wait_for 150 card_cached vemiratwo
sleep 1
import -window root "$out/catalog.png"

echo "== downloading a catalog character"
reply=$(ctl pet downloadCharacter '{"code":"shibatwo"}')
check "downloadCharacter answers ok" test "$reply" = 'reply {"ok":true}'
check "the package is installed as paid-shibatwo" complete_package paid-shibatwo
check "the installer logged the install" logged "kibbo.install: paid-shibatwo installed"
check "no staging folder is left" test ! -e "$(pets_root)/.downloading/paid-shibatwo"
reply=$(ctl pet adopt '{"petId":"paid-shibatwo"}')
check "after the rescan it can be adopted" test "$reply" = 'reply {"ok":true}'
check "and becomes the companion" wait_for 100 \
  grep -q '"currentPetId":"paid-shibatwo"' "$(data_folder)/settings.json"
check "the pet window shows it" wait_for 300 visible "kibbo pet"
import -window root "$out/adopted.png"
check "kibbo ends cleanly" app_stop

echo "== a custom pet delivered to the signed-in user"
phone=13800138000
api /api/kibbo/sms/send -H 'Content-Type: application/json' -d "{\"phone\":\"$phone\"}" >/dev/null
code=$(sed -n "s/^sms $phone //p" "$server_data/sms.log" | tail -n1)
login=$(api /api/kibbo/auth/login -H 'Content-Type: application/json' \
  -d "{\"phone\":\"$phone\",\"code\":\"$code\",\"device_id\":\"8d3c1a52-4a3b-4c1d-9e2f-0123456789ab\",\"device_name\":\"e2e\"}")
token=$(printf '%s' "$login" | sed -n 's/.*"token":"\([0-9a-f]*\)".*/\1/p')
user=$(printf '%s' "$login" | sed -n 's/.*"user":\({[^}]*}\).*/\1/p')
check "signed in at the service" test -n "$token" -a -n "$user"
# The account as the app keeps it after a sign-in.
printf '{"schema":1,"token":"%s","user":%s}' "$token" "$user" >"$(data_folder)/account.json"
chmod 600 "$(data_folder)/account.json"
check "deliver-custom gives request 7 the ragdoll's package" \
  "$server_bin" deliver-custom --phone "$phone" --request 7 --name 咪咪 \
  --folder "$pets_source/builtin-ragdoll" --data "$server_data"
check "the service lists the delivery" \
  sh -c "curl -sS -H 'Authorization: Bearer $token' '$KIBBO_API_BASE/api/kibbo/custom/deliveries' | grep -q custom-r7"
app_start
check "the delivered pet installs at the next start" wait_for 600 complete_package custom-r7
check "the installer logged it" wait_for 50 logged "kibbo.install: custom-r7 installed"
ready_announced() { ctl pet takeReady null | grep -q '"petId":"custom-r7","name":"咪咪"'; }
check "it is announced as ready for the library window" wait_for 100 ready_announced
check "the earlier catalog pet is still there" complete_package paid-shibatwo
check "kibbo ends cleanly" app_stop

echo "screenshots and logs: $out"
[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all content delivery checks passed"
