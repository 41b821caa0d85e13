#!/usr/bin/env bash
# make demo: builds a demo installation under demo/ from the build tree and
# runs what the system can do on it, printing each step.
#
#   demo/registry.ini          the registry (QUILLEXQZ_REGISTRY points here)
#   demo/instalacion/          InstallPath: the programs (links to build/bin),
#                              "path", "visualizadores.txt", XAdES/
#   demo/perfiles/             the profiles directory named by "path"
#   demo/certificados/         the certificate stores, our own test PKI
#   demo/datos/                bank files made by the demo
#
# Each step is a script in scripts/demo.d/, run in name order with the
# variables below exported and the functions paso (a step's title), corre
# (runs a program, showing its command, output and exit code) and
# a_proposito (announces a refusal or failure the demo shows on purpose).
set -euo pipefail

raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$raiz/$build" ;; esac

export QZ_RAIZ="$raiz"
export QZ_BUILD="$build"
export QZ_DEMO="$raiz/demo"
export QZ_INSTALACION="$QZ_DEMO/instalacion"
export QZ_PERFILES="$QZ_DEMO/perfiles"
export QZ_CERTIFICADOS="$QZ_DEMO/certificados"
export QZ_DATOS="$QZ_DEMO/datos"
# The application of the demo's story (60-historia.sh creates it; later
# steps may go on with it): its directories, and its users LUIS (local
# signer, certificate luis) and ROBOT (automatic signer, certificate ana).
export QZ_APLICACION=REMESAS
export QZ_APLICACION_DATOS="$QZ_DEMO/aplicaciones/$QZ_APLICACION/datos"
export QZ_APLICACION_FIRMAS="$QZ_DEMO/aplicaciones/$QZ_APLICACION/firmas"
export QZ_APLICACION_ENVIO="$QZ_DEMO/aplicaciones/$QZ_APLICACION/envio"
export QUILLEXQZ_REGISTRY="$QZ_DEMO/registry.ini"
export QUILLEXQZ_CERTSTORE="$QZ_CERTIFICADOS"
export PATH="$QZ_INSTALACION:$PATH"
# The demo shows no window: the programs' boxes go to the console, and a mode
# that needs a person to answer a window says so and ends.
export QT_QPA_PLATFORM=offscreen
# The demo runs sanitized programs: leaks in system libraries at exit are not ours.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

paso() { printf '\n== %s\n' "$*"; }
# Announces that what follows is refused or fails on purpose.
a_proposito() { printf '\n  (on purpose: %s)\n' "$*"; }
# Runs a program of the demo, showing its command line, its output and its
# exit code (a failing program does not end the demo).
corre() {
  printf '\n$'
  local a
  for a in "$@"; do
    # An argument in cp1252 (a DN as the programs take it) is shown in UTF-8.
    printf '%s' "$a" | iconv -f UTF-8 -t UTF-8 > /dev/null 2>&1 || a=$(printf '%s' "$a" | iconv -f CP1252 -t UTF-8)
    case "$a" in *' '*) printf ' "%s"' "$a" ;; *) printf ' %s' "$a" ;; esac
  done
  printf '\n'
  set +e
  "$@" 2>&1 | sed 's/^/  /'
  local codigo=${PIPESTATUS[0]}
  set -e
  echo "  -> exit code $codigo"
}
export -f paso a_proposito corre

for s in "$raiz"/scripts/demo.d/*.sh; do
  bash "$s"
done
printf '\nDemo installation ready in %s\n' "$QZ_DEMO"
