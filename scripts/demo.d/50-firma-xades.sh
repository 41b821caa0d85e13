#!/usr/bin/env bash
# XAdES: our XML-signature service started in the demo installation, one
# demo bank file signed through ConsolaFirmas (enveloped XAdES-BES), checked
# by xmlsec1 and by ConsolaFirmas itself, and the service stopped again.
set -euo pipefail

paso "XAdES: sign a bank file through ConsolaFirmas and our XML-signature service"

xades="$QZ_INSTALACION/XAdES"
cp -r "$QZ_RAIZ/packaging/XAdES/." "$xades/"
# A free port of its own, so that the demo never meets a service already
# running (another demo's, an installed one's).
puerto=$(puerto_libre)
printf 'ipQuillexXades=127.0.0.1\npuertoQuillexXades=%s\n#TrustStore\n' "$puerto" > "$xades/conf/xades.properties"

# The application NOMINAS (signing, enveloped XAdES) and its signer ANA.
app="$QZ_DATOS/xades"
mkdir -p "$app/datos" "$app/firmas"
dn=$(openssl x509 -in "$QZ_CERTIFICADOS/MY/ana.pem" -noout -subject -nameopt sep_comma_plus_space,dn_rev,utf8,sname,-esc_msb | sed 's/^subject=//')
. "$QZ_RAIZ/scripts/demo-perfiles.sh"
perfiles usuario ANA 0 "$dn" "$(serie ana)" 0 "$(emisor ana)"
# The data path names the folder and its file mask: a folder alone matches
# no data file.
perfiles aplicacion NOMINAS 3 XADES_ENVELOPED "$app/datos/*.*" "$app/firmas" "$xades/plantillas/pln-envped-BES.xml" \
  VisorTransferenciasSepa.exe
perfiles relacion ANA "" NOMINAS
cp "$QZ_DATOS/transferencias demo.txt" "$app/datos/NOMINAS.TXT"
echo "application NOMINAS: XADES_ENVELOPED, data in $app/datos, signer ANA ($dn)"

trap 'bash "$xades/qss-parar.sh"' EXIT
corre bash "$xades/qss.sh" "$QZ_DEMO/qss-srv.tmp"
echo "  answer file: $(cat "$QZ_DEMO/qss-srv.tmp")"

cd "$app"
# The workflow passes texts in the system's code page.
dn1252=$(printf '%s' "$dn" | iconv -f UTF-8 -t CP1252)
corre ConsolaFirmas -QZNOMINAS -CNOMINAS.TXT -AANA "-DN$dn1252"
echo "  $(ls -l firmas/NOMINAS.TXT.xsig | awk '{print $5, $9}')"
corre xmlsec1 --verify --trusted-pem "$QZ_CERTIFICADOS/ROOT/raiz.pem" \
  --untrusted-pem "$QZ_CERTIFICADOS/CA/intermedia.pem" \
  --id-attr:Id "http://uri.etsi.org/01903/v1.3.2#:SignedProperties" firmas/NOMINAS.TXT.xsig
# With -F the file state is checked first: ANA has signed already.
a_proposito "ANA signs again: the workflow finds her signature on the file and refuses"
corre ConsolaFirmas -QZNOMINAS -FNOMINAS.TXT.xsig -AANA "-DN$dn1252"
corre ConsolaFirmas -QZNOMINAS -V -FNOMINAS.TXT.xsig -MDEMO
echo "  control file datos/TMP.XD/NOMINAS.TXT.xsig.DEMO.ctrl:"
iconv -f CP1252 -t UTF-8 datos/TMP.XD/NOMINAS.TXT.xsig.DEMO.ctrl | sed 's/^/    /'
echo
cmp datos/NOMINAS.TXT datos/TMP.XD/NOMINAS.TXT.DEMO && echo "  signed data taken out of the signature: identical to the data file"
