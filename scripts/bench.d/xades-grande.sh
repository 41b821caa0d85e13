#!/usr/bin/env bash
# XAdES signatures that carry a 100 MB data file (enveloped, and enveloping
# implicit): ConsolaFirmas signing it through our XML-signature service and
# verifying it with -V -F, against xmlsec1 --sign of a template that already
# holds the same data and xmlsec1 --verify, as whole processes run
# alternately. Goals: sign plus verify within 1.5x xmlsec1's time, and the
# service's largest process (the service and the request processes it
# started) within 2x xmlsec1's peak memory.
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
raiz=$(cd "$(dirname "$0")/../.." && pwd)
megas=${QZ_BENCH_XADES_MEGAS:-100}
vueltas=${QZ_BENCH_XADES_VUELTAS:-3}
command -v xmlsec1 >/dev/null || { echo "xades-grande: xmlsec1 is not installed"; exit 0; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/qzbenchxadesgrande.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

. "$raiz/scripts/bench.d/instalacion-xades.bash"
for modo in XADES_ENVELOPED XADES_ENVELOPING_IMPLICITA; do
  mkdir -p "$tmp/$modo/datos" "$tmp/$modo/firmas"
  "$build/tools/perfiles_demo" aplicacion "${modo:6:12}" 3 "$modo" "$tmp/$modo/datos" "$tmp/$modo/firmas" "" \
    VisorTransferenciasSepa.exe
  "$build/tools/perfiles_demo" relacion ANA "" "${modo:6:12}"
done

python3 - "$build" "$tmp" "$megas" "$vueltas" "$puerto" "$dn" <<'PY'
import base64, os, random, re, signal, socket, subprocess, sys, time

build, tmp, megas, vueltas, puerto, dn = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
dn1252 = dn.encode('cp1252')
pki = f'{tmp}/pki'
plantillas = {'XADES_ENVELOPED': 'pln-envped-BES.xml', 'XADES_ENVELOPING_IMPLICITA': 'pln-envping-i-BES.xml'}

def ejecuta(argv):
    """Runs a process to its end: (seconds, peak resident KB, exit code)."""
    inicio = time.monotonic()
    p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, estado, uso = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(estado)
    err = p.stderr.read().decode('utf-8', 'replace')
    p.stderr.close()
    if p.returncode != 0:
        sys.exit(f'xades-grande: {argv[0]} ended with {p.returncode}: {err}')
    return time.monotonic() - inicio, uso.ru_maxrss

# The files are written in pieces: this process stays small, as a process
# it starts counts its parent's size in its own peak until it runs its
# program.
r = random.Random(7)
LINEA = bytes(r.randrange(32, 256) for _ in range(600)) + b'\r\n'
BLOQUE = LINEA * 57 * 64  # a whole number of lines and of base64 groups

def escribe_datos(ruta, n):
    with open(ruta, 'wb') as f:
        for i in range(0, n, len(BLOQUE)):
            f.write(BLOQUE[:min(len(BLOQUE), n - i)])

def escribe_plantilla(ruta, plantilla, datos):
    # xmlsec1's template: ours with the data file already in its document.
    texto = open(plantilla).read()
    m = re.search(r'(<(\w+:\w+) Id="Documento"[^>]*)/>', texto)
    with open(ruta, 'w') as f, open(datos, 'rb') as d:
        f.write(texto[:m.start()] + m.group(1) + '>\n')
        while True:
            b = d.read(57 * 1024)
            if not b: break
            f.write(base64.encodebytes(b).decode())
        f.write('</' + m.group(2) + '>' + texto[m.end():])

print(f'{megas} MB data file, {vueltas} alternate runs of each; times in seconds (minimum), peaks in MB')
print(f'{"":38} {"sign":>7} {"verify":>7} {"both":>7} {"peak":>7}')
objetivos = []
for modo, plantilla in plantillas.items():
    app = modo[6:18]
    d = f'{tmp}/{modo}'
    escribe_datos(f'{d}/datos/REMESA.TXT', megas << 20)
    escribe_plantilla(f'{d}/xmlsec.xml', f'{tmp}/instalacion/XAdES/plantillas/{plantilla}', f'{d}/datos/REMESA.TXT')

    servicio = subprocess.Popen([f'{build}/bin/ServicioFirmaXml'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        try:
            socket.create_connection(('127.0.0.1', puerto), 0.1).close()
            break
        except OSError:
            time.sleep(0.05)
    nuestro, par = [], []
    pico_consola = pico_xmlsec = 0
    for v in range(vueltas):
        for f in (f'{d}/firmas/REMESA.TXT.xsig', f'{d}/xmlsec.xsig'):
            if os.path.exists(f): os.unlink(f)
        tf, mf = ejecuta([f'{build}/bin/ConsolaFirmas', f'-QZ{app}', '-CREMESA.TXT', '-AANA', b'-DN' + dn1252])
        tv, mv = ejecuta([f'{build}/bin/ConsolaFirmas', f'-QZ{app}', '-V', '-FREMESA.TXT.xsig', f'-MB{v}'])
        nuestro.append((tf, tv))
        pico_consola = max(pico_consola, mf, mv)
        sx, msx = ejecuta(['xmlsec1', '--sign', '--privkey-pem', f'{pki}/MY/ana.key,{pki}/MY/ana.pem',
                           '--id-attr:Id', 'urn:quillexqz:xades:1:Documento', '--output', f'{d}/xmlsec.xsig', f'{d}/xmlsec.xml'])
        vx, mvx = ejecuta(['xmlsec1', '--verify', '--trusted-pem', f'{pki}/ROOT/raiz.pem', '--untrusted-pem',
                           f'{pki}/CA/intermedia.pem', '--id-attr:Id', 'urn:quillexqz:xades:1:Documento', f'{d}/xmlsec.xsig'])
        par.append((sx, vx))
        pico_xmlsec = max(pico_xmlsec, msx, mvx)
        extraido = f'{d}/datos/TMP.XD/REMESA.TXT.B{v}'
        if os.path.getsize(extraido) != megas << 20:
            sys.exit('xades-grande: the data taken out of the signature differ')
        os.unlink(extraido)
    servicio.send_signal(signal.SIGTERM)
    _, _, uso = os.wait4(servicio.pid, 0)
    pico_servicio = uso.ru_maxrss  # the service and every request process it waited for

    def fila(nombre, t, pico):
        f, v = min(x[0] for x in t), min(x[1] for x in t)
        print(f'{nombre:38} {f:7.2f} {v:7.2f} {min(a + b for a, b in t):7.2f} {pico / 1024:7.0f}')
    fila(f'{modo[6:]}: ConsolaFirmas + service', nuestro, pico_servicio)
    fila(f'{modo[6:]}: xmlsec1', par, pico_xmlsec)
    veces = min(a + b for a, b in nuestro) / min(a + b for a, b in par)
    memoria = pico_servicio / pico_xmlsec
    print(f'{"":38} time {veces:.2f}x (goal 1.5x), service memory {memoria:.2f}x (goal 2x), ConsolaFirmas peak {pico_consola / 1024:.0f} MB')
    objetivos.append(veces <= 1.5 and memoria <= 2)
    for f in os.listdir(d):
        if f.endswith('.xml') or f.endswith('.xsig'): os.unlink(f'{d}/{f}')
print('goals met' if all(objetivos) else 'goals NOT met')
PY
