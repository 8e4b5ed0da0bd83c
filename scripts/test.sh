#!/usr/bin/env bash
# Installs what is missing, builds Inkbloom and runs every test.
#   BUILD_DIR=...          where to build (default: build)
#   INKBLOOM_WERROR=1      warnings are errors
#   INKBLOOM_SANITIZE=1    AddressSanitizer + UndefinedBehaviorSanitizer build
#   INKBLOOM_BENCHMARKS=0  leave the benchmarks out
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" \
  -DINKBLOOM_WERROR="${INKBLOOM_WERROR:-0}" -DINKBLOOM_SANITIZE="${INKBLOOM_SANITIZE:-0}" \
  -DINKBLOOM_BENCHMARKS="${INKBLOOM_BENCHMARKS:-1}"
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
