#!/usr/bin/env bash
# make bench: runs every benchmark program of the bench build.
set -euo pipefail
build=${1:-build-bench}
shopt -s nullglob
programas=("$build"/bench/bench_*)
if [ ${#programas[@]} -eq 0 ]; then
  echo "no benchmarks built"
  exit 0
fi
for p in "${programas[@]}"; do
  [ -x "$p" ] || continue
  echo "== $(basename "$p")"
  "$p" --benchmark_counters_tabular=true
done
for s in "$(dirname "$0")"/bench.d/*.sh; do
  [ -e "$s" ] || continue
  echo "== $(basename "$s")"
  bash "$s" "$build"
done
