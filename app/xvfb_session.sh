# Sourced by the window scripts: makes the scratch folder $out (removed at
# the end unless ZV_DEMO_KEEP is set) and ends the processes the script adds
# to pids when it ends; start_xvfb starts a virtual X server of the given size
# on a free display (the server picks it and writes its number) and exports
# DISPLAY for it. Needs the caller's skip().
#   start_xvfb WIDTH HEIGHT
out="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  [ -n "${ZV_DEMO_KEEP:-}" ] && echo "kept $out" || rm -rf "$out"
}
trap cleanup EXIT

start_xvfb() {
  exec 3<> "$out/displayfd"
  Xvfb -displayfd 3 -screen 0 "$1x$2x24" -nolisten tcp >"$out/xvfb.log" 2>&1 &
  pids+=($!)
  local xvfb=$!
  for _ in $(seq 1 100); do
    [ -s "$out/displayfd" ] && break
    kill -0 "$xvfb" 2>/dev/null || skip "Xvfb cannot start here: $(tail -n 3 "$out/xvfb.log" | tr '\n' ' ')"
    sleep 0.1
  done
  [ -s "$out/displayfd" ] || skip "Xvfb did not report a display"
  export DISPLAY=":$(head -n 1 "$out/displayfd" | tr -d '[:space:]')"
  unset SDL_VIDEODRIVER
}
