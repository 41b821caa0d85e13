#!/usr/bin/env bash
# UserQZ enables an application for sending: TESORERA (80-userqz.sh) asks
# before the file is signed and is refused, signs it, asks again; the
# enabling file is written and, the application having a sending directory
# (mode 3: data and signature files), everything is moved there.
set -euo pipefail

paso "UserQZ: TESORERA enables ANTICIPOS for sending (the program run offscreen by a driver)"

app="$QZ_DEMO/aplicaciones/ANTICIPOS"
# Its sending directory is the general one's (demo/envio) ANTICIPOS.
envio="$QZ_DEMO/envio/ANTICIPOS"
mkdir -p "$app/datos" "$app/firmas" "$envio"
. "$QZ_RAIZ/scripts/demo-perfiles.sh"
perfiles aplicacion ANTICIPOS 3 PKCS#7_DETACHED "$app/datos/*.*" "$app/firmas" "" VisorPagosDomiciliados.exe 0 0 \
  "$envio" 3
perfiles relacion TESORERA "" ANTICIPOS
cp "$QZ_DATOS/pagos domiciliados.txt" "$app/datos/ANTICIPO.TXT"
echo "application ANTICIPOS: PKCS#7_DETACHED, signed by TESORERA, sending directory $envio (mode 3)"

registro=$(puesto_sin_pantalla)
cd "$QZ_DEMO"
a_proposito "ANTICIPO.TXT is not signed yet and TESORERA may not enable by force"
corre "$QZ_BUILD/tests/userqz_demo_habilita" TESORERA ANTICIPOS
QUILLEXQZ_REGISTRY="$registro" corre "$QZ_BUILD/tests/userqz_demo" TESORERA ANTICIPOS ANTICIPO.TXT
visto
corre "$QZ_BUILD/tests/userqz_demo_habilita" TESORERA ANTICIPOS
echo "  the sending directory:"
ls "$envio" | sed 's/^/  envio\/ANTICIPOS\//'
corre openssl cms -verify -binary -inform DER -in "$envio/ANTICIPOS.p7b" \
  -CAfile "$QZ_CERTIFICADOS/ROOT/raiz.pem" -certfile "$QZ_CERTIFICADOS/CA/intermedia.pem" -purpose any -out /dev/null
