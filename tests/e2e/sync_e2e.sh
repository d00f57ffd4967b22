#!/usr/bin/env bash
# Cloud sync end to end: two installations (two data folders) signed in to one account
# of one reference service. What the first adopts and chooses reaches the second; changes
# made on both while the service is away meet after both synced.
# Environment: KIBBO_E2E_APP (the application with the line control of e2e_control.h),
# KIBBO_BIN (bin/kibbo, beside kibbo-server), KIBBO_E2E_OUT (a folder for logs).
# Every wait is bounded; every process started here is ended on exit.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop.sh"
source "$here/e2e_lib.sh"

: "${KIBBO_E2E_APP:?}" "${KIBBO_BIN:?}"
out=${KIBBO_E2E_OUT:-$(mktemp -d)}
mkdir -p "$out"
# Two applications here, each with its own control: APP_PID by installation.
unset APP_PID
declare -A APP_PID=()

cleanup() {
  exec 7>&- 8>&- 2>/dev/null
  kill -CONT "$SERVER_PID" 2>/dev/null
  for pid in "${APP_PID[@]}" $SERVER_PID; do
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  desktop_stop
}
trap cleanup EXIT


# --- two installations, each with its own HOME and its own line control ---------------
fd_of() { [ "$1" = a ] && echo 7 || echo 8; }
home_of() { echo "$out/home-$1"; }
data_of() { echo "$(home_of "$1")/Library/Application Support/com.kibbo/kibbo"; }

app_start() {  # app_start <a|b>
  local who=$1
  rm -f "$out/ctl-$who.in"; mkfifo "$out/ctl-$who.in"; : >"$out/ctl-$who.out"
  rm -rf "$(home_of "$who")"; mkdir -p "$(home_of "$who")"
  HOME=$(home_of "$who") "$KIBBO_E2E_APP" <"$out/ctl-$who.in" >"$out/ctl-$who.out" \
    2>"$out/app-$who.err" &
  APP_PID[$who]=$!
  eval "exec $(fd_of "$who")>\"\$out/ctl-\$who.in\""
}

ctl() {  # ctl <a|b> <command...>: the answer's lines without their tag; waits CTL_WAIT tenths
  local who=$1; shift
  local seq=$(($(cat "$out/seq-$who" 2>/dev/null || echo 0) + 1))
  echo "$seq" >"$out/seq-$who"
  echo "$seq $*" >&"$(fd_of "$who")" || return 1
  if ! desktop_wait "${CTL_WAIT:-100}" grep -q "^$seq end\$" "$out/ctl-$who.out"; then
    echo "ctl $who: no answer to '$*'" >&2; return 1
  fi
  sed -n "s/^$seq //p" "$out/ctl-$who.out" | grep -v '^end$'
}

app_stop() {  # app_stop <a|b>: SIGTERM; true when it ends with 0 within 5 s
  local who=$1 pid=${APP_PID[$1]} status
  kill -TERM "$pid" 2>/dev/null
  if desktop_wait 50 sh -c "! kill -0 $pid"; then
    wait "$pid"; status=$?
  else
    kill -KILL "$pid"; wait "$pid" 2>/dev/null; status=124
  fi
  eval "exec $(fd_of "$who")>&-"
  unset "APP_PID[$who]"
  if [ "$status" != 0 ]; then
    echo "  $who: exit status $status; the end of its log:" >&2; tail -25 "$out/app-$who.err" >&2
  fi
  [ "$status" = 0 ]
}

# replied <a|b> <text in the reply> <method> [json]: a call on "kibbo/pet" as the library
# window makes it, answered with a reply that holds the text.
replied() {
  local who=$1 want=$2; shift 2
  ctl "$who" pet "$@" | grep -q "^reply .*$want"
}
state_of() { ctl "$1" pet getState | sed -n 's/^reply //p'; }
voices_of() { ctl "$1" pet getVoices | sed -n 's/^reply //p'; }
current_is() { state_of "$1" | grep -q "\"currentPetId\":\"$2\""; }
same_state() { local a b; a=$(state_of a); b=$(state_of b); [ -n "$a" ] && [ "$a" = "$b" ]; }
same_voices() { local a b; a=$(voices_of a); b=$(voices_of b); [ -n "$a" ] && [ "$a" = "$b" ]; }
# A character's care values: intimacy and today's count alike, satiety and health within 1
# (the record a device took over is advanced to its own minute).
care_of() {  # care_of <a|b> <pet id>
  python3 - "$(data_of "$1")/stats.json" "$2" <<'PY'
import json, sys
record = json.load(open(sys.argv[1]))["pets"][sys.argv[2]]
print(round(record["intimacy"]), record["satiety"], record["health"], record["todayInteractions"])
PY
}
same_care() {  # same_care <pet id>
  local a b; a=$(care_of a "$1" 2>/dev/null); b=$(care_of b "$1" 2>/dev/null)
  [ -n "$a" ] && [ -n "$b" ] && awk -v a="$a" -v b="$b" 'BEGIN {
    split(a, x, " "); split(b, y, " ")
    d1 = x[2] - y[2]; d2 = x[3] - y[3]
    exit !(x[1] == y[1] && x[4] == y[4] && d1 * d1 <= 1 && d2 * d2 <= 1) }'
}
meta_of() { cat "$(data_of "$1")/sync_meta.json" 2>/dev/null; }

sign_in() {  # sign_in <a|b>: asks for a code (the service allows one a minute) and uses it
  local who=$1 phone=13800138000 code tries
  for ((tries = 0; tries < 20; tries++)); do
    ctl "$who" pet sendSms "{\"phone\":\"$phone\"}" | grep -q '"ok":true' && break
    sleep 5
  done
  code=$(sed -n "s/^sms $phone //p" "$server_data/sms.log" | tail -n1)
  replied "$who" '"ok":true' login \
    "{\"phone\":\"$phone\",\"code\":\"$code\"}"
}
# A sync that brings another current pet waits for its clip to be prepared.
sync_ok() { CTL_WAIT=1200 replied "$1" '"ok":true' syncNow; }
sync_fails() { CTL_WAIT=300 replied "$1" '"ok":false' syncNow; }
adopts() { CTL_WAIT=1200 replied "$1" '"ok":true' adopt "{\"petId\":\"$2\"}"; }
three_engines() { [ "$(ctl "$1" windows 2>/dev/null | wc -l)" = 3 ]; }
has_version() { meta_of "$1" | grep -q '"version":[1-9]'; }
a_kept_its_change() {
  grep -q '"builtin-ragdoll":"off"' "$(data_of a)/voice.json" && [ "$(meta_of a)" = "$meta_before" ]
}
both_adopted() {
  state_of b | grep -q '"adoptedPetIds":\["builtin-ragdoll","builtin-shiba"\]'
}

desktop_start || exit 1
server_data="$out/server-data"
rm -rf "$server_data"; mkdir -p "$server_data"
check "the reference service starts" server_start "$server_data"

echo "== the first installation adopts, chooses a voice, plays and syncs"
app_start a
app_start b
check "a starts with the library window open" wait_for 300 three_engines a
check "b starts with the library window open" wait_for 300 three_engines b
check "a signs in with a texted code" sign_in a
check "a adopts the cat" adopts a builtin-ragdoll
check "a chooses the cat's voice" \
  replied a '{"builtin-ragdoll":"nuonuo"}' chooseVoice '{"petId":"builtin-ragdoll","voice":"nuonuo"}'
ctl a hudaction feed >/dev/null
ctl a hudaction play >/dev/null
check "a syncs" sync_ok a
check "a's sync is kept with its version" has_version a

echo "== the second installation signs in to the same account and syncs"
check "b signs in (after the service's minute between codes)" sign_in b
check "b syncs" sync_ok b
check "b shows the same current pet" wait_for 1200 current_is b builtin-ragdoll
check "b has the same adopted list and current pet" same_state
check "b has the same voice choice" same_voices
check "b has the same care values" same_care builtin-ragdoll
echo "  a: $(state_of a) $(voices_of a) care $(care_of a builtin-ragdoll)"
echo "  b: $(state_of b) $(voices_of b) care $(care_of b builtin-ragdoll)"

echo "== changes on both sides while the service is away"
kill -STOP "$SERVER_PID"
check "a mutes the cat" \
  replied a '{"builtin-ragdoll":"off"}' chooseVoice '{"petId":"builtin-ragdoll","voice":null}'
check "b adopts the shiba" adopts b builtin-shiba
ctl b hudaction feed >/dev/null
meta_before=$(meta_of a)
check "a's sync fails while the service is away" sync_fails a
check "and keeps a's change and its sync state" a_kept_its_change
kill -CONT "$SERVER_PID"

echo "== both sync again"
check "a syncs" sync_ok a
check "b syncs" sync_ok b
check "a syncs once more" sync_ok a
check "a shows b's new companion" wait_for 1200 current_is a builtin-shiba
check "both hold the same adopted list and current pet" same_state
check "both hold a's muted cat" same_voices
check "both show the same care values for the shiba" same_care builtin-shiba
check "and for the cat" same_care builtin-ragdoll
check "nothing was lost: both pets adopted" both_adopted
echo "  a: $(state_of a) $(voices_of a)"
echo "  b: $(state_of b) $(voices_of b)"

check "a ends cleanly" app_stop a
check "b ends cleanly" app_stop b
check "no sanitizer report" sh -c "! grep -l 'Sanitizer' '$out'/app-*.err"
echo "logs: $out"
[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all sync checks passed"
