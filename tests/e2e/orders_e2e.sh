#!/usr/bin/env bash
# Custom orders end to end on a private test desktop (desktop.sh), against the reference
# service: signed in, the sidebar's invite card opens the form; three photos chosen in the
# file dialog are uploaded and the request is filed; a plan shows its payment QR code;
# kibbo-server pay-order marks it paid and the page moves on to the confirmation; the mine
# page lists the request; kibbo-server deliver-custom delivers a pet, the ready banner
# appears and "换它陪我" puts the new pet on the desktop.
# Environment as e2e.sh: KIBBO_BIN, KIBBO_E2E_APP, KIBBO_E2E_OUT. Every wait is bounded;
# every process started here is ended on exit. Clicks are at places in the library
# window (1200 × 760), relative to its top-left corner.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop.sh"
source "$here/e2e_lib.sh"

: "${KIBBO_BIN:?}" "${KIBBO_E2E_APP:?}"
out=${KIBBO_E2E_OUT:-$(mktemp -d)}/orders
mkdir -p "$out"
rm -f "$out/seq"
server_bin="$(dirname "$KIBBO_BIN")/kibbo-server"
pets_source="$(dirname "$KIBBO_BIN")/../share/kibbo/assets/pets"
[ -d "$pets_source" ] || pets_source="$here/../../assets/pets"

trap e2e_cleanup EXIT
api() { curl -sS --max-time 10 "$KIBBO_API_BASE$1" "${@:2}"; }
library() { xdotool search --onlyvisible --name '^Tovali$' | head -n1; }
tap() {  # tap <x> <y>: a click in the library window
  xdotool mousemove --window "$(library)" "$1" "$2" click 1
  sleep 0.4
}
shot() { import -window root "$out/$1.png"; }
request_status() {  # the status of the user's first request at the service
  api /api/kibbo/custom/requests -H "Authorization: Bearer $token" |
    sed -n 's/.*"status":"\([a-z_]*\)".*/\1/p' | head -n1
}

desktop_start || exit 1

echo "== the reference service and a signed-in user"
server_data="$out/server-data"
rm -rf "$server_data"; mkdir -p "$server_data"
check "the reference service starts" server_start "$server_data"
phone=13800138000
api /api/kibbo/sms/send -H 'Content-Type: application/json' -d "{\"phone\":\"$phone\"}" >/dev/null
code=$(sed -n "s/^sms $phone //p" "$server_data/sms.log" | tail -n1)
login=$(api /api/kibbo/auth/login -H 'Content-Type: application/json' \
  -d "{\"phone\":\"$phone\",\"code\":\"$code\",\"device_id\":\"8d3c1a52-4a3b-4c1d-9e2f-0123456789ab\",\"device_name\":\"e2e\"}")
token=$(printf '%s' "$login" | sed -n 's/.*"token":"\([0-9a-f]*\)".*/\1/p')
user=$(printf '%s' "$login" | sed -n 's/.*"user":\({[^}]*}\).*/\1/p')
check "signed in with the code from the text message" test -n "$token" -a -n "$user"
mkdir -p "$(data_folder)"
printf '{"schema":1,"token":"%s","user":%s}' "$token" "$user" >"$(data_folder)/account.json"
chmod 600 "$(data_folder)/account.json"

photos="$out/photos"
rm -rf "$photos"; mkdir -p "$photos"
convert -size 1600x1200 gradient:orange-brown "$photos/a.jpg"
convert -size 800x1000 plasma:fractal "$photos/b.jpg"
convert -size 640x640 xc:skyblue -fill white -draw "circle 320,320 320,100" "$photos/c.png"

echo "== the form"
app_start "$KIBBO_E2E_APP"
check "the library window opens by itself (no pet yet)" wait_for 300 visible Tovali
sleep 1
tap 48 716  # the invite card's arrow
sleep 0.6
tap 591 590  # the form's add tile
check "the invite card opens the form, whose add tile opens the photo dialog" \
  wait_for 50 visible "Open.*"
xdotool type --delay 15 "$photos/"; xdotool key Return; sleep 0.7
xdotool type --delay 15 '"a.jpg" "b.jpg" "c.png"'; xdotool key Return
check "the dialog closes" wait_for 50 sh -c '! xdotool search --onlyvisible --name "^Open" >/dev/null 2>&1'
sleep 2
tap 591 220  # the name field
xdotool type --delay 30 "Mimi"
sleep 0.5
shot form
xdotool mousemove --window "$(library)" 591 480
for _ in $(seq 15); do xdotool click 5; done
sleep 0.5
tap 591 711  # "下一步" at the end of the page
# The service files a request only with keys of photos this user uploaded.
check "the photos are uploaded and the request filed" wait_for 150 logged "kibbo.custom: request 1 filed"

echo "== plans and payment"
sleep 1.5
shot plans
tap 599 360  # the second plan's card
tap 599 720  # "创建宠物"
check "an order is made for the chosen plan" wait_for 100 logged "kibbo.custom: request 1 ordered with plan pro"
check "the request waits for payment" test "$(request_status)" = pending_payment
sleep 1
shot payment
check "the payment page shows a QR code of the order's address" \
  sh -c "zbarimg --raw -q '$out/payment.png' 2>/dev/null | grep -q '/pay/KB'"
order_no=$(api /api/kibbo/custom/requests -H "Authorization: Bearer $token" |
  sed -n 's/.*"order_no":"\([0-9A-Za-z]*\)".*/\1/p' | head -n1)
check "kibbo-server pay-order marks it paid" "$server_bin" pay-order "$order_no" --data "$server_data"
check "the page moves on to the confirmation within 2 s" wait_for 25 logged "kibbo.custom: request 1 paid"
sleep 0.5
shot submitted
tap 599 335  # "查看我的定制"
sleep 1.5
shot mine
check "the request is paid at the service" test "$(request_status)" = paid

echo "== delivery"
check "deliver-custom gives the request the ragdoll's package" \
  "$server_bin" deliver-custom --phone "$phone" --request 1 --name 咪咪 \
  --folder "$pets_source/builtin-ragdoll" --data "$server_data"
check "the mine page's reload fetches the delivered pet" wait_for 450 logged "kibbo.install: custom-r1 installed"
sleep 2
shot ready
tap 1036 88  # "换它陪我" on the ready banner
check "the new pet becomes the companion" wait_for 100 \
  grep -q '"currentPetId":"custom-r1"' "$(data_folder)/settings.json"
check "the pet window shows it" wait_for 300 visible "kibbo pet"
shot adopted
check "kibbo ends cleanly" app_stop

e2e_end
echo "all custom order checks passed"
