#!/usr/bin/env bash
# Stops the XML-signature service that qss.sh started. Root and the
# services' account stop the process whose id qss.sh kept in
# servicio/ServicioFirmaXml.pid, and only when that process is this
# installation's program run by the services' account; else (root only:
# nobody else may stop a system unit) the systemd unit. Any other account
# stops only its own copy of this installation's program, the one its own
# qss.sh started.
set -u
aqui=$(cd "$(dirname "$0")" && pwd -P)
programa="$(dirname "$aqui")/ServicioFirmaXml"
unidad=quillex-signature-services.service
pidfile="$aqui/servicio/ServicioFirmaXml.pid"
yo=$(id -u)
cuenta=$("$programa" -cuenta 2>/dev/null)
cuenta_uid=$(id -u "$cuenta" 2>/dev/null)

# Whether process $1 runs this installation's program (the same file, also
# when the installation's name for it is a link) as user $2.
es_servicio() {
  [[ "$1" =~ ^[0-9]+$ ]] || return 1
  [ "/proc/$1/exe" -ef "$programa" ] 2>/dev/null || return 1
  [ "$(awk '/^Uid:/ { print $3; exit }' "/proc/$1/status" 2>/dev/null)" = "$2" ]
}
para() {
  kill -TERM "$1" 2>/dev/null || return
  for _ in $(seq 1 50); do
    kill -0 "$1" 2>/dev/null || return
    sleep 0.1
  done
}

if [ "$yo" = 0 ] || [ "$yo" = "$cuenta_uid" ]; then
  if [ -f "$pidfile" ] && [ ! -L "$pidfile" ]; then
    pid=$(head -c 20 "$pidfile")
    if [ -n "$cuenta_uid" ] && es_servicio "$pid" "$cuenta_uid"; then
      para "$pid"
      rm -f "$pidfile"
      exit 0
    fi
    rm -f "$pidfile" 2>/dev/null
  fi
  if [ "$yo" = 0 ] && command -v systemctl >/dev/null 2>&1 && systemctl cat "$unidad" >/dev/null 2>&1; then
    exec systemctl stop "$unidad"
  fi
else
  for d in /proc/[0-9]*; do
    pid=${d#/proc/}
    es_servicio "$pid" "$yo" && para "$pid"
  done
fi
exit 0
