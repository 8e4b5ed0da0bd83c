#!/usr/bin/env bash
# Measures saving: fetches the benchmark photo if it is missing, builds the benchmarks and runs
# the export ones. The "vs_*" counters are the ratios to the reference tools (see ExportBench.cpp);
# "_cpu" ones use processor time, which stays meaningful on a busy machine.
#   BUILD_DIR=...   where the project is built (default: build)
#   extra arguments go to the benchmark binary, e.g. --benchmark_repetitions=3
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
bash bench/fetch-photo.sh || echo "export-bench: no photo, measuring a synthetic one" >&2
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target inkbloom_bench
exec "$build/bench/inkbloom_bench" --benchmark_filter='BM_Export_' "$@"
