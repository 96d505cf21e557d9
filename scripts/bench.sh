#!/usr/bin/env bash
# Runs every benchmark program of the build tree and prints one table: each figure of
# bench/goals.txt with its goal and the ratio. Each program's results go to
# <build>/bench-results/<program>.json and its own output to <program>.log beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out="$build/bench-results"
rm -rf "$out"
mkdir -p "$out"
for b in "$build"/bench/*/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  name=$(basename "$b")
  echo "bench: $name" >&2
  if ! VESKO_RESOURCE_DIR="$build/resources" "$b" --benchmark_min_time=0.2 \
      --benchmark_out="$out/$name.json" --benchmark_out_format=json >"$out/$name.log" 2>&1; then
    echo "bench: $name failed, see $out/$name.log" >&2
  fi
done
python3 scripts/bench_table.py bench/goals.txt "$out"
