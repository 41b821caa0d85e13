/*
 * Spawns the program with its output sent to a file in a temporary directory of its own, which the
 * destructor removes. Espera() reaps the child and sets terminado_; from then on its code comes
 * from codigo_ and no signal is sent, since the system may give the pid to another process.
 */
#include "tests/support/proceso_fondo.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/proceso.h"
#include "tests/support/guarda.h"
#include "tests/support/instalacion.h"

extern char** environ;

namespace qz::prueba {

// Blocked and ignored signals pass through exec, so without this a child could inherit a mask or
// an ignored signal from the test and not react to Senal().
void AtributosHijo(posix_spawnattr_t& atributos, short banderas) {
  posix_spawnattr_init(&atributos);
  sigset_t vacio, todas;
  sigemptyset(&vacio);
  sigfillset(&todas);
  posix_spawnattr_setsigmask(&atributos, &vacio);
  posix_spawnattr_setsigdefault(&atributos, &todas);
  posix_spawnattr_setflags(&atributos, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | banderas));
}

ProcesoFondo::ProcesoFondo(const std::vector<std::string>& argv, const std::string& directorio) {
  salida_ = CreaDirectorioTemporal("qzfondo") + "/salida.txt";
  const int fd = ::open(salida_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawn_file_actions_addopen(&acciones, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&acciones, fd, 1);
  // Both descriptors share one file offset, so stdout and stderr follow each other in the file
  // instead of overwriting.
  posix_spawn_file_actions_adddup2(&acciones, fd, 2);
  if (!directorio.empty()) posix_spawn_file_actions_addchdir_np(&acciones, directorio.c_str());
  posix_spawnattr_t atributos;
  AtributosHijo(atributos);
  if (::posix_spawn(&pid_, args[0], &acciones, &atributos, args.data(), environ) != 0) pid_ = -1;
  // The note is kept as text because the same text must be withdrawn later, when the process may
  // be gone.
  if (pid_ > 0) guarda::Anota("proceso", nota_ = guarda::Proceso(pid_));
  posix_spawnattr_destroy(&atributos);
  posix_spawn_file_actions_destroy(&acciones);
  ::close(fd);
}

ProcesoFondo::~ProcesoFondo() {
  if (pid_ > 0 && !terminado_) {
    ::kill(pid_, SIGKILL);
    int estado = 0;
    ::waitpid(pid_, &estado, 0);
  }
  if (pid_ > 0) guarda::Quita("proceso", nota_);
  const auto barra = salida_.rfind('/');
  if (barra != std::string::npos) BorraArbol(salida_.substr(0, barra));
}

void ProcesoFondo::Senal(int senal) const {
  if (pid_ > 0 && !terminado_) ::kill(pid_, senal);
}

std::optional<int> ProcesoFondo::Espera(std::chrono::milliseconds limite) {
  if (pid_ <= 0) return -1;
  if (terminado_) return codigo_;
  int estado = 0;
  // The condition is tried before the clock is looked at, so a limit of 0 still reaps a child that
  // has already ended.
  const bool acabado = EsperaHasta(
      [&] { return ::waitpid(pid_, &estado, WNOHANG) == pid_; }, limite);
  if (!acabado) return std::nullopt;
  terminado_ = true;
  guarda::Quita("proceso", nota_);
  codigo_ = qz::proceso::CodigoSalidaConSigno(estado);
  return codigo_;
}

std::string ProcesoFondo::Salida() const {
  std::ifstream f(salida_, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool ProcesoFondo::EsperaSalida(const std::string& texto, std::chrono::milliseconds limite) const {
  // Reads the whole file again on each try, about every 20 ms. The child's end is not noticed: one
  // that exits without writing the text costs the full limit.
  return EsperaHasta([&] { return Salida().find(texto) != std::string::npos; }, limite);
}

}  // namespace qz::prueba
