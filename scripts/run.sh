#!/usr/bin/env bash
# Sets up, builds and starts the window program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target posbench
exec ./build/dev/app/posbench
