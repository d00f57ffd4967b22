#!/bin/bash
# kibbo_pet_test.sh TOOL: runs kibbo-pet on small package folders and compares what it
# prints and how it exits.
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# package FOLDER PET_JSON [FILE...]: a package folder with that pet.json and empty files.
package() {
    local folder=$work/$1 json=$2
    shift 2
    mkdir -p "$folder"
    printf '%s' "$json" >"$folder/pet.json"
    for f in "$@"; do : >"$folder/$f"; done
}

pet() {  # pet ID ORIGIN
    printf '{"schema":1,"id":"%s","name":"N","species":"dog","origin":"%s","cover":"cover.png","actions":["stand","walk"]}' "$1" "$2"
}

# expect NAME STATUS EXPECTED_OUTPUT COMMAND...
expect() {
    local name=$1 status=$2 expected=$3
    shift 3
    local output actual
    output=$("$@" 2>"$work/stderr")
    actual=$?
    if [[ "$output" != "$expected" || $actual -ne $status ]]; then
        echo "FAIL $name: exit $actual (want $status)"
        echo "--- got";  printf '%s\n' "$output"
        echo "--- want"; printf '%s\n' "$expected"
        echo "--- stderr"; cat "$work/stderr"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

package complete "$(pet shiba builtin)" cover.png stand.mp4 walk.mp4
package incomplete "$(pet ragdoll custom)" stand.mp4
package bad-schema '{"schema":2}'
package not-json '{"schema":1,'
mkdir -p "$work/no-pet-json"
printf '{"schema":1}' >"$work/outside.json"
mkdir -p "$work/linked-out" && ln -s "$work/outside.json" "$work/linked-out/pet.json"

expect complete 0 "ok shiba complete" "$tool" validate "$work/complete"
expect incomplete-names-the-missing-files 0 "ok ragdoll incomplete: cover.png, walk.mp4" \
    "$tool" validate "$work/incomplete"
expect format-error-is-the-parsers-message 1 "error: pet.json schema must be 1" \
    "$tool" validate "$work/bad-schema"
expect link-out-of-the-package 1 "error: pet.json leads outside the package folder" \
    "$tool" validate "$work/linked-out"
expect missing-pet-json 1 "error: cannot read pet.json: No such file or directory" \
    "$tool" validate "$work/no-pet-json"
expect one-line-per-folder-in-order 1 "ok shiba complete
error: pet.json schema must be 1
ok ragdoll incomplete: cover.png, walk.mp4" \
    "$tool" validate "$work/complete" "$work/bad-schema" "$work/incomplete"

output=$("$tool" validate "$work/not-json")
status=$?
if [[ $status -ne 1 || "$output" != "error: pet.json is not JSON: "* ]]; then
    echo "FAIL not-json: exit $status, $output"; failures=$((failures + 1))
else
    echo "ok   not-json"
fi

expect no-arguments 2 "" "$tool"
expect validate-without-folders 2 "" "$tool" validate
expect unknown-command 2 "" "$tool" check "$work/complete"

# list: the installed root under HOME, with a package the scan passes over and one it
# takes. The built-in root is the one laid out beside the tool; its pets come first.
installed="$work/home/Library/Application Support/com.kibbo/kibbo/pets"
package "home/Library/Application Support/com.kibbo/kibbo/pets/mochi" "$(pet mochi paid)" \
    cover.png stand.mp4 walk.mp4
package "home/Library/Application Support/com.kibbo/kibbo/pets/wrong-root" "$(pet wrong builtin)"
output=$(HOME="$work/home" "$tool" list 2>"$work/stderr")
status=$?
want_line=$(printf 'mochi\tpaid\tdog\tcomplete\t%s/mochi' "$installed")
if [[ $status -ne 0 ]] || ! grep -qxF "$want_line" <<<"$output" ||
    ! grep -qxF "kibbo.library: skipping $installed/wrong-root: origin builtin under the custom root" \
        "$work/stderr"; then
    echo "FAIL list: exit $status"; printf '%s\n' "$output"; cat "$work/stderr"
    failures=$((failures + 1))
else
    echo "ok   list"
fi

output=$(env -u HOME "$tool" list 2>"$work/stderr")
status=$?
if [[ $status -ne 1 || "$(cat "$work/stderr")" != "error: HOME is not set" ]]; then
    echo "FAIL list-without-home: exit $status"; cat "$work/stderr"; failures=$((failures + 1))
else
    echo "ok   list-without-home"
fi

exit $((failures > 0))
