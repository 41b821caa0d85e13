#include "core/workflow/CerrojoFirma.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/profiles/DerechosGrupo.h"

namespace qz::flujo {

namespace {

// How long a signer waits for another one who is updating the same
// signature file: as long as a XAdES request may wait for its signer.
constexpr int kEsperaCerrojoMs = 10 * 60 * 1000;

// Built by appending: GCC 12's overlap check misreads a concatenation onto
// a literal in release builds.
std::string RutaCerrojo(const std::string& firma) {
  std::string nombre = ".";
  nombre.append(qz::ficheros::NombreDeRuta(firma));
  nombre.append(".qzfirma");
  return qz::ficheros::UneRuta(qz::ficheros::DirectorioDeRuta(firma), nombre);
}

}  // namespace

CerrojoFirma::CerrojoFirma(const std::string& firma) : ruta_(RutaCerrojo(firma)) {}

CerrojoFirma::~CerrojoFirma() {
  if (fd_ < 0) return;
  qz::ficheros::BorraFichero(ruta_);
  bloqueo_.Libera();
  ::close(fd_);
}

int CerrojoFirma::Toma() {
  for (;;) {
    // A link or FIFO a member put under the lock's name is not followed.
    fd_ = qz::ficheros::AbreSinEnlaces(ruta_, O_RDWR | O_CREAT, 0666);
    if (fd_ < 0) return errno;
    // One left behind by a signer who was stopped must not lock the other
    // members out.
    qz::perfiles::DaDerechosGrupo(fd_, qz::ficheros::DirectorioDeRuta(ruta_));
    if (const int e = bloqueo_.Espera(fd_, qz::ficheros::BloqueoFichero::Tipo::Escritura, kEsperaCerrojoMs); e != 0) {
      ::close(fd_);
      fd_ = -1;
      return e;
    }
    struct stat abierto{}, actual{};
    if (::fstat(fd_, &abierto) == 0 && ::lstat(ruta_.c_str(), &actual) == 0 && abierto.st_dev == actual.st_dev &&
        abierto.st_ino == actual.st_ino)
      return 0;
    bloqueo_.Libera();
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace qz::flujo
