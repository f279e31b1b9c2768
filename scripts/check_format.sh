#!/usr/bin/env bash
# Checks that every C and C++ file of the project keeps the layout of
# .clang-format: prints the files clang-format would change and exits 1 when
# there is one. `scripts/check_format.sh --fix` rewrites them in place.
set -euo pipefail
cd "$(dirname "$0")/.."
tool="$(command -v clang-format-14 || command -v clang-format || true)"
if [ -z "$tool" ]; then
  echo "check_format: clang-format is not installed (Debian: clang-format-14)" >&2
  exit 2
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 40 "$tool" -i --style=file
  exit 0
fi
bad="$(printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 40 "$tool" --style=file --dry-run 2>&1 \
  | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)"
if [ -n "$bad" ]; then
  printf '%s\n' "$bad"
  echo "check_format: the files above do not keep .clang-format's layout (scripts/check_format.sh --fix)" >&2
  exit 1
fi
