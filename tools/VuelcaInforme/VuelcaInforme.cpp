// VuelcaInforme: turns a fixed-width text report (cp1252) into a PDF.
//
//   VuelcaInforme [-verbose] -i ENTRADA -o SALIDA.pdf -c TITULO... [-b64] [-h] [-flujo]
//
// The viewers run it as "java -jar VuelcaInforme.jar ARGS", which the
// process layer maps to this program. The title follows -c unquoted, so it
// may span several arguments: it takes every word up to the next option.
// -h lays the pages out in landscape. -b64 is accepted for the callers that
// pass it; the PDF is written the same way. Courier with the WinAnsi
// encoding prints the report's bytes as they are, "€ñ¡º" included; the font
// size is chosen so that the report's longest line fits the page width.
//
// -flujo: the caller is still writing ENTRADA and sends the same bytes on
// standard input as it writes them, in pieces (each a length of 4 bytes,
// least significant first, then its bytes): a length of 0 says ENTRADA is
// whole, kAbandono that the caller gave up (nothing is written and nothing
// logged). The layout is planned from the pieces while they come, so the
// pages are drawn as soon as the report is whole. A standard input that
// ends before either is a report that did not arrive: no PDF.
//
// Exit code 0 when the PDF was written. Each problem is also appended as one
// line to "VuelcaInforme.log" in the current directory; -verbose prints what
// was done on standard output.
//
// The PDF is written a page at a time (PdfContinuo) into a temporary file
// beside SALIDA, renamed into place once complete: whoever waits for the PDF
// never sees half of it, and a report of any size takes a few kilobytes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/cuentaservicio.h"
#include "platform/escrituraaparte.h"
#include "platform/ficheros.h"
#include "platform/texto.h"
#include "tools/VuelcaInforme/Maquetacion.h"
#include "tools/VuelcaInforme/PdfContinuo.h"

namespace {

enum Salida { kBien = 0, kUso = 1, kEntrada = 2, kPdf = 3, kEscritura = 4, kAbandonado = 5 };

constexpr std::uint32_t kAbandono = 0xFFFFFFFFu;

void Problema(const std::string& texto) {
  qz::texto::EscribeConsola(stderr, "VuelcaInforme: " + texto + "\n");
  // The current directory may be a shared one (the installation's): the
  // log is appended to only as a file of its own, or made anew there, never
  // written through a link a member put at its free name.
  if (FILE* log = qz::ficheros::AbreFlujoEnActual("VuelcaInforme.log", "ab")) {
    std::fprintf(log, "%s\n", texto.c_str());
    std::fclose(log);
  }
}

struct Opciones {
  bool verbose = false;
  bool horizontal = false;
  bool b64 = false;
  bool flujo = false;
  std::string entrada;
  std::string salida;
  std::string titulo;
  bool conEntrada = false;
  bool conSalida = false;
  bool conTitulo = false;
};

bool EsOpcion(const Opciones& o, const std::string& a) {
  return a == "-verbose" || a == "-h" || a == "-b64" || a == "-flujo" || (a == "-i" && !o.conEntrada) ||
         (a == "-o" && !o.conSalida) || (a == "-c" && !o.conTitulo);
}

bool LeeOpciones(int argc, char** argv, Opciones& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-verbose") {
      o.verbose = true;
    } else if (a == "-h") {
      o.horizontal = true;
    } else if (a == "-b64") {
      o.b64 = true;
    } else if (a == "-flujo") {
      o.flujo = true;
    } else if ((a == "-i" && !o.conEntrada) || (a == "-o" && !o.conSalida)) {
      if (i + 1 >= argc) {
        error = "falta el valor de " + a;
        return false;
      }
      (a == "-i" ? o.entrada : o.salida) = argv[++i];
      (a == "-i" ? o.conEntrada : o.conSalida) = true;
    } else if (a == "-c" && !o.conTitulo) {
      o.conTitulo = true;
      while (i + 1 < argc && !EsOpcion(o, argv[i + 1])) {
        if (!o.titulo.empty()) o.titulo += ' ';
        o.titulo += argv[++i];
      }
    } else {
      error = "parámetro no reconocido: " + a;
      return false;
    }
  }
  if (!o.conEntrada || !o.conSalida || o.entrada.empty() || o.salida.empty()) {
    error = "faltan los ficheros de entrada (-i) o de salida (-o)";
    return false;
  }
  return true;
}

// The temporary PDF being written, removed when a stop signal ends the
// converter (SIGINT reaches it with the viewer that runs it): its name in
// the directory held open below.
char g_temporal[4096];
volatile sig_atomic_t g_dirTemporal = -1;

void BorraTemporalYTermina(int senal) {
  // Relative to the output's directory, as everything else: the platform's
  // functions are not safe in a signal handler.
  if (g_temporal[0] != '\0') ::unlinkat(g_dirTemporal, g_temporal, 0);
  ::signal(senal, SIG_DFL);
  ::raise(senal);
}

// The PDF's file: a temporary one beside the final name (hidden under it),
// renamed into place by Cierra; removed when the PDF is not complete. The
// output's directory may be a shared one: nothing is written or renamed
// through a link a member put there, and the PDF gets the group's rights
// there (EscrituraAparte).
class FicheroPdf : public qz::pdf::DestinoPdf {
 public:
  explicit FicheroPdf(const std::string& ruta) : salida_(ruta), error_(salida_.Error()) {
    const std::string& temporal = salida_.Temporal();
    if (error_ == 0 && temporal.size() < sizeof g_temporal) {
      std::memcpy(g_temporal, temporal.c_str(), temporal.size() + 1);
      g_dirTemporal = salida_.DescriptorDirectorio();
      struct sigaction sa {};
      sa.sa_handler = BorraTemporalYTermina;
      sigemptyset(&sa.sa_mask);
      ::sigaction(SIGTERM, &sa, nullptr);
      ::sigaction(SIGINT, &sa, nullptr);
    }
  }
  ~FicheroPdf() override { g_temporal[0] = '\0'; }
  FicheroPdf(const FicheroPdf&) = delete;
  FicheroPdf& operator=(const FicheroPdf&) = delete;

  // 0, or the errno value of the first failure.
  int Error() const { return error_; }

  bool Escribe(std::string_view bytes) override {
    while (error_ == 0 && !bytes.empty()) {
      const ssize_t w = ::write(salida_.Descriptor(), bytes.data(), bytes.size());
      if (w < 0) {
        if (errno != EINTR) error_ = errno;
        continue;
      }
      bytes.remove_prefix(static_cast<std::size_t>(w));
    }
    return error_ == 0;
  }

  // Makes the complete PDF visible under its name; 0 or an errno value.
  // The temporary file is gone either way.
  int Cierra() {
    g_temporal[0] = '\0';
    if (error_ == 0) error_ = salida_.Coloca();
    salida_.Descarta();
    return error_;
  }

 private:
  qz::ficheros::EscrituraAparte salida_;
  int error_;
};

// Reads exactly n bytes of the descriptor; false at its end or on an error.
bool LeeEntero(int fd, char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

enum class Llegada { Entero, Abandonado, Cortado };

// The pieces of the report on standard input (-flujo), planned as they come.
Llegada PlanDeEntrada(qz::informe::PlanEnFlujo& plan) {
  std::vector<char> trozo;
  for (;;) {
    unsigned char cabecera[4];
    if (!LeeEntero(0, reinterpret_cast<char*>(cabecera), sizeof cabecera)) return Llegada::Cortado;
    const std::uint32_t n = cabecera[0] | (cabecera[1] << 8) | (cabecera[2] << 16) | (static_cast<std::uint32_t>(cabecera[3]) << 24);
    if (n == 0) return Llegada::Entero;
    if (n == kAbandono) return Llegada::Abandonado;
    // A piece is never larger than this: the caller writes a few kilobytes at a time.
    if (n > (64u << 20)) return Llegada::Cortado;
    trozo.resize(n);
    if (!LeeEntero(0, trozo.data(), n)) return Llegada::Cortado;
    plan.Anade(std::string_view(trozo.data(), n));
  }
}

int Genera(const Opciones& o) {
  const auto fallaLectura = [&](int e) {
    Problema("No se ha podido leer el fichero " + o.entrada + ": " + qz::texto::TextoErrno(e));
    return kEntrada;
  };
  const auto fallaEscritura = [&](int e) {
    Problema("No se ha podido escribir el fichero " + o.salida + ": " + qz::texto::TextoErrno(e));
    return kEscritura;
  };
  qz::informe::Plan plan;
  bool planificado = false;
  if (o.flujo) {
    qz::informe::PlanEnFlujo enFlujo(o.horizontal);
    switch (PlanDeEntrada(enFlujo)) {
      case Llegada::Abandonado: return kAbandonado;
      case Llegada::Cortado:
        Problema("No se ha recibido entero el informe " + o.entrada + ".");
        return kEntrada;
      case Llegada::Entero: planificado = enFlujo.Termina(plan); break;
    }
  }
  if (!planificado) {
    if (const int e = qz::informe::PlanInforme(o.entrada, o.horizontal, plan); e != 0) return fallaLectura(e);
  }

  FicheroPdf fichero(o.salida);
  if (fichero.Error() != 0) return fallaEscritura(fichero.Error());
  // Compressing the pages is most of the work: a few threads do it while
  // the next pages are laid out.
  const unsigned nucleos = std::thread::hardware_concurrency();
  const unsigned hilos = plan.paginas < 2 || nucleos < 2 ? 0 : std::min(6u, nucleos - 1);
  qz::pdf::PdfContinuo pdf(fichero, plan.paginas, "VuelcaInforme", hilos);
  if (const int e = qz::informe::DibujaInforme(o.entrada, o.titulo, plan, pdf); e != 0) {
    if (e != qz::informe::kInformeCambiado) return fallaLectura(e);
    // Pages announced that the report no longer fills, or lines left out:
    // the PDF would not be the report.
    Problema("Error generando el PDF: el fichero " + o.entrada + " ha cambiado mientras se convertía.");
    return kPdf;
  }
  const bool completo = pdf.Termina();
  if (fichero.Error() != 0) return fallaEscritura(fichero.Error());
  if (!completo) {
    Problema("Error generando el PDF.");
    return kPdf;
  }
  if (const int e = fichero.Cierra(); e != 0) return fallaEscritura(e);
  if (o.verbose)
    qz::texto::EscribeConsola(stdout, qz::texto::FormatoC("%s -> %s: %zu líneas, %zu páginas\n", o.entrada.c_str(),
                                                          o.salida.c_str(), plan.partidas, plan.paginas));
  return kBien;
}

}  // namespace

int main(int argc, char** argv) {
  // Its fixed-name files never go to the installation directory (root's
  // alone): started there, it works in its user's own place.
  qz::cuentaservicio::SalDeLaInstalacion();
  Opciones o;
  std::string error;
  if (!LeeOpciones(argc, argv, o, error)) {
    Problema("Parámetros incorrectos: " + error);
    qz::texto::EscribeConsola(stderr,
                              "Uso: VuelcaInforme [-verbose] -i ENTRADA -o SALIDA.pdf -c TITULO [-b64] [-h] [-flujo]\n");
    return kUso;
  }
  return Genera(o);
}
