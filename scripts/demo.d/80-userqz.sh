#!/usr/bin/env bash
# UserQZ: the signing user's program, run offscreen by a driver that does
# what a person would (types the user id in the login, picks a row of
# "Ficheros a firmar", presses "Firmar"); the main window's labels show who
# is logged in and with which certificate, and openssl checks the signature.
set -euo pipefail

paso "UserQZ: TESORERA logs in with her certificate and signs a file (the program run offscreen by a driver)"

app="$QZ_DEMO/aplicaciones/TRANSFERENCIAS"
mkdir -p "$app/datos" "$app/firmas"
. "$QZ_RAIZ/scripts/demo-perfiles.sh"
perfiles usuario TESORERA 0 "$(dn ana)" "$(serie ana)"
# No window can show the file offscreen: the application names no viewer.
perfiles aplicacion TRANSFERENCIAS 3 PKCS#7_DETACHED "$app/datos/*.*" "$app/firmas" "" "<Ninguno>" 0 0
perfiles relacion TESORERA "" TRANSFERENCIAS
cp "$QZ_DATOS/pagos domiciliados.txt" "$app/datos/PAGOS.TXT"
echo "user: TESORERA (local, the certificate of $(dn ana))"
echo "application TRANSFERENCIAS: PKCS#7_DETACHED, no viewer, data in $app/datos"

cd "$QZ_DEMO"
corre "$QZ_BUILD/tests/userqz_demo" TESORERA TRANSFERENCIAS PAGOS.TXT
ls "$app/firmas" | sed 's/^/  firmas\//'
corre openssl cms -verify -binary -inform DER -in "$app/firmas/PAGOS.TXT.TESORERA.p7b" -content "$app/datos/PAGOS.TXT" \
  -CAfile "$QZ_CERTIFICADOS/ROOT/raiz.pem" -certfile "$QZ_CERTIFICADOS/CA/intermedia.pem" -purpose any -out /dev/null
# A user the profiles do not know is refused at the login.
echo "  a user the profiles do not know (deliberate refusal):"
corre "$QZ_BUILD/tests/userqz_demo" NADIE
