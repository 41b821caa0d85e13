#!/usr/bin/env bash
# The signing server: ServicioQZ started as its systemd unit starts it (in
# its own directory of the installation, servicio/), asked through its queue
# with ClienteQZ, then stopped as systemd stops it, with SIGTERM; its log is
# servicio.out there. It runs on an installation of its own under
# demo/servidor, so that its settings change nothing of the main demo.
set -euo pipefail

paso "The signing server: ServicioQZ started and stopped as its systemd unit does, asked by ClienteQZ"

srv="$QZ_DEMO/servidor"
rm -rf "$srv"
mkdir -p "$srv/instalacion" "$srv/perfiles"
# An empty profile store: each profile file exists before its first record.
for f in userqz.cfg aplicqz.cfg aplicgroupuserqz.cfg; do : > "$srv/perfiles/$f"; done
# The server runs as whoever runs the demo (root included).
printf '[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]\nInstallPath=%s\nCuentaServicio=%s\n' "$srv/instalacion" "$(id -un)" \
  > "$srv/registry.ini"
printf '%s' "$srv/perfiles" > "$srv/instalacion/path"
export QUILLEXQZ_REGISTRY="$srv/registry.ini"
# A port whose queue key nobody uses (key: the port minus 8000), the
# periodic work off, no file servers; one signer and one signing
# application that sends.
puerto=$(puerto_cola_libre)
clave=$(clave_cola_servidor "$puerto")
# The server's queue and lock file go with the step, also when it fails.
servidor_del_paso "$puerto"
"$QZ_BUILD/tests/configura_servidor_demo" "$puerto" > /dev/null
. "$QZ_RAIZ/scripts/demo-perfiles.sh"
QZ_PERFILES="$srv/perfiles" perfiles usuario ANA 0 "$(dn ana)" "$(serie ana)"
mkdir -p "$srv/app/datos" "$srv/app/firmas"
QZ_PERFILES="$srv/perfiles" perfiles aplicacion ORDENES 3 PKCS#7_ATTACHED "$srv/app/datos/*.*" "$srv/app/firmas" "" \
  VisorPagosDomiciliados.exe 0 1
QZ_PERFILES="$srv/perfiles" perfiles relacion ANA "" ORDENES
cp "$QZ_DATOS/pagos domiciliados.txt" "$srv/app/datos/PAGO1.TXT"
echo "An installation of its own ($srv): signer ANA, and ORDENES, an application of its own (not the story's),"
echo "  whose PAGO1.TXT nobody has signed yet"

# The server's own directory, as the tmpfiles.d file makes it: only its
# user writes it (the installation directory is root's alone).
mkdir -m 2750 "$srv/instalacion/servicio"
log="$srv/instalacion/servicio/servicio.out"
cd "$srv/instalacion/servicio"
echo "\$ ServicioQZ   (WorkingDirectory=$srv/instalacion/servicio, QUILLEXQZ_REGISTRY=$QUILLEXQZ_REGISTRY)"
ServicioQZ &
pid=$!
for _ in $(seq 1 100); do
  grep -q "Servicio arrancado" "$log" 2>/dev/null && break
  sleep 0.1
done
echo "  its queue (mode 600: only this user can talk to it):"
ipcs -q | awk -v k="$clave" 'NR==3 || $1==k' | sed 's/^/    /'
echo "ClienteQZ ends with the server's answer, which is no failure: for 31 the application's state number"
echo "(0 \"Faltan todas las firmas\", 1 \"Faltan firmas\", 3 signed, 4 enabled), for 32 the kind of the last file it"
echo "lists (0 the enabling file, 1 a data file, 2 a signature file); a failure is a negative number."
corre ClienteQZ -p$puerto ORDENES 31
corre ClienteQZ -p$puerto ORDENES 32
corre ClienteQZ -p$puerto 250
a_proposito "an application the profiles do not have (-3; exit codes are signed bytes: 253 is -3)"
corre ClienteQZ -p$puerto NOEXISTE 251
echo "\$ kill -TERM $pid"
kill -TERM "$pid"
set +e
wait "$pid"
codigo=$?
set -e
pid=
echo "  -> exit code $codigo (0: stopped by request; any other end makes systemd start it again)"
echo "  servicio.out:"
iconv -f CP1252 -t UTF-8 "$log" | tr -d '\r' | sed 's/^/    /'
# The queue and the lock file outlive the server, as its clients and the
# port's next server expect; the demo removes them (servidor_del_paso).
