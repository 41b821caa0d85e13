#!/usr/bin/env bash
# What a member of the installation's group can put in an application's
# directories is no file of the application: a symbolic link (here to a
# signer's private key) or a FIFO in a directory the group may write is
# left out of the lists, never signed, compressed or sent, and holds
# nobody up; the ordinary files beside it are worked as always. So is a
# file whose name holds a line break and an enabling line of its own: it
# never enters the signed enabling text. Last, MovAplQZ -R without -D takes
# the application's signature files into a time-stamped directory of the
# current directory.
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
falso=$'EVIL.TXT\r\nF;NORMAL.TXT'
cp "$QZ_DATOS/pagos domiciliados.txt" "$app/datos/$falso"
echo "application ENLACES: emission, PKCS#7 detached; NORMAL.TXT signed by FIRMANTE"
echo "  and what a member put beside it in the data directory (mode 2770; ls -b shows a line break as \\r\\n):"
(cd "$app/datos" && ls -lb CLAVE.TXT zz.fifo "$falso" | sed 's/^/    /')

echo "  the state counts NORMAL.TXT alone (signed, 3) and the FIFO keeps it waiting for nothing:"
corre ConsultaEstado ENLACES
[ "$codigo_corre" -eq 3 ] || { echo "ENLACES should be signed (3)"; exit 1; }

a_proposito "the compressor is asked for the link: it reads nothing through it (OPEN FILE ERROR, exit code 2)"
corre CompactaFichero /V /Fb "$app/datos/CLAVE.TXT" "$app/firmas/CLAVE.TXT.cmp"
[ "$codigo_corre" -eq 2 ] && [ ! -e "$app/firmas/CLAVE.TXT.cmp" ] || { echo "the link was compressed"; exit 1; }
echo "  the link and the FIFO are still where the member put them, and nothing was made of them:"
echo "    data (ls -b, one name each): $(cd "$app/datos" && ls -b | tr '\n' ' ')  signatures: $(cd "$app/firmas" && ls -b | tr '\n' ' ')"

echo "  FIRMANTE enables ENLACES: the signed enabling text names NORMAL.TXT alone, and the file named"
echo "  with a line break is left out. Each program that lists the data directory (ConsultaEstado above,"
echo "  AceptaQZ here, MovAplQZ below, a login to UserQZ) writes one secure-log record of what it left out"
echo "  there: CLAVE.TXT, EVIL.TXT\\x0d\\x0aF;NORMAL.TXT, zz.fifo."
corre AceptaQZ -AENLACES -UFIRMANTE -O
[ "$codigo_corre" -eq 0 ] || { echo "ENLACES should be enabled"; exit 1; }
lineas=$(openssl cms -verify -noverify -binary -inform DER -in "$app/firmas/ENLACES.p7b" 2>/dev/null | tr -d '\000' |
  tr -d '\r' | grep -a -E '^(F|P);')
printf '%s\n' "$lineas" | sed 's/^/    /'
[ "$lineas" = $'F;NORMAL.TXT\nP;NORMAL.TXT.FIRMANTE.p7b' ] || { echo "the enabling text names more than NORMAL.TXT"; exit 1; }

restos="$QZ_DEMO/restos-enlaces"
mkdir -p "$restos"
cd "$restos"
echo "  MovAplQZ -R without -D, run in $restos: the signature and enabling files go into a time-stamped"
echo "  directory of it:"
corre MovAplQZ -AENLACES -R
[ "$codigo_corre" -eq 0 ] || { echo "MovAplQZ should have moved the files"; exit 1; }
movidos=$(ls "$restos"/*/)
echo "    $(ls -d "$restos"/*/): $(printf '%s' "$movidos" | tr '\n' ' ')"
[ "$movidos" = $'ENLACES.p7b\nNORMAL.TXT.FIRMANTE.p7b' ] || { echo "MovAplQZ moved something else"; exit 1; }
