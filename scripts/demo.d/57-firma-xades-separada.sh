#!/usr/bin/env bash
# XAdES as AdminQZ makes an application in the external detached mode: the
# mode clears "El fichero de firma contiene el documento firmado", so the
# application is stored with attached 0 and no template. Its bank file still
# has one signature file, PROVEEDORES.TXT.xsig, that both signers co-sign
# (JEFE typing his DN at a UTF-8 terminal and naming the data file, as a
# signer does: his signature is added to ANA's); AceptaQZ enables it and
# moves its files into the sending directory, the enabling text names that
# one file, and the state is "Habilitado el envio". Its sending directory is
# the installation's rule, the general one's (demo/envio) PROVEEDORES, as
# AdminQZ checks when it opens.
set -euo pipefail

paso "XAdES in the external detached mode, made as AdminQZ makes it (attached 0): two signers, one signature file, enabled and moved for sending"

xades="$QZ_INSTALACION/XAdES"
app="$QZ_DATOS/xades-separada"
envio="$QZ_DEMO/envio/PROVEEDORES"
mkdir -p "$app/datos" "$app/firmas"
. "$QZ_RAIZ/scripts/demo-perfiles.sh"
# ANA (made by the XAdES step before) and JEFE, who holds luis's certificate.
perfiles usuario JEFE 0 "$(dn luis)" "$(serie luis)" 0 "$(emisor luis)"
perfiles aplicacion PROVEEDORES 3 XADES_DETACHED_EXTERNA "$app/datos/*.*" "$app/firmas" "" \
  VisorTransferenciasSepa.exe 0 0 "$envio" 3
perfiles relacion ANA "" PROVEEDORES
perfiles relacion JEFE "" PROVEEDORES
cp "$QZ_DATOS/transferencias demo.txt" "$app/datos/PROVEEDORES.TXT"
echo "application PROVEEDORES: XADES_DETACHED_EXTERNA, attached 0, no template; signers ANA and JEFE; sending directory $envio"

trap 'bash "$xades/qss-parar.sh" > /dev/null 2>&1 || true' EXIT
bash "$xades/qss.sh" "$QZ_DEMO/qss-srv.tmp" > /dev/null

cd "$app"
# ANA's DN as the workflow passes it (the system's code page); JEFE's as a
# person types it. Both name the data file: ANA's signature makes the
# signature file, JEFE's is added to it.
corre ConsolaFirmas -QZPROVEEDORES -FPROVEEDORES.TXT -AANA "-DN$(dn ana | iconv -f UTF-8 -t CP1252)"
corre ConsolaFirmas -QZPROVEEDORES -FPROVEEDORES.TXT -AJEFE "-DN$(dn luis)"
echo "  signature files: $(cd firmas && ls)"
echo "ConsultaEstado prints the application's state and ends with its number, which is no failure:"
echo "  0 \"Faltan todas las firmas\", 1 \"Faltan firmas\", 3 \"Firmada. No habilitado el envío\","
echo "  4 \"Habilitado el envío\", 5 \"Recepción aceptada\", 11 \"No existen ficheros de datos\"."
corre ConsultaEstado PROVEEDORES
corre AceptaQZ -APROVEEDORES -UANA -O
echo "  in the sending directory: $(cd "$envio" && ls | tr '\n' ' ')"
echo "  the enabling text (PROVEEDORES.p7b there) names the one signature file after both signers:"
openssl cms -verify -binary -inform DER -in "$envio/PROVEEDORES.p7b" -CAfile "$QZ_CERTIFICADOS/ROOT/raiz.pem" \
  -certfile "$QZ_CERTIFICADOS/CA/intermedia.pem" -purpose any 2> /dev/null | tr -d '\0' | tr -d '\r' |
  iconv -f CP1252 -t UTF-8 | grep -E '^(F|D|P|C);' | sed 's/^/    /'
corre ConsultaEstado PROVEEDORES

a_proposito "an empty application name (\"\") names no application"
corre ConsultaEstado ""
