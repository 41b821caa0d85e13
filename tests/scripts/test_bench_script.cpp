// scripts/bench.sh, which `make bench` and CI run on the bench build: it
// runs the benchmark programs only (not the folders CMake's automoc makes
// beside them, bench_*_autogen), and a program that fails does not keep the
// later ones from running.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/proceso.h"
#include "tests/support/instalacion.h"

using qz::prueba::InstalacionTemporal;

namespace {

struct Salida {
  int codigo;
  std::string texto;
};

Salida Bench(const std::vector<std::string>& argumentos) {
  // Its errors go to stderr: both streams are read.
  std::vector<std::string> argv{"/bin/bash", "-c", "exec /bin/bash \"$0\" \"$@\" 2>&1", QZ_BENCH_SH};
  argv.insert(argv.end(), argumentos.begin(), argumentos.end());
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  const auto r = qz::proceso::EjecutaArgv(argv, op);
  return {r.iniciado ? r.codigo : -1000, r.salida};
}

// A stand-in benchmark program: says how it was called, ends with `codigo`.
void Programa(const InstalacionTemporal& inst, const std::string& nombre, int codigo) {
  inst.Escribe("build/bench/" + nombre, "#!/bin/sh\necho \"ran " + nombre + " $*\"\nexit " + std::to_string(codigo) + "\n");
  ::chmod(inst.Ruta("build/bench/" + nombre).c_str(), 0755);
}

TEST(BenchScript, RunsTheBenchmarkProgramsOnlyAndAllOfThem) {
  InstalacionTemporal inst;
  Programa(inst, "bench_a", 0);
  Programa(inst, "bench_b", 0);
  inst.Escribe("build/bench/bench_a_autogen/mocs_compilation.cpp", "");
  ::chmod(inst.Ruta("build/bench/bench_a_autogen").c_str(), 0755);
  inst.Escribe("build/bench/bench_a.cmake", "");

  const Salida lista = Bench({"--lista", inst.Ruta("build")});
  EXPECT_EQ(lista.codigo, 0) << lista.texto;
  EXPECT_NE(lista.texto.find("ran bench_a --benchmark_list_tests=true"), std::string::npos) << lista.texto;
  EXPECT_NE(lista.texto.find("ran bench_b --benchmark_list_tests=true"), std::string::npos) << lista.texto;
  EXPECT_EQ(lista.texto.find("autogen"), std::string::npos) << lista.texto;
  EXPECT_EQ(lista.texto.find("bench_a.cmake"), std::string::npos) << lista.texto;

  // A failing program: the next one still runs, and the run ends with 1
  // naming it.
  Programa(inst, "bench_a", 3);
  const Salida fallo = Bench({"--lista", inst.Ruta("build")});
  EXPECT_EQ(fallo.codigo, 1) << fallo.texto;
  EXPECT_NE(fallo.texto.find("ran bench_b"), std::string::npos) << fallo.texto;
  EXPECT_NE(fallo.texto.find("failed: bench_a"), std::string::npos) << fallo.texto;
}

TEST(BenchScript, ABuildWithoutBenchmarksIsAFailure) {
  InstalacionTemporal inst;
  inst.Escribe("build/bench/bench_a_autogen/mocs_compilation.cpp", "");
  const Salida s = Bench({"--lista", inst.Ruta("build")});
  EXPECT_EQ(s.codigo, 1) << s.texto;
}

}  // namespace
