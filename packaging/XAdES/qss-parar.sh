#!/bin/bash
# Stops the XML-signature service that qss.sh started. Root and the
# services' account stop this installation's program running as the
# services' account: the process whose id qss.sh kept in
# servicio/ServicioFirmaXml.pid (a file only the account writes, in a
# directory only it writes), else the one they find running; else (root
# only: nobody else may stop a system unit) the systemd unit. Any other
# account stops only its own copy of this installation's program, the one
# its own qss.sh started.
#
# "This installation's program" is checked on the process itself: its
# executable is the installation's ServicioFirmaXml (also one that
# `make install` has replaced since it started, which the kernel then shows
# as "... (deleted)"), and its user the expected one. A process that is not
# is never signalled, and the script says so; a service that still runs
# after the stop is reported, and the script ends with 1.
#
# Root and the services' account run it, so every tool is taken by its
# absolute path, never from the caller's PATH, where a directory a member
# writes may come first.
set -u
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
systemctl=/usr/bin/systemctl
aqui=$(cd "$(/usr/bin/dirname "$0")" && pwd -P)
instalacion=$(/usr/bin/dirname "$aqui")
programa="$instalacion/ServicioFirmaXml"
real=$(/usr/bin/readlink -f "$programa")
# This installation's unit: the one make install left in its systemd/
# folder (a second installation's carries its name), never another's.
unidad=quillex-signature-services.service
for u in "$instalacion"/systemd/quillex-signature-services-*.service; do
  [ -f "$u" ] && unidad=${u##*/}
done
pidfile="$aqui/servicio/ServicioFirmaXml.pid"
yo=$(/usr/bin/id -u)
cuenta=$("$programa" -cuenta 2>/dev/null)
cuenta_uid=$(/usr/bin/id -u "$cuenta" 2>/dev/null)

# Whether process $1 runs this installation's program as user $2.
es_programa() {
  local exe
  [[ "$1" =~ ^[0-9]+$ ]] || return 1
  exe=$(/usr/bin/readlink "/proc/$1/exe" 2>/dev/null) || return 1
  [ "$exe" = "$real" ] || [ "$exe" = "$real (deleted)" ] || [ "/proc/$1/exe" -ef "$programa" ] || return 1
  [ "$(/usr/bin/awk '/^Uid:/ { print $2 " " $3 " " $4; exit }' "/proc/$1/status" 2>/dev/null)" = "$2 $2 $2" ]
}
# Whether process $1 is the service's main process as user $2: its parent
# is not the program too (the workers of root's and the account's requests
# run as the account).
es_servicio() {
  es_programa "$1" "$2" || return 1
  local padre
  padre=$(/usr/bin/awk '/^PPid:/ { print $2; exit }' "/proc/$1/status" 2>/dev/null)
  ! es_programa "$padre" "$2"
}
# The main processes of this installation's program run by user $1, but
# the unit's: systemd stops that one.
servicios_de() {
  local pid candidatos
  # The user's processes alone are looked at (the whole process table,
  # program by program, is slow on a busy machine).
  if [ -x /usr/bin/pgrep ]; then
    candidatos=$(/usr/bin/pgrep -U "$1")
  else
    candidatos=$(cd /proc && echo [0-9]*)
  fi
  for pid in $candidatos; do
    es_servicio "$pid" "$1" && ! /usr/bin/grep -qF "/$unidad" "/proc/$pid/cgroup" 2>/dev/null && echo "$pid"
  done
  return 0
}
# Whether process $1 still runs: one that has ended and waits for its
# parent to collect it (a zombie) does not.
vive() {
  kill -0 "$1" 2>/dev/null && ! /usr/bin/grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null
}
# Stops process $1; false, with the line that says it, when it still runs.
para() {
  kill -TERM "$1" 2>/dev/null
  for _ in $(/usr/bin/seq 1 100); do
    vive "$1" || return 0
    /usr/bin/sleep 0.1
  done
  echo "qss-parar.sh: el servicio de firma XML (proceso $1) sigue en marcha tras la orden de parada" >&2
  return 1
}

fallo=0
if [ "$yo" = 0 ] || [ "$yo" = "$cuenta_uid" ]; then
  [ -n "$cuenta_uid" ] || {
    echo "qss-parar.sh: la cuenta de servicio \"$cuenta\" no existe" >&2
    exit 1
  }
  parados=0
  if [ -e "$pidfile" ] || [ -L "$pidfile" ]; then
    pid=
    dueno=$(/usr/bin/stat -c %u "$pidfile" 2>/dev/null)
    modo=$(/usr/bin/stat -c %a "$pidfile" 2>/dev/null)
    if [ -L "$pidfile" ] || [ ! -f "$pidfile" ] || { [ "$dueno" != "$cuenta_uid" ] && [ "$dueno" != 0 ]; } ||
      (( 8#${modo:-0} & 8#022 )); then
      echo "qss-parar.sh: $pidfile no es un fichero de la cuenta $cuenta que solo ella escribe: no se usa" >&2
    else
      pid=$(/usr/bin/head -c 20 "$pidfile")
      pid=${pid%%[!0-9]*}
    fi
    if [ -n "$pid" ]; then
      if es_servicio "$pid" "$cuenta_uid"; then
        if para "$pid"; then parados=1; else fallo=1; fi
      else
        echo "qss-parar.sh: el proceso $pid de $pidfile no es el servicio de firma XML de esta instalacion" \
          "ejecutado por la cuenta $cuenta: no se para" >&2
      fi
    fi
  fi
  # The service is found where the pid file does not lead to it.
  for pid in $(servicios_de "$cuenta_uid"); do
    if para "$pid"; then parados=1; else fallo=1; fi
  done
  [ "$fallo" = 0 ] && /usr/bin/rm -f "$pidfile" 2>/dev/null
  if [ "$parados" = 0 ] && [ "$fallo" = 0 ]; then
    if [ "$yo" = 0 ] && [ -x "$systemctl" ] && "$systemctl" cat "$unidad" >/dev/null 2>&1; then
      exec "$systemctl" stop "$unidad"
    fi
    echo "qss-parar.sh: el servicio de firma XML de esta instalacion no esta en marcha como la cuenta $cuenta"
  fi
else
  for pid in $(servicios_de "$yo"); do
    para "$pid" || fallo=1
  done
fi
exit "$fallo"
