#!/usr/bin/env bash
# Starts the XML-signature service of this installation (ServicioFirmaXml)
# when it does not answer yet, and waits until it listens.
#
#   qss.sh [ANSWER-FILE]
#
# Writes "True" into ANSWER-FILE once the service answers, "False" when it
# did not start, and then says why on standard error.
#
# Who starts it: when the systemd unit is installed and is starting (or
# restarting), it is waited for; when it is stopped or failed, root starts
# the unit. Any other account (the server's service account among them) may
# not ask systemd to start a system unit: it runs the program itself in the
# background, its output in ServicioFirmaXml.log and its process id in
# ServicioFirmaXml.pid beside this script (qss-parar.sh stops it). Without
# systemd or the unit the program is always started that way.
set -u
aqui=$(cd "$(dirname "$0")" && pwd)
instalacion=$(dirname "$aqui")
unidad=quillex-signature-services.service
respuesta=${1:-}
log="$aqui/ServicioFirmaXml.log"
pidfile="$aqui/ServicioFirmaXml.pid"

propiedad() { sed -n "s/^$1=//p" "$aqui/conf/xades.properties" 2>/dev/null | tail -n 1 | tr -d '\r'; }
direccion=$(propiedad ipQuillexXades); direccion=${direccion:-127.0.0.1}
puerto=$(propiedad puertoQuillexXades); puerto=${puerto:-7770}

escucha() { (exec 3<>"/dev/tcp/$direccion/$puerto") 2>/dev/null; }
contesta() { [ -n "$respuesta" ] && printf '%s\n' "$1" > "$respuesta"; }
falla() {
  contesta False
  echo "qss.sh: $*" >&2
  exit 1
}
# Waits up to 10 s for the service to listen; false when it does not.
espera() {
  for _ in $(seq 1 50); do
    escucha && return 0
    [ -n "${1:-}" ] && ! kill -0 "$1" 2>/dev/null && return 1
    sleep 0.2
  done
  escucha
}

if escucha; then
  contesta True
  exit 0
fi

estado=
if command -v systemctl >/dev/null 2>&1 && systemctl cat "$unidad" >/dev/null 2>&1; then
  estado=$(systemctl is-active "$unidad" 2>/dev/null)
  estado=${estado:-unknown}
fi

case "$estado" in
  active | activating | reloading)
    # systemd runs it or is starting it: a second copy would only fight it
    # for the address.
    espera || falla "la unidad $unidad esta en el estado $estado y el servicio de firma XML no responde en" \
      "$direccion:$puerto (systemctl status $unidad)"
    ;;
  ?*)
    if [ "$(id -u)" -eq 0 ]; then
      systemctl start "$unidad" || falla "systemctl start $unidad ha fallado (systemctl status $unidad)"
      espera || falla "la unidad $unidad se ha arrancado pero el servicio de firma XML no responde en" \
        "$direccion:$puerto (systemctl status $unidad)"
    fi
    ;;
esac

if ! escucha; then
  programa="$instalacion/ServicioFirmaXml"
  [ -x "$programa" ] || falla "no se ha encontrado el programa $programa"
  { : >> "$log"; } 2>/dev/null || falla "el usuario $(id -un) no puede escribir $log"
  nohup "$programa" >> "$log" 2>&1 < /dev/null &
  pid=$!
  echo "$pid" > "$pidfile" 2>/dev/null || echo "qss.sh: no se ha podido escribir $pidfile" >&2
  if ! espera "$pid"; then
    motivo="ServicioFirmaXml no responde en $direccion:$puerto"
    kill -0 "$pid" 2>/dev/null || motivo="ServicioFirmaXml ha terminado sin responder en $direccion:$puerto"
    [ -n "$estado" ] && motivo="$motivo (la unidad $unidad esta en el estado $estado)"
    {
      echo "qss.sh: $motivo; lo ultimo de $log:"
      tail -n 5 "$log" | sed 's/^/  /'
    } >&2
    contesta False
    exit 1
  fi
fi
contesta True
exit 0
