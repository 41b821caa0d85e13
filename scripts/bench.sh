#!/usr/bin/env bash
# make bench: runs every benchmark program of the bench build, then the
# scripted benchmarks of scripts/bench.d.
#
#   bench.sh [--lista] [BUILD]
#
# --lista only names what a run would run: each program lists its
# benchmarks (so it is started, and must be a working benchmark program)
# and the scripts are named. CI runs it so that the set of programs cannot
# break unseen. A program that fails does not stop the others; the script
# then ends with 1 after the last one.
set -euo pipefail
lista=0
if [ "${1:-}" = --lista ]; then
  lista=1
  shift
fi
build=${1:-build-bench}

# Only the programs: the build directory also holds CMake's own folders
# named after them (the automoc's bench_*_autogen), which are no benchmark.
programas=()
for p in "$build"/bench/bench_*; do
  [ -f "$p" ] && [ -x "$p" ] || continue
  programas+=("$p")
done
scripts=()
for s in "$(dirname "$0")"/bench.d/*.sh; do
  [ -f "$s" ] && scripts+=("$s")
done
if [ ${#programas[@]} -eq 0 ]; then
  echo "no benchmarks built in $build/bench"
  exit 1
fi

# Each program and script works in a temporary directory of its own (TMPDIR
# and TMP), removed after it, also when it fails or the run is interrupted:
# what a benchmark writes there (its files, hundreds of MB) never stays. The
# Qt programs some of them start find their home, settings and (outside a
# login session) runtime directory there too, so nothing of the runner's
# is read or written and no /tmp/runtime-<user> is left.
temporal=
limpia() {
  [ -n "$temporal" ] && rm -rf "$temporal"
  temporal=
}
trap limpia EXIT
trap 'exit 130' INT TERM
aparte() {
  local r=0
  temporal=$(mktemp -d "${TMPDIR:-/tmp}/qzbench-temporal.XXXXXX")
  mkdir -m 700 "$temporal/casa" "$temporal/runtime"
  TMPDIR=$temporal TMP=$temporal HOME=$temporal/casa XDG_CONFIG_HOME=$temporal/casa/.config \
    XDG_CACHE_HOME=$temporal/casa/.cache XDG_DATA_HOME=$temporal/casa/.local/share \
    XDG_STATE_HOME=$temporal/casa/.local/state XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$temporal/runtime} "$@" || r=$?
  limpia
  return $r
}

fallos=()
for p in "${programas[@]}"; do
  echo "== $(basename "$p")"
  if [ "$lista" = 1 ]; then
    aparte "$p" --benchmark_list_tests=true | sed 's/^/   /' || fallos+=("$(basename "$p")")
  else
    aparte "$p" --benchmark_counters_tabular=true || fallos+=("$(basename "$p")")
  fi
done
for s in "${scripts[@]}"; do
  echo "== $(basename "$s")"
  [ "$lista" = 1 ] && continue
  aparte bash "$s" "$build" || fallos+=("$(basename "$s")")
done
if [ ${#fallos[@]} -gt 0 ]; then
  echo "bench: failed: ${fallos[*]}" >&2
  exit 1
fi
