#!/usr/bin/env bash
# Starts the XML-signature service of this installation (ServicioFirmaXml)
# when it does not answer yet, and waits until it listens.
#
#   qss.sh [ANSWER-FILE]
#
# Writes "True" into ANSWER-FILE once the service answers, "False" when it
# did not start. With systemd and the unit installed, the unit is started;
# otherwise the program runs in the background with its output in
# ServicioFirmaXml.log and its process id in ServicioFirmaXml.pid, beside
# this script.
set -u
aqui=$(cd "$(dirname "$0")" && pwd)
instalacion=$(dirname "$aqui")
unidad=quillex-signature-services.service
respuesta=${1:-}

propiedad() { sed -n "s/^$1=//p" "$aqui/conf/xades.properties" 2>/dev/null | tail -n 1 | tr -d '\r'; }
direccion=$(propiedad ipQuillexXades); direccion=${direccion:-127.0.0.1}
puerto=$(propiedad puertoQuillexXades); puerto=${puerto:-7770}

escucha() { (exec 3<>"/dev/tcp/$direccion/$puerto") 2>/dev/null; }
contesta() { [ -n "$respuesta" ] && printf '%s\n' "$1" > "$respuesta"; }

if ! escucha; then
  if command -v systemctl >/dev/null 2>&1 && systemctl cat "$unidad" >/dev/null 2>&1; then
    systemctl start "$unidad"
  else
    nohup "$instalacion/ServicioFirmaXml" >> "$aqui/ServicioFirmaXml.log" 2>&1 < /dev/null &
    echo $! > "$aqui/ServicioFirmaXml.pid"
  fi
  for _ in $(seq 1 50); do
    escucha && break
    sleep 0.2
  done
fi
if escucha; then
  contesta True
  exit 0
fi
contesta False
echo "qss.sh: el servicio de firma XML no responde en $direccion:$puerto" >&2
exit 1
