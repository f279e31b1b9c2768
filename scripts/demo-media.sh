#!/usr/bin/env bash
# Makes the demo's media with the ffmpeg command, nothing downloaded:
#   demo-media.sh ZV_DEMO_PORTAL FOLDER
# FOLDER/channels/<id>/: for every channel of the demo data, four seconds of a
#   test pattern with the channel's name and a running clock drawn in and a
#   tone, H.264 + AAC in one-second segments (the demo portal loops them as an
#   endless live window with its time-shift window and catch-up recordings);
# FOLDER/vod/film.mp4 and FOLDER/vod/series/playlist.m3u8: the VOD programmes.
set -euo pipefail
portal="$1"
folder="$2"
mkdir -p "$folder/channels" "$folder/vod/series"

font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
# Draws the text of a file at the top left and the stream's clock below it.
caption() {
  local textfile="$1"
  if [ -f "$font" ]; then
    printf "drawtext=fontfile=%s:textfile=%s:fontsize=30:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=6:x=(w-tw)/2:y=h*0.30-th," \
      "$font" "$textfile"
    printf "drawtext=fontfile=%s:text='%%{pts\\\\:hms}':fontsize=26:fontcolor=yellow:box=1:boxcolor=black@0.6:boxborderw=6:x=(w-tw)/2:y=h*0.62" "$font"
  else
    printf "null"
  fi
}

# One source: SECONDS of the pattern at SIZE with the caption of TEXTFILE and a tone of HZ.
make() {
  local textfile="$1" hz="$2" seconds="$3" size="$4"; shift 4
  ffmpeg -nostdin -y -loglevel error \
    -f lavfi -i "testsrc2=size=$size:rate=25" -f lavfi -i "sine=frequency=$hz:sample_rate=48000" -t "$seconds" \
    -vf "$(caption "$textfile")" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25 -keyint_min 25 -sc_threshold 0 \
    -c:a aac -ac 2 -b:a 64k "$@"
}

pids=()
hz=440
while IFS=$'\t' read -r id name; do
  [ -n "$id" ] || continue
  dir="$folder/channels/$id"
  mkdir -p "$dir"
  printf '%s' "$name" >"$dir/name.txt"
  make "$dir/name.txt" "$hz" 4 480x270 -f hls -hls_time 1 -hls_list_size 0 \
    -hls_segment_filename "$dir/seg%d.ts" "$dir/playlist.m3u8" &
  pids+=($!)
  hz=$((hz + 40))
done < <("$portal" --channels)

printf '%s' "演示影片" >"$folder/vod/film.txt"
make "$folder/vod/film.txt" 660 10 640x360 -movflags +faststart "$folder/vod/film.mp4" &
pids+=($!)
printf '%s' "演示剧集" >"$folder/vod/series.txt"
make "$folder/vod/series.txt" 550 10 640x360 -f hls -hls_time 2 -hls_list_size 0 -hls_playlist_type vod \
  -hls_segment_filename "$folder/vod/series/seg%d.ts" "$folder/vod/series/playlist.m3u8" &
pids+=($!)

status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
[ "$status" = 0 ] || { echo "demo-media: ffmpeg failed" >&2; exit 1; }
echo "demo media made in $folder (${#pids[@]} sources)"
