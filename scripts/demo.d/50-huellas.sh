#!/usr/bin/env bash
# A hash-list application's data directory reviewed with VisorHuellas in its
# batch mode: the first review writes the list of hashes the users sign; a
# file changed afterwards no longer matches it.
set -euo pipefail

paso "Hash lists: VisorHuellas writes and checks an application's list (no display needed)"

datos="$QZ_DEMO/aplicaciones/HUELLAS/datos"
mkdir -p "$datos"
cp "$QZ_DATOS/transferencias demo.txt" "$QZ_DATOS/pagos domiciliados.txt" "$datos/"


corre VisorHuellas -b -nHUELLAS.hash "$datos"
echo "  HUELLAS.hash:"
tr -d '\r' < "$datos/HUELLAS.hash" | sed 's/^/    /'
printf 'una línea más\r\n' >> "$datos/pagos domiciliados.txt"
a_proposito "a file changed after the list was written: the files no longer match it and are not accepted (exit code 1)"
corre VisorHuellas -b -nHUELLAS.hash "$datos"
