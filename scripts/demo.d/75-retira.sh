#!/usr/bin/env bash
# Withdrawing the files that are not wholly signed from an emission
# application before it is enabled: RetiraNoFirmados moves them, with their
# signatures, into the data directory's "NoFirma" and reports in
# RetiraNoFirmados.log of its current directory.
set -euo pipefail

paso "Withdrawing unsigned files: RetiraNoFirmados"

app="$QZ_DATOS/retira"
mkdir -p "$app/datos" "$app/firmas"
. "$QZ_RAIZ/scripts/demo-perfiles.sh"
perfiles usuario FIRMANTE 0 "$(dn ana)" "$(serie ana)" 0 "$(emisor ana)"
perfiles aplicacion PAGOSRETIRA 3 PKCS#7_DETACHED "$app/datos/*.*" "$app/firmas" "" VisorPagosDomiciliados.exe 0 0
perfiles relacion FIRMANTE "" PAGOSRETIRA
cp "$QZ_DATOS/pagos domiciliados.txt" "$app/datos/PAGO1.TXT"
cp "$QZ_DATOS/pagos domiciliados.txt" "$app/datos/PAGO2.TXT"
openssl cms -sign -binary -outform DER -in "$app/datos/PAGO1.TXT" -out "$app/firmas/PAGO1.TXT.FIRMANTE.p7b" \
  -signer "$QZ_CERTIFICADOS/MY/ana.pem" -inkey "$QZ_CERTIFICADOS/MY/ana.key"
echo "application PAGOSRETIRA: emission, PKCS#7 detached; PAGO1.TXT signed by FIRMANTE, PAGO2.TXT not signed"

(cd "$QZ_DEMO" && corre RetiraNoFirmados PAGOSRETIRA)
echo "  RetiraNoFirmados.log:"
iconv -f CP1252 -t UTF-8 "$QZ_DEMO/RetiraNoFirmados.log" | sed 's/^/    /'
echo
echo "  left in the data directory: $(cd "$app/datos" && ls -p | grep -v / | tr '\n' ' ')"
echo "  in NoFirma: $(ls "$app/datos/NoFirma" | tr '\n' ' ')"
