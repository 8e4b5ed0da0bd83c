#!/usr/bin/env bash
# Installs what is missing, builds Inkbloom and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target inkbloom
exec ./build/src/app/inkbloom "$@"
