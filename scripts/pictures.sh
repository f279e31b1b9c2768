#!/usr/bin/env bash
# Draws the pictures the README shows (docs/pictures/: home, live, player,
# remote) with the default skin at scale 2: the demo walk against the demo
# portal for the first three, the remote's picture test for the last.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh release zvclient zv_demo_portal remoteui_test

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

ZV_DEMO_PNG_DIR="$work/demo" bash scripts/demo.sh >"$work/demo.log" 2>&1 || {
  tail -n 40 "$work/demo.log" >&2
  exit 1
}
# The walk names any picture the skin had to stand in for; the README's pictures have none.
if ! grep -q "no stand-ins drawn" "$work/demo.log"; then
  grep "skin pictures in memory" "$work/demo.log" >&2 || echo "the demo walk did not finish" >&2
  exit 1
fi
grep "skin pictures in memory" "$work/demo.log"
mkdir -p "$work/remote"
ZV_PNG_DIR="$work/remote" ./build/remoteui/remoteui_test --gtest_filter='*PicturesOfTheRemotesPages*' >"$work/remote.log" 2>&1 || {
  tail -n 40 "$work/remote.log" >&2
  exit 1
}

# The newest picture of a screen; the walk numbers its pictures in order.
pick() {
  local found
  found="$(ls "$1"/*"$2" 2>/dev/null | sort | tail -n 1)"
  [ -n "$found" ] || { echo "no picture *$2 in $1" >&2; exit 1; }
  printf '%s\n' "$found"
}

mkdir -p docs/pictures
cp "$(pick "$work/demo" -home.png)" docs/pictures/home.png
cp "$(pick "$work/demo" -live-tab.png)" docs/pictures/live.png
cp "$(pick "$work/demo" -player.png)" docs/pictures/player.png
cp "$work/remote/remote_keypad.png" docs/pictures/remote.png
echo "pictures written to docs/pictures/"
