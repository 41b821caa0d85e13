#!/usr/bin/env bash
# Stops the XML-signature service that qss.sh started: the process whose id
# qss.sh kept in ServicioFirmaXml.pid, else (root only: nobody else may stop
# a system unit) the systemd unit.
set -u
aqui=$(cd "$(dirname "$0")" && pwd)
unidad=quillex-signature-services.service
pidfile="$aqui/ServicioFirmaXml.pid"
if [ -f "$pidfile" ]; then
  pid=$(cat "$pidfile")
  if kill -0 "$pid" 2>/dev/null && [ "$(basename "$(readlink "/proc/$pid/exe")")" = ServicioFirmaXml ]; then
    kill -TERM "$pid"
    for _ in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    rm -f "$pidfile"
    exit 0
  fi
  rm -f "$pidfile"
fi
if [ "$(id -u)" -eq 0 ] && command -v systemctl >/dev/null 2>&1 && systemctl cat "$unidad" >/dev/null 2>&1; then
  exec systemctl stop "$unidad"
fi
exit 0
