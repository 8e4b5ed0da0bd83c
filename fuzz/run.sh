#!/usr/bin/env bash
# Builds the fuzz targets with clang in a build directory of their own and runs each for a bounded
# time from its seed corpus. Any finding (crash, sanitizer report, leak, input over the time or
# memory limit) fails, and is kept under the build directory's fuzz/findings to become a
# regression case in the ordinary tests.
#   FUZZ_SECONDS=60        time for each target
#   FUZZ_BUILD_DIR=...     where to build (default: build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-60}"
build="${FUZZ_BUILD_DIR:-build-fuzz}"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DINKBLOOM_FUZZ=ON "${launcher[@]}"
cmake --build "$build" --target fuzz-all

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$PWD/.ci/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
status=0
for target in picture-reader number-text design-file; do
  work="$build/fuzz/work/$target"
  findings="$build/fuzz/findings/$target"
  rm -rf "$work" "$findings"
  mkdir -p "$work" "$findings"
  start=$(date +%s)
  # A 3 GB memory limit and 20 s an input, as the hostile-file tests allow.
  if ! "$build/fuzz/fuzz-$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 \
      -malloc_limit_mb=3072 -max_len=262144 -print_final_stats=1 -artifact_prefix="$findings/" \
      "$work" "$build/fuzz/corpus/$target" >"$build/fuzz/$target.log" 2>&1; then
    status=1
    echo "fuzz-$target: FINDING after $(($(date +%s) - start)) s, kept in $findings:"
    ls "$findings"
    tail -n 60 "$build/fuzz/$target.log"
  else
    echo "fuzz-$target: no finding in $(($(date +%s) - start)) s" \
      "($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz/$target.log" |
        grep -o '[0-9]*$') inputs)"
  fi
done
exit "$status"
