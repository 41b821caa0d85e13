// A SEPA 19 presentation of about 200 MB as a treasury sends one: five
// creditors, each with four collection dates, twenty creditor-date blocks
// of some 15,000 debits (one in ten followed by its "004" record), every
// check passing:
//
// - Leer: read and check it into the reader's model (what a viewer does
//   before it shows the file; no report, every block of the file
//   fingerprinted for what the window reads back), against "wc -l" on the
//   same file. Goals: within 5 times wc, a peak of at most 0.16 of the file.
// - Pdf: "VisorAdeudosSepaPres -pdf FILE" as a user runs it (a process of
//   its own: the file read once, the report written to the converter's
//   input as it is read, our converter VuelcaInforme makes the PDF),
//   against "wc -l". Goals: within 10 times wc, a peak of at most a quarter
//   of the file.
// - Convertir: our converter VuelcaInforme alone, run as the viewer runs it
//   on the report of the same file (written once beforehand), against
//   "wc -l" on the presentation: the converter's share of Pdf.
// - Listar: fill the block's debits list as a tab page does when the block
//   is chosen (every account checked), with no wait between rows.
//
// Ours and wc run alternately, one of each per iteration (ficheros_bench.h,
// Pareado: ms_min/ms_med, wc_ms_min/wc_ms_med, veces_min/veces_med).
// pico_MiB = peak resident memory of a run (for Pdf that of its largest
// process, the viewer or the converter), pico_fichero = that peak over the
// file's size; filas_s = debits listed per second.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench/ficheros_bench.h"
#include "formats/sepa/RegistrosVisorAdeudosSepa.h"

namespace {

constexpr int kMegas = 200;

std::string Numero(long long n, int ancho) {
  const std::string d = std::to_string(n);
  return std::string(static_cast<std::size_t>(ancho) - d.size(), '0') + d;
}

// Fields at their offsets.
std::string Campos(std::initializer_list<std::pair<int, std::string>> campos) {
  std::string r(qz::bench::kLongitud, ' ');
  for (const auto& [columna, texto] : campos) r.replace(static_cast<std::size_t>(columna), texto.size(), texto);
  return r;
}

std::string& RutaPresentacion() {
  static std::string ruta;
  return ruta;
}

constexpr int kAcreedores = 5;
constexpr int kFechas = 4;

// `adeudos`: the debits of one block (Listar lists the first block).
const std::string& Presentacion(long* adeudos) {
  std::string& ruta = RutaPresentacion();
  static long n = 0;
  *adeudos = n;
  if (!ruta.empty()) return ruta;
  ruta = qz::ficheros::DirectorioTemporal() + "/bench_adeudos_" + std::to_string(kMegas);
  const long registros = kMegas * 1000000L / (qz::bench::kLongitud + 2);
  const long bloques = kAcreedores * kFechas;
  n = (registros - 2 - 2 * bloques - kAcreedores) * 10 / 11 / bloques;
  *adeudos = n;
  std::ofstream f(ruta, std::ios::binary);
  auto pon = [&](const std::string& r) { f << r << "\r\n"; };
  const std::string iban = "ES9121000418450200051332";
  pon(Campos({{0, "0119143001"}, {10, "ES12000A12345678"}, {45, "PRESENTADOR DE PRUEBA"}, {115, "20240315"}}));
  const std::string ultimos = Campos({{0, "0319143004"}, {80, "ACREEDOR FINAL"}});
  long long sumaFichero = 0;
  long adeudosFichero = 0;
  long lineas = 1;
  for (int a = 0; a < kAcreedores; ++a) {
    const std::string acreedor = "ES" + std::to_string(12 + a) + "000A1234567" + std::to_string(a);
    const long long importe = 12345 + a;
    long long sumaAcreedor = 0;
    long registrosAcreedor = 0;
    for (int d = 0; d < kFechas; ++d) {
      pon(Campos({{0, "0219143002"},
                  {10, acreedor},
                  {45, "202403" + std::to_string(20 + d)},
                  {53, "ACREEDOR " + std::to_string(a)},
                  {265, iban}}));
      const std::string adeudo = Campos({{0, "0319143003"},
                                         {10, "REFERENCIA " + std::to_string(a) + "-" + std::to_string(d)},
                                         {45, "MANDATO"},
                                         {80, "RCUR"},
                                         {88, Numero(importe, 11)},
                                         {99, "20230115"},
                                         {107, "CAIXESBBXXX"},
                                         {118, "DEUDOR DE PRUEBA"},
                                         {402, "A" + iban}});
      long registrosBloque = 1;
      for (long i = 0; i < n; ++i) {
        pon(adeudo);
        ++registrosBloque;
        if (i % 10 == 0) {
          pon(ultimos);
          ++registrosBloque;
        }
      }
      ++registrosBloque;
      pon(Campos({{0, "04"}, {2, acreedor}, {45, Numero(importe * n, 17) + Numero(n, 8) + Numero(registrosBloque, 10)}}));
      sumaAcreedor += importe * n;
      registrosAcreedor += registrosBloque;
    }
    ++registrosAcreedor;
    pon(Campos({{0, "05"},
                {2, acreedor},
                {37, Numero(sumaAcreedor, 17) + Numero(n * kFechas, 8) + Numero(registrosAcreedor, 10)}}));
    sumaFichero += sumaAcreedor;
    adeudosFichero += n * kFechas;
    lineas += registrosAcreedor;
  }
  pon(Campos({{0, "99"}, {2, Numero(sumaFichero, 17) + Numero(adeudosFichero, 8) + Numero(lineas + 1, 10)}}));
  return ruta;
}

void Leer(benchmark::State& estado) {
  long adeudos = 0;
  qz::bench::MideLectura<CRegistrosVisorAdeudosSepaPres>(estado, Presentacion(&adeudos));
}

void Listar(benchmark::State& estado) {
  long adeudos = 0;
  const std::string& ruta = Presentacion(&adeudos);
  CRegistrosVisorAdeudosSepaPres lector;
  lector.Abre(ruta, false);
  lector.LeeFicheroLogico(ruta, 0);
  const CRegistrosVisorAdeudosSepa::RellenoAdeudos relleno = lector.PreparaAdeudos(0, 0);
  if (relleno.Total() != adeudos) estado.SkipWithError("el bloque no tiene todos los adeudos");
  for (auto _ : estado) {
    const qz::lectores::Lista lista = relleno.Llena();
    if (lista.Filas() != adeudos) estado.SkipWithError("lista incompleta");
  }
  estado.counters["filas_s"] =
      benchmark::Counter(static_cast<double>(adeudos) * static_cast<double>(estado.iterations()), benchmark::Counter::kIsRate);
}

void Pdf(benchmark::State& estado) {
  long adeudos = 0;
  qz::bench::MidePdf(estado, QZ_VISOR_PRES, Presentacion(&adeudos));
}

void Convertir(benchmark::State& estado) {
  long adeudos = 0;
  const std::string& ruta = Presentacion(&adeudos);
  const std::string trabajo = qz::ficheros::DirectorioTemporal() + "/bench_adeudos_convertir";
  qz::ficheros::CreaDirectorios(trabajo);
  const std::string txt = trabajo + "/informe.txt";
  const std::string pdf = trabajo + "/informe.pdf";
  {
    CRegistrosVisorAdeudosSepaPres lector;
    if (!lector.LeeTodos(ruta)) estado.SkipWithError("no es de la norma");
    std::ofstream f(txt, std::ios::binary);
    lector.EscribeInforme([&](std::string_view trozo) { f.write(trozo.data(), static_cast<std::streamsize>(trozo.size())); });
  }
  struct stat st {};
  ::stat(txt.c_str(), &st);
  qz::bench::PdfPareado(estado,
                        {QZ_CONVERTIDOR, "-verbose", "-i", txt, "-o", pdf, "-c", "SEPA19:", "bench_adeudos", "-b64"},
                        trabajo, pdf, ruta);
  estado.counters["informe_MiB"] = static_cast<double>(st.st_size) / (1 << 20);
  qz::proceso::EjecutaArgv({"rm", "-rf", trabajo});
}

BENCHMARK(Leer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(Pdf)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(Convertir)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(Listar)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  const int r = qz::bench::EjecutaBenchmarks(argc, argv);
  if (!RutaPresentacion().empty()) std::remove(RutaPresentacion().c_str());
  return r;
}
