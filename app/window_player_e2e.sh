#!/usr/bin/env bash
# The player in a real X window, with the demo's media, used as a person uses
# it: the first channel of the live tab, its time-shift slider dragged back a
# few minutes, the picture from there, then "正在直播" of the player's guide
# panel and the picture live again; then a series of the VOD tab, its detail
# page's 剧集 and an episode tapped, and its picture moving.
#   window_player_e2e.sh ZVCLIENT ZV_DEMO_PORTAL
# Exits 77 (skipped) when no virtual X server can start here, or ffmpeg or ImageMagick is missing.
#
# The player's position is checked in the window's pictures: the text at the
# right of the time-shift slider ("正在直播" at the live edge, the time behind
# it in time-shift) changes and comes back. Screens without video are waited
# for by their picture changing and then standing still.
#
# ZV_WINDOW_NOW="2026-12-29 00:02:00" runs the walk at that local time: the
# script and everything it starts (the demo portal's guide, the client's day
# and time-shift window) see one clock moved by the same offset (faketime;
# the monotonic clocks stay real). The walk must pass at every time of day,
# in the first minutes after midnight and the last before it too.
set -uo pipefail
if [ -n "${ZV_WINDOW_NOW:-}" ] && [ -z "${FAKETIME:-}" ]; then
  command -v faketime >/dev/null || { echo "SKIPPED: faketime is not installed (scripts/install-deps.sh installs it)"; exit 77; }
  target="$(date -d "$ZV_WINDOW_NOW" +%s)" || { echo "FAILED: ZV_WINDOW_NOW is not a time: $ZV_WINDOW_NOW"; exit 1; }
  offset=$((target - $(date +%s)))
  [ "$offset" -ge 0 ] && offset="+$offset"
  # The sanitizer's runtime need not be the first library then.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" FAKETIME_DONT_FAKE_MONOTONIC=1
  exec faketime -f "$offset" bash "$0" "$@"
fi
client="$1"
portal="$2"
echo "the walk starts at $(date '+%F %T %Z')"
here="$(cd "$(dirname "$0")/.." && pwd)"
command -v import >/dev/null && command -v convert >/dev/null && command -v compare >/dev/null ||
  { echo "SKIPPED: ImageMagick is not installed (scripts/install-deps.sh installs it)"; exit 77; }
source "$(dirname "$0")/window_demo_session.sh"
start_demo_session 1024 768
mkdir -p "$out/png"
[ -n "${ZV_WINDOW_PNG_DIR:-}" ] && mkdir -p "$ZV_WINDOW_PNG_DIR"

grab() { import -window "$win" "$1" 2>>"$out/import.log" || fail "could not grab the window"; }
# Grabs the window as a named picture of a step (kept in ZV_WINDOW_PNG_DIR when set).
picture() {
  grab "$out/png/$1.png"
  [ -n "${ZV_WINDOW_PNG_DIR:-}" ] && cp "$out/png/$1.png" "$ZV_WINDOW_PNG_DIR/"
  echo "picture $1.png"
}
# How many pixels differ between two pictures (in a rectangle WxH+X+Y when given).
differing() {
  local a="$1" b="$2" region="${3:-}"
  if [ -n "$region" ]; then
    convert "$a" -crop "$region" +repage "$out/da.png"
    convert "$b" -crop "$region" +repage "$out/db.png"
    a="$out/da.png" b="$out/db.png"
  fi
  local n
  n="$(compare -metric AE "$a" "$b" null: 2>&1)"
  echo "${n%%.*}"
}
# Waits (bounded) until the window differs from the picture BEFORE and then
# stands still for three grabs in a row (a screen pushed, its data and
# pictures arrived).
await_new_screen() {
  local what="$2" changed="" still=0
  cp "$1" "$out/before.png"
  local before="$out/before.png"
  for _ in $(seq 1 300); do
    grab "$out/now.png"
    if [ -z "$changed" ]; then
      [ "$(differing "$before" "$out/now.png")" != 0 ] && changed=1
    elif [ "$(differing "$out/last.png" "$out/now.png")" = 0 ]; then
      still=$((still + 1))
      [ "$still" -ge 2 ] && return 0
    else
      still=0
    fi
    cp "$out/now.png" "$out/last.png"
    sleep 0.1
  done
  fail "$what"
}

# Waits (bounded) until the picture between the player's bars moves: three
# grabs in a row, each different from the one before. (After a switch of
# stream the display's own log lines may not come again: the surface it
# follows can go on showing pictures across the switch.)
await_moving() {
  local changes=0
  grab "$out/moving-last.png"
  for _ in $(seq 1 300); do
    grab "$out/moving-now.png"
    if [ "$(differing "$out/moving-last.png" "$out/moving-now.png" 568x180+0+70)" -gt 100 ]; then
      changes=$((changes + 1))
      [ "$changes" -ge 3 ] && return 0
    else
      changes=0
    fi
    cp "$out/moving-now.png" "$out/moving-last.png"
  done
  fail "$1"
}

# The player on its side, 568 x 320 points at scale 1: its play bar is the
# bottom 69 points, the time-shift slider along its top (y 260), the guide
# button at (112, 291). With the guide panel open the bar stands 88 points
# higher and the panel's rows (79 points wide) show their buttons at y 300.
slider_y=260
# Whether the play bar shows: the slider's filled track (its colour at two
# points of the red and green columns of the test pattern) is in the picture.
bars_shown() {
  local y="${1:-$slider_y}" p
  grab "$out/probe.png"
  p="$(convert "$out/probe.png" -format '%[fx:int(255*p{70,'"$y"'}.r)],%[fx:int(255*p{70,'"$y"'}.g)],%[fx:int(255*p{70,'"$y"'}.b)] %[fx:int(255*p{150,'"$y"'}.r)],%[fx:int(255*p{150,'"$y"'}.g)],%[fx:int(255*p{150,'"$y"'}.b)]' info:)"
  local rgb r g b
  for rgb in $p; do
    IFS=, read -r r g b <<<"$rgb"
    [ "$r" -ge 230 ] && [ "$g" -ge 170 ] && [ "$g" -le 220 ] && [ "$b" -le 100 ] || return 1
  done
}
# Brings the bars up with a tap on the picture unless they show, and waits
# (bounded) until they do; a tap the player took while they faded out is made again.
show_bars() {
  local y="${1:-$slider_y}"
  for _ in 1 2 3; do
    bars_shown "$y" && return 0
    click 284 120
    for _ in $(seq 1 50); do
      bars_shown "$y" && return 0
      sleep 0.1
    done
  done
  fail "the player's bars do not show"
}
# The white text at the right end of the slider ("正在直播", or the time
# behind the live edge) as a mask, once the player has written it (bounded).
right_text() {
  for _ in $(seq 1 100); do
    show_bars
    convert "$out/probe.png" -crop "64x16+504+$((slider_y - 8))" +repage -channel RGB -threshold 78% -separate \
      -evaluate-sequence min "$1"
    [ "$(convert "$1" -format '%[fx:int(mean*w*h)]' info:)" -gt 20 ] && return 0
    sleep 0.1
  done
  fail "no text at the right end of the slider"
}
# Waits (bounded) until that text reads as REFERENCE ("same") or not ("other").
await_right_text() {
  local file="$1" how="$2" reference="$3" what="$4" n
  for _ in $(seq 1 100); do
    right_text "$file"
    n="$(differing "$reference" "$file")"
    if [ "$how" = same ] && [ "$n" -le 20 ]; then return 0; fi
    if [ "$how" = other ] && [ "$n" -gt 20 ]; then return 0; fi
    sleep 0.1
  done
  fail "$what"
}

# 1. The live tab and its first channel.
click 96 543
await "$log" "tab bar: tab 1 selected" "the live tab was not selected"
play_and_time "the first channel" 160 141
await_shape sideways "the first channel"
right_text "$out/live-text.png"
picture player-live

# 2. The slider's thumb (at its right end, x 493) dragged back a few minutes
#    of the two-hour window; the player switches to time-shift from there.
shifted=$(($(count "$log" "player: time-shift, ") + 1))
for try in 1 2 3; do
  show_bars
  xdotool mousemove --window "$win" 493 "$slider_y" mousedown 1 mousemove --window "$win" 485 "$slider_y" \
    mousemove --window "$win" 477 "$slider_y" mouseup 1
  for _ in $(seq 1 100); do
    [ "$(count "$log" "player: time-shift, ")" -ge "$shifted" ] && break 2
    sleep 0.1
  done
  echo "the drag was not taken (try $try)"
done
await_count "$log" "player: time-shift, " "$shifted" "the drag of the slider did not start time-shift"
behind="$(grep -o "player: time-shift, [0-9]* s behind" "$log" | tail -n 1 | grep -o "[0-9]\+")"
[ "$behind" -ge 60 ] && [ "$behind" -le 900 ] || fail "time-shift went $behind s back, not a few minutes"
# Just after midnight the point lies in yesterday (the demo's days begin
# with a programme at midnight): the row marked must then be yesterday's
# last programme, offering time-shift, and not the programme on air.
before_midnight=""
[ $(($(date -d 00:00 +%s) - $(date +%s) + behind)) -gt 10 ] && before_midnight=1
await_moving "the time-shift picture does not move"
await_right_text "$out/shift-text.png" other "$out/live-text.png" "the slider's right end still reads as at the live edge"
picture player-timeshift
echo "time-shift: $behind s behind the live edge, the picture moves"

# 3. The guide panel, and "正在直播" of the programme on air. The row of the
#    time-shift's programme is marked (its button in the panel's yellow) and
#    scrolled into view; the programme on air is that row ("正在直播", four
#    characters wide) or the next one ("时移" of the earlier one is two).
panel_y=$((slider_y - 88))
# Opens the guide panel (bounded), bringing the bars up first where they
# faded; true once the panel shows, its picture in $out/probe.png.
open_guide() {
  for _ in 1 2 3 4 5; do
    bars_shown "$panel_y" && return 0
    if bars_shown; then
      click 112 291
      for _ in $(seq 1 50); do
        bars_shown "$panel_y" && return 0
        sleep 0.1
      done
    else
      click 284 120
      for _ in $(seq 1 50); do
        bars_shown "$panel_y" && return 0
        bars_shown && break
        sleep 0.1
      done
    fi
  done
  fail "the guide panel did not open"
}
live=$(($(count "$log" "player: live again") + 1))
for try in 1 2 3; do
  open_guide
  [ "$try" = 1 ] && picture player-guide
  span="$(convert "$out/probe.png" -crop "568x16+0+292" +repage -fx '(r>0.7&&b<0.4&&r-b>0.4)?1:0' -threshold 50% \
    -trim -format '%w %X' info: 2>/dev/null)"
  read -r wide left <<<"$span"
  left="${left#+}"
  [ -n "$wide" ] && [ "${wide:-0}" -gt 0 ] && [ "$wide" -lt 79 ] || fail "no marked programme in the guide panel"
  [ -n "$before_midnight" ] && [ "$wide" -ge 40 ] &&
    fail "time-shift plays yesterday's last programme, but the programme on air is marked"
  centre=$((left + wide / 2))
  [ "$wide" -lt 40 ] && centre=$((centre + 79))
  echo "the guide panel: the marked programme's button is $wide points wide; 正在直播 at x $centre"
  # Where the panel faded out before the tap, the tap brought it back instead.
  click "$centre" 300
  for _ in $(seq 1 100); do
    [ "$(count "$log" "player: live again")" -ge "$live" ] && break 2
    sleep 0.1
  done
  echo "正在直播 was not taken (try $try)"
done
await_count "$log" "player: live again" "$live" "正在直播 did not return to live"
await_moving "the picture live again does not move"
await_right_text "$out/again-text.png" same "$out/live-text.png" \
  "the slider's right end does not read as at the live edge again"
picture player-live-again
echo "live again: the picture moves"
close_player "the first channel"

# 4. The VOD tab, its column 电视剧, the series 城市之光, its 剧集 and the second episode.
grab "$out/tab.png"
click 160 543
await "$log" "tab bar: tab 2 selected" "the VOD tab was not selected"
await_new_screen "$out/tab.png" "the VOD tab did not show"
picture vod-tab
click 160 160
await_new_screen "$out/now.png" "the column 电视剧 did not open"
picture vod-column
click 56 180
await_new_screen "$out/now.png" "the series did not open"
picture vod-detail
click 240 251
await_new_screen "$out/now.png" "剧集 did not show the episodes"
picture vod-episodes
play_and_time "episode 2" 98 294
await_shape sideways "episode 2"
picture player-vod
close_player "episode 2"

echo "PASSED"
