#!/usr/bin/env bash
# Installs every Debian package kibbo needs to build, run and test.
# Idempotent: installs only what is missing; `apt-get update` runs once, and only
# when something has to be installed. This file is the single list of what a
# machine needs; keep the README's dependency list in step with it.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config clang-format
  # compiler cache: a rebuild after a small change, or in a fresh clone, compiles only what changed
  ccache
  # toolkit, media, compression, json, crypto, qr, x11
  qt6-base-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  liblz4-dev nlohmann-json3-dev libssl-dev libqrencode-dev
  libxcb1-dev libxcb-keysyms1-dev libxcb-shape0-dev libxcb-shm0-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # FFmpeg's filter library: only bench/seethru uses it, to time FFmpeg's own chain
  # (scale, chromakey, despill, premultiply) beside pet_matte_prepare
  libavfilter-dev
  # time-zone database: local-time tests run under TZ=Europe/Berlin (slim images lack it)
  tzdata
  # Chinese text; icons by their Material names (HUD buttons)
  fonts-noto-cjk fonts-material-design-icons-iconfont
  # a command-line audio player for the pets' voice lines (aplay)
  alsa-utils
  # test desktop
  xvfb openbox xcompmgr trayer xdotool imagemagick x11-utils
  # QR codes read back from the rendered image (tests)
  zbar-tools
  # built-in pet generator
  espeak-ng sox
  # reference service (server/): HTTP(S), storage through SOCI on SQLite or PostgreSQL
  # (SOCI's headers include Boost's, sqlite3.h and libpq-fe.h), PostgreSQL for its
  # tests
  libcpp-httplib-dev libsoci-dev libboost-dev libsqlite3-dev libpq-dev postgresql
  # Debian packages (scripts/package.sh, tests/package): dependencies from the linked
  # libraries, the packages' checks, the menu entry's and the metainfo's validators
  dpkg-dev lintian desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
