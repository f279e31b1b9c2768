#!/usr/bin/env bash
# Configures and builds one build directory.
#   scripts/build.sh [debug|release|sanitize] [ninja targets...]
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-release}"; shift || true
case "$kind" in
  release)  dir=build;        flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  debug)    dir=build-debug;  flags=(-DCMAKE_BUILD_TYPE=Debug) ;;
  sanitize) dir=build-asan;   flags=(-DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON -DZV_WERROR=ON) ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
fi
ninja -C "$dir" "$@"
