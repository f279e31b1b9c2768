#!/usr/bin/env bash
# The client in a real X window: starts a virtual X server, the demo portal and
# `zvclient --window`, clicks the live tab, and checks that what the X server
# shows is what the client's renderer drew for the same state.
#   window_e2e.sh ZVCLIENT ZV_DEMO_PORTAL
# Exits 77 (skipped) when no virtual X server can start here.
set -uo pipefail
client="$1"
portal="$2"

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; for f in "$out"/*.log; do echo "--- $f"; tail -n 40 "$f"; done; exit 1; }
for tool in Xvfb xdotool import compare; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh installs it)"
done

out="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$out"
}
trap cleanup EXIT

# Waits (bounded) until a file holds a line matching the pattern.
await() {
  local file="$1" pattern="$2" what="$3"
  for _ in $(seq 1 600); do
    grep -q -- "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "$what"
}

# The X server picks a free display and writes its number.
exec 3<> "$out/displayfd"
Xvfb -displayfd 3 -screen 0 800x700x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  [ -s "$out/displayfd" ] && break
  kill -0 "${pids[0]}" 2>/dev/null || skip "Xvfb cannot start here: $(tail -n 3 "$out/xvfb.log" | tr '\n' ' ')"
  sleep 0.1
done
[ -s "$out/displayfd" ] || skip "Xvfb did not report a display"
export DISPLAY=":$(head -n 1 "$out/displayfd" | tr -d '[:space:]')"
unset SDL_VIDEODRIVER

"$portal" --port 0 >"$out/portal.log" 2>&1 &
pids+=($!)
await "$out/portal.log" "^zv_demo_portal: serving " "the demo portal did not start"
address="$(sed -n 's/^zv_demo_portal: serving //p' "$out/portal.log")"

mkdir -p "$out/png" "$out/shots"
printf '{"display.scale": 1, "display.screenshotDir": "%s"}\n' "$out/shots" >"$out/settings.json"
(umask 077 && printf '%s\n' demo1234 >"$out/password")
ZV_SETTINGS="$out/settings.json" "$client" --window --portal "$address" --home "$out/home" --png-dir "$out/png" \
  --remember-user demo --password-file "$out/password" >"$out/client.log" 2>&1 &
client_pid=$!
pids+=($client_pid)
await "$out/client.log" "tab-bar-ready.png" "the client did not reach the tab bar"

win="$(xdotool search --sync --name '^zvclient$' | head -n 1)"
[ -n "$win" ] || fail "no window named zvclient"

# The live tab is the second of five along the bottom (320 x 568 points at scale 1).
xdotool mousemove --window "$win" 96 543 click 1
xdotool key --window "$win" F12
await "$out/client.log" "display: wrote " "the screenshot key wrote nothing"
shot="$(sed -n 's/.*display: wrote //p' "$out/client.log" | tail -n 1)"
[ -f "$shot" ] || fail "no screenshot at $shot"

# What the X server shows in the window, beside what the renderer drew.
import -window "$win" "$out/x.png" 2>"$out/import.log" || fail "could not grab the window"
size="$(identify -format '%wx%h' "$out/x.png")"
[ "$size" = "320x568" ] || fail "the window is $size, not 320x568"
diff="$(compare -metric AE "$out/x.png" "$shot" "$out/diff.png" 2>&1 >/dev/null)"
echo "pixels differing between the X window and the renderer: $diff"
[ "${diff%%.*}" = "0" ] || fail "the window differs from the renderer in $diff pixels"

kill -0 "$client_pid" 2>/dev/null || fail "the client ended by itself"
echo "PASSED"
