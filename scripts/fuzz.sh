#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time on its
# seed corpus (a copy, so the repository's seeds stay as committed). Targets
# run side by side, up to half the processors at a time.
#   scripts/fuzz.sh [seconds per target, default 20] [target name...]
# The mutations follow a fixed seed (FUZZ_SEED, default 1; 0 picks a new one
# each run): a run is repeatable, and a slower machine goes through a shorter
# prefix of the same inputs. Search with other seeds to find new faults.
# A failing target is named, with the end of its output and the input that
# failed (kept under build-fuzz/findings/<name>/).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
seed="${FUZZ_SEED:-1}"
shift || true
dir=build-fuzz
# One target per line: fuzz/<name>_fuzz.cpp builds fuzz_<name>, seeded from
# fuzz/corpus/<name>/.
targets=(
  json
  soap
  playlist
  boxpacket
  mediahttp
  gatewayxml
  gatewayjson
  timetext
  portalreply
  playright
  relay
  plist
  image
  htmltext
  httpheaders
  resumerecord
  xmppstanza
  xmppstream
  xmpppayload
  groupreply
  byterange
  localhls
  hlswindow
  playurl
  homereplies
  homereplies_direct
  money
  pay_reply
  payment_return
  proberedirect
  gateway_reply
  voicekeywords
  voicekeywords_direct
  webaddress
  playerinput
  web
)
# A direct mode shares the seeds of its loopback target.
declare -A corpus_of=([homereplies_direct]=homereplies [voicekeywords_direct]=voicekeywords)
# Memory limit of a run in MB; targets not named here get 2048.
declare -A rss_limit=([image]=512 [web]=1024)
if [ "$#" -gt 0 ]; then targets=("$@"); fi
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZV_BUILD_FUZZ=ON -DZV_BUILD_TESTS=OFF >/dev/null
fi
ninja -C "$dir" "${targets[@]/#/fuzz_}"

jobs=$(( $(nproc) / 2 ))
[ "$jobs" -ge 1 ] || jobs=1
# No -timeout: libFuzzer checks it with an interval timer whose signal breaks
# the blocking socket calls of the server targets; those targets and the
# clients bound their own waits instead.
results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT

run_one() {
  local name="$1" work log
  work="$results/$name.corpus"
  log="$results/$name.log"
  mkdir -p "$work" "$results/$name.findings"
  cp -r "fuzz/corpus/${corpus_of[$name]:-$name}/." "$work/" 2>/dev/null || true
  if "$dir/fuzz/fuzz_$name" -max_total_time="$seconds" -seed="$seed" -rss_limit_mb="${rss_limit[$name]:-2048}" \
      -print_final_stats=1 -artifact_prefix="$results/$name.findings/" "$work" >"$log" 2>&1; then
    echo ok >"$results/$name.status"
  else
    echo failed >"$results/$name.status"
  fi
  rm -rf "$work"
}

echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$name" &
done
wait

failed=()
for name in "${targets[@]}"; do
  log="$results/$name.log"
  # A target that died at once has printed neither figure.
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1 || true)
  cov=$( (grep -ao 'cov: [0-9]*' "$log" || true) | tail -1 | cut -d' ' -f2)
  if [ "$(cat "$results/$name.status" 2>/dev/null)" = ok ]; then
    echo "  $name: ${runs:-?} runs, cov ${cov:-?}"
  else
    failed+=("$name")
  fi
done
for name in "${failed[@]}"; do
  keep="$dir/findings/$name"
  mkdir -p "$keep"
  cp "$results/$name.findings/"* "$keep/" 2>/dev/null || true
  cp "$results/$name.log" "$keep/fuzz.log"
  {
    echo "---- fuzz target $name failed; the end of its output:"
    tail -60 "$results/$name.log"
    echo "---- fuzz target $name failed; input and log kept in $keep/"
  } >&2
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing passed"
