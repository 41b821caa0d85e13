#!/usr/bin/env bash
# Signing: a direct-debit file of the application COBROS (attached PKCS#7,
# enabled automatically) signed by the automatic signer ROBOT and by LUIS;
# the signature file read back by openssl; the automatic signer's run then
# enables the application.
set -euo pipefail

paso "Signing: two users sign a bank file (attached PKCS#7), the automatic signer enables the application"

app="$QZ_DEMO/aplicaciones/COBROS"
mkdir -p "$app/datos" "$app/firmas"
. "$QZ_RAIZ/scripts/demo-perfiles.sh"
perfiles usuario ROBOT 3 "$(dn ana)" "$(serie ana)"
perfiles usuario LUIS 0 "$(dn luis)" "$(serie luis)"
perfiles aplicacion COBROS 3 PKCS#7_ATTACHED "$app/datos/*.*" "$app/firmas" "" VisorPagosDomiciliados.exe 1
perfiles relacion ROBOT "" COBROS
perfiles relacion LUIS "" COBROS
cp "$QZ_DATOS/pagos domiciliados.txt" "$app/datos/REMESA.TXT"
echo "application COBROS: PKCS#7_ATTACHED, automatic enabling, data in $app/datos"
echo "users: ROBOT (automatic signer, $(dn ana)), LUIS ($(dn luis))"

firma_demo="$QZ_BUILD/tests/firma_demo"
cd "$QZ_DEMO"
# The automatic signer signs first; LUIS's signature is still missing.
corre "$firma_demo" COBROS ROBOT
corre "$firma_demo" COBROS LUIS REMESA.TXT
echo "  signers in firmas/REMESA.TXT.p7b:"
openssl pkcs7 -inform DER -in "$app/firmas/REMESA.TXT.p7b" -print_certs -noout | grep '^subject' | sed 's/^/    /'
corre openssl cms -verify -binary -inform DER -in "$app/firmas/REMESA.TXT.p7b" \
  -CAfile "$QZ_CERTIFICADOS/ROOT/raiz.pem" -certfile "$QZ_CERTIFICADOS/CA/intermedia.pem" -purpose any -out /dev/null
# Both have signed: the automatic signer's run enables the application.
corre "$firma_demo" COBROS ROBOT
ls "$app/firmas" | sed 's/^/  firmas\//'
