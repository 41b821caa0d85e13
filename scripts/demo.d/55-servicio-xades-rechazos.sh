#!/usr/bin/env bash
# What the XML-signature service refuses to an attacker on this machine: a
# request that names a file outside the applications' directories (another
# user's key, /etc/passwd) and, when the demo runs as root, any request from
# another account. Both are deliberate refusals.
set -euo pipefail

paso "XAdES: what our XML-signature service refuses (deliberate refusals)"

xades="$QZ_INSTALACION/XAdES"
puerto=$(sed -n 's/^puertoQuillexXades=//p' "$xades/conf/xades.properties")
app="$QZ_DATOS/xades"
dn=$(openssl x509 -in "$QZ_CERTIFICADOS/MY/ana.pem" -noout -subject -nameopt sep_comma_plus_space,dn_rev,utf8,sname,-esc_msb | sed 's/^subject=//')

trap 'bash "$xades/qss-parar.sh" > /dev/null 2>&1 || true' EXIT
bash "$xades/qss.sh" "$QZ_DEMO/qss-srv.tmp" > /dev/null

# A raw request, as anyone could write one: sign FILE as ANA into OUTPUT.
cat > "$QZ_DEMO/peticion-xades.py" <<'PY'
import socket, struct, sys
puerto, fichero, salida, dn = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
def item(tag, *textos):
    return bytes([tag]) + b''.join(struct.pack('>H', len(t)) + t for t in textos)
cuerpo = bytes([0, 5, 1, 0, 1, 0]) + bytes(11) + item(1, fichero.encode()) + item(3, salida.encode()) + \
    item(6, b'', dn.encode('cp1252'))
s = socket.create_connection(('127.0.0.1', puerto))
s.sendall(struct.pack('>I', len(cuerpo)) + cuerpo)
s.shutdown(socket.SHUT_WR)
r = b''
while True:
    trozo = s.recv(4096)
    if not trozo:
        break
    r += trozo
print(f'status {r[4]}: {r[8:8 + r[7]].decode("cp1252")}')
PY

echo "A request to sign /etc/passwd (outside every application's directories):"
corre python3 "$QZ_DEMO/peticion-xades.py" "$puerto" /etc/passwd "$app/firmas/passwd.xsig" "$dn"
echo "A request to write a signature over an unrelated file of the application:"
echo "notes" > "$app/firmas/notas.txt"
corre python3 "$QZ_DEMO/peticion-xades.py" "$puerto" "$app/datos/NOMINAS.TXT" "$app/firmas/notas.txt" "$dn"
echo "  notas.txt still holds: $(cat "$app/firmas/notas.txt")"
rm -f "$app/firmas/notas.txt"
if [ "$(id -u)" = 0 ] && command -v setpriv > /dev/null && [ -x /usr/bin/python3 ]; then
  echo "The same request from another account (nobody):"
  corre setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/python3 - \
    "$puerto" "$app/datos/NOMINAS.TXT" "$app/firmas/NOMINAS.TXT.xsig" "$dn" < "$QZ_DEMO/peticion-xades.py"
fi
rm -f "$QZ_DEMO/peticion-xades.py"
