#!/usr/bin/env bash
# The signing server: ServicioQZ started as its systemd unit starts it (in
# the installation directory, with the registry of the installation), then
# stopped as systemd stops it, with SIGTERM; its log is servicio.out in the
# installation directory.
set -euo pipefail

paso "The signing server: ServicioQZ started and stopped as its systemd unit does"

log="$QZ_INSTALACION/servicio.out"
rm -f "$log"
cd "$QZ_INSTALACION"
echo "\$ ServicioQZ   (WorkingDirectory=$QZ_INSTALACION, QUILLEXQZ_REGISTRY=$QUILLEXQZ_REGISTRY)"
ServicioQZ &
pid=$!
for _ in $(seq 1 100); do
  grep -q "Servicio arrancado" "$log" 2>/dev/null && break
  sleep 0.1
done
# No port in config.cfg: 8300, queue key 300 (System V key 0x515a012c, mode 0600).
echo "  its queue:"
ipcs -q | awk 'NR==3 || $1=="0x515a012c"' | sed 's/^/    /'
echo "\$ kill -TERM $pid"
kill -TERM "$pid"
set +e
wait "$pid"
codigo=$?
set -e
echo "  -> exit code $codigo (0: stopped by request; any other end makes systemd start it again)"
echo "  servicio.out:"
iconv -f CP1252 -t UTF-8 "$log" | tr -d '\r' | sed 's/^/    /'
# The queue outlives the server, as its clients expect; the demo removes it.
ipcrm -Q 0x515a012c 2>/dev/null || true
