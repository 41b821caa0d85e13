#include "server/LogServidor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <ctime>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/cuentaservicio.h"
#include "platform/ficheros.h"
#include "platform/registry.h"
#include "platform/texto.h"

namespace {

std::mutex g_mutexDirectorio;
std::string g_directorio;  // the installation directory, once read
std::mutex g_mutexConsola;
void (*g_log)(const char*) = EscribeLogConsola;

std::string MarcaTiempo(const timespec& t) {
  std::tm local{};
  ::localtime_r(&t.tv_sec, &local);
  return qz::texto::FormatoC("%04d-%02d-%02d %02d:%02d:%02d %03d  ", local.tm_year + 1900, local.tm_mon + 1,
                             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                             static_cast<int>(t.tv_nsec / 1000000));
}

// The text as a line of the log may carry it: the line breaks of the
// server's own notices stay (a text that ends in one keeps it), every other
// control character is written as "\xNN". Names in the texts are escaped
// whole where they are put in, line breaks included.
std::string Linea(const char* texto) {
  const std::string_view t = texto != nullptr ? texto : "";
  std::string r;
  std::size_t desde = 0;
  for (std::size_t salto; (salto = t.find('\n', desde)) != std::string_view::npos; desde = salto + 1)
    r += qz::texto::Registrable(t.substr(desde, salto - desde)) + '\n';
  return r + qz::texto::Registrable(t.substr(desde));
}

// What root is told to run, or why no line is given.
std::string OrdenORazon(const std::optional<std::string>& orden) {
  return orden ? *orden
               : "(la ruta tiene caracteres que no se pueden dar en una linea de ordenes: root debe hacerlo a mano)";
}

timespec Ahora() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

// One write of the whole line, appended: lines of several threads never mix.
// The log's name may be free (a new installation, a rotation): the file is
// reached relative to its directory and, when missing, made exclusively,
// so a link or a file someone else put at the name (in an installation
// laid out before the server had a directory of its own) is never written
// through (the line then goes to standard error).
bool AnadeLinea(const std::string& ruta, const std::string& linea) {
  const qz::ficheros::Directorio dir = qz::ficheros::Directorio::Abre(qz::ficheros::DirectorioDeRuta(ruta));
  const int fd =
      dir.Abierto() ? dir.AbreEscritura(qz::ficheros::NombreDeRuta(ruta), O_WRONLY | O_APPEND, 0640) : -1;
  if (fd < 0) return false;
  // The server's own log: the group reads it, only its account writes it
  // (a new file in a shared directory would get the group's write right).
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0137) != 0) ::fchmod(fd, st.st_mode & 0640);
  const ssize_t n = ::write(fd, linea.data(), linea.size());
  ::close(fd);
  return n == static_cast<ssize_t>(linea.size());
}

}  // namespace

void LineaAErrorEstandar(const std::string& linea);

bool LeeDirectorioInstalacion() {
  std::string valor;
  const auto r = qz::registro::LeeCadena(qz::registro::kClaveQuillexQZ, "InstallPath", valor);
  // An empty value would put the log and the current directory at the root:
  // it counts as a missing key.
  if (r != qz::registro::Resultado::Ok || valor.empty()) {
    // A service started by root becomes its account first, which may not
    // write where it was started: the reason then goes to standard error.
    const std::string linea =
        MarcaTiempo(Ahora()) + "No se ha encontrado la variable \"InstallPath\" de QuillexQZ en el registro.\r\n";
    if (!AnadeLinea("./servicio.out", linea)) LineaAErrorEstandar(linea);
    return false;
  }
  if (valor.size() > 299) valor.resize(299);  // the Part's 300-byte buffer
  std::lock_guard<std::mutex> l(g_mutexDirectorio);
  g_directorio = valor;
  return true;
}

std::string DirectorioInstalacion() {
  std::lock_guard<std::mutex> l(g_mutexDirectorio);
  return g_directorio;
}

bool PreparaDirectorioServicio(const std::string& instalacion, std::string& motivo) {
  std::string base = instalacion;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string directorio = base + "/" + qz::cuentaservicio::kDirectorioServicio;
  const uid_t yo = ::geteuid();
  const std::string usuario = qz::cuentaservicio::NombreUsuario(yo);
  const std::string conf = base + "/systemd/tmpfiles.d/quillexqz.conf";
  const std::optional<std::string> tmpfiles = qz::texto::OrdenShell({"systemd-tmpfiles", "--create", conf});
  // A new installation made by its own user (no tmpfiles.d file applied):
  // the server makes it. In an installation of root's only root can.
  if (::mkdir(directorio.c_str(), 0750) != 0 && errno != EEXIST) {
    motivo = qz::texto::FormatoC(
        "No existe el directorio %s del servidor (su log servicio.out y sus ficheros de trabajo) y el usuario %s no "
        "puede crearlo: %s. El servidor no arranca. root puede crearlo con: %s",
        directorio.c_str(), usuario.c_str(), qz::texto::TextoErrno(errno).c_str(), OrdenORazon(tmpfiles).c_str());
    return false;
  }
  const std::optional<qz::cuentaservicio::Ajeno> ajeno = qz::cuentaservicio::AjenoEnDirectorioPropio(directorio, yo);
  if (!ajeno) return true;
  const struct stat& st = ajeno->st;
  if (st.st_mode == 0) {
    motivo = qz::texto::FormatoC("No se ha podido abrir el directorio %s del servidor: %s. El servidor no arranca.",
                                 directorio.c_str(), qz::texto::TextoErrno(ajeno->error).c_str());
    return false;
  }
  const std::string dueno = qz::cuentaservicio::NombreUsuario(st.st_uid);
  const char* que = S_ISLNK(st.st_mode)   ? "un enlace simbolico"
                    : S_ISREG(st.st_mode) ? "un fichero"
                    : S_ISDIR(st.st_mode) ? "un directorio"
                                          : "otra cosa";
  const std::optional<std::string> borra = qz::texto::OrdenShell({"rm", "-r", directorio});
  const std::string arreglo =
      OrdenORazon(borra && tmpfiles ? std::optional(*borra + " && " + *tmpfiles) : std::nullopt);
  if (ajeno->ruta != directorio) {
    // A name someone else left there while others could write it: named as
    // a person tells it from any other. It reaches root's command only as
    // the shell reads it back byte for byte; a name that cannot be given so
    // is reached by its inode number instead.
    const std::string nombre = ajeno->ruta.substr(std::min(directorio.size() + 1, ajeno->ruta.size()));
    std::string borrar;
    if (const std::optional<std::string> orden = qz::texto::OrdenShell({"rm", "-r", ajeno->ruta}))
      borrar = "root puede borrarlo con: " + *orden;
    else
      borrar = "Su nombre no se puede dar en una linea de ordenes: root puede borrarlo por su numero de inodo con: " +
               OrdenORazon(qz::texto::OrdenShell({"find", directorio, "-mindepth", "1", "-maxdepth", "1", "-inum",
                                       std::to_string(st.st_ino), "-exec", "rm", "-r", "{}", "+"}));
    motivo = qz::texto::FormatoC(
        "El directorio %s del servidor (su log servicio.out y sus ficheros de trabajo) tiene %s/%s, %s del usuario %s "
        "(uid %u): en el solo puede haber ficheros del usuario del servidor, %s. El servidor no arranca mientras este "
        "alli. %s",
        directorio.c_str(), directorio.c_str(), qz::texto::NombreMostrable(nombre).c_str(), que, dueno.c_str(),
        static_cast<unsigned>(st.st_uid), usuario.c_str(), borrar.c_str());
  } else if (!S_ISDIR(st.st_mode)) {
    motivo = qz::texto::FormatoC(
        "%s es %s del usuario %s (uid %u), no el directorio del servidor (su log servicio.out y sus ficheros de "
        "trabajo): el servidor no arranca mientras exista. root puede arreglarlo con: %s",
        directorio.c_str(), que, dueno.c_str(), static_cast<unsigned>(st.st_uid), arreglo.c_str());
  } else {
    motivo = qz::texto::FormatoC(
        "El directorio %s del servidor (su log servicio.out y sus ficheros de trabajo) es del usuario %s (uid %u, modo "
        "%03o): solo puede ser del usuario del servidor, %s, y solo el puede escribir en el. El servidor no arranca. "
        "root puede arreglarlo con: %s",
        directorio.c_str(), dueno.c_str(), static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777),
        usuario.c_str(), arreglo.c_str());
  }
  return false;
}

// A line the log file could not take goes to standard error, which the
// service manager keeps (the journal): a server that cannot write its log
// still says what it does.
void LineaAErrorEstandar(const std::string& linea) {
  std::lock_guard<std::mutex> l(g_mutexConsola);
  std::string sinRetorno = linea;
  if (sinRetorno.size() >= 2 && sinRetorno.compare(sinRetorno.size() - 2, 2, "\r\n") == 0) {
    sinRetorno.resize(sinRetorno.size() - 2);
  }
  qz::texto::EscribeConsola(stderr, sinRetorno + "\n");
  std::fflush(stderr);
}

void EscribeLogServicio(const char* texto) {
  const timespec t = Ahora();
  const std::string marca = MarcaTiempo(t);
  const std::string linea = marca + Linea(texto) + "\r\n";
  if (DirectorioInstalacion().empty() && !LeeDirectorioInstalacion()) {
    LineaAErrorEstandar(linea);
    return;
  }
  const std::string directorio = DirectorioInstalacion();
  if (AnadeLinea(directorio + "/" + qz::cuentaservicio::kDirectorioServicio + "/servicio.out", linea)) return;
  LineaAErrorEstandar(linea);
  const std::string falta = marca + "No se ha encontrado el directorio \"" + directorio + "\" en el sistema.\r\n";
  if (!AnadeLinea("./servicio.out", falta)) LineaAErrorEstandar(falta);
}

void EscribeLogErrorEstandar(const char* texto) {
  LineaAErrorEstandar(MarcaTiempo(Ahora()) + Linea(texto) + "\r\n");
}

void EscribeLogConsola(const char* texto) {
  if (texto == nullptr) return;
  std::lock_guard<std::mutex> l(g_mutexConsola);
  qz::texto::EscribeConsola(stdout, Linea(texto) + "\n");
  std::fflush(stdout);
}

void PonLogServidor(void (*log)(const char*)) { g_log = log; }

void EscribeLog(const std::string& texto) { g_log(texto.c_str()); }

void EscribeLogFormato(const char* formato, ...) {
  va_list args;
  va_start(args, formato);
  const std::string texto = qz::texto::FormatoCV(formato, args);
  va_end(args);
  EscribeLog(texto);
}
