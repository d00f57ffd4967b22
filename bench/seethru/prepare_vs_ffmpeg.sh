#!/usr/bin/env bash
# pet_matte_prepare against FFmpeg's own chain for the same work (scale nearest,
# chromakey, despill, premultiply), side by side in one run, both on one thread
# (issue 5, Speed). Generates its two clips (a cartoon-like and a noisy camera-like
# 960 x 960, 5 s, 24 fps), prints frames per second of each side, their ratio (goal: at
# least 3), the cache file's size against the raw frames' size, and whether every run
# wrote the same bytes.
#
#   bench/seethru/prepare_vs_ffmpeg.sh
#
# Environment: BUILD_DIR (default build-bench) for the Release build with
# -DKIBBO_BENCHMARKS=ON; BENCH=<path of seethru_prepare_bench> to use a program already
# built instead; CLIP_DIR for the clips (default $BUILD_DIR/bench-clips; kept between
# runs); RUNS (default 3; the best run of each side counts); CPU (default 0), the CPU
# the process is pinned to.
# Times are the process's CPU time, so that other load on the machine does not count;
# wall times are printed for each run as well. When the `ffmpeg` command is installed,
# the same filter graph is also timed through it, for reference.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${BUILD_DIR:-build-bench}
bench=${BENCH:-}
if [ -z "$bench" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIBBO_BENCHMARKS=ON \
    -DKIBBO_TESTS=OFF >/dev/null
  cmake --build "$build" --target seethru_prepare_bench
  bench=$build/bin/seethru_prepare_bench
fi
clips=${CLIP_DIR:-$build/bench-clips}
runs=${RUNS:-3}
cpu=${CPU:-0}

pin=()
if command -v taskset >/dev/null; then
  pin=(taskset -c "$cpu")
fi

mkdir -p "$clips"
if [ ! -s "$clips/cartoon.mp4" ] || [ ! -s "$clips/camera.mp4" ]; then
  "$bench" generate "$clips" 2>/dev/null
fi

echo "== $(date -u +%FT%TZ) on $(nproc) CPUs: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)"
echo "== load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for clip in cartoon camera; do
  "${pin[@]}" "$bench" compare "$clips/$clip.mp4" 960 "$runs" 2>/dev/null
done

if command -v ffmpeg >/dev/null; then
  filters=$("$bench" filters 960)
  for clip in cartoon camera; do
    line=$("${pin[@]}" ffmpeg -hide_banner -nostdin -benchmark -threads 1 -filter_threads 1 \
      -i "$clips/$clip.mp4" -vf "$filters" -f null - 2>&1 | grep '^bench: utime' || true)
    echo "ffmpeg command line, $clip: $line"
  done
fi
