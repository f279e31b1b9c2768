#!/usr/bin/env bash
# Start-up to the tab bar against the demo portal, the default skin beside a
# bundle whose every described picture is a labelled stand-in, in alternating
# pairs: wall time from launch to "start-up: screen tab-bar-ready" and the
# peak resident memory, with each side's median and range.
#   scripts/bench-startup.sh [pairs]
set -euo pipefail
cd "$(dirname "$0")/.."
pairs="${1:-5}"
bash scripts/install-deps.sh
bash scripts/build.sh release zvclient zv_demo_portal

out="$(mktemp -d)"
portal_pid=""
cleanup() {
  if [ -n "$portal_pid" ]; then
    kill "$portal_pid" 2>/dev/null || true
    wait "$portal_pid" 2>/dev/null || true
  fi
  rm -rf "$out"
}
trap cleanup EXIT

./build/testing/zv_demo_portal --port 0 >"$out/portal.log" 2>&1 &
portal_pid=$!
address=""
for _ in $(seq 1 100); do
  address="$(sed -n 's/^zv_demo_portal: serving //p' "$out/portal.log")"
  [ -n "$address" ] && break
  sleep 0.1
done
[ -n "$address" ] || { echo "demo portal did not start" >&2; exit 1; }

# The stand-in bundle: the build's resources with every described picture a stand-in of its size.
cp -r shell/resources "$out/standin"
python3 - "$out/standin/skins/default/skin.json" <<'PY'
import json, sys
path = sys.argv[1]
doc = json.load(open(path, encoding="utf-8"))
images = doc["images"]
def size(entry):
    for _ in range(8):
        if "size" in entry or "like" not in entry:
            break
        entry = images.get(entry["like"], {})
    return entry.get("size", [44, 44])
doc["images"] = {name: {"kind": "standin", "size": size(e)} for name, e in images.items()}
json.dump(doc, open(path, "w", encoding="utf-8"), ensure_ascii=False)
PY
printf '{}\n' >"$out/skin.json"
printf '{"shell.resourcesDir": "%s"}\n' "$out/standin" >"$out/standin.json"

# One start-up: seconds to the tab bar and the client's peak resident KiB.
run() {
  local settings="$1" home="$out/home-$RANDOM$RANDOM"
  (umask 077 && printf '%s\n' demo1234 >"$out/password")
  ZV_SETTINGS="$settings" python3 - "$out/client.log" ./build/app/zvclient --portal "$address" --home "$home" \
    --remember-user demo --password-file "$out/password" --seconds 60 <<'PY'
import resource, subprocess, sys, time
log = open(sys.argv[1], "w")
start = time.monotonic()
subprocess.run(sys.argv[2:], stdout=log, stderr=subprocess.STDOUT)
elapsed = time.monotonic() - start
print("%.3f %d" % (elapsed, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))
PY
  grep -q "start-up finished at tab-bar-ready" "$out/client.log" || { tail -n 20 "$out/client.log" >&2; exit 1; }
  rm -rf "$home"
}

: >"$out/skin.txt"
: >"$out/standins.txt"
for _ in $(seq 1 "$pairs"); do
  run "$out/skin.json" >>"$out/skin.txt"
  run "$out/standin.json" >>"$out/standins.txt"
done
report() {
  sort -n "$2" | awk -v name="$1" '{t[NR]=$1; m[NR]=$2} END {
    printf "%-9s start-up to the tab bar: median %.3f s (%.3f-%.3f), peak RSS median %d KiB\n",
      name, t[int((NR+1)/2)], t[1], t[NR], m[int((NR+1)/2)] }'
}
report skin "$out/skin.txt"
report stand-ins "$out/standins.txt"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
