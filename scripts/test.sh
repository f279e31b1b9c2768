#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors under
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The folder layering: no upward include, no screen folder including another.
python3 scripts/check_layering.py
# The layout: every C and C++ file as clang-format writes it.
bash scripts/check_format.sh
bash scripts/build.sh sanitize
export ZV_REQUIRE_PROSODY=1
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
ctest --test-dir build-asan --output-on-failure -j "$(nproc)" --timeout 300
# Every parser of outside input also gets a bounded fuzzing run.
bash scripts/fuzz.sh "${ZV_FUZZ_SECONDS:-15}"
