#!/usr/bin/env bash
# Installs what is missing, builds the client, makes the demo's media,
# starts the bundled demo portal on loopback and runs the client against it.
set -euo pipefail
cd "$(dirname "$0")/.."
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

# The demo's media, made here and gone with the run (scripts/demo-media.sh).
streams="$out/streams"
bash scripts/demo-media.sh ./build/testing/zv_demo_portal "$streams"

./build/testing/zv_demo_portal --port 0 --streams "$streams" >"$out/portal.log" 2>&1 &
portal_pid=$!

address=""
for _ in $(seq 1 100); do
  address="$(sed -n 's/^zv_demo_portal: serving //p' "$out/portal.log")"
  [ -n "$address" ] && break
  if ! kill -0 "$portal_pid" 2>/dev/null; then cat "$out/portal.log" >&2; exit 1; fi
  sleep 0.1
done
[ -n "$address" ] || { echo "demo portal did not start" >&2; exit 1; }
echo "demo portal at $address"

# The demo account is remembered for the automatic login (the demo portal
# keeps no password), so start-up goes on to the tab bar. The password goes
# over in a file only this user can read, which the client removes once read.
png_dir="${ZV_DEMO_PNG_DIR:-build/demo-png}"
echo "pictures of the screens go to $png_dir"
password_file="$out/remembered-password"
(umask 077 && printf '%s\n' demo1234 >"$password_file")
# The machine's LAN stands in for the home Wi-Fi, so the network watch (which runs
# from start-up) greets nobody with the mobile-data warning; a settings file of
# one's own (ZV_SETTINGS) decides instead.
if [ -z "${ZV_SETTINGS:-}" ]; then
  printf '{"net.wiredHomeNetwork": "demo"}\n' >"$out/settings.json"
  export ZV_SETTINGS="$out/settings.json"
fi
# The walk waits for pictures and a decoded frame: give it time on a busy machine.
./build/app/zvclient --portal "$address" --home "${ZV_DEMO_HOME:-$out/home}" \
  --png-dir "$png_dir" --remember-user demo --password-file "$password_file" --seconds 120 "$@"
