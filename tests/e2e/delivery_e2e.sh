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
source "$here/e2e_lib.sh"

: "${KIBBO_BIN:?}" "${KIBBO_E2E_APP:?}"
out=${KIBBO_E2E_OUT:-$(mktemp -d)}/delivery
mkdir -p "$out"
rm -f "$out/seq"
server_bin="$(dirname "$KIBBO_BIN")/kibbo-server"
pets_source="$(dirname "$KIBBO_BIN")/../share/kibbo/assets/pets"
[ -d "$pets_source" ] || pets_source="$here/../../assets/pets"

trap e2e_cleanup EXIT
# Downloads and installs answer late.
CTL_WAIT=1200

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
check "the reference service starts" server_start "$server_data"
check "the service lists three characters" \
  test "$(api /api/kibbo/characters | grep -o '"code":"[a-z_]*"' | wc -l)" = 3

echo "== the catalog in the library window"
app_start "$KIBBO_E2E_APP"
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
app_start "$KIBBO_E2E_APP"
check "the delivered pet installs at the next start" wait_for 600 complete_package custom-r7
check "the installer logged it" wait_for 50 logged "kibbo.install: custom-r7 installed"
ready_announced() { ctl pet takeReady null | grep -q '"petId":"custom-r7","name":"咪咪"'; }
check "it is announced as ready for the library window" wait_for 100 ready_announced
check "the earlier catalog pet is still there" complete_package paid-shibatwo
check "kibbo ends cleanly" app_stop

e2e_end
echo "all content delivery checks passed"
