#!/usr/bin/env bash
# What a member of the installation's group can put in an application's
# directories is no file of the application: a symbolic link (here to a
# signer's private key) or a FIFO in a directory the group may write is
# left out of the lists, never signed, compressed or sent, and holds
# nobody up; the ordinary files beside it are worked as always.
set -euo pipefail

paso "A member's link and FIFO in a shared data directory are no files of the application"

app="$QZ_DATOS/enlaces"
mkdir -p "$app/datos" "$app/firmas"
# Shared as an installation's application directories are: the group may write.
chmod 2770 "$app/datos" "$app/firmas"
. "$QZ_RAIZ/scripts/demo-perfiles.sh"
perfiles aplicacion ENLACES 3 PKCS#7_DETACHED "$app/datos/*.*" "$app/firmas" "" VisorPagosDomiciliados.exe 0 0
perfiles relacion FIRMANTE "" ENLACES
cp "$QZ_DATOS/pagos domiciliados.txt" "$app/datos/NORMAL.TXT"
openssl cms -sign -binary -outform DER -in "$app/datos/NORMAL.TXT" -out "$app/firmas/NORMAL.TXT.FIRMANTE.p7b" \
  -signer "$QZ_CERTIFICADOS/MY/ana.pem" -inkey "$QZ_CERTIFICADOS/MY/ana.key"
ln -s "$QZ_CERTIFICADOS/MY/luis.key" "$app/datos/CLAVE.TXT"
mkfifo "$app/datos/zz.fifo"
echo "application ENLACES: emission, PKCS#7 detached; NORMAL.TXT signed by FIRMANTE"
echo "  and what a member put beside it in the data directory (mode 2770):"
(cd "$app/datos" && ls -l CLAVE.TXT zz.fifo | sed 's/^/    /')

echo "  the state counts NORMAL.TXT alone (signed, 3) and the FIFO keeps it waiting for nothing:"
corre ConsultaEstado ENLACES
[ "$codigo_corre" -eq 3 ] || { echo "ENLACES should be signed (3)"; exit 1; }

a_proposito "the compressor is asked for the link: it reads nothing through it (OPEN FILE ERROR, exit code 2)"
corre CompactaFichero /V /Fb "$app/datos/CLAVE.TXT" "$app/firmas/CLAVE.TXT.cmp"
[ "$codigo_corre" -eq 2 ] && [ ! -e "$app/firmas/CLAVE.TXT.cmp" ] || { echo "the link was compressed"; exit 1; }
echo "  the link and the FIFO are still where the member put them, and nothing was made of them:"
echo "    data: $(cd "$app/datos" && ls | tr '\n' ' ')  signatures: $(cd "$app/firmas" && ls | tr '\n' ' ')"
