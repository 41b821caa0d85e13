# Sourced by the XAdES benchmarks, with raiz, build and tmp set: a temporary
# installation in $tmp (our test PKI as the certificate stores, the XAdES
# folder naming a port of its own, empty profiles with the signer ANA) and
# the variables inst, puerto and dn (ANA's subject, UTF-8).
inst="$tmp/instalacion"
mkdir -p "$inst" "$tmp/perfiles"
bash "$raiz/scripts/make-test-pki.sh" "$tmp/pki" > /dev/null 2>&1
cp -r "$raiz/packaging/XAdES" "$inst/"
puerto=$((20000 + RANDOM % 20000))
printf 'ipQuillexXades=127.0.0.1\npuertoQuillexXades=%s\n#TrustStore\n' "$puerto" > "$inst/XAdES/conf/xades.properties"
printf '%s' "$tmp/perfiles" > "$inst/path"
export QUILLEXQZ_REGISTRY="$tmp/registry.ini" QUILLEXQZ_CERTSTORE="$tmp/pki"
printf '[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]\nInstallPath=%s\nCuentaServicio=%s\n' "$inst" "$(id -un)" > "$QUILLEXQZ_REGISTRY"
dn=$(openssl x509 -in "$tmp/pki/MY/ana.pem" -noout -subject -nameopt sep_comma_plus_space,dn_rev,utf8,sname,-esc_msb |
  sed 's/^subject=//')
for f in userqz.cfg aplicqz.cfg aplicgroupuserqz.cfg; do : > "$tmp/perfiles/$f"; done
"$build/tools/perfiles_demo" usuario ANA 0 "$dn"
