#!/usr/bin/env bash
# The client in a real X window, used as a person uses it: starts a virtual X
# server, the demo portal and `zvclient --window`, then types the login,
# taps the tab bar while the home tab's notice strip runs, opens and closes
# the personal centre, opens and leaves 系统设置, opens the remote from a
# tab's title bar and goes back, and opens the player on a screen too narrow
# for it. At each step what the X server shows is compared with what the
# client's renderer drew for the same state.
#   window_e2e.sh ZVCLIENT ZV_DEMO_PORTAL
# Exits 77 (skipped) when no virtual X server can start here.
#
# Every wait is bounded by what the client reports (its log lines and the
# screenshot key, which answers once no frame has come for a few refreshes),
# not by how fast this machine is.
set -uo pipefail
client="$1"
portal="$2"

skip() { echo "SKIPPED: $*"; exit 77; }
fail() {
  echo "FAILED: $*"
  for f in "$out"/*.log "$out"/home/zvclient.log; do [ -f "$f" ] && { echo "--- $f"; tail -n 40 "$f"; }; done
  [ -n "${KEEP_E2E_PICTURES:-}" ] && cp -r "$out/cmp" "$KEEP_E2E_PICTURES" 2>/dev/null &&
    cp "$out/client.log" "$out/home/zvclient.log" "$KEEP_E2E_PICTURES/" 2>/dev/null
  exit 1
}
for tool in Xvfb xdotool import compare convert; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh installs it)"
done

source "$(dirname "$0")/xvfb_session.sh"

# Waits (bounded) until a file holds a line matching the pattern.
await() {
  local file="$1" pattern="$2" what="$3"
  for _ in $(seq 1 600); do
    grep -q -- "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "$what"
}
# Waits (bounded) until a file holds at least N lines matching the pattern.
await_count() {
  local file="$1" pattern="$2" n="$3" what="$4"
  for _ in $(seq 1 600); do
    [ "$(grep -c -- "$pattern" "$file" 2>/dev/null)" -ge "$n" ] && return 0
    sleep 0.1
  done
  fail "$what (saw $(grep -c -- "$pattern" "$file" 2>/dev/null) of $n)"
}

# The X server picks a free display and writes its number. The screen is
# narrower than the phone turned on its side (568 points), so the player's
# window has to shrink to stay on it.
screen_w=500
screen_h=700
start_xvfb "$screen_w" "$screen_h"

"$portal" --port 0 >"$out/portal.log" 2>&1 &
pids+=($!)
await "$out/portal.log" "^zv_demo_portal: serving " "the demo portal did not start"
address="$(sed -n 's/^zv_demo_portal: serving //p' "$out/portal.log")"

mkdir -p "$out/png" "$out/shots" "$out/cmp"
# The machine's wired LAN stands in for the home Wi-Fi, so the remote looks for
# a box (on loopback only) instead of warning about a mobile network.
printf '{"display.scale": 1, "display.screenshotDir": "%s", "net.wiredHomeNetwork": "e2e", "boxlink.discoveryAddress": "127.0.0.1"}\n' \
  "$out/shots" >"$out/settings.json"
client_pid=""
# Starts the client on a fresh console log; "$@" are more options.
start_client() {
  : >"$out/client.log"
  ZV_SETTINGS="$out/settings.json" "$client" --window --portal "$address" --home "$out/home" --png-dir "$out/png" \
    "$@" >>"$out/client.log" 2>&1 &
  client_pid=$!
  pids+=($client_pid)
  shots_taken=0
}
# Sends the signal and waits (bounded) for the client to end.
stop_client() {
  kill -0 "$client_pid" 2>/dev/null || fail "the client ended by itself"
  kill "-$1" "$client_pid"
  for _ in $(seq 1 100); do
    kill -0 "$client_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$client_pid" 2>/dev/null && fail "the client did not end on SIG$1"
  wait "$client_pid"
}
find_window() {
  win="$(xdotool search --sync --name '^zvclient$' | head -n 1)"
  [ -n "$win" ] || fail "no window named zvclient"
  # Without a window manager the keyboard goes where the focus is put.
  xdotool windowfocus --sync "$win" 2>/dev/null || true
}
log="$out/home/zvclient.log"

click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }
key() { xdotool key --window "$win" "$1"; }

# Takes the renderer's picture with the screenshot key (written once the
# window has settled) and grabs the X window after it; true when both hold
# the same pixels. A grab that catches a picture still arriving is taken again.
# A second argument "Y0,Y1" leaves out rows that keep moving (the notice strip
# of the home tab runs for a minute or two after start).
shots_taken=0
shot() {
  local name="$1" moving="${2:-}" tries
  for tries in 1 2 3 4 5; do
    shots_taken=$((shots_taken + 1))
    key F12
    await_count "$out/client.log" "display: wrote " "$shots_taken" "the screenshot key wrote nothing ($name)"
    local picture
    picture="$(sed -n 's/.*display: wrote //p' "$out/client.log" | tail -n 1)"
    import -window "$win" "$out/cmp/$name-x.png" 2>"$out/import.log" || fail "could not grab the window ($name)"
    cp "$picture" "$out/cmp/$name.png"
    local a="$out/cmp/$name-x.png" b="$picture"
    if [ -n "$moving" ]; then
      convert "$a" -fill black -draw "rectangle 0,${moving%,*} 2000,${moving#*,}" "$out/cmp/$name-x-still.png"
      convert "$b" -fill black -draw "rectangle 0,${moving%,*} 2000,${moving#*,}" "$out/cmp/$name-still.png"
      a="$out/cmp/$name-x-still.png"
      b="$out/cmp/$name-still.png"
    fi
    local diff
    diff="$(compare -metric AE "$a" "$b" "$out/cmp/$name-diff.png" 2>&1 >/dev/null)"
    if [ "${diff%%.*}" = "0" ]; then
      echo "$name: the X window shows the renderer's picture"
      return 0
    fi
    echo "$name: $diff pixels differ (try $tries)"
  done
  fail "the window differs from the renderer at $name"
}

# Whether two pictures agree in a rectangle WxH+X+Y.
same_region() {
  local a="$1" b="$2" region="$3"
  convert "$a" -crop "$region" +repage "$out/ra.png"
  convert "$b" -crop "$region" +repage "$out/rb.png"
  local diff
  diff="$(compare -metric AE "$out/ra.png" "$out/rb.png" null: 2>&1)"
  [ "${diff%%.*}" = "0" ]
}

# 1. A first start without a stored login ends at the login dialog (320 x 568
#    points at scale 1): the name, the password, every dot shown as it is
#    typed, then the login. SIGTERM then ends the client on a still screen.
start_client
await "$out/client.log" "login-dialog.png" "the client did not reach the login dialog"
find_window
click 160 208
xdotool type --delay 40 demo
key Tab
xdotool type --delay 40 demo1234
shot login-typed
click 160 402
await "$out/client.log" "tab-bar-ready.png" "the typed login did not reach the tab bar"
click 96 543
await "$log" "tab bar: tab 1 selected" "the live tab was not selected"
shot live-after-login
stop_client TERM

# The next start logs in by itself with the remembered user, and a person walks on.
(umask 077 && printf '%s\n' demo1234 >"$out/password")
start_client --remember-user demo --password-file "$out/password"
await "$out/client.log" "tab-bar-ready.png" "the stored login did not reach the tab bar"
find_window
# The home tab's notice strip, below the navigation bar.
strip="64,96"
shot home "$strip"

# 2. Twenty taps along the tab bar while the notice strip runs: twenty switches.
switches="$(grep -c "tab bar: tab . selected" "$log")"
for i in $(seq 1 10); do
  click 96 543
  click 32 543
done
await_count "$log" "tab bar: tab . selected" $((switches + 20)) "20 taps on the tab bar did not make 20 switches"
tail -n 20 "$log" | grep "tab bar: tab . selected" | tr '\n' ' ' | grep -q "tab 1 selected.*tab 0 selected" ||
  fail "the tabs did not alternate"
shot home-again "$strip"

# 3. The personal centre from the title bar's left button: a strip of the
#    tabs stays in view beside it, and a tap there closes it.
click 28 42
shot centre "$strip"
same_region "$out/cmp/centre.png" "$out/cmp/home-again.png" "60x49+260+519" ||
  fail "the tab bar is not in view beside the personal centre"
click 290 300
shot centre-closed "$strip"
same_region "$out/cmp/centre-closed.png" "$out/cmp/home-again.png" "320x49+0+519" ||
  fail "the personal centre did not close"

# 4. 系统设置 from the centre, and back with Escape; Escape closes the centre too.
click 28 42
shot centre-again "$strip"
# The demo user's menu: 系统设置 is the ninth row (50 points each, under the 80-point header).
click 100 524
shot settings
same_region "$out/cmp/settings.png" "$out/cmp/centre-again.png" "320x400+0+100" &&
  fail "系统设置 did not open"
key Escape
shot settings-left "$strip"
same_region "$out/cmp/settings-left.png" "$out/cmp/centre-again.png" "200x568+0+0" ||
  fail "Escape did not leave 系统设置"
key Escape
shot centre-escaped "$strip"
same_region "$out/cmp/centre-escaped.png" "$out/cmp/home-again.png" "320x49+0+519" ||
  fail "Escape did not close the personal centre"

# 5. The remote from the title bar's right button, and back.
click 292 42
shot remote
same_region "$out/cmp/remote.png" "$out/cmp/home-again.png" "320x49+0+519" &&
  fail "the remote did not open"
click 26 42
shot remote-left "$strip"
same_region "$out/cmp/remote-left.png" "$out/cmp/home-again.png" "320x49+0+519" ||
  fail "the back button did not leave the remote"

# 6. The player on a screen narrower than the phone on its side: the window
#    turns, shrinks in its own shape and stays whole on the screen.
lives="$(grep -c "tab bar: tab 1 selected" "$log")"
click 96 543
await_count "$log" "tab bar: tab 1 selected" $((lives + 1)) "the live tab was not selected"
shot live
click 150 130
for _ in $(seq 1 300); do
  geometry="$(xdotool getwindowgeometry --shell "$win")"
  eval "$geometry"
  [ "$WIDTH" -gt "$HEIGHT" ] && break
  sleep 0.1
done
echo "the player's window: ${WIDTH}x${HEIGHT} at ${X},${Y} on a ${screen_w}x${screen_h} screen"
[ "$WIDTH" -gt "$HEIGHT" ] || fail "the window did not turn for the player"
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "$screen_w" ] && [ $((Y + HEIGHT)) -le "$screen_h" ] ||
  fail "the player's window is not wholly on the screen"
ratio=$(( WIDTH * 1000 / HEIGHT ))
[ "$ratio" -ge 1755 ] && [ "$ratio" -le 1795 ] || fail "the player's window lost its shape (${WIDTH}x${HEIGHT})"

# 7. Ctrl-C ends the client as closing the window does.
stop_client INT
echo "PASSED"
