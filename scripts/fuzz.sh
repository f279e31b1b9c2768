#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time on its
# seed corpus (a copy, so the repository's seeds stay as committed).
#   scripts/fuzz.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
dir=build-fuzz
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZV_BUILD_FUZZ=ON -DZV_BUILD_TESTS=OFF >/dev/null
fi
targets=(fuzz_json fuzz_soap fuzz_playlist fuzz_boxpacket fuzz_mediahttp)
targets+=(fuzz_proberedirect fuzz_htmltext)
ninja -C "$dir" "${targets[@]}"
for t in "${targets[@]}"; do
  name="${t#fuzz_}"
  work="$(mktemp -d)"
  cp -r "fuzz/corpus/$name/." "$work/" 2>/dev/null || true
  echo "fuzzing $name for ${seconds}s"
  "$dir/fuzz/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 "$work" 2>"$work.log" \
    || { tail -50 "$work.log" >&2; echo "fuzz target $name failed" >&2; exit 1; }
  rm -rf "$work" "$work.log"
done
echo "fuzzing passed"
