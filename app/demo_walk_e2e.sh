#!/usr/bin/env bash
# The headless demo walk against the demo portal with the demo's media, as
# scripts/demo.sh runs it: checks that every step was reached, that every
# playing step saw its picture move, and that each picture was drawn.
#   demo_walk_e2e.sh ZVCLIENT ZV_DEMO_PORTAL
# Exits 77 (skipped) without ffmpeg.
set -uo pipefail
client="$1"
portal="$2"
here="$(cd "$(dirname "$0")/.." && pwd)"

command -v ffmpeg >/dev/null || { echo "SKIPPED: ffmpeg is not installed"; exit 77; }

out="$(mktemp -d)"
portal_pid=""
cleanup() {
  if [ -n "$portal_pid" ]; then kill "$portal_pid" 2>/dev/null; wait "$portal_pid" 2>/dev/null; fi
  [ -n "${ZV_DEMO_KEEP:-}" ] && echo "kept $out" || rm -rf "$out"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; for f in "$out"/*.log; do echo "--- $f"; tail -n 60 "$f"; done; exit 1; }

SECONDS=0
bash "$here/scripts/demo-media.sh" "$portal" "$out/streams" >"$out/media.log" 2>&1 || fail "the demo media could not be made"
echo "media made in about $SECONDS s"

"$portal" --port 0 --streams "$out/streams" >"$out/portal.log" 2>&1 &
portal_pid=$!
address=""
for _ in $(seq 1 300); do
  address="$(sed -n 's/^zv_demo_portal: serving //p' "$out/portal.log")"
  [ -n "$address" ] && break
  kill -0 "$portal_pid" 2>/dev/null || fail "the demo portal stopped"
  sleep 0.1
done
[ -n "$address" ] || fail "the demo portal did not start"

(umask 077 && printf '%s\n' demo1234 >"$out/password")
# The machine's wired LAN stands in for the home Wi-Fi (as in window_e2e.sh), so the
# network watch, which runs from start-up, shows no mobile-data warning over the pictures.
printf '{"net.wiredHomeNetwork": "demo"}\n' >"$out/settings.json"
ZV_SETTINGS="$out/settings.json" "$client" --portal "$address" --home "$out/home" --png-dir "$out/png" --remember-user demo \
  --password-file "$out/password" --seconds 240 >"$out/client.log" 2>&1
status=$?
[ "$status" = 0 ] || fail "the walk ended with $status"

# Just after midnight no programme of today has ended: the walk says so and
# plays nothing again.
catchup="player-catchup"
catchup_step="demo: player-catchup: the picture moves"
if grep -q "no programme of today has ended yet" "$out/client.log"; then
  catchup=""
  catchup_step="no programme of today has ended yet"
fi
steps=(
  "start-up finished at tab-bar-ready"
  "demo: the home tab's pictures have arrived"
  "demo: the live tab shows its channels and programmes"
  "demo: today's guide is shown"
  "$catchup_step"
  "demo: the programme's episodes are shown"
  "demo: player-vod: the picture moves"
  "demo: the film asks to be bought"
  "demo: the purchase sheet lists"
  "demo: the business tab shows"
  "demo: the add page offers"
  "demo: player: the begin advert shows before the programme"
  "demo: player: the picture moves"
  "demo: player-timeshift: the picture moves"
  "demo: player-live-again: the picture moves"
  "demo finished after the player"
)
for step in "${steps[@]}"; do
  grep -q -- "$step" "$out/client.log" || fail "the walk did not reach: $step"
done
for picture in tab-bar home live-tab live-epg player-advert $catchup vod-tab vod-detail player-vod purchase-goods business-tab business-add \
               player player-timeshift \
               player-live-again; do
  ls "$out/png"/[0-9][0-9]-"$picture".png >/dev/null 2>&1 || fail "no picture $picture"
done
grep "zvclient: demo: " "$out/client.log" | sed 's/^.*zvclient: //'
echo "pictures: $(ls "$out/png" | tr '\n' ' ')"
