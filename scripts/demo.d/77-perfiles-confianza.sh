#!/usr/bin/env bash
# The profiles steer what the services' account does (which files the
# automatic signer signs, which command runs after an enabling), so only
# the account, root and the administrators may write them. A member's
# change is refused, and the server acts on no profile a member could have
# written: laid out as an earlier version did (the profiles directory
# writable by the group), its worker says so and signs nothing.
set -euo pipefail

paso "The profiles: a member cannot change them, and the server refuses profiles a member could write"

srv="$QZ_DEMO/confianza"
. "$QZ_RAIZ/scripts/demo-perfiles.sh"
instalacion_aparte "$srv" "$(id -un)" 1000
mkdir -p "$srv/ROBOTAPP/datos" "$srv/ROBOTAPP/firmas" "$srv/envio"
perfiles usuario ROBOT 3 "$(dn ana)" "$(serie ana)"
perfiles aplicacion ROBOTAPP 3 PKCS#7_ATTACHED "$srv/ROBOTAPP/datos/*.*" "$srv/ROBOTAPP/firmas" "" \
  VisorPagosDomiciliados.exe 1 1
perfiles relacion ROBOT "" ROBOTAPP
cp "$QZ_DATOS/pagos domiciliados.txt" "$srv/ROBOTAPP/datos/REMESA.TXT"
# As make install lays it out: the group reads the profiles, only the
# account (whoever runs the demo) writes them.
chmod 2750 "$srv/perfiles"
chmod 0640 "$srv/perfiles"/*.cfg
echo "profiles of $srv/perfiles: ROBOT, the automatic signer, signs ROBOTAPP's REMESA.TXT by itself"
(cd "$srv/perfiles" && ls -ld . ./*.cfg | awk '{ print "  " $1, $NF }')

if [ "$(id -u)" = 0 ] && command -v setpriv > /dev/null; then
  grupo=$(stat -c %g "$srv/perfiles")
  antes=$(md5sum "$srv/perfiles/aplicqz.cfg")
  a_proposito "a member of the profiles' group (nobody, in group $(getent group "$grupo" | cut -d: -f1)) changes ROBOTAPP's data directory to the key store: refused, nothing written"
  corre setpriv --reuid=nobody --regid="$grupo" --groups="$grupo" "$QZ_BUILD/tools/perfiles_demo" \
    aplicacion ROBOTAPP 3 PKCS#7_ATTACHED "$QZ_CERTIFICADOS/MY/*.*" "$srv/ROBOTAPP/firmas" "" VisorPagosDomiciliados.exe 1 1
  [ "$codigo_corre" -ne 0 ] && [ "$(md5sum "$srv/perfiles/aplicqz.cfg")" = "$antes" ] ||
    { echo "the member's change was written"; exit 1; }
  echo "  aplicqz.cfg is as it was"
else
  echo "(a member's refused change is shown when root runs the demo: it acts as another user with setpriv)"
fi

puerto=$(puerto_cola_libre)
servidor_del_paso "$puerto"
"$QZ_BUILD/tests/configura_trabajador_demo" "$puerto" 127.0.0.1:1 "$srv/envio" ROBOTAPP tesoreria@empresa.demo
chmod 0640 "$srv/perfiles"/*.cfg

a_proposito "the profiles directory laid out as an earlier version did, writable by the group (chmod g+w): the server's worker refuses it and signs nothing"
chmod g+w "$srv/perfiles"
cd "$srv/instalacion"
salida="$srv/servidorqz.out"
echo "\$ servidorqz   (in $srv/instalacion; stopped with Ctrl+C, SIGINT)"
servidorqz > "$salida" 2>&1 &
pid=$!
for _ in $(seq 1 300); do
  grep -q "no son de confianza" "$salida" && break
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
grep -q "no son de confianza" "$salida" || { echo "the server did not refuse the profiles"; exit 1; }
[ ! -e "$srv/ROBOTAPP/firmas/REMESA.TXT.p7b" ] && [ ! -e "$srv/ROBOTAPP/datos/REMESA.TXT.p7b" ] ||
  { echo "the server signed for untrusted profiles"; exit 1; }
echo "  ROBOTAPP's directories: data: $(ls "$srv/ROBOTAPP/datos" | tr '\n' ' ') signatures: $(ls "$srv/ROBOTAPP/firmas" | tr '\n' ' ')(nothing signed)"
chmod g-w "$srv/perfiles"
