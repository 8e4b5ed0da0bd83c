#!/usr/bin/env bash
# Time and peak memory of opening each crafted hostile file, with one or more builds of the
# read-picture tool (tests/tools/ReadPicture.cpp), e.g. the code before and after a change:
#   scripts/measure-crafted.sh WRITE_CRAFTED_FILES READ_PICTURE [READ_PICTURE...]
# Each file is opened once a build, in a process of its own under a 4 GB address-space limit and
# a 60 s time limit, so that a reader without bounds cannot take the machine with it.
set -euo pipefail
writer="$1"
shift
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
"$writer" "$dir/files" --sparse
printf '%-36s' "file"
for tool in "$@"; do printf ' | %-30s' "$tool"; done
printf '\n'
for file in "$dir"/files/*; do
  printf '%-36s' "$(basename "$file")"
  for tool in "$@"; do
    (
      ulimit -v $((4 << 20))
      /usr/bin/time -o "$dir/time" -f '%e %M' timeout 60 "$tool" "$file" >"$dir/out" 2>/dev/null
    ) || true
    read -r seconds kilobytes < <(tail -n 1 "$dir/time")
    outcome=$(head -c 10 "$dir/out")
    [ "${seconds%.*}" -ge 60 ] && outcome="time limit"
    printf ' | %6s s %5d MB %-10s' "$seconds" $((kilobytes / 1024)) "${outcome:-killed}"
  done
  printf '\n'
done
