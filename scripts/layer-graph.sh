#!/usr/bin/env bash
# Prints the include graph between the layers of src/ (how many includes run from each
# layer to each other) and fails when one runs up: a layer may include only itself and
# the layers below it. The build runs it (--quiet: the offending includes only) before
# it compiles a layer, so an include that runs up fails the build.
set -euo pipefail
quiet=0
[ "${1:-}" = --quiet ] && quiet=1
cd "$(dirname "$0")/../src"

# Each layer and what it may include besides itself, lowest first.
declare -A sees=(
  [core]="facilities"
  [facilities]="core"
  [domain]="core facilities"
  [services]="core facilities domain"
  [app]="core facilities domain services"
  [platform]="core facilities domain services"
  [ui]="core facilities domain services app platform"
  [shell]="core facilities domain services app platform ui"
)
order=(core facilities domain services app platform ui shell)

rules=""
for layer in "${order[@]}"; do rules+="$layer:${sees[$layer]};"; done

# One pass over every include: "<file>:#include "<layer>/..." lines, counted by awk.
grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_]+/' "${order[@]}" 2>/dev/null |
  awk -v rules="$rules" -v order="${order[*]}" -v quiet="$quiet" '
    BEGIN {
      n = split(rules, rs, ";")
      for (i = 1; i <= n; i++) {
        if (rs[i] == "") continue
        split(rs[i], kv, ":"); known[kv[1]] = 1
        m = split(kv[2], vs, " ")
        for (j = 1; j <= m; j++) may[kv[1] " " vs[j]] = 1
      }
      nl = split(order, layers, " ")
    }
    {
      file = substr($0, 1, index($0, ":") - 1)
      split(file, parts, "/"); from = parts[1]
      to = $0; sub(/^[^"]*"/, "", to); sub(/\/.*/, "", to)
      if (!(to in known)) next  # another library (seethru/...)
      count[from " " to]++
      if (to != from && !((from " " to) in may)) {
        printf "layer-graph: %s includes %s/, above %s\n", file, to, from > "/dev/stderr"
        bad = 1
      }
    }
    END {
      if (quiet) exit bad
      for (i = 1; i <= nl; i++) for (j = 1; j <= nl; j++) {
        k = layers[i] " " layers[j]
        if (i != j && (k in count)) printf "%-10s -> %-10s %4d\n", layers[i], layers[j], count[k]
      }
      exit bad
    }'
