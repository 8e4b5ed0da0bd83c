#!/usr/bin/env bash
# Builds the benchmarks, fetches the photograph they measure on, and runs them.
#   bash bench/run.sh [--benchmark_filter=REGEX ...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target inkbloom_bench
bash bench/fetch-photo.sh || echo "run.sh: no photograph; the photo benchmarks use a synthetic one or are skipped" >&2
exec ./build/bench/inkbloom_bench "$@"
