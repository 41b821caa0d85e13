#!/usr/bin/env bash
# XAdES with a large bank file: a 20 MB file of NOMINAS (enveloped, so the
# signature carries the data) signed through ConsolaFirmas and our service,
# checked by xmlsec1 and ConsolaFirmas; then a signature file built to swell
# once parsed, which the service ends at its request's memory bound (a
# deliberate refusal) while it goes on serving.
set -euo pipefail

paso "XAdES: a 20 MB bank file in a signature that carries it, and a document that swells past its memory bound"

xades="$QZ_INSTALACION/XAdES"
app="$QZ_DATOS/xades"
dn=$(openssl x509 -in "$QZ_CERTIFICADOS/MY/ana.pem" -noout -subject -nameopt sep_comma_plus_space,dn_rev,utf8,sname,-esc_msb | sed 's/^subject=//')
dn1252=$(printf '%s' "$dn" | iconv -f UTF-8 -t CP1252)

trap 'bash "$xades/qss-parar.sh" > /dev/null 2>&1 || true' EXIT
bash "$xades/qss.sh" "$QZ_DEMO/qss-srv.tmp" > /dev/null

cd "$app"
# Twenty megabytes of the demo's transfers file, its records repeated.
python3 - "$QZ_DATOS/transferencias demo.txt" datos/GRANDE.TXT <<'PY'
import sys
registros = open(sys.argv[1], 'rb').read()
with open(sys.argv[2], 'wb') as f:
    for _ in range(20 * 1024 * 1024 // len(registros) + 1):
        f.write(registros)
    f.truncate(20 * 1024 * 1024)
PY
echo "data file datos/GRANDE.TXT: $(stat -c %s datos/GRANDE.TXT) bytes"
corre ConsolaFirmas -QZNOMINAS -CGRANDE.TXT -AANA "-DN$dn1252"
echo "  $(ls -l firmas/GRANDE.TXT.xsig | awk '{print $5, $9}')"
corre xmlsec1 --verify --trusted-pem "$QZ_CERTIFICADOS/ROOT/raiz.pem" \
  --untrusted-pem "$QZ_CERTIFICADOS/CA/intermedia.pem" \
  --id-attr:Id "http://uri.etsi.org/01903/v1.3.2#:SignedProperties" firmas/GRANDE.TXT.xsig
corre ConsolaFirmas -QZNOMINAS -V -FGRANDE.TXT.xsig -MDEMO
cmp datos/GRANDE.TXT datos/TMP.XD/GRANDE.TXT.DEMO && echo "  signed data taken out of the signature: identical to the data file"
rm -f datos/TMP.XD/GRANDE.TXT.DEMO datos/TMP.XD/GRANDE.TXT.xsig.DEMO.ctrl

# Sixteen megabytes of empty elements: some forty times that once parsed.
python3 - firmas/HINCHADO.TXT.xsig <<'PY'
import sys
with open(sys.argv[1], 'w') as f:
    f.write('<a>' + '<b/>' * (4 * 1024 * 1024) + '</a>')
PY
cp datos/NOMINAS.TXT datos/HINCHADO.TXT
a_proposito "a 16 MB signature file that would swell to some 600 MB: the service ends that request at its memory bound"
corre ConsolaFirmas -QZNOMINAS -V -FHINCHADO.TXT.xsig -MDEMO
rm -f firmas/HINCHADO.TXT.xsig datos/HINCHADO.TXT datos/TMP.XD/HINCHADO.TXT.xsig.DEMO.ctrl
echo "The service still serves: the 20 MB signature verified again"
corre ConsolaFirmas -QZNOMINAS -V -FGRANDE.TXT.xsig
rm -f firmas/GRANDE.TXT.xsig datos/GRANDE.TXT
