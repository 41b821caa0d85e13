// Paired measurements: ours and a peer's run alternately in the same
// benchmark, so that a change of load on the machine weighs on both alike;
// the minimum and the median of each are compared.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace qz::bench {

// Seconds `f` takes.
template <typename F>
double Segundos(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline double Minimo(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
inline double Mediana(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Paired runs: ours and the peer's alternate (one of each per iteration),
// so that a change of load on the machine weighs on both alike.
struct Pareado {
  std::vector<double> nuestro, par;
  // Counters: ms_min and ms_med (ours), PAR_ms_min and PAR_ms_med (the
  // peer's, named `par`), veces_min and veces_med (ours over the peer's,
  // minimum over minimum and median over median).
  void Publica(benchmark::State& estado, const std::string& nombrePar) const {
    estado.counters["ms_min"] = Minimo(nuestro) * 1000;
    estado.counters["ms_med"] = Mediana(nuestro) * 1000;
    estado.counters[nombrePar + "_ms_min"] = Minimo(par) * 1000;
    estado.counters[nombrePar + "_ms_med"] = Mediana(par) * 1000;
    estado.counters["veces_min"] = Minimo(nuestro) / Minimo(par);
    estado.counters["veces_med"] = Mediana(nuestro) / Mediana(par);
  }
};

}  // namespace qz::bench
