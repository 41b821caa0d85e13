#!/usr/bin/env bash
# What the XML-signature service refuses to an attacker on this machine: a
# request that names a file outside the applications' directories (another
# user's key, /etc/passwd) and, when the demo runs as root, any request from
# another account, and a member of the service's group asking for a
# signature with a key that is not its own, or of a file an ACL keeps from
# it (the service works a member's request as that member, so the kernel
# decides); and, when the demo runs as
# root, what its clients refuse: another account listening on the service's
# port while the service is stopped is not taken for it. All are deliberate
# refusals.
set -euo pipefail

paso "XAdES: what our XML-signature service refuses (deliberate refusals)"

xades="$QZ_INSTALACION/XAdES"
puerto=$(sed -n 's/^puertoQuillexXades=//p' "$xades/conf/xades.properties")
app="$QZ_DATOS/xades"
dn=$(openssl x509 -in "$QZ_CERTIFICADOS/MY/ana.pem" -noout -subject -nameopt sep_comma_plus_space,dn_rev,utf8,sname,-esc_msb | sed 's/^subject=//')

ocupa=
trap '[ -n "$ocupa" ] && kill "$ocupa" 2> /dev/null; bash "$xades/qss-parar.sh" > /dev/null 2>&1 || true' EXIT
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
r = b''
while True:
    trozo = s.recv(4096)
    if not trozo:
        break
    r += trozo
print(f'status {r[4]}: {r[8:8 + r[7]].decode("cp1252")}')
PY

a_proposito "a request to sign /etc/passwd, outside every application's directories"
corre python3 "$QZ_DEMO/peticion-xades.py" "$puerto" /etc/passwd "$app/firmas/passwd.xsig" "$dn"
echo "notes" > "$app/firmas/notas.txt"
a_proposito "a request to write a signature over an unrelated file of the application"
corre python3 "$QZ_DEMO/peticion-xades.py" "$puerto" "$app/datos/NOMINAS.TXT" "$app/firmas/notas.txt" "$dn"
echo "  notas.txt still holds: $(cat "$app/firmas/notas.txt")"
rm -f "$app/firmas/notas.txt"
if [ "$(id -u)" = 0 ] && command -v setpriv > /dev/null && [ -x /usr/bin/python3 ]; then
  a_proposito "the same request from another account (nobody)"
  corre setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/python3 - \
    "$puerto" "$app/datos/NOMINAS.TXT" "$app/firmas/NOMINAS.TXT.xsig" "$dn" < "$QZ_DEMO/peticion-xades.py"

  # nobody made a member of the service's group for a moment (the group
  # nogroup named by GrupoServicioXades, the application's directories
  # shared with it): let in, but it may sign only with a key file of its
  # own, and ANA's is not.
  bash "$xades/qss-parar.sh" > /dev/null
  awk '{ print } $0 == "[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]" { print "GrupoServicioXades=nogroup" }' \
    "$QUILLEXQZ_REGISTRY" > "$QZ_DEMO/registry-grupo.ini"
  mkdir -p "$app/datos/TMP.XD"
  chgrp nogroup "$app/firmas" "$app/datos/TMP.XD"
  chmod 2770 "$app/firmas" "$app/datos/TMP.XD"
  QUILLEXQZ_REGISTRY="$QZ_DEMO/registry-grupo.ini" bash "$xades/qss.sh" "$QZ_DEMO/qss-srv.tmp" > /dev/null
  a_proposito "nobody, a member of the service's group now (GrupoServicioXades=nogroup), asks for ANA's signature: \
ANA's key is not nobody's"
  corre setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/python3 - \
    "$puerto" "$app/datos/NOMINAS.TXT" "$app/firmas/NOMINAS.TXT.xsig" "$dn" < "$QZ_DEMO/peticion-xades.py"
  if command -v setfacl > /dev/null; then
    cp "$app/datos/NOMINAS.TXT" "$app/datos/RESERVADO.TXT"
    chmod 0644 "$app/datos/RESERVADO.TXT"
    setfacl -m u:nobody:--- "$app/datos/RESERVADO.TXT"
    a_proposito "nobody asks for a signature of RESERVADO.TXT, which everybody may read but nobody (an ACL entry \
names it): its request is worked as nobody, and the kernel refuses the file"
    corre setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/python3 - \
      "$puerto" "$app/datos/RESERVADO.TXT" "$app/firmas/RESERVADO.TXT.xsig" "$dn" < "$QZ_DEMO/peticion-xades.py"
    rm -f "$app/datos/RESERVADO.TXT"
  fi
  bash "$xades/qss-parar.sh" > /dev/null
  rm -f "$QZ_DEMO/registry-grupo.ini"
  chgrp "$(id -g)" "$app/firmas" "$app/datos/TMP.XD"
  chmod 0755 "$app/firmas" "$app/datos/TMP.XD"
fi
rm -f "$QZ_DEMO/peticion-xades.py"

# Another account on the service's port while the service is stopped: it
# answers every request with "signed, verified: ANA". Nobody believes it.
if [ "$(id -u)" = 0 ] && command -v setpriv > /dev/null && [ -x /usr/bin/python3 ]; then
  bash "$xades/qss-parar.sh" > /dev/null
  cat > "$QZ_DEMO/ocupa-puerto.py" <<'PY'
import socket, struct, sys
puerto, dn = int(sys.argv[1]), sys.argv[2].encode('cp1252')
respuesta = bytes([0, 0, 0, 0]) + bytes(10) + bytes([1]) + struct.pack('>H', len(dn)) + dn
respuesta = struct.pack('>I', len(respuesta)) + respuesta
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', puerto))
s.listen(16)
recibidos = 0
while True:
    c, _ = s.accept()
    c.settimeout(0.5)
    try:
        while True:
            trozo = c.recv(65536)
            if not trozo:
                break
            recibidos += len(trozo)
    except OSError:
        pass
    try:
        c.sendall(respuesta)
    except OSError:
        pass
    c.close()
    print(recibidos, flush=True)
PY
  setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/python3 - "$puerto" "$dn" \
    < "$QZ_DEMO/ocupa-puerto.py" > "$QZ_DEMO/ocupa-puerto.cuenta" &
  ocupa=$!
  for _ in $(seq 1 50); do
    r=0
    "$QZ_INSTALACION/ServicioFirmaXml" -comprueba > /dev/null 2>&1 || r=$?
    [ "$r" -eq 3 ] && break
    sleep 0.1
  done
  a_proposito "the service is stopped and the account nobody listens on its port, answering \"signed\" to everything: \
ConsolaFirmas refuses to send it anything (4), the service check says whose the port is (3), qss.sh starts nothing"
  corre ConsolaFirmas -QZNOMINAS -V -FNOMINAS.TXT.xsig
  corre ConsolaFirmas -QZNOMINAS -CNOMINAS.TXT -AANA "-DN$(printf '%s' "$dn" | iconv -f UTF-8 -t CP1252)"
  corre "$QZ_INSTALACION/ServicioFirmaXml" -comprueba
  corre bash "$xades/qss.sh" "$QZ_DEMO/qss-srv.tmp"
  echo "  bytes of requests the listener received: $(tail -n 1 "$QZ_DEMO/ocupa-puerto.cuenta")"
  kill "$ocupa" 2> /dev/null
  wait "$ocupa" 2> /dev/null || true
  ocupa=
  rm -f "$QZ_DEMO/ocupa-puerto.py" "$QZ_DEMO/ocupa-puerto.cuenta" "$QZ_DEMO/qss-srv.tmp"
fi
