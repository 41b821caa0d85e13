#!/usr/bin/env bash
# The story of one application, REMESAS ($QZ_APLICACION), from its creation
# to its sending: created in the profiles, its bank file signed by its users
# through the workflow, its state asked before and after each signature,
# enabled by the automatic signer once every signature is there, and its
# files moved into the sending directory where the file-transfer product
# takes them. Later steps may go on with it (see scripts/demo.sh).
set -euo pipefail

paso "One application from start to end: $QZ_APLICACION is created, signed by its users, enabled and sent"

. "$QZ_RAIZ/scripts/demo-perfiles.sh"
mkdir -p "$QZ_APLICACION_DATOS" "$QZ_APLICACION_FIRMAS" "$QZ_APLICACION_ENVIO"
perfiles usuario LUIS 0 "$(dn luis)" "$(serie luis)" 0 "$(emisor luis)"
perfiles usuario ROBOT 3 "$(dn ana)" "$(serie ana)" 0 "$(emisor ana)"
# Emission, attached PKCS#7, enabled automatically; enabling moves the data
# file, its signature and the enabling file into the sending directory (5).
perfiles aplicacion "$QZ_APLICACION" 3 PKCS#7_ATTACHED "$QZ_APLICACION_DATOS/*.*" "$QZ_APLICACION_FIRMAS" "" \
  VisorPagosDomiciliados.exe 1 1 "$QZ_APLICACION_ENVIO" 5
perfiles relacion LUIS "" "$QZ_APLICACION"
perfiles relacion ROBOT "" "$QZ_APLICACION"
cp "$QZ_DATOS/pagos domiciliados.txt" "$QZ_APLICACION_DATOS/REMESA.TXT"
echo "application $QZ_APLICACION created: emission, PKCS#7 attached, enabled automatically once all have signed"
echo "  signers: LUIS ($(dn luis)) and ROBOT, the automatic signer ($(dn ana))"
echo "  bank file: $QZ_APLICACION_DATOS/REMESA.TXT (AEB 68: payments to beneficiaries)"

firma_demo="$QZ_BUILD/tests/firma_demo"
cd "$QZ_DEMO"
echo
echo "(ConsultaEstado's exit code is the state's number, no failure: 0 \"Faltan todas las firmas\", 1 \"Faltan"
echo "firmas\", 3 \"Firmada. No habilitado el envío\", 4 \"Habilitado el envío\".)"
echo "Before anybody signs:"
corre ConsultaEstado "$QZ_APLICACION"

echo
echo "The automatic signer's run signs, but may not enable yet: LUIS has not signed."
a_proposito "enabling is refused while a signature is missing (\"Faltan firmas\", exit code 1)"
corre "$firma_demo" "$QZ_APLICACION" ROBOT
corre ConsultaEstado "$QZ_APLICACION"

echo
echo "LUIS signs the bank file:"
corre "$firma_demo" "$QZ_APLICACION" LUIS REMESA.TXT
echo "  signers in firmas/REMESA.TXT.p7b:"
openssl pkcs7 -inform DER -in "$QZ_APLICACION_FIRMAS/REMESA.TXT.p7b" -print_certs -noout | grep '^subject' |
  sed 's/^/    /'
corre openssl cms -verify -binary -inform DER -in "$QZ_APLICACION_FIRMAS/REMESA.TXT.p7b" \
  -CAfile "$QZ_CERTIFICADOS/ROOT/raiz.pem" -certfile "$QZ_CERTIFICADOS/CA/intermedia.pem" -purpose any -out /dev/null
corre ConsultaEstado "$QZ_APLICACION"

echo
echo "Every signature is there: the automatic signer's next run enables the application and sends its files."
corre "$firma_demo" "$QZ_APLICACION" ROBOT
corre ConsultaEstado "$QZ_APLICACION"
echo "  in the sending directory, for the file-transfer product:"
ls "$QZ_APLICACION_ENVIO" | sed 's/^/    /'
a_proposito "asking for a state that is not the application's ends with 1"
corre ConsultaEstado "$QZ_APLICACION" 0
a_proposito "an application that does not exist"
corre ConsultaEstado NOEXISTE
echo "  (exit codes are signed bytes: 156 is -100)"
