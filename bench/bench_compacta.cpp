// CompactaFichero against Debian's compress/uncompress and gzip -1, in the
// same run and on the same files: 100 MB of bank records (fixed 600-byte
// credit-transfer records with CR LF) and 100 MB of random bytes. Also the
// codec alone, in memory, block by block as the command drives it.
//
// Goal: on the bank file, compressing and expanding with CompactaFichero take
// no longer than compress and uncompress. The verdict comes from paired runs
// (Pareado/...: CompactaFichero and its peer alternate, one of each per
// iteration; minimum and median of each), so that the load of the machine
// weighs on both alike. The summary at the end gives the times and the
// compression ratios side by side.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/pareado_bench.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/texto.h"
#include "tools/CompactaFichero/lzw.h"

namespace {

using Reloj = std::chrono::steady_clock;
// 100u << 20 is 104,857,600 bytes. The random data is exactly that long; the bank data stops at
// the first whole 602-byte record that reaches it: 174,183 records, 104,858,166 bytes.
constexpr std::size_t kTamano = 100u << 20;  // about: the bank file ends with a whole record

// Working directory of the run. main sets it once, before it builds any path, and everything in it
// is deleted at the end.
std::string gDir;
// Mean seconds per run and compressed sizes, for the summary.
std::map<std::string, double> gSegundos;
// The key is tool, a space and file, as in "gzip -1 banco". The summary rebuilds the same text
// from its table, so a tool renamed in one place must be renamed in the other.
std::map<std::string, std::uint64_t> gComprimido;

// Takes one draw from g, so adding or moving a call changes all the data generated after it.
std::string Campo(std::mt19937& g, const char* const* opciones, std::size_t n) { return opciones[g() % n]; }

// One draw per digit; leading zeros are kept, so the result is always n characters long.
std::string Digitos(std::mt19937& g, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r.push_back(static_cast<char>('0' + g() % 10));
  return r;
}

// Appends exactly `ancho` characters: a longer value is cut and a shorter one padded with blanks
// on the right. The fields after it therefore stay at fixed offsets.
void Pon(std::string& r, std::size_t ancho, const std::string& valor) {
  std::string v = valor.substr(0, ancho);
  v.resize(ancho, ' ');
  r += v;
}

// Credit-transfer records in the layout style of the Spanish bank norms:
// record and operation codes, the ordering party, dates, IBANs, amounts,
// names, addresses and concepts in fixed-width fields padded with blanks.
std::string GeneraBanco(std::size_t bytes) {
  static const char* const kNombres[] = {"GARCIA LOPEZ, ANA",        "MARTIN RUIZ, PEDRO",     "SUMINISTROS DEL NORTE SA",
                                         "TRANSPORTES IBERICOS SL", "SANCHEZ GIL, LUIS",      "CONSTRUCCIONES LEVANTE SA",
                                         "FERNANDEZ DIAZ, MARIA",   "DISTRIBUCIONES SUR SL",  "MORENO VEGA, JAVIER"};
  static const char* const kCalles[] = {"CALLE MAYOR 12",      "AVENIDA DE LA CONSTITUCION 45", "PLAZA ESPANA 3",
                                        "CALLE ALCALA 150 2B", "PASEO DE GRACIA 77",            "CALLE SERRANO 8"};
  static const char* const kCiudades[] = {"28013 MADRID", "08007 BARCELONA", "41001 SEVILLA", "46002 VALENCIA",
                                          "48001 BILBAO"};
  static const char* const kConceptos[] = {"PAGO FACTURA", "NOMINA MENSUAL", "LIQUIDACION PROVEEDOR",
                                           "ALQUILER LOCAL", "ANTICIPO PEDIDO"};
  // The fixed seed gives the same program the same bytes on every run, so that times and ratios
  // can be compared between runs.
  std::mt19937 g(2024);
  std::string r;
  // The loop may start a record at bytes - 1 and so end at bytes + 601; this reserve keeps the
  // string from being reallocated.
  r.reserve(bytes + 602);
  const std::string ordenante = "B12345678000";
  for (long n = 0; r.size() < bytes; ++n) {
    std::string l;
    // A header record opens the file and returns every 2,000 records (n = 0, 2000, 4000...). Its
    // fields add up to 289 characters, those of a detail record to 513; the resize below brings
    // both to 600.
    if (n % 2000 == 0) {
      Pon(l, 2, "01");
      Pon(l, 3, "ORD");
      Pon(l, 5, "34145");
      Pon(l, 3, "001");
      Pon(l, 12, ordenante);
      Pon(l, 1, "1");
      Pon(l, 8, "20240315");
      Pon(l, 8, "20240318");
      Pon(l, 34, "ES91" + Digitos(g, 20));
      Pon(l, 1, "0");
      Pon(l, 70, "EMPRESA ORDENANTE DE DEMOSTRACION SL");
      Pon(l, 50, "CALLE DEL COMERCIO 1");
      Pon(l, 50, "28001 MADRID");
      Pon(l, 40, "MADRID");
      Pon(l, 2, "ES");
    } else {
      Pon(l, 2, "02");
      Pon(l, 3, "SCT");
      Pon(l, 5, "34145");
      Pon(l, 3, "002");
      Pon(l, 12, ordenante);
      Pon(l, 35, "REF" + Digitos(g, 12));
      Pon(l, 1, "A");
      Pon(l, 34, "ES" + Digitos(g, 22));
      // An amount of 11 digits either way: about one in ten has 4 zeros and 7 random digits, the
      // rest 5 zeros and 6 random digits.
      Pon(l, 11, Digitos(g, 1) == "0" ? "0000" + Digitos(g, 7) : "00000" + Digitos(g, 6));
      Pon(l, 1, "3");
      // Blank for about two records in three: any nonzero remainder leaves the field empty.
      Pon(l, 11, g() % 3 ? "" : "CAIXESBBXXX");
      Pon(l, 70, Campo(g, kNombres, std::size(kNombres)));
      Pon(l, 50, Campo(g, kCalles, std::size(kCalles)));
      Pon(l, 50, Campo(g, kCiudades, std::size(kCiudades)));
      Pon(l, 40, "ESPANA");
      Pon(l, 2, "ES");
      Pon(l, 140, std::string(Campo(g, kConceptos, std::size(kConceptos))) + " " + Digitos(g, 6));
      Pon(l, 35, "");
      Pon(l, 4, "SUPP");
      Pon(l, 4, "");
    }
    // Fills the record up to its fixed length; with the CR LF added next it takes 602 bytes.
    l.resize(600, ' ');
    r += l + "\r\n";
  }
  return r;
}

// Fills eight bytes per draw, from a fixed seed. A size that is not a multiple of 8 would keep up
// to 7 zero bytes at the end; kTamano is a multiple, so there are none.
std::string GeneraAleatorio(std::size_t bytes) {
  std::mt19937_64 g(99);
  std::string r(bytes, '\0');
  for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
    const std::uint64_t v = g();
    std::memcpy(&r[i], &v, 8);
  }
  return r;
}

// Reads the whole file to learn its size; a file that cannot be read counts as 0 bytes.
std::uint64_t Tamano(const std::string& ruta) {
  std::string d;
  return qz::ficheros::LeeFichero(ruta, d) ? d.size() : 0;
}

// Runs a program, its standard output (and error) into `salida` when given.
int Corre(const std::vector<std::string>& argv, const std::string& salida) {
  qz::proceso::OpcionesEjecucion op;
  if (!salida.empty()) {
    // The output of an earlier run goes first, so that a program that does not start cannot leave
    // an old file to be taken for its own.
    std::remove(salida.c_str());
    op.salida = qz::proceso::OpcionesEjecucion::Salida::Fichero;
    op.fichero = salida;
  }
  const auto r = qz::proceso::EjecutaArgv(argv, op);
  // -1000 stands for a program that did not start. It lies outside the range of exit codes and is
  // in no codigosBuenos list, so the benchmarks report it as a failure.
  return r.iniciado ? r.codigo : -1000;
}

// One command line to time. Programs that write to standard output have the same path in stdoutA
// and salida; CompactaFichero gets its output path as an argument and leaves stdoutA empty.
struct Orden {
  std::vector<std::string> argv;
  std::string stdoutA;          // file that receives standard output, if any
  std::string salida;           // the file the run writes
  std::uint64_t bytesOriginal;  // uncompressed size, for the throughput
  // Exit codes that count as success. Only CompactaFichero compressing random data replaces the
  // default.
  std::vector<int> codigosBuenos{0};
};

// Keeps its own sum of wall time besides the library's, because the summary needs the mean after
// the benchmarks have ended. A run with an unexpected exit code returns before storing it, so no
// partial mean gets there.
void BM_Programa(benchmark::State& st, const std::string& nombre, const Orden& o) {
  double total = 0;
  for (auto _ : st) {
    // Deleting a 100 MB output takes time of its own, so it stays out of the measurement.
    st.PauseTiming();
    std::remove(o.salida.c_str());
    st.ResumeTiming();
    const auto t0 = Reloj::now();
    const int c = Corre(o.argv, o.stdoutA);
    total += std::chrono::duration<double>(Reloj::now() - t0).count();
    bool bueno = false;
    for (int b : o.codigosBuenos) bueno |= c == b;
    if (!bueno) {
      st.SkipWithError(("exit code " + std::to_string(c)).c_str());
      return;
    }
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * o.bytesOriginal));
  gSegundos[nombre] = total / static_cast<double>(st.iterations());
}

// CompactaFichero and its peer on the same file, alternately.
std::map<std::string, qz::bench::Pareado> gPareados;
// Both commands run once per iteration, ours first. A bad exit code from either one ends the
// benchmark without storing the pair, so the two series kept always have the same length.
void BM_Pareado(benchmark::State& st, const std::string& nombre, const Orden& nuestro, const Orden& par) {
  qz::bench::Pareado p;
  for (auto _ : st) {
    for (const Orden* o : {&nuestro, &par}) {
      std::remove(o->salida.c_str());
      int c = 0;
      const double s = qz::bench::Segundos([&] { c = Corre(o->argv, o->stdoutA); });
      if (std::find(o->codigosBuenos.begin(), o->codigosBuenos.end(), c) == o->codigosBuenos.end()) {
        st.SkipWithError(("exit code " + std::to_string(c)).c_str());
        return;
      }
      (o == &nuestro ? p.nuestro : p.par).push_back(s);
    }
    // The time the library shows is CompactaFichero's alone; the peer's goes into p.par.
    st.SetIterationTime(p.nuestro.back());
  }
  p.Publica(st, "par");
  // The key is just "comprime" or "expande", the one main looks up for the verdict.
  gPareados[nombre] = p;
}

// Feeds the data in 512-byte blocks, the last one shorter: the bank data makes 204,801 full blocks
// and one of 54 bytes. The state of the codec lasts from the first call to the last, so every
// iteration needs a new compressor.
void BM_CodecComprime(benchmark::State& st, const std::string* datos) {
  std::size_t comprimido = 0;
  for (auto _ : st) {
    qz::lzw::CompresorLzw c;
    qz::lzw::BufferLzw salida;
    salida.Asigna(512);
    comprimido = 0;
    const auto* p = reinterpret_cast<const std::uint8_t*>(datos->data());
    for (std::size_t i = 0; i < datos->size(); i += 512) {
      const auto n = static_cast<std::int32_t>(std::min<std::size_t>(512, datos->size() - i));
      c.ComprimeBloque(p + i, n, salida, i == 0 ? qz::lzw::kPrimeraLlamada : qz::lzw::kContinua, false);
      comprimido += salida.longitud;
      // The caller empties the buffer after counting it; otherwise the same bytes would be counted
      // again with the next block.
      salida.longitud = 0;
    }
    // The closing call brings no input, but what it leaves in the buffer belongs to the stream and
    // has to be counted.
    c.ComprimeBloque(nullptr, 0, salida, qz::lzw::kUltimaLlamada, false);
    comprimido += salida.longitud;
    benchmark::DoNotOptimize(comprimido);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * datos->size()));
  // Compressed size as a percentage of the original: 25 means a quarter of the size, and above 100
  // the data grew.
  st.counters["ratio_pct"] = 100.0 * static_cast<double>(comprimido) / static_cast<double>(datos->size());
}

// `original` is the expanded size: it checks the result and is also the base of the throughput,
// which is thus comparable with that of compression.
void BM_CodecExpande(benchmark::State& st, const std::string* comprimido, std::size_t original) {
  for (auto _ : st) {
    qz::lzw::ExpansorLzw e;
    std::size_t total = 0;
    const auto* p = reinterpret_cast<const std::uint8_t*>(comprimido->data());
    for (std::size_t i = 0; i < comprimido->size(); i += 512) {
      qz::lzw::BloqueLzw b{p + i, 0, static_cast<std::int32_t>(std::min<std::size_t>(512, comprimido->size() - i))};
      std::uint8_t* out = nullptr;
      std::int32_t n = 0;
      int r = e.ExpandeBloque(&b, &out, &n, i == 0 ? qz::lzw::kPrimeraLlamada : qz::lzw::kContinua, false);
      // One compressed block can yield several pieces of output, so the same block is offered
      // again until no piece comes back. A nonzero r also ends the loop; the run is judged by the
      // total once all blocks are through.
      while (r == 0 && out != nullptr) {
        total += static_cast<std::size_t>(n);
        r = e.ExpandeBloque(&b, &out, &n, qz::lzw::kContinua, false);
      }
    }
    if (total != original) st.SkipWithError("wrong expanded size");
    benchmark::DoNotOptimize(total);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * original));
}

// Makes the same sequence of calls as BM_CodecComprime but keeps the bytes, which serve both as
// the .cmp files and as input for BM_CodecExpande.
std::string ComprimeEnMemoria(const std::string& datos) {
  qz::lzw::CompresorLzw c;
  qz::lzw::BufferLzw salida;
  std::string r;
  const auto* p = reinterpret_cast<const std::uint8_t*>(datos.data());
  for (std::size_t i = 0; i < datos.size(); i += 512) {
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(512, datos.size() - i));
    c.ComprimeBloque(p + i, n, salida, i == 0 ? qz::lzw::kPrimeraLlamada : qz::lzw::kContinua, false);
    r.append(reinterpret_cast<char*>(salida.datos), salida.longitud);
    salida.longitud = 0;
  }
  c.ComprimeBloque(nullptr, 0, salida, qz::lzw::kUltimaLlamada, false);
  r.append(reinterpret_cast<char*>(salida.datos), salida.longitud);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // mkdtemp replaces the XXXXXX in place, so the string must be writable; each run gets a
  // directory of its own.
  std::string plantilla = qz::ficheros::UneRuta(qz::ficheros::DirectorioTemporal(), "qzbench-compacta.XXXXXX");
  if (::mkdtemp(plantilla.data()) == nullptr) return 1;
  gDir = plantilla;
  auto R = [](const std::string& n) { return gDir + "/" + n; };
  const std::string programa = QZ_COMPACTA;

  std::printf("generating 100 MB of bank records and 100 MB of random bytes in %s\n", gDir.c_str());
  static const std::string banco = GeneraBanco(kTamano);
  static const std::string aleatorio = GeneraAleatorio(kTamano);
  static std::map<std::string, std::string> enMemoria;
  qz::ficheros::EscribeAtomico(R("banco"), banco);
  qz::ficheros::EscribeAtomico(R("aleatorio"), aleatorio);

  // Compressed inputs for the expansion runs. CompactaFichero refuses to
  // leave an output larger than its input (random data), so that stream
  // comes from the codec in memory: the same bytes the command would write.
  for (const char* f : {"banco", "aleatorio"}) {
    const std::string& datos = std::string(f) == "banco" ? banco : aleatorio;
    // The stream is kept in memory as well as on disk: the codec benchmark expands it from here
    // and the command from the .cmp file.
    enMemoria[f] = ComprimeEnMemoria(datos);
    qz::ficheros::EscribeAtomico(R(std::string(f) + ".cmp"), enMemoria[f]);
    gComprimido[std::string("CompactaFichero ") + f] = enMemoria[f].size();
    Corre({"compress", "-c", R(f)}, R(std::string(f) + ".Z"));
    gComprimido[std::string("compress ") + f] = Tamano(R(std::string(f) + ".Z"));
    Corre({"gzip", "-1", "-c", R(f)}, R(std::string(f) + ".gz"));
    gComprimido[std::string("gzip -1 ") + f] = Tamano(R(std::string(f) + ".gz"));
  }

  for (const char* f : {"banco", "aleatorio"}) {
    const std::string fs = f;
    const std::uint64_t n = (fs == "banco" ? banco : aleatorio).size();
    // Random data does not compress: the command ends with status 6.
    const std::vector<int> okCompacta = fs == "banco" ? std::vector<int>{0} : std::vector<int>{6};
    // The keys are the names under which BM_Programa stores its mean, and the summary rebuilds
    // them from prefix and file. Several commands share out.txt, which works because they run one
    // at a time and each deletes it first.
    const std::map<std::string, Orden> ordenes = {
        {"CompactaFichero/comprime/" + fs, {{programa, "/Fb", R(fs), R("out.cmp")}, "", R("out.cmp"), n, okCompacta}},
        {"CompactaFichero/expande/" + fs, {{programa, "/E", "/Fb", R(fs + ".cmp"), R("out.txt")}, "", R("out.txt"), n}},
        {"compress/comprime/" + fs, {{"compress", "-c", R(fs)}, R("out.Z"), R("out.Z"), n}},
        {"uncompress/expande/" + fs, {{"uncompress", "-c", R(fs + ".Z")}, R("out.txt"), R("out.txt"), n}},
        {"gzip-1/comprime/" + fs, {{"gzip", "-1", "-c", R(fs)}, R("out.gz"), R("out.gz"), n}},
        {"gzip-d/expande/" + fs, {{"gzip", "-d", "-c", R(fs + ".gz")}, R("out.txt"), R("out.txt"), n}},
    };
    // Only the bank file has a goal, so only it gets paired runs.
    if (fs == "banco") {
      for (const char* operacion : {"comprime", "expande"}) {
        const std::string op = operacion;
        const Orden nuestro = ordenes.at("CompactaFichero/" + op + "/banco");
        const Orden par = ordenes.at(op == "comprime" ? "compress/comprime/banco" : "uncompress/expande/banco");
        // The benchmarks run after these loops have ended, when `ordenes` no longer exists; the
        // lambda therefore holds copies of both commands.
        benchmark::RegisterBenchmark(("Pareado/" + op + "/banco").c_str(),
                                     [op, nuestro, par](benchmark::State& st) { BM_Pareado(st, op, nuestro, par); })
            ->Iterations(7)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
      }
    }
    for (const auto& [nombre, orden] : ordenes) {
      benchmark::RegisterBenchmark(("Programa/" + nombre).c_str(),
                                   [nombre, orden](benchmark::State& st) { BM_Programa(st, nombre, orden); })
          ->Iterations(3)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
    // A pointer is enough here: both strings are static and outlive the benchmarks, and it avoids
    // copying 100 MB.
    const std::string* datos = fs == "banco" ? &banco : &aleatorio;
    benchmark::RegisterBenchmark(("Codec/comprime/" + fs).c_str(),
                                 [datos](benchmark::State& st) { BM_CodecComprime(st, datos); })
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    // Adding the second file to the map does not move the first one's string, so this pointer
    // stays valid.
    const std::string* comp = &enMemoria[fs];
    benchmark::RegisterBenchmark(("Codec/expande/" + fs).c_str(),
                                 [comp, n](benchmark::State& st) { BM_CodecExpande(st, comp, n); })
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // Used at both exits after the run. The files go first because rmdir only removes an empty
  // directory.
  const auto borra = [&] {
    for (const auto& entrada : qz::ficheros::BuscaFicheros(gDir, "*")) std::remove(R(entrada.nombre).c_str());
    ::rmdir(gDir.c_str());
  };
  // A listing (or a filter that measured nothing) has no figures to sum up.
  if (gSegundos.empty() && gPareados.empty()) {
    borra();
    return 0;
  }
  std::printf("\nSummary (100 MB each; seconds per run, compressed size as %% of the original)\n");
  std::printf("%-10s %-16s %10s %10s %10s\n", "file", "tool", "compress", "expand", "ratio");
  // Joins each tool with the name prefixes of its two operations, since compress expands with a
  // program of another name.
  const struct {
    const char* herramienta;
    const char* comprime;
    const char* expande;
  } herramientas[] = {{"CompactaFichero", "CompactaFichero/comprime/", "CompactaFichero/expande/"},
                      {"compress", "compress/comprime/", "uncompress/expande/"},
                      {"gzip -1", "gzip-1/comprime/", "gzip-d/expande/"}};
  for (const char* f : {"banco", "aleatorio"}) {
    for (const auto& h : herramientas) {
      const double original = static_cast<double>(std::string(f) == "banco" ? banco.size() : aleatorio.size());
      const double ratio = 100.0 * static_cast<double>(gComprimido[std::string(h.herramienta) + " " + f]) / original;
      // A benchmark left out by the filter, or one that failed, has no entry in gSegundos; the
      // lookup creates it as zero and the table shows 0.000.
      std::printf("%-10s %-16s %10.3f %10.3f %9.1f%%\n", f, h.herramienta, gSegundos[std::string(h.comprime) + f],
                  gSegundos[std::string(h.expande) + f], ratio);
    }
  }
  std::printf("\nGoal on the bank file, paired runs (min / median seconds):\n");
  for (const auto& [op, par] : {std::pair<std::string, std::string>{"comprime", "compress"}, {"expande", "uncompress"}}) {
    const qz::bench::Pareado& p = gPareados[op];
    const double min = qz::bench::Minimo(p.nuestro), med = qz::bench::Mediana(p.nuestro);
    const double pmin = qz::bench::Minimo(p.par), pmed = qz::bench::Mediana(p.par);
    // Both figures must hold: 1.0 / 1.3 s against 1.1 / 1.2 s is "NOT met", as the median is
    // longer although the minimum is shorter. A tie counts as met.
    std::printf("  %-9s CompactaFichero %.3f / %.3f vs %s %.3f / %.3f: %s\n", op.c_str(), min, med, par.c_str(), pmin,
                pmed, min <= pmin && med <= pmed ? "met" : "NOT met");
  }

  borra();
  return 0;
}
