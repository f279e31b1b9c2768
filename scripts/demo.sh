#!/usr/bin/env bash
# Installs what is missing, builds the client and runs it against the bundled
# demo portal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh release
./build/app/zvclient "$@"
