#!/usr/bin/env bash
# Certificate stores with our own test PKI.
set -euo pipefail

paso "Certificate stores (our own test PKI) in $QZ_CERTIFICADOS"
bash "$QZ_RAIZ/scripts/make-test-pki.sh" "$QZ_CERTIFICADOS"
for c in "$QZ_CERTIFICADOS"/MY/*.pem; do
  printf '  MY/%-14s %s\n' "$(basename "$c")" \
    "$(openssl x509 -in "$c" -noout -subject -nameopt utf8,sep_comma_plus_space | sed 's/^subject=//')"
done
a_proposito "openssl refuses revocado.pem, revoked in the intermediate CA's revocation list (certificate revoked, verification failed)"
openssl verify -CAfile "$QZ_CERTIFICADOS/ROOT/raiz.pem" -untrusted "$QZ_CERTIFICADOS/CA/intermedia.pem" \
  -crl_check -CRLfile <(openssl crl -inform DER -in "$QZ_CERTIFICADOS/CA/intermedia.crl") \
  "$QZ_CERTIFICADOS/MY/ana.pem" "$QZ_CERTIFICADOS/MY/revocado.pem" 2>&1 | sed 's/^/  openssl verify: /' || true
