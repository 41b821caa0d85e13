// The signer listing of 1,000 attached files of 10 KB, each signed by two
// users (DameFirmantesFichero: every signer checked against the data file
// and mapped to its profile user), with the verification cache on: cold
// (an empty cache) and warm (the same listing again in the same process),
// against `openssl cms -verify` of the same files, one run per file, summed,
// measured in the same run.
//
// Goals: cold within 1.5x of the openssl sum ("frio_x" <= 1.5); warm under
// 10 % of cold ("caliente_x" < 0.1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/instalacion_bench.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "crypto/QuillexKR.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"

namespace {

using qz::perfiles::PonTexto;

constexpr int kFicheros = 1000;
constexpr std::size_t kTamano = 10 * 1024;
const char* const kAplicacion = "BENCH";

struct Entorno {
  qz::bench::InstalacionBench instalacion;
  std::string pki, datos, firmas;
  std::vector<std::string> nombres;
};

// A user of the test PKI with its certificate's DN and serial number.
t_Usuario Usuario(const std::string& alias, KR_CERT_ID& id) {
  t_Usuario u{};
  PonTexto(u.szAlias, alias);
  u.iNumCertificados = 1;
  t_PropiedadCertificado* filas = nullptr;
  const int n = ObtenerDatosCertID(&id, &filas);
  for (int i = 0; i < n; ++i) {
    if (std::string_view(filas[i].nombre) == "Subject") PonTexto(u.Certificados[0].szDN, filas[i].valor);
    if (std::string_view(filas[i].nombre) == "SerialNumber") PonTexto(u.Certificados[0].szNumeroSerie, filas[i].valor);
  }
  LiberarPROP(filas);
  return u;
}

void Prepara(Entorno& e) {
  const std::string raiz = e.instalacion.raiz;
  e.pki = raiz + "/pki";
  qz::proceso::EjecutaArgv({"bash", std::string(QZ_SOURCE_DIR) + "/scripts/make-test-pki.sh", e.pki});
  ::setenv("QUILLEXQZ_CERTSTORE", e.pki.c_str(), 1);
  if (::chdir(raiz.c_str()) != 0) std::perror(raiz.c_str());
  for (const char* f : {"userqz.cfg", "aplicqz.cfg", "aplicgroupuserqz.cfg"})
    qz::bench::InstalacionBench::Escribe(e.instalacion.perfiles + "/" + f, "");
  e.datos = raiz + "/datos";
  e.firmas = raiz + "/firmas";
  qz::ficheros::CreaDirectorios(e.datos);
  qz::ficheros::CreaDirectorios(e.firmas);

  CPerfilesQZ perfiles;
  t_Aplicacion a{};
  PonTexto(a.szNombre, kAplicacion);
  a.iSentido = qz::flujo::kSentidoEmision;
  PonTexto(a.szModoFirma, "PKCS#7_ATTACHED");
  a.iAttached = qz::flujo::kAttached;
  PonTexto(a.szDirDatos, e.datos + "/*.*");
  PonTexto(a.szDirFirmas, e.firmas);
  PonTexto(a.szVisualizador, "VisorEmbargos.exe");
  perfiles.InsertarAplicacion(&a, true);

  KR_CERT_ID ana{}, luis{};
  if (ObtenerCertID("Ana", &ana, 1) != 1 || ObtenerCertID("MY:Luis", &luis, 1) != 1)
    std::fprintf(stderr, "no certificate: %s\n", ObtenerTextoError());
  for (auto [alias, id] : {std::pair<const char*, KR_CERT_ID*>{"ANA", &ana}, {"LUIS", &luis}}) {
    const t_Usuario u = Usuario(alias, *id);
    perfiles.InsertarUsuario(&u, true);
    t_RelUsuarioGrupoAplicacion r{};
    PonTexto(r.szUsuario, alias);
    PonTexto(r.szAplicacion, kAplicacion);
    perfiles.InsertarRelUsuarioGrupoAplicacion(&r, true);
}
for (int i = 0; i < kFicheros; ++i) {
  char nombre[32];
  std::snprintf(nombre, sizeof nombre, "REMESA%04d.TXT", i);
  e.nombres.push_back(nombre);
  const std::string datos = e.datos + "/" + nombre, firma = e.firmas + "/" + nombre + ".p7b";
  qz::ficheros::EscribeAtomico(datos, qz::bench::ContenidoBanco(kTamano, static_cast<unsigned>(i)));
  if (FirmarFichero(1, &ana, datos.c_str(), firma.c_str()) <= 0 ||
      CoFirmarFichero(&luis, firma.c_str(), firma.c_str()) <= 0)
    std::fprintf(stderr, "signing %s: %s\n", nombre, ObtenerTextoError());
}
LiberarIdentificador(&ana);
LiberarIdentificador(&luis);
}

// Made once for the whole run.
Entorno& Preparado() {
  static Entorno e;
  static const bool listo = (Prepara(e), true);
  (void)listo;
  return e;
}

double Segundos(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Lists every file; false when a listing is not the two users.
double Listado(CFicherosAplicacionQZ& flujo, const Entorno& e, bool& bien) {
  const auto t0 = std::chrono::steady_clock::now();
  for (const std::string& n : e.nombres) {
    std::vector<std::string> usuarios, sujetos;
    std::string importe;
    bien = flujo.DameFirmantesFichero(n, kAplicacion, usuarios, sujetos, importe) == 2 && bien &&
           usuarios == std::vector<std::string>{"ANA", "LUIS"};
  }
  return Segundos(std::chrono::steady_clock::now() - t0);
}

double Openssl(const Entorno& e, bool& bien) {
  const auto t0 = std::chrono::steady_clock::now();
  for (const std::string& n : e.nombres) {
    const auto r = qz::proceso::EjecutaArgv({"openssl", "cms", "-verify", "-noverify", "-binary", "-inform", "DER",
                                             "-in", e.firmas + "/" + n + ".p7b", "-out", "/dev/null"});
    bien = bien && r.iniciado && r.codigo == 0;
  }
  return Segundos(std::chrono::steady_clock::now() - t0);
}

double Mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Firmantes1000(benchmark::State& estado) {
  const Entorno& e = Preparado();
  std::vector<double> frios, calientes, openssl;
  for (auto _ : estado) {
    bool bien = true;
    CFicherosAplicacionQZ::QZ_AUF_EliminaCache();
    CFicherosAplicacionQZ flujo;
    flujo.m_iUsaCache = 1;
    frios.push_back(Listado(flujo, e, bien));
    calientes.push_back(Listado(flujo, e, bien));
    openssl.push_back(Openssl(e, bien));
    if (!bien) estado.SkipWithError("a listing or openssl run went wrong");
    estado.SetIterationTime(frios.back());
  }
  const double f = Mediana(frios), c = Mediana(calientes), o = Mediana(openssl);
  estado.counters["frio_ms"] = f * 1000;
  estado.counters["caliente_ms"] = c * 1000;
  estado.counters["openssl_ms"] = o * 1000;
  estado.counters["frio_x"] = f / o;
  estado.counters["caliente_x"] = c / f;
}
BENCHMARK(Firmantes1000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
