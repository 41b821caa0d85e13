#!/usr/bin/env bash
# UserQZ's comments: the user signs nothing here, she leaves a signed comment
# on a bank file for the other signers, through the main window's
# "Comentarios" (run offscreen by a driver that types the comment over three
# lines and presses "Publicar"). The comment is a signed file beside the
# secure log; openssl verifies it and shows the text that was signed: the
# author, the time stamp and her lines joined into one.
set -euo pipefail

paso "UserQZ: LUIS comments on a bank file of COBROS (the program run offscreen by a driver)"

app="$QZ_DEMO/aplicaciones/COBROS"
mkdir -p "$app/datos" "$app/firmas"
. "$QZ_RAIZ/scripts/demo-perfiles.sh"
# LUIS is the story's local signer (60-historia.sh); here he signs as the
# group CAJA, of which one signature is required.
perfiles aplicacion COBROS 3 PKCS#7_DETACHED "$app/datos/*.*" "$app/firmas" "" VisorPagosDomiciliados.exe 0 0
perfiles grupo CAJA COBROS 1
perfiles relacion LUIS CAJA COBROS
cp "$QZ_DATOS/pagos domiciliados.txt" "$app/datos/COBROS.TXT"
echo "application COBROS: PKCS#7_DETACHED, viewer VisorPagosDomiciliados, data in $app/datos;"
echo "  group CAJA (one signature required): LUIS"

cd "$QZ_DEMO"
corre "$QZ_BUILD/tests/userqz_demo_consultas" LUIS COBROS COBROS.TXT \
  "Importe revisado contra el listado del banco;" "falta el recibo 7," "lo confirmo el lunes."
comentario=$(ls "$QZ_PERFILES/log/Comentarios"/COBROS.TXT.LUIS.*.com.p7b | tail -n 1)
echo "the signed comment, verified by openssl (lines: author, time stamp, comment):"
corre openssl cms -verify -inform DER -in "$comentario" -CAfile "$QZ_CERTIFICADOS/ROOT/raiz.pem" \
  -certfile "$QZ_CERTIFICADOS/CA/intermedia.pem" -purpose any -out "$QZ_DEMO/comentario.txt"
tr -d '\000' < "$QZ_DEMO/comentario.txt" | tr -d '\r' | sed 's/^/  /'
