#!/usr/bin/env bash
# The XML-signature service while outsiders (accounts in no group of the
# installation) keep opening connections to it; the checks of `service-churn`:
#
#  outsider-churn: a service started by root. Root's and the services'
#    account's small requests (a verification answered with an error),
#    timed from the connection to the whole reply: quiet, and while 1 and
#    then 5 outsiders each run 3 processes of 16 connections that connect,
#    read the refusal to its end, close and connect again. Goal for each
#    series of each caller: median within max(0.10 s, twice its quiet
#    median), 90th percentile within 0.20 s, every request answered. For
#    reference, the same while the 5 outsiders' 15 processes run busy
#    loops instead, connecting nowhere: what the CPUs' share alone costs.
#  held-refusals: a service started by the account by hand (it serves no
#    member) while 4 outsiders each hold 16 refused connections, opened
#    again every 5.5 s; a member runs ConsolaFirmas 60 times on two busy
#    cores. Goal: 60 of 60 told the refusal.
#
# outsider-churn runs on the machine's CPUs (QZ_BENCH_AJENOS_CPUS, e.g.
# "0,1", restricts it to those), held-refusals on two. Root only: it makes
# the temporary accounts (removed at the end, also when it fails); skipped
# otherwise. Ends with 1 when a check does not hold. The times are the
# machine's as it is: beside other work, compare them with the busy loops'.
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
raiz=$(cd "$(dirname "$0")/../.." && pwd)
if [ "$(id -u)" != 0 ]; then
  echo "xades-ajenos: needs root (it makes temporary accounts): skipped"
  exit 0
fi

# The accounts must reach the installation: it is made in the temporary
# directory when every directory on the way may be searched by others,
# else in /tmp (removed at the end all the same).
base=${TMPDIR:-/tmp}
d=$base
while [ "$d" != / ]; do
  if [ $(( $(stat -c '%#a' "$d") & 1 )) = 0 ]; then base=/tmp; break; fi
  d=$(dirname "$d")
done
tmp=$(mktemp -d "$base/qzbenchajenos.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
chmod 0755 "$tmp"

. "$raiz/scripts/bench.d/instalacion-xades.bash"
mkdir -p "$tmp/REMESAS/datos/TMP.XD" "$tmp/REMESAS/firmas"
"$build/tools/perfiles_demo" aplicacion REMESAS 3 XADES_ENVELOPED "$tmp/REMESAS/datos" "$tmp/REMESAS/firmas" "" \
  VisorTransferenciasSepa.exe
"$build/tools/perfiles_demo" relacion ANA "" REMESAS
printf '<Firmas/>\n' > "$tmp/REMESAS/firmas/REMESA.TXT.xsig"

python3 - "$build" "$tmp" "$inst" "$puerto" <<'PY'
import grp, json, os, pwd, random, select, selectors, signal, socket, statistics, struct, subprocess, sys, time

build, tmp, inst, puerto = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
TODAS = os.sched_getaffinity(0)
CPUS = {int(c) for c in os.environ['QZ_BENCH_AJENOS_CPUS'].split(',')} if os.environ.get('QZ_BENCH_AJENOS_CPUS') else TODAS
DOS = set(sorted(TODAS)[:2])
signal.signal(signal.SIGTERM, lambda *_: sys.exit(130))

# --- Temporary accounts --------------------------------------------------------

sufijo = f'{os.getpid() % 100000}'
cuentas, grupos = [], []

def orden(argv):
    # useradd and its kin fail while another holds the account files.
    for _ in range(100):
        if subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            return
        time.sleep(0.1)
    sys.exit(f'xades-ajenos: {" ".join(argv)} failed')

def grupo(nombre):
    orden(['/usr/sbin/groupadd', '--system', nombre])
    grupos.append(nombre)
    return grp.getgrnam(nombre).gr_gid

def cuenta(nombre, *opciones):
    orden(['/usr/sbin/useradd', '--system', '--no-create-home', '--shell', '/usr/sbin/nologin', *opciones, nombre])
    cuentas.append(nombre)
    return pwd.getpwnam(nombre)

def borra_cuentas():
    for c in cuentas:
        subprocess.run(['/usr/sbin/userdel', c], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for g in grupos + cuentas:
        try:
            grp.getgrnam(g)
        except KeyError:
            continue
        subprocess.run(['/usr/sbin/groupdel', g], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

def como(p):
    """Becomes the account p (its groups, group and user) in a child."""
    os.setgroups(os.getgrouplist(p.pw_name, p.pw_gid))
    os.setgid(p.pw_gid)
    os.setuid(p.pw_uid)

hijos = []

def en_hijo(cuerpo, quien=None):
    """Runs cuerpo() in a child (as quien when given); a pipe brings back
    what it returns (JSON), read by recoge()."""
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:
        codigo = 0
        try:
            os.close(r)
            signal.signal(signal.SIGTERM, signal.SIG_DFL)
            if quien is not None:
                como(quien)
            datos = json.dumps(cuerpo()).encode()
            os.write(w, datos)
        except BaseException as e:
            codigo = 1
            try:
                os.write(w, json.dumps({'error': repr(e)}).encode())
            except OSError:
                pass
        os._exit(codigo)
    os.close(w)
    hijos.append(pid)
    return pid, r

def recoge(h):
    pid, r = h
    datos = b''
    while True:
        b = os.read(r, 65536)
        if not b:
            break
        datos += b
    os.close(r)
    os.waitpid(pid, 0)
    hijos.remove(pid)
    return json.loads(datos) if datos else None

def para(h):
    try:
        os.kill(h[0], signal.SIGTERM)
    except ProcessLookupError:
        pass
    return recoge(h)

# --- Requests --------------------------------------------------------------------

def trama_verificacion(ruta):
    cuerpo = bytes([1, 3, 1, 0, 1, 0]) + bytes(11)
    r = ruta.encode()
    cuerpo += bytes([1]) + struct.pack('>H', len(r)) + r
    return struct.pack('>I', len(cuerpo)) + cuerpo

# A file that does not exist: the request's process answers with an error
# at once.
TRAMA = trama_verificacion(f'{tmp}/REMESAS/firmas/NO-EXISTE.xsig')

def pide():
    """One request to its whole reply: (seconds, answered, text)."""
    inicio = time.monotonic()
    s = socket.socket()
    datos = b''
    try:
        s.settimeout(30)
        s.connect(('127.0.0.1', puerto))
        s.sendall(TRAMA)
        while True:
            b = s.recv(65536)
            if not b:
                break
            datos += b
    except OSError as e:
        return time.monotonic() - inicio, False, repr(e)
    finally:
        s.close()
    t = time.monotonic() - inicio
    entera = len(datos) >= 8 and struct.unpack('>I', datos[:4])[0] + 4 == len(datos)
    texto = datos[8:8 + datos[7]].decode('latin-1') if entera else repr(datos[:80])
    return t, entera and (datos[4] != 0 or datos[5] != 0), texto

def serie(n):
    def cuerpo():
        r = []
        for _ in range(n):
            t, ok, texto = pide()
            r.append([t, ok, texto])
            time.sleep(0.01)
        return r
    return cuerpo

# --- Outsiders ---------------------------------------------------------------------

def rotacion():
    """16 connections that connect, read the refusal to its end, close and
    connect again, until SIGTERM: how many were refused."""
    parar = []
    signal.signal(signal.SIGTERM, lambda *_: parar.append(1))
    sel = selectors.DefaultSelector()
    cuenta = [0, 0]
    def abre():
        s = socket.socket()
        s.setblocking(False)
        try:
            s.connect(('127.0.0.1', puerto))
        except BlockingIOError:
            pass
        except OSError:
            s.close()
            cuenta[1] += 1
            return
        sel.register(s, selectors.EVENT_READ)
    for _ in range(16):
        abre()
    while not parar:
        for clave, _ in sel.select(0.5):
            s = clave.fileobj
            try:
                b = s.recv(65536)
            except BlockingIOError:
                continue
            except OSError:
                b = None
            if b:
                continue
            sel.unregister(s)
            s.close()
            cuenta[0 if b == b'' else 1] += 1
            abre()
    return {'rechazadas': cuenta[0], 'fallidas': cuenta[1]}

def retiene():
    """16 connections held open, opened again every 5.5 s, until SIGTERM."""
    parar = []
    signal.signal(signal.SIGTERM, lambda *_: parar.append(1))
    abiertas, vueltas = [], 0
    while not parar:
        for s in abiertas:
            s.close()
        abiertas = []
        for _ in range(16):
            s = socket.socket()
            try:
                s.connect(('127.0.0.1', puerto))
                abiertas.append(s)
            except OSError:
                s.close()
        vueltas += 1
        fin = time.monotonic() + 5.5
        while not parar and time.monotonic() < fin:
            time.sleep(0.05)
    return {'vueltas': vueltas}

def ocupa():
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    while True:
        pass

# --- The service ---------------------------------------------------------------------

servicio = None

def arranca(quien=None):
    global servicio
    argv = [f'{build}/bin/ServicioFirmaXml']
    servicio = subprocess.Popen(argv, cwd=inst, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                preexec_fn=(lambda: como(quien)) if quien else None)
    linea = b''
    while b'escuchando en' not in linea:
        b = servicio.stdout.readline()
        if not b:
            sys.exit('xades-ajenos: the service did not start: ' + linea.decode('utf-8', 'replace'))
        linea += b
    # Its lines go on being read (and dropped), so that it never blocks.
    def drena(f):
        while f.read(65536):
            pass
    import threading
    threading.Thread(target=drena, args=(servicio.stdout,), daemon=True).start()

def detiene():
    global servicio
    if servicio is not None:
        servicio.send_signal(signal.SIGTERM)
        servicio.wait()
        servicio = None

def mediana(ts):
    return statistics.median(ts)

def p90(ts):
    o = sorted(ts)
    return o[max(0, -(-9 * len(o) // 10) - 1)]

resultados = {}
try:
    g = grupo(f'qzbg{sufijo}')
    cs = cuenta(f'qzbs{sufijo}', '-g', str(g))
    miembro = cuenta(f'qzbm{sufijo}', '-G', str(g))
    ajenos = [cuenta(f'qzba{i}{sufijo}') for i in range(5)]
    with open(os.environ['QUILLEXQZ_REGISTRY'], 'a') as f:
        f.write(f'[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]\nCuentaServicio={cs.pw_name}\nGrupoServicioXades=qzbg{sufijo}\n')
    # The registry names the account once: the line above replaces root.
    lineas = open(os.environ['QUILLEXQZ_REGISTRY']).read().splitlines()
    lineas = [l for l in lineas if l != 'CuentaServicio=root']
    open(os.environ['QUILLEXQZ_REGISTRY'], 'w').write('\n'.join(lineas) + '\n')
    for d in (f'{tmp}/REMESAS/datos', f'{tmp}/REMESAS/datos/TMP.XD', f'{tmp}/REMESAS/firmas'):
        os.chown(d, 0, g)
        os.chmod(d, 0o2770)

    # --- outsider-churn
    N = int(os.environ.get('QZ_BENCH_AJENOS_PETICIONES', '100'))
    os.sched_setaffinity(0, CPUS)
    arranca()
    series = {}
    tasas = {}
    for nombre, cuantos, cuerpo in (('quiet', 0, None), ('churn of 1', 1, rotacion), ('churn of 5', 5, rotacion),
                                    ('busy loops of 5', 5, ocupa)):
        giros = [en_hijo(cuerpo, ajenos[i]) for i in range(cuantos) for _ in range(3)]
        time.sleep(1 if giros else 0)
        inicio = time.monotonic()
        deRoot = en_hijo(serie(N))
        deCuenta = en_hijo(serie(N), cs)
        series[nombre] = {'root': recoge(deRoot), 'account': recoge(deCuenta)}
        dura = time.monotonic() - inicio
        if cuerpo is ocupa:
            for h in giros:
                os.kill(h[0], signal.SIGKILL)
                recoge(h)
            continue
        cuentas_giro = [para(h) for h in giros]
        if giros:
            tasas[nombre] = sum(c['rechazadas'] for c in cuentas_giro) / dura
    detiene()
    print(f'outsider-churn: {N} requests of root and of the services\' account per series, {len(CPUS)} CPUs; seconds')
    print(f'{"":16} {"caller":8} {"median":>8} {"p90":>8} {"max":>8} {"answered":>9}  {"refusals/s":>10}')
    churn_ok = True
    for nombre, porQuien in series.items():
        for quien, r in porQuien.items():
            if isinstance(r, dict):
                sys.exit(f'xades-ajenos: {nombre} {quien}: {r}')
            ts = [x[0] for x in r]
            contestadas = sum(1 for x in r if x[1])
            m, p = mediana(ts), p90(ts)
            meta = ''
            if nombre.startswith('busy'):
                meta = 'reference'
            elif nombre != 'quiet':
                quieta = mediana([x[0] for x in series['quiet'][quien]])
                ok = m <= max(0.10, 2 * quieta) and p <= 0.20 and contestadas == len(r)
                churn_ok &= ok
                meta = 'ok' if ok else 'NOT met'
            else:
                churn_ok &= contestadas == len(r)
            tasa = f'{tasas[nombre]:10.0f}' if nombre in tasas else f'{"":10}'
            print(f'{nombre:16} {quien:8} {m:8.3f} {p:8.3f} {max(ts):8.3f} {contestadas:5}/{len(r):<3}  {tasa}  {meta}')
            if contestadas != len(r):
                print('   unanswered, e.g.:', next(x[2] for x in r if not x[1]))
    resultados['outsider-churn'] = churn_ok

    # --- held-refusals
    os.sched_setaffinity(0, DOS)
    arranca(cs)
    retenedores = [en_hijo(retiene, ajenos[i]) for i in range(4)]
    ocupados = [en_hijo(ocupa) for _ in range(2)]
    time.sleep(1)
    consola = [f'{build}/bin/ConsolaFirmas', '-QZREMESAS', '-V', '-FREMESA.TXT.xsig']
    VECES = int(os.environ.get('QZ_BENCH_AJENOS_VECES', '60'))
    dichas, otras = 0, []
    for i in range(VECES):
        p = subprocess.run(consola, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, preexec_fn=lambda: como(miembro))
        texto = p.stdout.decode('utf-8', 'replace')
        if 'acceso denegado' in texto:
            dichas += 1
        else:
            lineas = [l for l in texto.splitlines() if 'XAdES' in l] or texto.strip().splitlines()[-1:]
            otras.append(lineas[0] if lineas else f'exit {p.returncode}')
    for h in ocupados:
        os.kill(h[0], signal.SIGKILL)
        os.waitpid(h[0], 0)
        hijos.remove(h[0])
        os.close(h[1])
    for h in retenedores:
        para(h)
    detiene()
    resultados['held-refusals'] = dichas == VECES
    print(f'held-refusals: {dichas} of {VECES} runs of a refused member\'s ConsolaFirmas told the refusal '
          f'(4 outsiders holding 16 connections each, 2 busy CPUs)')
    for t in sorted(set(otras)):
        print(f'   {otras.count(t)} x {t}')
finally:
    for pid in list(hijos):
        try:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        except OSError:
            pass
    detiene()
    borra_cuentas()

hechas = sum(1 for v in resultados.values() if v)
print(f'service-churn: {hechas}/2 checks hold' + ('' if hechas == 2 else ' (goals NOT met)'))
sys.exit(0 if hechas == 2 else 1)
PY
