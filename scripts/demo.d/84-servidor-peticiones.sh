#!/usr/bin/env bash
# The file-transfer product's side of the story: with $QZ_APLICACION enabled
# and its files in its sending directory (60-historia.sh), the product asks
# the signing server (servidorqz on the demo installation) through its queue
# what to send, sends it, and has the sent files moved into the history.
# ClienteQZ makes the product's calls. The step's settings (the server's
# port, the periodic work off) are put back as they were at its end.
set -euo pipefail

paso "The file-transfer product asks the signing server about $QZ_APLICACION: ClienteQZ 31, 32 and 250 to 253"

# A port whose queue key nobody uses (key: the port minus 8000).
puerto=$(puerto_cola_libre)
servidor_del_paso "$puerto"
# The installation's own settings, if any, come back at the end.
copia=$(mktemp -d)
for f in config.cfg cnx.cfg; do
  [ -e "$QZ_PERFILES/$f" ] && cp -p "$QZ_PERFILES/$f" "$copia/"
done
repone() {
  for f in config.cfg cnx.cfg; do
    if [ -e "$copia/$f" ]; then cp -p "$copia/$f" "$QZ_PERFILES/$f"; else rm -f "$QZ_PERFILES/$f"; fi
  done
  rm -rf "$copia"
}
# The settings come back, and the server's queue and lock file go, also
# when the step fails.
trap 'termina_servidor_del_paso; repone' EXIT
"$QZ_BUILD/tests/configura_servidor_demo" "$puerto" --conserva-envio > /dev/null 2>&1

# The server starts the installation's XML-signature service when it finds
# none running (through XAdES/qss.sh) and leaves it running: the step stops
# it again when it was not running before.
xades="$QZ_INSTALACION/XAdES"
puerto_xades=$(sed -n 's/^puertoQuillexXades=//p' "$xades/conf/xades.properties")
xades_antes=0
(exec 3<> "/dev/tcp/127.0.0.1/$puerto_xades") 2> /dev/null && xades_antes=1

salida="$QZ_DEMO/servidorqz.out"
cd "$QZ_DEMO"
echo "\$ servidorqz   (port $puerto, in $QZ_DEMO; its lines go to servidorqz.out)"
servidorqz > "$salida" 2>&1 &
pid=$!
for _ in $(seq 1 100); do
  grep -q "Servicio arrancado" "$salida" 2>/dev/null && break
  sleep 0.1
done

echo
echo "ClienteQZ ends with the server's answer, which is no failure: 250 the number of the last application"
echo "it lists, 31 the state number (4: enabled for sending), 32 the kind of the last file (0 the enabling"
echo "file, 1 a data file, 2 a signature file), 251 1 when there are files to send, 252 the number of the"
echo "last file, 253 1 when they were moved; a failure is a negative number."
echo "Which signing applications send through the product, and is $QZ_APLICACION ready?"
corre ClienteQZ -p$puerto 250
corre ClienteQZ -p$puerto "$QZ_APLICACION" 31
corre ClienteQZ -p$puerto "$QZ_APLICACION" 32
corre ClienteQZ -p$puerto "$QZ_APLICACION" 251

echo
echo "What to send: the server checks the enabling file and its signers, and writes the send report."
corre ClienteQZ -p$puerto "$QZ_APLICACION" 252
echo "  the send report $QZ_APLICACION.quillex (its last line is the hash that seals it):"
iconv -f CP1252 -t UTF-8 "$QZ_APLICACION_ENVIO/$QZ_APLICACION.quillex" | sed 's/^/    /'
echo

echo "(here the product sends those files to the bank)"
echo "After the sending, the sent files and the report go into the history:"
corre ClienteQZ -p$puerto "$QZ_APLICACION" 253
historia="$QZ_APLICACION_ENVIO/EnviadosQuillex"
for d in "$historia"/*/; do
  echo "  ${d%/}:"
  ls "$d" | sed 's/^/    /'
done
echo "  left in the sending directory: $(find "$QZ_APLICACION_ENVIO" -maxdepth 1 -type f | wc -l) files"
corre ClienteQZ -p$puerto "$QZ_APLICACION" 251
a_proposito "a second post-send finds no files in the sending directory (-8; exit codes are signed bytes: 248 is -8)"
corre ClienteQZ -p$puerto "$QZ_APLICACION" 253

echo
echo "\$ kill -TERM $pid"
kill -TERM "$pid"
set +e
wait "$pid"
codigo=$?
set -e
pid=
echo "  -> exit code $codigo"
echo "  servidorqz.out:"
sed "s/^/    /" "$salida"
if [ "$xades_antes" = 0 ]; then
  echo "  the XML-signature service the server started is stopped: XAdES/qss-parar.sh"
  bash "$xades/qss-parar.sh"
fi
# The queue and the lock file outlive the server, as its clients and the
# port's next server expect; the demo removes them, and puts the settings
# back (its exit trap).
