#!/usr/bin/env bash
# Builds every benchmark optimised and without sanitizers, runs each one and
# prints its figures (also kept as JSON under <build>/bench-results/).
#
#   scripts/bench.sh                 all programs
#   scripts/bench.sh hls_bench       only the named programs
#   BENCH_FILTER=Serve scripts/bench.sh hls_bench
#   ZV_BENCH_QUICK=1 scripts/bench.sh playerui_bench   few pairs, short plays: for trying it out
#
# Everything runs on this machine's loopback; each benchmark has a fixed
# iteration count or Google Benchmark's own time bound, so the run ends by itself.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${ZV_BENCH_BUILD:-$ROOT/build-bench}
TOOLS=$BUILD/bench-tools
RESULTS=$BUILD/bench-results
PROGRAMS=(portal_bench store_bench live_bench hls_bench boxlink_bench mediapush_bench xmpp_bench)
PROGRAMS+=(player_bench)
PROGRAMS+=(pay_bench display_bench)
PROGRAMS+=(liveui_bench)
PROGRAMS+=(medialib_bench)
PROGRAMS+=(remote_bench)
PROGRAMS+=(home_bench)
PROGRAMS+=(vodui_bench)
PROGRAMS+=(playerui_bench)
PROGRAMS+=(web_bench)
if [ $# -gt 0 ]; then PROGRAMS=("$@"); fi

# The build's packages, and ffmpeg and curl, which the download comparison runs.
bash "$ROOT/scripts/install-deps.sh"

# nginx only as the serving comparison's reference. Its Debian package would
# start a server on port 80 of every address when installed, so the binary is
# unpacked into the build folder instead; the benchmark runs it on 127.0.0.1
# with a config of its own and stops it at the end.
NGINX=$TOOLS/nginx/usr/sbin/nginx
if [ ! -x "$NGINX" ]; then
  mkdir -p "$TOOLS"
  (
    cd "$TOOLS"
    rm -f nginx_*.deb
    if ! apt-get download -qq nginx 2>/dev/null; then
      SUDO=""
      if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
      $SUDO apt-get update -qq
      apt-get download -qq nginx
    fi
    rm -rf nginx
    dpkg -x nginx_*.deb nginx
  )
fi
if ! "$NGINX" -v >/dev/null 2>&1; then
  echo "bench.sh: nginx could not be unpacked; the nginx rows will be skipped" >&2
  NGINX=""
fi

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_BENCH=ON -DZV_BUILD_TESTS=OFF >/dev/null
ninja -C "$BUILD" "${PROGRAMS[@]}"

mkdir -p "$RESULTS" "$BUILD/bench-stream"
export ZV_BENCH_NGINX="$NGINX"
# The FFmpeg-made stream is kept between runs; delete the folder to make it anew.
export ZV_BENCH_STREAM_DIR="$BUILD/bench-stream"

status=0
for p in "${PROGRAMS[@]}"; do
  echo
  echo "=== $p"
  args=(--benchmark_out="$RESULTS/$p.json" --benchmark_out_format=json)
  if [ -n "${BENCH_FILTER:-}" ]; then args+=(--benchmark_filter="$BENCH_FILTER"); fi
  if ! "$BUILD/bench/$p" "${args[@]}"; then
    echo "bench.sh: $p failed" >&2
    status=1
  fi
done
exit $status
