#!/usr/bin/env bash
# UserQZ: the signing user's program, run offscreen by a driver that does
# what a person would (types the user id in the login, picks a row of
# "Ficheros a firmar", presses "Firmar"); the file is shown in its format's
# viewer before it is signed; the main window's labels show who is logged in
# and with which certificate, and openssl checks the signature. A second
# file is left waiting for TESORERA: UserQZ opened on the demo shows it.
set -euo pipefail

paso "UserQZ: TESORERA logs in with her certificate, reads a file in its viewer and signs it (offscreen, by a driver)"

app="$QZ_DEMO/aplicaciones/TRANSFERENCIAS"
mkdir -p "$app/datos" "$app/firmas"
. "$QZ_RAIZ/scripts/demo-perfiles.sh"
perfiles usuario TESORERA 0 "$(dn ana)" "$(serie ana)" 0 "$(emisor ana)"
# Its files are AEB 68 payments to beneficiaries: the application's viewer is that
# format's, and a signer sees each file in it before signing.
perfiles aplicacion TRANSFERENCIAS 3 PKCS#7_DETACHED "$app/datos/*.*" "$app/firmas" "" VisorPagosDomiciliados.exe 0 0
perfiles relacion TESORERA "" TRANSFERENCIAS
cp "$QZ_DATOS/pagos domiciliados.txt" "$app/datos/PAGOS.TXT"
cp "$QZ_DATOS/pagos domiciliados.txt" "$app/datos/PROVEEDORES.TXT"
echo "user: TESORERA (local, the certificate of $(dn ana))"
echo "application TRANSFERENCIAS: PKCS#7_DETACHED, viewer VisorPagosDomiciliados, data in $app/datos"

registro=$(puesto_sin_pantalla)
echo "the driver runs UserQZ from a copy of the installation ($(dirname "$registro")/puesto-sin-pantalla) where a"
echo "stand-in plays the person at the viewer's window: the demo has no display"
cd "$QZ_DEMO"
QUILLEXQZ_REGISTRY="$registro" corre "$QZ_BUILD/tests/userqz_demo" TESORERA TRANSFERENCIAS PAGOS.TXT
visto
ls "$app/firmas" | sed 's/^/  firmas\//'
corre openssl cms -verify -binary -inform DER -in "$app/firmas/PAGOS.TXT.TESORERA.p7b" -content "$app/datos/PAGOS.TXT" \
  -CAfile "$QZ_CERTIFICADOS/ROOT/raiz.pem" -certfile "$QZ_CERTIFICADOS/CA/intermedia.pem" -purpose any -out /dev/null
echo "  PROVEEDORES.TXT waits for TESORERA's signature"
a_proposito "a user the profiles do not know is refused at the login"
corre "$QZ_BUILD/tests/userqz_demo" NADIE
