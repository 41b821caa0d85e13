/*
 * Builds a throwaway installation on disk and points the process at it through QUILLEXQZ_REGISTRY
 * and the current directory. The constructor creates the root, then what lies below it, and
 * changes the process state last; the destructor undoes that state before deleting the trees. Both
 * the variable and the current directory belong to the whole process, so objects whose lives
 * overlap must end in reverse order of creation.
 */
#include "tests/support/instalacion.h"

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "platform/cuentaservicio.h"
#include "platform/ficheros.h"
#include "tests/support/guarda.h"

namespace qz::prueba {

const char* const kVisualizadoresPrueba =
    "SEPA 19 - Adeudos directos,VisorAdeudosSepa.exe\n"
    "SEPA 34-14,VisorTransferenciasSepa.exe\n"
    "SEPA 34-14 (RRHH),VisorTransferenciasSepaNominas.exe\n"
    "Transferencias y cheques - ISO 20022 (Resumen),java -jar XmlAbonos.jar\n"
    "AEB 63 - Embargos,VisorEmbargos.exe\n"
    "AEB 68 - Pagos domiciliados,VisorPagosDomiciliados.exe\n"
    "Confirming Santander,VisorSantander.exe\n";

// mkdtemp replaces the X's inside the string itself, so the final name exists only after the call,
// and that name is what the guard is told.
std::string CreaDirectorioTemporal(const std::string& prefijo) {
  std::string plantilla = qz::ficheros::UneRuta(qz::ficheros::DirectorioTemporal(), prefijo + ".XXXXXX");
  if (::mkdtemp(plantilla.data()) == nullptr) throw std::runtime_error("mkdtemp: " + plantilla);
  guarda::Anota("arbol", plantilla);
  return plantilla;
}

// FTW_DEPTH visits a directory after its contents, so remove() finds it empty; FTW_PHYS removes a
// symbolic link itself and leaves its target alone.
void BorraArbol(const std::string& ruta) {
  if (ruta.empty() || ruta == "/") return;
  ::nftw(
      ruta.c_str(),
      [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 32,
      FTW_DEPTH | FTW_PHYS);
  guarda::Quita("arbol", ruta);
}

std::string DirectorioFuentes() {
  const char* e = std::getenv("QZ_SOURCE_DIR");
  // A variable that is set but empty counts as unset.
  return e && *e ? e : QZ_SOURCE_DIR_DEF;
}

std::string DirectorioProgramas() {
  const char* e = std::getenv("QZ_BIN_DIR");
  return e && *e ? e : QZ_BIN_DIR_DEF;
}

InstalacionTemporal::InstalacionTemporal() : InstalacionTemporal(Opciones{}) {}

InstalacionTemporal::InstalacionTemporal(const Opciones& op) {
  raiz_ = CreaDirectorioTemporal();
  instalacion_ = raiz_ + "/instalacion";
  perfiles_ = raiz_ + "/perfiles";
  trabajo_ = raiz_ + "/trabajo";
  registro_ = raiz_ + "/registry.ini";
  qz::ficheros::CreaDirectorios(instalacion_);
  qz::ficheros::CreaDirectorios(perfiles_);
  qz::ficheros::CreaDirectorios(trabajo_);
  if (op.registro) {
    std::string ini = "[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]\n";
    if (op.valorInstallPath) ini += "InstallPath=" + instalacion_ + "\n";
    // The servers the tests start run as whoever runs the tests (root
    // included), as an installation whose services run as root says.
    ini += std::string(qz::cuentaservicio::kValorCuenta) + "=" + qz::cuentaservicio::NombreUsuario(::geteuid()) + "\n";
    Escribe(registro_, ini);
  }
  if (op.ficheroPath) Escribe(instalacion_ + "/path", perfiles_);
  if (op.visualizadores) Escribe(instalacion_ + "/visualizadores.txt", *op.visualizadores);

  // Kept as an optional, so that the destructor can tell a variable that was unset from one that
  // was empty.
  if (const char* r = std::getenv("QUILLEXQZ_REGISTRY")) registroAnterior_ = r;
  ::setenv("QUILLEXQZ_REGISTRY", registro_.c_str(), 1);
  char buf[4096];
  if (::getcwd(buf, sizeof buf)) cwdAnterior_ = buf;
  if (::chdir(trabajo_.c_str()) != 0) throw std::runtime_error("chdir " + trabajo_);
}

InstalacionTemporal::~InstalacionTemporal() {
  if (!cwdAnterior_.empty() && ::chdir(cwdAnterior_.c_str()) != 0) {
    // the test ends anyway; nothing better to do
  }
  if (registroAnterior_) ::setenv("QUILLEXQZ_REGISTRY", registroAnterior_->c_str(), 1);
  else ::unsetenv("QUILLEXQZ_REGISTRY");
  // The root holds every other directory except the separate registry one, which needs its own
  // removal.
  BorraArbol(raiz_);
  if (!aparte_.empty()) BorraArbol(aparte_);
}

// The registry file must already exist, or rename throws. A second call does nothing. mkdtemp
// leaves the directory at 0700; 0755 lets other accounts read the registry while only the owner
// can write there.
void InstalacionTemporal::RegistroAparte() {
  if (!aparte_.empty()) return;
  aparte_ = CreaDirectorioTemporal("qzregistro");
  if (::chmod(aparte_.c_str(), 0755) != 0) throw std::runtime_error("chmod " + aparte_);
  const std::string nuevo = aparte_ + "/registry.ini";
  if (::rename(registro_.c_str(), nuevo.c_str()) != 0) throw std::runtime_error("rename " + registro_);
  registro_ = nuevo;
  ::setenv("QUILLEXQZ_REGISTRY", registro_.c_str(), 1);
}

// With a root of /tmp/r, "perfiles/a" gives /tmp/r/perfiles/a, while "/etc/a" comes back
// unchanged.
std::string InstalacionTemporal::Ruta(const std::string& relativa) const {
  if (!relativa.empty() && relativa[0] == '/') return relativa;
  return raiz_ + "/" + relativa;
}

void InstalacionTemporal::Escribe(const std::string& ruta, const std::string& contenido) const {
  const std::string r = Ruta(ruta);
  qz::ficheros::CreaDirectorios(qz::ficheros::DirectorioDeRuta(r));
  std::FILE* f = std::fopen(r.c_str(), "wb");
  if (!f) throw std::runtime_error("no se puede escribir " + r);
  std::fwrite(contenido.data(), 1, contenido.size(), f);
  std::fclose(f);
}

std::string InstalacionTemporal::Lee(const std::string& ruta) const {
  std::string datos;
  qz::ficheros::LeeFichero(Ruta(ruta), datos);
  return datos;
}

}  // namespace qz::prueba
