#!/usr/bin/env bash
# Builds the threaded suites under ThreadSanitizer in their own build
# directory (build-tsan) and runs them, one log per suite.
#   scripts/tsan.sh [suite...]     (default: the suites below)
# Environment: ZV_TSAN_JOBS (ninja jobs, 8), ZV_TSAN_TIMEOUT (seconds per
# suite, 1800). Exit status 1 when a suite fails or a race report names a
# source file of this tree.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
dir=build-tsan
jobs="${ZV_TSAN_JOBS:-8}"
limit="${ZV_TSAN_TIMEOUT:-1800}"
suites=("$@")
if [ ${#suites[@]} -eq 0 ]; then
  suites=(platform_core_test platform_db_test platform_net_test platform_media_test platform_sdk_test
          platform_ui_test xmpp_test player_test download_test live_test)
fi

if [ ! -f "$dir/build.ninja" ]; then
  flags="-fsanitize=thread -fno-omit-frame-pointer"
  # Line tables only (the disk is shared) and -O1, which the sanitizer
  # needs for a bearable speed.
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >/dev/null
fi
ninja -C "$dir" -j "$jobs" -l 30 "${suites[@]}"

export ZV_REQUIRE_PROSODY="${ZV_REQUIRE_PROSODY:-1}"
export TSAN_OPTIONS="second_deadlock_stack=1:history_size=4:suppressions=$root/scripts/tsan.supp:${TSAN_OPTIONS:-}"
# The sanitizer needs the fixed memory layout that address randomisation of
# recent kernels can break; the run does without it.
norandom=()
if command -v setarch >/dev/null; then norandom=(setarch "$(uname -m)" -R); fi

failed=0
printf '%-22s %-8s %8s %8s\n' suite result reports ours
for suite in "${suites[@]}"; do
  binary="$(find "$dir" -name "$suite" -type f -perm -u+x | head -n 1)"
  log="$dir/tsan-$suite.log"
  result=pass
  if [ -z "$binary" ]; then
    result=missing
  elif ! (cd "$(dirname "$binary")" && timeout "$limit" "${norandom[@]}" "$root/$binary" >"$root/$log" 2>&1); then
    result=fail
  fi
  reports=0
  ours=0
  if [ -f "$log" ]; then
    reports="$(grep -c '^WARNING: ThreadSanitizer' "$log" || true)"
    # A report is ours when one of its frames lies in this tree's sources:
    # an absolute path, or one relative to the build directory (as the
    # compiler cache writes them).
    ours="$(awk -v tree="$root/" '
      /^WARNING: ThreadSanitizer/ { inside = 1; mine = 0; next }
      inside && index($0, tree) && !index($0, tree "build-tsan/") { mine = 1 }
      inside && / \.\.\/[A-Za-z_][^ ]*\.(cpp|h):[0-9]+/ { mine = 1 }
      inside && /^SUMMARY: ThreadSanitizer/ { count += mine; inside = 0 }
      END { print count + 0 }' "$log")"
  fi
  printf '%-22s %-8s %8s %8s\n' "$suite" "$result" "$reports" "$ours"
  if [ "$result" != pass ] || [ "$ours" -gt 0 ]; then failed=1; fi
done
echo "logs: $dir/tsan-<suite>.log"
exit "$failed"
