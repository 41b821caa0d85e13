// The server's periodic worker on 10 users and 5 applications of 20 files:
// ROBOT, the automatic signer, signs the four PKCS#7 applications; nine
// local signers, related to all five, are listed what they may sign (the
// fifth application is XAdES, its signatures checked by a stand-in for
// ConsolaFirmas that answers at once). The busy-file pause is the real one
// second.
//
// DosCiclos: the first two cycles on a fresh installation, in this process
// (cycles 1 and 2: cycle 0 only adds the signature-service check). Goal:
// the second checks no signature ("c2_verificaciones" 0, from
// VerificacionesDeFirma), runs no ConsolaFirmas ("c2_consola" 0), and the
// two take under 15 s ("total_s").
//
// SinCambiosFrenteARevision: paired, alternating, on the signed
// installation: a cycle with nothing changed (ours) against a tenth cycle,
// which empties the verification cache and checks every signature again
// (the peer, "REVISION").
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/aplicacion_firmada_bench.h"
#include "bench/instalacion_bench.h"
#include "bench/pareado_bench.h"
#include "core/profiles/ParametrosConfiguracion.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "server/ActuacionesPeriodicas.h"
#include "platform/mensajes.h"
#include "server/LogServidor.h"

namespace {

using qz::perfiles::PonTexto;

constexpr int kAplicaciones = 5;  // the last one XAdES
constexpr int kFicheros = 20;
constexpr int kLocales = 9;

std::atomic<int> g_pausas{0};
void PausaContada() {
  ++g_pausas;
  std::this_thread::sleep_for(std::chrono::seconds(1));
}
void SinLog(const char*) {}
// The failed notices' messages are not the subject here.
struct Callado : qz::SumideroMensajes {
  int Muestra(const qz::Mensaje& m) override { return qz::RespuestaPorDefecto(m); }
};
// The workflow prints each failed mail on standard output too: sent to
// /dev/null while a cycle runs, so that the figures stay readable.
bool Ciclo(long j, const TareasPeriodicas& tareas) {
  std::fflush(stdout);
  const int salida = ::dup(1);
  const int nulo = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nulo >= 0) ::dup2(nulo, 1);
  const bool r = CicloActuacionesPeriodicas(j, tareas);
  std::fflush(stdout);
  if (salida >= 0) ::dup2(salida, 1);
  for (int fd : {salida, nulo}) {
    if (fd >= 0) ::close(fd);
  }
  return r;
}

void Silencia() {
  static Callado callado;
  PonLogServidor(SinLog);
  qz::InstalaSumideroMensajes(&callado);
}

struct Entorno {
  qz::bench::InstalacionBench instalacion;
  std::string pki, llamadasConsola;
  TareasPeriodicas tareas;
};

int LlamadasConsola(const Entorno& e) {
  std::ifstream f(e.llamadasConsola);
  int n = 0;
  for (std::string l; std::getline(f, l);) ++n;
  return n;
}

std::string Aplicacion(int i) { return i == kAplicaciones - 1 ? "XADES" : "APLIC" + std::to_string(i + 1); }

// A fresh installation: profiles, data files, the XAdES signatures (by
// MARTA) and the console stand-in.
void Prepara(Entorno& e) {
  const std::string raiz = e.instalacion.raiz;
  e.pki = qz::bench::PreparaPkiYPerfiles(e.instalacion);

  CPerfilesQZ perfiles;
  KR_CERT_ID ana{}, marta{};
  if (ObtenerCertID("Ana", &ana, 1) != 1 || ObtenerCertID("MY:Marta", &marta, 1) != 1)
    std::fprintf(stderr, "no certificate: %s\n", ObtenerTextoError());
  t_Usuario robot = qz::bench::UsuarioCertificado("ROBOT", ana);
  robot.iTipo = 3;
  perfiles.InsertarUsuario(&robot, true);
  std::vector<std::string> locales;
  t_Usuario m = qz::bench::UsuarioCertificado("MARTA", marta);
  PonTexto(m.szEmail, "marta@empresa.test");
  perfiles.InsertarUsuario(&m, true);
  const std::string dnMarta = m.Certificados[0].szDN;
  locales.push_back("MARTA");
  for (int i = 1; i < kLocales; ++i) {
    t_Usuario u{};
    const std::string alias = "LOCAL" + std::to_string(i);
    PonTexto(u.szAlias, alias);
    u.iNumCertificados = 1;
    PonTexto(u.Certificados[0].szDN, "C=ES, O=Empresa Demo, CN=Firmante " + std::to_string(i));
    PonTexto(u.Certificados[0].szNumeroSerie, std::to_string(1000 + i));
    PonTexto(u.szEmail, alias + "@empresa.test");
    perfiles.InsertarUsuario(&u, true);
    locales.push_back(alias);
  }
  LiberarIdentificador(&ana);
  LiberarIdentificador(&marta);

  for (int a = 0; a < kAplicaciones; ++a) {
    const std::string nombre = Aplicacion(a);
    const bool xades = a == kAplicaciones - 1;
    const std::string datos = raiz + "/" + nombre + "/datos", firmas = raiz + "/" + nombre + "/firmas";
    qz::ficheros::CreaDirectorios(datos + "/TMP.XD");
    qz::ficheros::CreaDirectorios(firmas);
    t_Aplicacion ap{};
    PonTexto(ap.szNombre, nombre);
    ap.iSentido = qz::flujo::kSentidoEmision;
    PonTexto(ap.szModoFirma, xades ? "XADES_ENVELOPED" : "PKCS#7_ATTACHED");
    ap.iAttached = qz::flujo::kAttached;
    PonTexto(ap.szDirDatos, datos + "/*.*");
    PonTexto(ap.szDirFirmas, firmas);
    PonTexto(ap.szVisualizador, "VisorEmbargos.exe");
    perfiles.InsertarAplicacion(&ap, true);
    std::vector<std::string> relacionados = locales;
    if (!xades) relacionados.insert(relacionados.begin(), "ROBOT");
    for (const std::string& u : relacionados) {
      t_RelUsuarioGrupoAplicacion r{};
      PonTexto(r.szUsuario, u);
      PonTexto(r.szAplicacion, nombre);
      perfiles.InsertarRelUsuarioGrupoAplicacion(&r, true);
    }
    for (int f = 0; f < kFicheros; ++f) {
      char n[32];
      std::snprintf(n, sizeof n, "REMESA%04d.TXT", f);
      qz::ficheros::EscribeAtomico(datos + "/" + n, qz::bench::ContenidoBanco(20000, static_cast<unsigned>(a * 100 + f)));
      if (xades) qz::ficheros::EscribeAtomico(firmas + "/" + n + ".xsig", "<firma/>");
    }
  }

  // The console stand-in (found in the installation directory): MARTA's
  // signature, valid, for every file it is asked about.
  e.llamadasConsola = raiz + "/consola.log";
  const std::string consola = raiz + "/ConsolaFirmas";
  qz::bench::InstalacionBench::Escribe(
      consola, "#!/bin/sh\nfor a; do case \"$a\" in -F*) f=${a#-F};; -M*) m=${a#-M};; esac; done\n"
               "echo \"$f\" >> '" + e.llamadasConsola + "'\n"
               "printf '00 \\nS %s\\nI 100.00\\n' '" + dnMarta + "' > '" + raiz + "/XADES/datos/TMP.XD/$f.$m.ctrl'\n");
  ::chmod(consola.c_str(), 0755);

  // The settings (the file-server connections every tenth cycle reads: no
  // server to connect).
  // The notices go to an SMTP port where nobody listens: refused at once.
  CParametrosConfiguracion c;
  c.m_iPrimeraFirmaAutomatica = 1;
  c.m_iNotificarFicherosDisponibles = 1;
  c.m_iCorreoSmtp = 1;
  c.m_sServidorSMTP = "127.0.0.1:1";
  c.m_sEmailFrom = "quillexqz@empresa.test";
  if (c.GrabaConfiguracionQZ() != 1 || c.GrabaConfiguracionConexQZ() != 1)
    std::fprintf(stderr, "settings: %s\n", c.m_sMensaje.c_str());
  e.tareas = TareasPeriodicas{UsuariosLocales(), true, 1, 1};
}

void DosCiclos(benchmark::State& estado) {
  Silencia();
  qz::flujo::InstalaPausaOcupado(&PausaContada);
  for (auto _ : estado) {
    Entorno e;
    Prepara(e);
    CFicherosAplicacionQZ::QZ_AUF_EliminaCache();
    g_pausas = 0;
    const std::uint64_t v0 = qz::flujo::VerificacionesDeFirma();
    const int consola0 = LlamadasConsola(e);
    const double c1 = qz::bench::Segundos([&] { Ciclo(1, e.tareas); });
    const int pausas1 = g_pausas.exchange(0);
    const std::uint64_t v1 = qz::flujo::VerificacionesDeFirma();
    const int consola1 = LlamadasConsola(e);
    const double c2 = qz::bench::Segundos([&] { Ciclo(2, e.tareas); });
    estado.counters["c1_s"] = c1;
    estado.counters["c2_s"] = c2;
    estado.counters["total_s"] = c1 + c2;
    estado.counters["c1_verificaciones"] = static_cast<double>(v1 - v0);
    estado.counters["c1_consola"] = consola1 - consola0;
    estado.counters["c1_pausas"] = pausas1;
    estado.counters["c2_verificaciones"] = static_cast<double>(qz::flujo::VerificacionesDeFirma() - v1);
    estado.counters["c2_consola"] = LlamadasConsola(e) - consola1;
    estado.counters["c2_pausas"] = g_pausas.load();
    CFicherosAplicacionQZ flujo;
    int firmadas = 0;
    for (int a = 0; a + 1 < kAplicaciones; ++a) {
      std::vector<std::string> u, s;
      std::string imp;
      for (int f = 0; f < kFicheros; ++f) {
        char n[32];
        std::snprintf(n, sizeof n, "REMESA%04d.TXT", f);
        u.clear();
        if (flujo.DameFirmantesFichero(n, Aplicacion(a), u, s, imp) == 1 && u[0] == "ROBOT") ++firmadas;
      }
    }
    estado.counters["firmadas_robot"] = firmadas;
  }
}
BENCHMARK(DosCiclos)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void SinCambiosFrenteARevision(benchmark::State& estado) {
  Silencia();
  qz::flujo::InstalaPausaOcupado(&PausaContada);
  Entorno e;
  Prepara(e);
  Ciclo(1, e.tareas);
  Ciclo(2, e.tareas);
  qz::bench::Pareado p;
  std::uint64_t verificacionesNuestras = 0, verificacionesPar = 0;
  for (auto _ : estado) {
    std::uint64_t v = qz::flujo::VerificacionesDeFirma();
    p.nuestro.push_back(qz::bench::Segundos([&] { Ciclo(3, e.tareas); }));
    verificacionesNuestras += qz::flujo::VerificacionesDeFirma() - v;
    v = qz::flujo::VerificacionesDeFirma();
    bool sigue = true;
    p.par.push_back(qz::bench::Segundos([&] { sigue = Ciclo(10, e.tareas); }));
    if (!sigue) estado.SkipWithError("the tenth cycle could not reconnect");
    verificacionesPar += qz::flujo::VerificacionesDeFirma() - v;
  }
  p.Publica(estado, "REVISION");
  estado.counters["verificaciones"] = static_cast<double>(verificacionesNuestras) / static_cast<double>(estado.iterations());
  estado.counters["REVISION_verificaciones"] =
      static_cast<double>(verificacionesPar) / static_cast<double>(estado.iterations());
}
BENCHMARK(SinCambiosFrenteARevision)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
