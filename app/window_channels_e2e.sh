#!/usr/bin/env bash
# Every channel of the live tab in a real X window, with the demo's media:
# starts a virtual X server, makes the media, starts the demo portal with it
# and `zvclient --window`, then taps each channel's row in turn and waits
# until its picture moves, reporting the time from the tap to the first and
# to a moving picture (not asserted), and leaves the player by its back button.
#   window_channels_e2e.sh ZVCLIENT ZV_DEMO_PORTAL
# Exits 77 (skipped) when no virtual X server can start here or ffmpeg is missing.
#
# Every wait is bounded by what the client reports in its log (the display's
# "a video picture is shown" and "the video moves", the tab bar's selections)
# or by the window turning, not by how fast this machine is.
set -uo pipefail
client="$1"
portal="$2"
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$(dirname "$0")/window_demo_session.sh"
start_demo_session 1024 768

# The live tab (scale 1: the tab bar's second item).
click 96 543
await "$log" "tab bar: tab 1 selected" "the live tab was not selected"
# Rows of 81 points under the 64-point bars and the 37-point category strip;
# 419 points of list show; the wheel scrolls 40 points a notch.
row_h=81; list_top=101; list_h=419
max_offset=$(( channels * row_h - list_h )); [ "$max_offset" -lt 0 ] && max_offset=0
for k in $(seq 0 $((channels - 1))); do
  xdotool mousemove --window "$win" 160 300
  xdotool click --repeat 60 --delay 5 4
  notches=$(( k * row_h / 40 ))
  [ "$notches" -gt 0 ] && xdotool click --repeat "$notches" --delay 5 5
  offset=$(( notches * 40 )); [ "$offset" -gt "$max_offset" ] && offset=$max_offset
  y=$(( list_top + k * row_h - offset + row_h / 2 ))
  play_and_time "channel $((k + 1)) of $channels" 160 "$y"
  await_shape sideways "channel $((k + 1))"
  close_player "channel $((k + 1))"
done

echo "PASSED"
