#!/usr/bin/env bash
# Builds the Debian packages of kibbo from a Release build: kibbo (the app, its pets and
# the pet makers' tools) and kibbo-server (the reference service as a systemd service),
# into <build folder>/packages/.
#   scripts/package.sh [--install] [--build-dir DIR]
# --install then installs the app's package with apt-get (as root, or through sudo);
# the build folder is build/ (the one ./run uses) unless --build-dir names another.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
install=0
while [ $# -gt 0 ]; do
  case $1 in
    --install) install=1 ;;
    --build-dir) build=${2:?--build-dir needs a folder}; shift ;;
    *) echo "usage: scripts/package.sh [--install] [--build-dir DIR]" >&2; exit 2 ;;
  esac
  shift
done
scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIBBO_TESTS=OFF >/dev/null
cmake --build "$build"
rm -f "$build"/packages/*.deb
cpack --config "$build/CPackConfig.cmake" >/dev/null
ls "$build"/packages/*.deb
if [ $install = 1 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get install -y "./$(ls "$build"/packages/kibbo_*_*.deb)"
fi
