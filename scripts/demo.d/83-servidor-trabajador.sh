#!/usr/bin/env bash
# The signing server's periodic worker: servidorqz left running on an
# installation of its own (demo/trabajador) finds SUELDOS' file, signs it as
# ROBOT, the automatic signer (the certificate of ana), enables the
# application and moves its files into the sending directory; the mails it
# sends (SUELDOS' notice, and LUIS's notice of a file waiting for him in
# RECAUDOS) reach an SMTP sink on this machine (tests/support/sumidero_smtp.py).
set -euo pipefail

paso "The server's worker: ROBOT signs and enables SUELDOS by itself; its notices reach a local SMTP sink"

srv="$QZ_DEMO/trabajador"
rm -rf "$srv"
mkdir -p "$srv/instalacion" "$srv/perfiles" "$srv/correo"
# A cycle of one second (registry value CicloServidor, in milliseconds).
# The server runs as whoever runs the demo (root included).
printf '[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]\nInstallPath=%s\nCicloServidor=1000\nCuentaServicio=%s\n' \
  "$srv/instalacion" "$(id -un)" > "$srv/registry.ini"
printf '%s' "$srv/perfiles" > "$srv/instalacion/path"
for f in userqz.cfg aplicqz.cfg aplicgroupuserqz.cfg; do : > "$srv/perfiles/$f"; done
cp "$QZ_RAIZ/packaging/visualizadores.txt" "$srv/instalacion/"
export QUILLEXQZ_REGISTRY="$srv/registry.ini"

. "$QZ_RAIZ/scripts/demo-perfiles.sh"
export QZ_PERFILES="$srv/perfiles"
perfiles usuario ROBOT 3 "$(dn ana)" "$(serie ana)"
perfiles usuario LUIS 0 "$(dn luis)" "$(serie luis)"
for app in SUELDOS RECAUDOS; do mkdir -p "$srv/$app/datos" "$srv/$app/firmas" "$srv/envio/$app"; done
# SUELDOS: ROBOT alone signs it, enabled automatically, files sent (mode 5)
# into its directory below the general sending directory.
perfiles aplicacion SUELDOS 3 PKCS#7_ATTACHED "$srv/SUELDOS/datos/*.*" "$srv/SUELDOS/firmas" "" \
  VisorPagosDomiciliados.exe 1 1 "$srv/envio/SUELDOS" 5
perfiles relacion ROBOT "" SUELDOS
# RECAUDOS: LUIS signs it by hand; the worker only tells him.
perfiles aplicacion RECAUDOS 3 PKCS#7_ATTACHED "$srv/RECAUDOS/datos/*.*" "$srv/RECAUDOS/firmas" "" \
  VisorPagosDomiciliados.exe 0 1
perfiles relacion LUIS "" RECAUDOS
cp "$QZ_DATOS/pagos domiciliados.txt" "$srv/SUELDOS/datos/SUELDO.TXT"
cp "$QZ_DATOS/pagos domiciliados.txt" "$srv/RECAUDOS/datos/RECAUDO.TXT"
echo "An installation of its own, with applications of its own (none of them the story's):"
echo "SUELDOS: ROBOT, the automatic signer, alone; enabled automatically; notices to tesoreria@empresa.demo"
echo "RECAUDOS: LUIS, a local signer (luis@empresa.demo)"

# The SMTP sink writes its port, then one directory per mail received.
/usr/bin/python3 "$QZ_RAIZ/tests/support/sumidero_smtp.py" "$srv/correo" &
sumidero=$!
for _ in $(seq 1 100); do
  [ -s "$srv/correo/puerto" ] && break
  sleep 0.1
done
smtp="127.0.0.1:$(cat "$srv/correo/puerto")"
echo "SMTP sink listening on $smtp"
# A port whose queue key nobody uses, first signatures and notices on, mail
# through the sink, the general sending directory, no file servers.
puerto=$(puerto_cola_libre)
# The server's queue and lock file go with the step, also when it fails.
servidor_del_paso "$puerto"
"$QZ_BUILD/tests/configura_trabajador_demo" "$puerto" "$smtp" "$srv/envio" SUELDOS tesoreria@empresa.demo

cd "$srv/instalacion"
salida="$srv/servidorqz.out"
echo "\$ servidorqz   (in $srv/instalacion; stopped with Ctrl+C, SIGINT)"
servidorqz > "$salida" 2>&1 &
pid=$!
for _ in $(seq 1 300); do
  [ -d "$srv/correo/mensaje-2" ] && grep -q "Se ha habilitado para el envio" "$salida" && break
  sleep 0.1
done
kill -INT "$pid"
set +e
wait "$pid"
codigo=$?
set -e
pid=
sed 's/^/  /' "$salida"
echo "  -> exit code $codigo"

echo "  SUELDOS' sending directory:"
ls "$srv/envio/SUELDOS" | sed 's/^/    /'
corre openssl cms -verify -binary -inform DER -in "$srv/envio/SUELDOS/SUELDO.TXT.p7b" \
  -CAfile "$QZ_CERTIFICADOS/ROOT/raiz.pem" -certfile "$QZ_CERTIFICADOS/CA/intermedia.pem" -purpose any -out /dev/null
echo "  ConsultaEstado ends with the application's state, which is no failure: 4, enabled for sending"
corre ConsultaEstado SUELDOS

echo "  the mails the sink received:"
for m in "$srv"/correo/mensaje-*; do
  [ -d "$m" ] || continue
  echo "    To: $(cat "$m/para")"
  echo "    Subject: $(cat "$m/asunto")"
  tr -d '\r' < "$m/cuerpo" | sed 's/^/      /'
done
touch "$srv/correo/parar"
wait "$sumidero" 2>/dev/null || true
# The queue and the lock file outlive the server, as its clients and the
# port's next server expect; the demo removes them (servidor_del_paso).
