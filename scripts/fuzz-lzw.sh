#!/usr/bin/env bash
# Fuzzes the LZW codec with libFuzzer for a bounded time: damaged compressed
# streams must expand to an error or to data, never crash or hang, and our
# own streams must come back unchanged. Not part of `make test`.
#
#   scripts/fuzz-lzw.sh [SECONDS] [JOBS]
#
# Built with clang (the codec needs no cp1252 literal). Findings go to
# build-fuzz/hallazgos/; keep each one in tests/tools/CompactaFichero/regresiones/
# so that the test suite replays it.
set -euo pipefail

raiz=$(cd "$(dirname "$0")/.." && pwd)
segundos=${1:-300}
trabajos=${2:-1}
dir=${FUZZ_DIR:-$raiz/build-fuzz}
regresiones="$raiz/tests/tools/CompactaFichero/regresiones"
mkdir -p "$dir/corpus" "$dir/hallazgos"

compila() {
  clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$raiz" "$raiz/tests/tools/CompactaFichero/fuzz/fuzz_lzw.cpp" "$raiz/tools/CompactaFichero/lzw.cpp" \
    -o "$dir/fuzz_lzw"
}

if ! command -v clang++ >/dev/null; then
  echo "fuzz-lzw: clang++ is needed (Debian package clang)" >&2
  exit 1
fi
if ! compila 2>"$dir/compila.log"; then
  # libFuzzer's runtime comes in its own package on some releases.
  echo "fuzz-lzw: installing the libFuzzer runtime"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends libclang-rt-14-dev >/dev/null
  compila
fi

echo "fuzz-lzw: fuzzing for ${segundos}s with $trabajos job(s)"
argumentos=(-max_total_time="$segundos" -timeout=10 -rss_limit_mb=2048 -max_len=8192
  -artifact_prefix="$dir/hallazgos/" -print_final_stats=1)
if [ "$trabajos" -gt 1 ]; then
  argumentos+=(-fork="$trabajos" -ignore_crashes=1)
fi
estado=0
"$dir/fuzz_lzw" "${argumentos[@]}" "$dir/corpus" "$regresiones" || estado=$?

hallazgos=$(find "$dir/hallazgos" -type f | wc -l)
echo "fuzz-lzw: corpus $(find "$dir/corpus" -type f | wc -l) inputs, findings: $hallazgos"
if [ "$hallazgos" -gt 0 ]; then
  ls -l "$dir/hallazgos"
  exit 1
fi
exit "$estado"
