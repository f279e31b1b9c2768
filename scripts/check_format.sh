#!/usr/bin/env bash
# Checks that the lines a change touches keep the layout of .clang-format.
#   scripts/check_format.sh [BASE]   (default: where the branch left main)
# Compares the working tree with BASE, so both commits and uncommitted edits
# are checked. Prints what clang-format would change and exits 1 when there is
# anything; lines the change does not touch are left to their authors.
set -euo pipefail
cd "$(dirname "$0")/.."
tool="$(command -v clang-format-diff-14 || command -v clang-format-diff || true)"
if [ -z "$tool" ]; then
  echo "check_format: clang-format-diff is not installed (Debian: clang-format-14)" >&2
  exit 2
fi
base="${1:-$(git merge-base HEAD main 2>/dev/null || echo HEAD)}"
out="$(git diff -U0 --no-color "$base" -- '*.cpp' '*.h' '*.c' | "$tool" -p1 -binary "$(command -v clang-format-14 || command -v clang-format)")"
if [ -n "$out" ]; then
  printf '%s\n' "$out"
  echo "check_format: the changed lines above do not keep .clang-format's layout" >&2
  exit 1
fi
