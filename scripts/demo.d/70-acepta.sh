#!/usr/bin/env bash
# Accepting a received application: AceptaQZ in the name of a local user
# on a reception whose bank file and enabling file the remote side signed
# (here with the openssl command and the demo certificate of luis).
set -euo pipefail

paso "The receiving side: a partner's application is accepted with AceptaQZ"

app="$QZ_DATOS/acepta"
mkdir -p "$app/datos" "$app/firmas"
. "$QZ_RAIZ/scripts/demo-perfiles.sh"
perfiles usuario ACEPTA 0 "$(dn ana)" "$(serie ana)" 0 "$(emisor ana)"
perfiles usuario REMOTO 1 "$(dn luis)" "$(serie luis)"
perfiles aplicacion RECIBOS 4 PKCS#7_DETACHED "$app/datos/*.*" "$app/firmas" "" VisorPagosDomiciliados.exe 0 0
perfiles relacion ACEPTA "" RECIBOS
perfiles relacion REMOTO "" RECIBOS
cp "$QZ_DATOS/pagos domiciliados.txt" "$app/datos/RECIBO1.TXT"
echo "application RECIBOS: reception, PKCS#7 detached, one AEB 68 file signed by REMOTO; ACEPTA accepts"

# What the remote side sends: its signature of the file and its signed
# enabling file (the text in cp1252 and its terminating zero byte,
# attached; the signer's DN as the certificate library writes it).
firma() { # in out
  openssl cms -sign -binary -nodetach -outform DER -in "$1" -out "$2" \
    -signer "$QZ_CERTIFICADOS/MY/luis.pem" -inkey "$QZ_CERTIFICADOS/MY/luis.key"
}
openssl cms -sign -binary -outform DER -in "$app/datos/RECIBO1.TXT" -out "$app/firmas/RECIBO1.TXT.REMOTO.p7b" \
  -signer "$QZ_CERTIFICADOS/MY/luis.pem" -inkey "$QZ_CERTIFICADOS/MY/luis.key"
texto="$QZ_DEMO/RECIBOS.hab"
printf 'RECIBOS\r\n%s\r\n---- NO CIFRADA ----\r\n---- NO COMPRIMIDA ----\r\nF;RECIBO1.TXT\r\nD;%s\r\nP;RECIBO1.TXT.REMOTO.p7b\r\n\0' \
  "$(date +%Y%m%d_%H%M%S)" "$(dn luis | sed 's/serialNumber=/SERIALNUMBER=/')" | iconv -f UTF-8 -t CP1252 > "$texto"
firma "$texto" "$app/firmas/RECIBOS.p7b"
rm -f "$texto"

corre ConsultaEstado RECIBOS
corre AceptaQZ -ARECIBOS -UACEPTA "-OImportes conformes"
corre ConsultaEstado RECIBOS
a_proposito "a remote user may not accept (exit code 155, the signed byte -101)"
corre AceptaQZ -ARECIBOS -UREMOTO -O
