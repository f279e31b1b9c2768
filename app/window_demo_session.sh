# Sourced by the window scripts that play the demo's media: the waits on the
# client's log, the taps, the player's window turning and closing, and the
# start of a virtual X server, the demo portal with its media and
# `zvclient --window` logged in as the remembered demo user.
#   client=… portal=… here=… source window_demo_session.sh; start_demo_session W H
# Sets out, pids, log (the client's log file), win (its X window) and
# channels (how many the demo lists). Exits 77 (skipped) without Xvfb,
# xdotool or ffmpeg.
#
# Every wait is bounded by what the client reports in its log (the display's
# "a video picture is shown" and "the video moves", the tab bar's selections)
# or by the window turning, not by how fast this machine is.

skip() { echo "SKIPPED: $*"; exit 77; }
fail() {
  echo "FAILED: $*"
  for f in "$out"/*.log "$out"/home/zvclient.log; do [ -f "$f" ] && { echo "--- $f"; tail -n 40 "$f"; }; done
  exit 1
}
for tool in Xvfb xdotool ffmpeg; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh installs it)"
done

source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.sh"

# Waits (bounded) until a file holds at least N lines matching the pattern.
await_count() {
  local file="$1" pattern="$2" n="$3" what="$4" tenths="${5:-600}"
  for _ in $(seq 1 "$tenths"); do
    [ "$(grep -c -- "$pattern" "$file" 2>/dev/null)" -ge "$n" ] && return 0
    sleep 0.1
  done
  fail "$what (saw $(grep -c -- "$pattern" "$file" 2>/dev/null) of $n)"
}
await() { await_count "$1" "$2" 1 "$3"; }
count() { grep -c -- "$2" "$1" 2>/dev/null; }

start_demo_session() {
  start_xvfb "$1" "$2"
  bash "$here/scripts/demo-media.sh" "$portal" "$out/streams" >"$out/media.log" 2>&1 ||
    fail "the demo media could not be made"
  "$portal" --port 0 --streams "$out/streams" >"$out/portal.log" 2>&1 &
  pids+=($!)
  await "$out/portal.log" "^zv_demo_portal: serving " "the demo portal did not start"
  local address
  address="$(sed -n 's/^zv_demo_portal: serving //p' "$out/portal.log")"
  channels="$("$portal" --channels | wc -l)"
  [ "$channels" -gt 0 ] || fail "the demo portal lists no channels"

  printf '{"display.scale": 1, "net.wiredHomeNetwork": "e2e", "boxlink.discoveryAddress": "127.0.0.1", "media.audioOutput": "silent"}\n' \
    >"$out/settings.json"
  (umask 077 && printf '%s\n' demo1234 >"$out/password")
  ZV_SETTINGS="$out/settings.json" "$client" --window --portal "$address" --home "$out/home" --remember-user demo \
    --password-file "$out/password" >"$out/client.log" 2>&1 &
  pids+=($!)
  log="$out/home/zvclient.log"
  await "$out/client.log" "screen tab-bar-ready" "the client did not reach the tab bar"
  win="$(xdotool search --sync --name '^zvclient$' | head -n 1)"
  [ -n "$win" ] || fail "no window named zvclient"
  xdotool windowfocus --sync "$win" 2>/dev/null || true
}

click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }
key() { xdotool key --window "$win" "$1"; }
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }
# Waits (bounded) until the window is upright or on its side.
await_shape() {
  local tenths="${3:-300}"
  for _ in $(seq 1 "$tenths"); do
    eval "$(xdotool getwindowgeometry --shell "$win")"
    if [ "$1" = upright ] && [ "$HEIGHT" -gt "$WIDTH" ]; then return 0; fi
    if [ "$1" = sideways ] && [ "$WIDTH" -gt "$HEIGHT" ]; then return 0; fi
    sleep 0.1
  done
  [ -n "${3:-}" ] && return 1
  fail "the window did not turn $1 ($2)"
}
# The player's back button, at the left of its top bar under the status bar;
# a tap while the bars are hidden brings them back first.
close_player() {
  for _ in 1 2 3; do
    click 30 42
    await_shape upright "$1" 30 && return 0
  done
  fail "the player did not close ($1)"
}
# Taps, then waits for the picture to show and to move; prints the times.
play_and_time() {
  local what="$1" x="$2" y="$3" shown moving t0
  shown=$(($(count "$log" "display: a video picture is shown") + 1))
  moving=$(($(count "$log" "display: the video moves") + 1))
  t0="$(now)"
  click "$x" "$y"
  await_count "$log" "display: a video picture is shown" "$shown" "$what: no picture" 900
  local first
  first="$(since "$t0")"
  await_count "$log" "display: the video moves" "$moving" "$what: the picture does not move" 600
  echo "$what: tap to first picture ${first} s, to a moving picture $(since "$t0") s"
}
