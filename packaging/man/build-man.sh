#!/bin/sh
# build-man.sh SOURCE OUTPUT.gz VERSION: the roff page of SOURCE, compressed the way
# Debian wants man pages (gzip -9, no name or time stamp).
set -eu
awk -v version="$3" -f "$(dirname "$0")/md2man.awk" "$1" | gzip -9n >"$2.tmp"
mv "$2.tmp" "$2"
