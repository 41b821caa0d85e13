// A program of the build running beside the test (a server, a client that
// must be killed while it waits): started without waiting, its stdout and
// stderr collected in a file, signalled, waited for with a time limit and
// killed when the object ends.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qz::prueba {

class ProcesoFondo {
 public:
  // argv[0] is a path; `directorio` empty: the test's current directory.
  explicit ProcesoFondo(const std::vector<std::string>& argv, const std::string& directorio = {});
  ~ProcesoFondo();
  ProcesoFondo(const ProcesoFondo&) = delete;
  ProcesoFondo& operator=(const ProcesoFondo&) = delete;

  pid_t Pid() const { return pid_; }
  bool Iniciado() const { return pid_ > 0; }
  void Senal(int senal) const;
  // Its signed exit code (-1 killed by a signal), or nothing if it is still
  // running after `limite`.
  std::optional<int> Espera(std::chrono::milliseconds limite = std::chrono::seconds(20));
  // What it wrote so far (stdout and stderr, as written).
  std::string Salida() const;
  // Waits until its output holds `texto`; false after `limite`.
  bool EsperaSalida(const std::string& texto, std::chrono::milliseconds limite = std::chrono::seconds(20)) const;

 private:
  pid_t pid_ = -1;
  bool terminado_ = false;
  int codigo_ = 0;
  std::string salida_;
  std::string nota_;  // what the guard knows it by
};

// Initialises the spawn attributes of a child of a test: default signal
// handling and an empty mask, whatever the test process has, with
// `banderas` besides (posix_spawnattr_destroy them after the spawn).
void AtributosHijo(posix_spawnattr_t& atributos, short banderas = 0);

// Waits until `condicion` holds; false after `limite`.
template <typename F>
bool EsperaHasta(F condicion, std::chrono::milliseconds limite = std::chrono::seconds(20));

}  // namespace qz::prueba

#include <thread>

template <typename F>
bool qz::prueba::EsperaHasta(F condicion, std::chrono::milliseconds limite) {
  const auto fin = std::chrono::steady_clock::now() + limite;
  while (!condicion()) {
    if (std::chrono::steady_clock::now() >= fin) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}
