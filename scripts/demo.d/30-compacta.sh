#!/usr/bin/env bash
# The compressor: a small bank file compressed and expanded back with the
# CompactaFichero of the demo installation, as the workflow runs it.
set -euo pipefail

paso "CompactaFichero: compress and expand a bank file"
dir="$QZ_DATOS/compacta"
mkdir -p "$dir"
banco="$dir/transferencias.txt"

# 200 credit-transfer records of 600 bytes with CR LF.
: > "$banco"
for i in $(seq 1 200); do
  if [ "$i" -eq 1 ]; then
    linea=$(printf '01ORD34145001B12345678000120240315%-34s0%-70s' "ES9121000418450200051332" "EMPRESA DEMO SL")
  else
    linea=$(printf '02SCT34145002B12345678000REF%012d A%-34s%011d3%-70s%-140s' "$i" \
      "ES76$(printf '%020d' $((i * 7919)))" $((i * 1234 % 9999999)) "BENEFICIARIO NUMERO $((i % 17))" \
      "PAGO FACTURA $((2024000 + i))")
  fi
  printf '%-600s\r\n' "$linea" >> "$banco"
done

cd "$dir"
echo "\$ CompactaFichero /V /Fb transferencias.txt transferencias.txt.cmp"
CompactaFichero /V /Fb "$banco" "$banco.cmp" | tr '\r' '\n'
echo "\$ CompactaFichero /E /V /Fb transferencias.txt.cmp transferencias.vuelta"
CompactaFichero /E /V /Fb "$banco.cmp" "$dir/transferencias.vuelta" | tr '\r' '\n'
cmp "$banco" "$dir/transferencias.vuelta"
echo "round trip: identical ($(stat -c %s "$banco") bytes -> $(stat -c %s "$banco.cmp") bytes)"
