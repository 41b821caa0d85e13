#!/usr/bin/env bash
# Generates the test PKI into a certificate-store root (argument 1):
#
#   ROOT/raiz.pem                      root CA "Raiz QZ Pruebas"
#   CA/intermedia.pem                  intermediate CA "Intermedia QZ", issued by the root
#   CA/intermedia.crl, CA/raiz.crl     the CAs' CRLs (DER); the intermediate's lists "revocado"
#   MY/<user>.pem                      user certificate (PEM)
#   MY/<user>.key                      its private key, PKCS#8 PEM, mode 0600
#   MY/<user>.props                    "FriendlyName=" and "Description=" lines (UTF-8)
#   ADDRESSBOOK/<user>.pem             the same certificates without keys
#   TRUST/, USERDS/                    empty stores
#   crl/Intermedia QZ 1.crl            the intermediate's CRL under the name its
#                                      distribution point URL decodes to
#   otra/ca.pem                        "Otra CA QZ", a self-signed CA in no store
#   otra/ana.pem, otra/ana.key         issued by it: ana's subject and serial number
#                                      copied, a key of its own
#   renovado/1.pem, 1.key, 2.pem, 2.key two certificates of one subject, as after a
#                                      renewal that keeps the DN: 1 expired
#                                      (2020-2021), 2 valid; in no store
#   pki/                               the CAs' working files
#
# Users (all issued by the intermediate, RSA 2048, SHA-256):
#   ana       CN=Ana Gil, with an e-mail address; friendly name "Ana"
#   luis      CN=Luis Pérez Muñoz (UTF-8 accents), serialNumber attribute
#   marta     CN=Marta Ruiz+serialNumber=87654321X (a multi-valued RDN)
#   caducado  expired (valid 2020-2021)
#   futuro    not yet valid (from 2040)
#   revocado  revoked (keyCompromise) in the intermediate's CRL
#   cifrada   its key is encrypted with the password "secreto"
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 STORE-ROOT" >&2
  exit 2
fi
raiz_almacen=$1
mkdir -p "$raiz_almacen"
cd "$raiz_almacen"
mkdir -p MY ADDRESSBOOK CA ROOT TRUST USERDS crl otra pki/raiz/nuevos pki/intermedia/nuevos pki/otra/nuevos pki/req
umask 077

cat > pki/openssl.cnf <<'CNF'
[ ca ]
default_ca = ca_qz

[ ca_qz ]
dir              = $ENV::QZ_CA_DIR
database         = $dir/index.txt
new_certs_dir    = $dir/nuevos
serial           = $dir/serial
crlnumber        = $dir/crlnumber
certificate      = $dir/ca.pem
private_key      = $dir/ca.key
default_md       = sha256
default_days     = 3650
default_crl_days = 3650
policy           = politica_libre
preserve         = yes
unique_subject   = no
copy_extensions  = none
utf8             = yes
string_mask      = utf8only
email_in_dn      = yes

[ politica_libre ]
countryName            = optional
stateOrProvinceName    = optional
localityName           = optional
organizationName       = optional
organizationalUnitName = optional
commonName             = supplied
serialNumber           = optional
emailAddress           = optional

[ req ]
distinguished_name = dn_vacio
string_mask        = utf8only
utf8               = yes
prompt             = no

[ dn_vacio ]
CN = sin nombre

[ ext_raiz ]
basicConstraints       = critical,CA:true
keyUsage               = critical,keyCertSign,cRLSign
subjectKeyIdentifier   = hash

[ ext_intermedia ]
basicConstraints       = critical,CA:true,pathlen:0
keyUsage               = critical,keyCertSign,cRLSign
subjectKeyIdentifier   = hash
authorityKeyIdentifier = keyid:always
crlDistributionPoints  = URI:http://crl.quillex.test/Raiz%20QZ+1.crl

[ ext_usuario ]
basicConstraints       = CA:false
keyUsage               = critical,digitalSignature,nonRepudiation,keyEncipherment,dataEncipherment
extendedKeyUsage       = clientAuth,emailProtection
subjectKeyIdentifier   = hash
authorityKeyIdentifier = keyid,issuer
crlDistributionPoints  = URI:http://crl.quillex.test/Intermedia%20QZ+1.crl
CNF
export OPENSSL_CONF="$PWD/pki/openssl.cnf"
export QZ_CA_DIR=pki/raiz

clave() {  # clave FILE [PASSWORD]
  if [ $# -gt 1 ]; then
    openssl genpkey -quiet -algorithm RSA -pkeyopt rsa_keygen_bits:2048 \
      -aes-256-cbc -pass "pass:$2" -out "$1"
  else
    openssl genpkey -quiet -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1"
  fi
  chmod 600 "$1"
}

for ca in raiz intermedia otra; do
  : > "pki/$ca/index.txt"
  echo 1000 > "pki/$ca/serial"
  echo 01 > "pki/$ca/crlnumber"
done

# Root CA (self-signed).
clave pki/raiz/ca.key
openssl req -new -x509 -key pki/raiz/ca.key -subj "/C=ES/O=QuillexQZ Pruebas/CN=Raiz QZ Pruebas" \
  -days 7300 -extensions ext_raiz -out pki/raiz/ca.pem
cp pki/raiz/ca.pem ROOT/raiz.pem

# Intermediate CA, issued by the root.
clave pki/intermedia/ca.key
openssl req -new -key pki/intermedia/ca.key -subj "/C=ES/O=QuillexQZ Pruebas/CN=Intermedia QZ" \
  -out pki/req/intermedia.csr
QZ_CA_DIR=pki/raiz openssl ca -batch -notext -extensions ext_intermedia -days 5000 \
  -in pki/req/intermedia.csr -out pki/intermedia/ca.pem 2>/dev/null
cp pki/intermedia/ca.pem CA/intermedia.pem

usuario() {  # usuario NAME SUBJECT FRIENDLY [ca options...]
  local nombre=$1 sujeto=$2 amigo=$3
  shift 3
  local pass=()
  if [ "$nombre" = cifrada ]; then pass=(secreto); fi
  clave "MY/$nombre.key" "${pass[@]}"
  openssl req -new -key "MY/$nombre.key" ${pass:+-passin pass:${pass[0]}} -utf8 -multivalue-rdn \
    -subj "$sujeto" -out "pki/req/$nombre.csr"
  if [ "$nombre" = marta ]; then
    # openssl ca splits a multi-valued RDN; x509 -req keeps the subject as requested.
    openssl x509 -req -in "pki/req/$nombre.csr" -CA pki/intermedia/ca.pem -CAkey pki/intermedia/ca.key \
      -set_serial 0x2001 -days 3650 -sha256 -extfile "$OPENSSL_CONF" -extensions ext_usuario \
      -out "MY/$nombre.pem" 2>/dev/null
  else
    QZ_CA_DIR=pki/intermedia openssl ca -batch -notext -extensions ext_usuario "$@" \
      -in "pki/req/$nombre.csr" -out "MY/$nombre.pem" 2>/dev/null
  fi
  cp "MY/$nombre.pem" "ADDRESSBOOK/$nombre.pem"
  printf 'FriendlyName=%s\nDescription=Certificado de pruebas de %s\n' "$amigo" "$nombre" > "MY/$nombre.props"
}

usuario ana "/C=ES/O=Empresa Demo/OU=Tesorería/CN=Ana Gil/emailAddress=ana.gil@empresa.test" "Ana"
usuario luis "/C=ES/O=Empresa Demo/CN=Luis Pérez Muñoz/serialNumber=12345678Z" ""
usuario marta "/C=ES/O=Empresa Demo/CN=Marta Ruiz+serialNumber=87654321X" ""
usuario caducado "/C=ES/O=Empresa Demo/CN=Usuario Caducado" "" -startdate 20200101000000Z -enddate 20210101000000Z
usuario futuro "/C=ES/O=Empresa Demo/CN=Usuario Futuro" "" -startdate 20400101000000Z -enddate 20450101000000Z
usuario revocado "/C=ES/O=Empresa Demo/CN=Usuario Revocado" ""
usuario cifrada "/C=ES/O=Empresa Demo/CN=Clave Cifrada" ""

QZ_CA_DIR=pki/intermedia openssl ca -revoke MY/revocado.pem -crl_reason keyCompromise 2>/dev/null

QZ_CA_DIR=pki/intermedia openssl ca -gencrl -out pki/intermedia.crl.pem 2>/dev/null
QZ_CA_DIR=pki/raiz openssl ca -gencrl -out pki/raiz.crl.pem 2>/dev/null
openssl crl -in pki/intermedia.crl.pem -outform DER -out CA/intermedia.crl
openssl crl -in pki/raiz.crl.pem -outform DER -out CA/raiz.crl
cp CA/intermedia.crl "crl/Intermedia QZ 1.crl"

# A certificate that copies ana's subject and serial number, issued by a CA
# nobody trusts: only its chain tells it apart.
clave pki/otra/ca.key
openssl req -new -x509 -key pki/otra/ca.key -subj "/C=ES/O=QuillexQZ Pruebas/CN=Otra CA QZ" \
  -days 7300 -extensions ext_raiz -out pki/otra/ca.pem
cp pki/otra/ca.pem otra/ca.pem
clave otra/ana.key
openssl req -new -key otra/ana.key -utf8 \
  -subj "/C=ES/O=Empresa Demo/OU=Tesorería/CN=Ana Gil/emailAddress=ana.gil@empresa.test" -out pki/req/otra-ana.csr
QZ_CA_DIR=pki/otra openssl ca -batch -notext -extensions ext_usuario -in pki/req/otra-ana.csr \
  -out otra/ana.pem 2>/dev/null

# A renewal that keeps the subject: the old certificate expired, the new
# one valid, both issued by the intermediate. In no store: the tests that
# need them copy them into a store of their own.
mkdir -p renovado
renovado() {  # renovado N [ca options...]
  local n=$1
  shift
  clave "renovado/$n.key"
  openssl req -new -key "renovado/$n.key" -utf8 -subj "/C=ES/O=Empresa Demo/CN=Usuario Renovado" \
    -out "pki/req/renovado$n.csr"
  QZ_CA_DIR=pki/intermedia openssl ca -batch -notext -extensions ext_usuario "$@" -in "pki/req/renovado$n.csr" \
    -out "renovado/$n.pem" 2>/dev/null
}
renovado 1 -startdate 20200101000000Z -enddate 20210101000000Z
renovado 2

chmod 644 renovado/*.pem otra/*.pem ROOT/*.pem CA/*.pem CA/*.crl MY/*.pem MY/*.props ADDRESSBOOK/*.pem "crl/Intermedia QZ 1.crl"
