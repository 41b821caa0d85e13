#!/usr/bin/env bash
# AdminQZ's general configuration, as the administrator of a new
# installation opens it: from the menu "Administrador > Configuraciones
# generales". On a copy of the demo installation with a new, empty profile
# store, a driver runs the main window offscreen, opens the dialog from the
# menu bar, types the sending directory and the configuration server's
# share, tests the connection against an SMB server on loopback (a
# mistyped password first, then the right one) and saves.
set -euo pipefail

paso "AdminQZ: the administrator opens the general configuration from the menu (offscreen, by a driver)"

copia="$QZ_DEMO/admin-configuracion"
rm -rf "$copia"
mkdir -p "$copia/perfiles" "$copia/envio" "$copia/smb/DATOS"
cp -a "$QZ_INSTALACION" "$copia/instalacion"
printf '%s' "$copia/perfiles" > "$copia/instalacion/path"
for f in userqz.cfg aplicqz.cfg aplicgroupuserqz.cfg; do : > "$copia/perfiles/$f"; done
sed "s|^InstallPath=.*|InstallPath=$copia/instalacion|" "$QUILLEXQZ_REGISTRY" > "$copia/registry.ini"
export QUILLEXQZ_REGISTRY="$copia/registry.ini"
echo "copy: $copia (programs of the demo installation, a new profiles directory)"

# The file server: an SMB server on loopback sharing DATOS to EMPRESA\tesoreria.
servidor=""
pid=""
termina() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null || true; }
trap termina EXIT
if /usr/bin/python3 -c 'import impacket.smbserver' 2>/dev/null; then
  printf 'tesoreria\nClave-de-la-demo-1' > "$copia/smb/credenciales"
  echo "NOMINA.TXT" > "$copia/smb/DATOS/LEEME.txt"
  /usr/bin/python3 "$QZ_RAIZ/tests/apps/admin/servidor_smb.py" "$copia/smb" > "$copia/smb/servidor.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 150); do [ -s "$copia/smb/puerto" ] && break; sleep 0.1; done
  if [ -s "$copia/smb/puerto" ]; then
    servidor="127.0.0.1:$(cat "$copia/smb/puerto")"
    echo "file server: SMB on $servidor, share DATOS for EMPRESA\\tesoreria"
  fi
fi
[ -n "$servidor" ] || echo "no SMB server could start here (python3-impacket): the connection is not tested"
printf 'Clave-de-la-demo-l\nClave-de-la-demo-1\n' > "$copia/claves"

cd "$copia"
a_proposito "the new installation has no cnx.cfg yet, which the dialog says as it opens; then the first
  password typed for the share is mistyped: the server refuses it and the dialog says why"
corre "$QZ_BUILD/tests/adminqz_demo" configuracion "$copia/envio" "$servidor" DATOS EMPRESA tesoreria < "$copia/claves"
echo "config.cfg and cnx.cfg as saved (cnx.cfg keeps its values enciphered; the password is never in clear):"
for f in config.cfg cnx.cfg; do
  grep -aE '^(puertoServQZ|dirEnvioQuillex|ipDNSServidorPerfiles|recursoCompartidoServidorPerfiles|dominioUsuarioServidorPerfiles|usuarioServidorPerfiles|passwordUsuarioServidorPerfiles)=' \
    "$copia/perfiles/$f" | sed "s/^/  $f: /"
done
echo "  the typed password appears in $(grep -rlaF 'Clave-de-la-demo-1' "$copia/perfiles" "$copia/instalacion" 2>/dev/null | wc -l) files of the installation"
