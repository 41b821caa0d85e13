#!/usr/bin/env bash
# Application states: ConsultaEstado on a demo signing application before
# and after its two signers sign its bank files (PKCS#7 attached, signed
# here with the openssl command and the demo certificates).
set -euo pipefail

paso "Application states: ConsultaEstado before and after signing"

app="$QZ_DATOS/estados"
mkdir -p "$app/datos" "$app/firmas"
. "$QZ_RAIZ/scripts/demo-perfiles.sh"
perfiles usuario FIRMA1 0 "$(dn ana)" "$(serie ana)"
perfiles usuario FIRMA2 0 "$(dn luis)" "$(serie luis)"
perfiles aplicacion REMESAS 3 PKCS#7_ATTACHED "$app/datos/*.*" "$app/firmas" "" VisorPagosDomiciliados.exe
perfiles relacion FIRMA1 "" REMESAS
perfiles relacion FIRMA2 "" REMESAS
cp "$QZ_DATOS/pagos domiciliados.txt" "$app/datos/REMESA1.TXT"
cp "$QZ_DATOS/pagos domiciliados.txt" "$app/datos/REMESA2.TXT"
echo "application REMESAS: PKCS#7 attached, two AEB 68 files, signers FIRMA1 and FIRMA2 (both must sign)"

# Signs a data file of REMESAS with the given demo users, all in one file.
firma() {
  local fichero=$1
  shift
  local argv=(openssl cms -sign -binary -nodetach -outform DER -in "$app/datos/$fichero" -out "$app/firmas/$fichero.p7b")
  local u
  for u in "$@"; do argv+=(-signer "$QZ_CERTIFICADOS/MY/$u.pem" -inkey "$QZ_CERTIFICADOS/MY/$u.key"); done
  "${argv[@]}"
  echo "  $fichero signed by: $*"
}

corre ConsultaEstado REMESAS
firma REMESA1.TXT ana
corre ConsultaEstado REMESAS
firma REMESA1.TXT ana luis
firma REMESA2.TXT ana luis
corre ConsultaEstado REMESAS
corre ConsultaEstado REMESAS 3
corre ConsultaEstado NOEXISTE
echo "  (exit codes are signed bytes: 156 is -100)"
