#!/usr/bin/env bash
# make demo: builds a demo installation under demo/ from the build tree and
# runs what the system can do on it, printing each step. QZ_DEMO=DIR puts
# it elsewhere: a second demo then runs beside a first one's installation
# (each demo's services listen on free ports and queue keys of their own).
#
#   demo/registry.ini          the registry (QUILLEXQZ_REGISTRY points here)
#   demo/instalacion/          InstallPath: the programs (links to build/bin),
#                              "path", "visualizadores.txt", XAdES/
#   demo/perfiles/             the profiles directory named by "path"
#   demo/certificados/         the certificate stores, our own test PKI
#   demo/datos/                bank files made by the demo
#   demo/envio/                the general sending directory (APP/ each)
#   demo/abre                  opens a program on the demo installation
#                              (demo/abre UserQZ, demo/abre AdminQZ)
#   demo/capturas/             the pictures the demo takes of the windows it
#                              opens offscreen
#
# Each step is a script in scripts/demo.d/, run in name order with the
# variables below exported and the functions paso (a step's title), corre
# (runs a program, showing its command, output and exit code, which it
# leaves in codigo_corre), a_proposito
# (announces a refusal or failure the demo shows on purpose), puerto_libre
# (a TCP port of the loopback nobody listens on), puerto_cola_libre (a
# signing-server port whose queue key nobody uses), antes_servidor and
# restos_servidor (before a step starts a signing server at a port, and when
# it ends: what that server left there, its queue and its lock file, removed,
# and nothing that was there before it; scripts/demo-restos.sh).
#
# The demo ends every process it started: a step stops what it starts, and
# at the end the demo stops the XML-signature service of its installation
# and ends any process still carrying its mark (the variable QZ_DEMO_MARCA
# every program it runs inherits), saying so.
set -euo pipefail

raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$raiz/$build" ;; esac

export QZ_RAIZ="$raiz"
export QZ_BUILD="$build"
QZ_DEMO=${QZ_DEMO:-$raiz/demo}
case "$QZ_DEMO" in /*) ;; *) QZ_DEMO="$PWD/$QZ_DEMO" ;; esac
export QZ_DEMO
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
export QZ_APLICACION_ENVIO="$QZ_DEMO/envio/$QZ_APLICACION"
export QUILLEXQZ_REGISTRY="$QZ_DEMO/registry.ini"
# The pictures of the windows the demo's drivers open, kept with this demo
# (a second demo beside it keeps its own).
export QZ_CAPTURAS="$QZ_DEMO/capturas"
export QUILLEXQZ_CERTSTORE="$QZ_CERTIFICADOS"
export PATH="$QZ_INSTALACION:$PATH"
# The demo shows no window: the programs' boxes go to the console, and a mode
# that needs a person to answer a window says so and ends.
export QT_QPA_PLATFORM=offscreen
# The demo runs sanitized programs: leaks in system libraries at exit are not ours.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
# Qt keeps its runtime files in XDG_RUNTIME_DIR, and without one (no login
# session) makes /tmp/runtime-<user>, which would stay: the demo's programs
# then get a private one, removed at the end.
runtime_demo=
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  runtime_demo=$(mktemp -d)
  export XDG_RUNTIME_DIR="$runtime_demo"
fi
# Qt keeps a user's settings (a file dialog's history) in the home
# directory: the demo's programs get a home of their own, removed at the end,
# and the runner's is neither read nor written.
# (named as the user, as the dialogs show it).
casa_demo=$(mktemp -d)
mkdir "$casa_demo/$(id -un)"
export HOME="$casa_demo/$(id -un)"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share" \
  XDG_STATE_HOME="$HOME/.local/state"

paso() { printf '\n== %s\n' "$*"; }
# Announces that what follows is refused or fails on purpose.
a_proposito() { printf '\n  (on purpose: %s)\n' "$*"; }
# Runs a program of the demo, showing its command line, its output and its
# exit code, left in codigo_corre (a failing program does not end the demo:
# a step that needs it to succeed looks at that code).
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
  # A program whose last message has no line end (AceptaQZ prints its
  # messages as they are) still has the exit code on a line of its own.
  "$@" 2>&1 | sed -e 's/^/  /' -e '$a\'
  codigo_corre=${PIPESTATUS[0]}
  set -e
  echo "  -> exit code $codigo_corre"
}
# A TCP port of the loopback that nobody listens on now.
puerto_libre() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
# A port for the signing server (8001 to 65535: its queue key is the port
# minus 8000) whose System V queue nobody has, starting from one of this
# process's own.
puerto_cola_libre() {
  local usadas p i
  usadas=$(ipcs -q | awk 'NR > 3 { print tolower($1) }')
  p=$((9000 + ($$ * 7 + RANDOM) % 50000))
  for ((i = 0; i < 1000; i++)); do
    grep -qx "$(printf '0x%08x' $((0x515A0000 + p - 8000)))" <<< "$usadas" || break
    p=$((p + 1))
  done
  echo "$p"
}
# servidor_del_paso: what a step's signing server leaves at its port,
# removed when the step ends (only what that server made).
. "$raiz/scripts/demo-restos.sh"
export -f paso a_proposito corre puerto_libre puerto_cola_libre bloqueos_servidor_propios clave_cola_servidor \
  antes_servidor restos_nuevo restos_servidor servidor_del_paso termina_servidor_del_paso

# Every program the demo runs carries this mark, so that none is left.
export QZ_DEMO_MARCA="$QZ_DEMO:$$:$(date +%s%N)"
marcados() {
  local e pid
  for e in /proc/[0-9]*/environ; do
    pid=${e#/proc/}
    pid=${pid%/environ}
    [ "$pid" = $$ ] || [ "$pid" = "$BASHPID" ] && continue
    grep -qzxF "QZ_DEMO_MARCA=$QZ_DEMO_MARCA" "$e" 2> /dev/null && echo "$pid"
  done
  return 0
}
termina() {
  local pid quedan
  if [ -f "$QZ_INSTALACION/XAdES/qss-parar.sh" ]; then
    bash "$QZ_INSTALACION/XAdES/qss-parar.sh" > /dev/null 2>&1 || true
  fi
  quedan=$(marcados)
  [ -z "$quedan" ] && return 0
  for pid in $quedan; do
    printf 'ending a process the demo left running: %s %s\n' "$pid" "$(tr '\0' ' ' < "/proc/$pid/cmdline" 2> /dev/null)"
    kill -TERM "$pid" 2> /dev/null || true
  done
  sleep 1
  for pid in $(marcados); do kill -KILL "$pid" 2> /dev/null || true; done
}
trap 'termina; [ -z "$runtime_demo" ] || rm -rf "$runtime_demo"; rm -rf "$casa_demo"' EXIT

# A step that fails ends the demo (and make demo) with its exit code, naming
# the step; what went wrong is the step's own output just above.
for s in "$raiz"/scripts/demo.d/*.sh; do
  codigo=0
  bash "$s" || codigo=$?
  if [ "$codigo" -ne 0 ]; then
    printf '\nThe demo failed: step %s ended with exit code %d (its output above says why).\n' \
      "$(basename "$s")" "$codigo" >&2
    exit "$codigo"
  fi
done
printf '\nDemo installation ready in %s\n' "$QZ_DEMO"
printf 'Open its programs (with a display) with:\n  %s/abre UserQZ      (log in as any user the README names)\n  %s/abre AdminQZ     (log in as ADMIN)\n' \
  "$QZ_DEMO" "$QZ_DEMO"
