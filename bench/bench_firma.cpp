// Signing and verification speed and memory: QUILLEXKR against the openssl
// command doing the same work, on a 200 MB bank-like file (attached and
// detached) and on 1,000 files of 10 KB.
//
// Goals: no slower than openssl on the large file; peak memory while
// signing or verifying the large file at most 3 times its size. The peak is
// the process's resident high-water mark during the operation (reset before
// it through /proc/self/clear_refs); "pico_x" is that peak over the file
// size. The openssl rows report the largest child's peak.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/directorio_bench.h"
#include "crypto/QuillexKR.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"

namespace {

// 209,715,200 bytes, which is exactly the 200 MB that Memoria divides by.
constexpr std::size_t kGrande = 200u * 1024 * 1024;
constexpr int kPequenos = 1000;
constexpr std::size_t kPequeno = 10 * 1024;

// The files and the signer, made once; removed when the program exits.
struct Entorno {
  // Declared first because dir is initialised from it; being first, it is also destroyed last,
  // after the members that hold paths inside it.
  qz::bench::DirectorioBench directorio{"qzbenchfirma"};
  std::string dir = directorio.Ruta(), pki, grande, firmaAdjunta, firmaSeparada;
  std::vector<std::string> pequenos;
  KR_CERT_ID id{};

  Entorno();
  // Runs before the members are destroyed, so the identifier is released while the directory
  // object still exists.
  ~Entorno() { LiberarIdentificador(&id); }
  // A copy would release the same identifier a second time.
  Entorno(const Entorno&) = delete;
  Entorno& operator=(const Entorno&) = delete;
};

// Records of 600 bytes ended by CR LF, with NUL and bytes above 0x7F.
std::string Registros(std::size_t n, unsigned semilla) {
  // The same n and seed give the same bytes in every run, so timings are taken on equal data.
  std::string r;
  r.reserve(n);
  unsigned x = semilla;
  while (r.size() < n) {
    char linea[602];
    for (int i = 0; i < 600; ++i) {
      // Unsigned arithmetic wraps modulo 2^32, and the upper half is used because the low bits of
      // such a generator repeat quickly. Seed 7 gives 3429651764 first; shifted, 52332; so v is 32
      // and the byte is 'P'.
      x = x * 1103515245u + 12345u;
      const unsigned v = (x >> 16) % 100;
      // Of the 100 values, 0 and 1 give NUL, 2 to 5 give 0xC2 to 0xC5, and the rest fall between
      // '0' and 'Z'.
      linea[i] = v < 2 ? '\0' : v < 6 ? static_cast<char>(0xC0 + v) : static_cast<char>('0' + v % 43);
    }
    linea[600] = '\r';
    linea[601] = '\n';
    // The last record is cut so that the size is exactly n: 10,240 bytes hold 17 records of 602
    // and the first 6 bytes of another.
    r.append(linea, std::min<std::size_t>(602, n - r.size()));
  }
  return r;
}

Entorno::Entorno() {
  pki = dir + "/pki";
  qz::proceso::EjecutaArgv({"bash", std::string(QZ_SOURCE_DIR) + "/scripts/make-test-pki.sh", pki});
  ::setenv("QUILLEXQZ_CERTSTORE", pki.c_str(), 1);
  grande = dir + "/grande.txt";
  // The 200 MB string is a temporary, freed at the end of this statement, so it is not held while
  // peaks are measured.
  qz::ficheros::EscribeAtomico(grande, Registros(kGrande, 7));
  for (int i = 0; i < kPequenos; ++i) {
    pequenos.push_back(dir + "/p" + std::to_string(i) + ".txt");
    qz::ficheros::EscribeAtomico(pequenos.back(), Registros(kPequeno, static_cast<unsigned>(i)));
  }
  firmaAdjunta = dir + "/grande.p7b";
  firmaSeparada = dir + "/grande.sig";
  if (ObtenerCertID("Ana", &id, 1) != 1) std::fprintf(stderr, "no certificate: %s\n", ObtenerTextoError());
  // The signatures made from here on are the input of both sides' verification runs. The signing
  // runs write under other names, so these stay as they are and verification does not depend on
  // signing having run.
  FirmarFichero(1, &id, grande.c_str(), firmaAdjunta.c_str());
  FirmarFichero(0, &id, grande.c_str(), firmaSeparada.c_str());
  for (const auto& p : pequenos) FirmarFichero(1, &id, p.c_str(), (p + ".p7b").c_str());
}

Entorno& Preparado() {
  // Built on the first call, which each benchmark makes before its loop, so the set-up is not
  // timed.
  static Entorno e;
  return e;
}

// Writing 5 sets the kernel's high-water mark back to the memory resident now, not to zero. The
// stream is flushed when it closes on return, so the reset is done before the caller goes on.
void ReiniciaPico() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
}

// VmHWM is given in kB, so 614400 becomes 600. atof skips the blanks after the six-character label
// and stops at the unit; the result is 0 if the line is not found.
double PicoMB() {
  std::ifstream f("/proc/self/status");
  std::string linea;
  while (std::getline(f, linea))
    if (linea.rfind("VmHWM:", 0) == 0) return std::atof(linea.c_str() + 6) / 1024.0;
  return 0;
}

// For children, ru_maxrss is the peak in kB of the largest one waited for since this process
// began, not a sum over them. ReiniciaPico does not affect it.
double PicoHijosMB() {
  rusage r{};
  getrusage(RUSAGE_CHILDREN, &r);
  return static_cast<double>(r.ru_maxrss) / 1024.0;
}

// Fits only the large-file runs, since ratio and throughput both use kGrande: a peak of 420 MB
// gives a pico_x of 2.1.
void Memoria(benchmark::State& s, double picoMB) {
  s.counters["pico_MB"] = picoMB;
  s.counters["pico_x"] = picoMB / (kGrande / 1048576.0);
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * static_cast<int64_t>(kGrande));
}

// argv is taken by value, so the program name goes into a copy. Each call starts a process, and
// that cost is part of the openssl time.
void Openssl(benchmark::State& s, std::vector<std::string> argv) {
  argv.insert(argv.begin(), "openssl");
  const auto r = qz::proceso::EjecutaArgv(argv);
  if (!r.iniciado || r.codigo != 0) s.SkipWithError("openssl failed");
}

// -binary keeps openssl from translating line ends, so the bytes signed are those in the file.
// Without -nodetach, cms leaves the content out of the signature.
std::vector<std::string> FirmaOpenssl(const Entorno& e, const std::string& in, const std::string& out, bool adjunta) {
  std::vector<std::string> a = {"cms", "-sign", "-binary", "-md", "sha1", "-outform", "DER", "-in", in, "-out", out,
                                "-signer", e.pki + "/MY/ana.pem", "-inkey", e.pki + "/MY/ana.key", "-certfile",
                                e.pki + "/CA/intermedia.pem"};
  if (adjunta) a.push_back("-nodetach");
  return a;
}

// -noverify skips only the check of the signer's certificate chain; the signature and digest are
// still checked. An empty contenido means the signature carries its own content.
std::vector<std::string> VerificaOpenssl(const std::string& firma, const std::string& contenido, const std::string& out) {
  std::vector<std::string> a = {"cms", "-verify", "-noverify", "-binary", "-inform", "DER", "-in", firma, "-out", out};
  if (!contenido.empty()) a.insert(a.end(), {"-content", contenido});
  return a;
}

// --- The 200 MB file ------------------------------------------------------

void QuillexKR_Firma200MB(benchmark::State& s) {
  Entorno& e = Preparado();
  const int adjunta = static_cast<int>(s.range(0));
  double pico = 0;
  for (auto _ : s) {
    // Reset before every operation; the figure kept is the highest single peak, not a total over
    // iterations.
    ReiniciaPico();
    if (FirmarFichero(adjunta, &e.id, e.grande.c_str(), (e.dir + "/q.p7b").c_str()) <= 0) s.SkipWithError(ObtenerTextoError());
    pico = std::max(pico, PicoMB());
  }
  Memoria(s, pico);
}

void Openssl_Firma200MB(benchmark::State& s) {
  Entorno& e = Preparado();
  for (auto _ : s) Openssl(s, FirmaOpenssl(e, e.grande, e.dir + "/o.p7b", s.range(0) != 0));
  Memoria(s, PicoHijosMB());
}

void QuillexKR_Verifica200MB(benchmark::State& s) {
  Entorno& e = Preparado();
  const bool adjunta = s.range(0) != 0;
  double pico = 0;
  for (auto _ : s) {
    ReiniciaPico();
    // The third argument changes role: for an attached signature it is a scratch output path, for
    // a detached one the data file that was signed.
    const int r = adjunta ? VerificarFirmaFichero(1, e.firmaAdjunta.c_str(), (e.dir + "/q.out").c_str(), nullptr, nullptr)
                          : VerificarFirmaFichero(0, e.firmaSeparada.c_str(), e.grande.c_str(), nullptr, nullptr);
    // Only a negative result counts as failure here, whereas the signing runs also reject zero.
    if (r < 0) s.SkipWithError(ObtenerTextoError());
    pico = std::max(pico, PicoMB());
  }
  Memoria(s, pico);
}

void Openssl_Verifica200MB(benchmark::State& s) {
  Entorno& e = Preparado();
  const bool adjunta = s.range(0) != 0;
  for (auto _ : s)
    Openssl(s, adjunta ? VerificaOpenssl(e.firmaAdjunta, "", e.dir + "/o.out")
                       : VerificaOpenssl(e.firmaSeparada, e.grande, "/dev/null"));
  Memoria(s, PicoHijosMB());
}

// --- 1,000 files of 10 KB --------------------------------------------------

void QuillexKR_Firma1000x10KB(benchmark::State& s) {
  Entorno& e = Preparado();
  // The .q.p7b ending keeps the prepared .p7b signatures, which the verification runs read, from
  // being overwritten.
  for (auto _ : s)
    for (const auto& p : e.pequenos)
      if (FirmarFichero(1, &e.id, p.c_str(), (p + ".q.p7b").c_str()) <= 0) s.SkipWithError(ObtenerTextoError());
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations()) * kPequenos);
}

void Openssl_Firma1000x10KB(benchmark::State& s) {
  Entorno& e = Preparado();
  for (auto _ : s)
    for (const auto& p : e.pequenos) Openssl(s, FirmaOpenssl(e, p, p + ".o.p7b", true));
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations()) * kPequenos);
}

void QuillexKR_Verifica1000x10KB(benchmark::State& s) {
  Entorno& e = Preparado();
  for (auto _ : s)
    for (const auto& p : e.pequenos)
      if (VerificarFirmaFichero(1, (p + ".p7b").c_str(), (p + ".q.out").c_str(), nullptr, nullptr) < 0)
        s.SkipWithError(ObtenerTextoError());
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations()) * kPequenos);
}

void Openssl_Verifica1000x10KB(benchmark::State& s) {
  Entorno& e = Preparado();
  for (auto _ : s)
    for (const auto& p : e.pequenos) Openssl(s, VerificaOpenssl(p + ".p7b", "", p + ".o.out"));
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations()) * kPequenos);
}

}  // namespace

// range(0): 1 attached, 0 detached.
BENCHMARK(QuillexKR_Firma200MB)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall-clock time is needed because openssl works in child processes, whose CPU time the library
// does not count as this process's.
BENCHMARK(Openssl_Firma200MB)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QuillexKR_Verifica200MB)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Openssl_Verifica200MB)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
// One iteration is enough here, as each already covers 1,000 files.
BENCHMARK(QuillexKR_Firma1000x10KB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Openssl_Firma1000x10KB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QuillexKR_Verifica1000x10KB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Openssl_Verifica1000x10KB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
