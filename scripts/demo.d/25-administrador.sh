#!/usr/bin/env bash
# The installation's administrator: ADMIN, a local user with the demo
# certificate of marta, marked administrator of the profiles, so that AdminQZ
# asks for that login when it opens. Marta's subject has a multi-valued RDN,
# written as the certificate library writes it.
set -euo pipefail

paso "The administrator of the demo installation: ADMIN"

. "$QZ_RAIZ/scripts/demo-perfiles.sh"
perfiles usuario ADMIN 0 "SERIALNUMBER=87654321X + CN=Marta Ruiz, O=Empresa Demo, C=ES" "$(serie marta)" 1 \
  "$(emisor marta)"
echo "ADMIN: administrator, the certificate of marta (CN=Marta Ruiz + serialNumber=87654321X; key not encrypted)"
