#!/usr/bin/env bash
# Runs every benchmark program of the build tree.
set -euo pipefail
build=${1:-build}
for b in "$build"/bench/*/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  VESKO_RESOURCE_DIR="$build/resources" "$b" --benchmark_min_time=0.2
done
