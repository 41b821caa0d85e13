#!/usr/bin/env bash
# XAdES signing and verification of 1,000 files of 10 KB: ConsolaFirmas
# through our XML-signature service (one ConsolaFirmas process per file, as
# the workflow runs it) against xmlsec1 --sign / --verify of the same files
# with the same template, in the same run. Goal: within 1.5x.
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
raiz=$(cd "$(dirname "$0")/../.." && pwd)
n=${QZ_BENCH_XADES_FICHEROS:-1000}
command -v xmlsec1 >/dev/null || { echo "xades: xmlsec1 is not installed"; exit 0; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/qzbenchxades.XXXXXX")
servicio=
limpia() {
  [ -n "$servicio" ] && kill -TERM "$servicio" 2>/dev/null && wait "$servicio" 2>/dev/null
  rm -rf "$tmp"
}
trap limpia EXIT

. "$raiz/scripts/bench.d/instalacion-xades.bash"
mkdir -p "$tmp/datos" "$tmp/firmas" "$tmp/xmlsec"
plantilla="$inst/XAdES/plantillas/pln-envped-BES.xml"
"$build/tools/perfiles_demo" aplicacion BENCH 3 XADES_ENVELOPED "$tmp/datos" "$tmp/firmas" \
  "$plantilla" VisorTransferenciasSepa.exe
"$build/tools/perfiles_demo" relacion ANA "" BENCH
dn1252=$(printf '%s' "$dn" | iconv -f UTF-8 -t CP1252)

# The files, and for xmlsec1 the same template with each file's data in it.
python3 - "$tmp" "$n" "$plantilla" <<'PY'
import base64, random, sys
tmp, n, plantilla = sys.argv[1], int(sys.argv[2]), open(sys.argv[3]).read()
r = random.Random(7)
for i in range(n):
    datos = bytes(r.randrange(32, 127) for _ in range(10 * 1024))
    open(f'{tmp}/datos/F{i:04d}.TXT', 'wb').write(datos)
    b64 = base64.encodebytes(datos).decode()
    doc = plantilla.replace('Encoding="http://www.w3.org/2000/09/xmldsig#base64"/>',
                            'Encoding="http://www.w3.org/2000/09/xmldsig#base64">\n' + b64 + '</qzx:Documento>', 1)
    open(f'{tmp}/xmlsec/F{i:04d}.xml', 'w').write(doc)
PY

"$build/bin/ServicioFirmaXml" > "$tmp/servicio.log" 2>&1 &
servicio=$!
for _ in $(seq 1 50); do (exec 3<>"/dev/tcp/127.0.0.1/$puerto") 2>/dev/null && break; sleep 0.1; done

ahora() { date +%s.%N; }
mide() {  # mide NAME COMMAND...: runs the loop body for every file
  local inicio fin
  inicio=$(ahora)
  "$@"
  fin=$(ahora)
  awk "BEGIN { print $fin - $inicio }"
}
firma_qz() {
  local i
  for ((i = 0; i < n; i++)); do
    "$build/bin/ConsolaFirmas" -QZBENCH "-C$(printf 'F%04d.TXT' $i)" -AANA "-DN$dn1252" > /dev/null
  done
}
verifica_qz() {
  local i
  for ((i = 0; i < n; i++)); do
    "$build/bin/ConsolaFirmas" -QZBENCH -V "-F$(printf 'F%04d.TXT.xsig' $i)" -MB > /dev/null
  done
}
firma_xmlsec() {
  local i f
  for ((i = 0; i < n; i++)); do
    f=$(printf '%s/xmlsec/F%04d' "$tmp" $i)
    xmlsec1 --sign --privkey-pem "$tmp/pki/MY/ana.key,$tmp/pki/MY/ana.pem" --id-attr:Id urn:quillexqz:xades:1:Documento \
      --output "$f.xsig" "$f.xml" 2> /dev/null
  done
}
verifica_xmlsec() {
  local i f
  for ((i = 0; i < n; i++)); do
    f=$(printf '%s/xmlsec/F%04d' "$tmp" $i)
    xmlsec1 --verify --trusted-pem "$tmp/pki/ROOT/raiz.pem" --untrusted-pem "$tmp/pki/CA/intermedia.pem" \
      --id-attr:Id urn:quillexqz:xades:1:Documento "$f.xsig" > /dev/null 2>&1
  done
}

t_fq=$(mide firma_qz)
t_vq=$(mide verifica_qz)
t_fx=$(mide firma_xmlsec)
t_vx=$(mide verifica_xmlsec)
firmados=$(ls "$tmp/firmas" | grep -c '\.xsig$' || true)
verificados=$(ls "$tmp/datos/TMP.XD" 2>/dev/null | grep -c '\.ctrl$' || true)
printf '%-44s %8s %10s\n' "$n files of 10 KB" "seconds" "ms/file"
for fila in "ConsolaFirmas + ServicioFirmaXml, sign:$t_fq" "xmlsec1 --sign (same template):$t_fx" \
  "ConsolaFirmas + ServicioFirmaXml, verify:$t_vq" "xmlsec1 --verify:$t_vx"; do
  printf '%-44s %8.2f %10.2f\n' "${fila%%:*}" "${fila##*:}" "$(awk "BEGIN { print ${fila##*:} * 1000 / $n }")"
done
printf 'signed %s, verified %s (control files)\n' "$firmados" "$verificados"
printf 'ratio sign %.2fx, verify %.2fx, together %.2fx (goal: within 1.5x)\n' \
  "$(awk "BEGIN { print $t_fq / $t_fx }")" "$(awk "BEGIN { print $t_vq / $t_vx }")" \
  "$(awk "BEGIN { print ($t_fq + $t_vq) / ($t_fx + $t_vx) }")"
