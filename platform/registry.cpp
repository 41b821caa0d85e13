#include "registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "confianza.h"
#include "ficheros.h"
#include "proceso.h"
#include "texto.h"

namespace qz::registro {

namespace {

std::string_view Recorta(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::string_view SinRaiz(std::string_view clave) {
  for (std::string_view raiz : {"HKLM\\", "HKEY_LOCAL_MACHINE\\"}) {
    if (texto::EmpiezaSinMayusculas(clave, raiz)) return clave.substr(raiz.size());
  }
  return clave;
}

bool MismaClave(std::string_view a, std::string_view b) {
  a = SinRaiz(a);
  b = SinRaiz(b);
  while (!a.empty() && a.back() == '\\') a.remove_suffix(1);
  while (!b.empty() && b.back() == '\\') b.remove_suffix(1);
  return texto::IgualesSinMayusculas(a, b);
}

// Where the registry is, once per process: the variable is looked at on
// every call (a test, a program that sets it), the record beside the
// running program only once (it does not change while the program runs).
struct Lugar {
  std::string ruta;
  std::string motivo;  // not empty: no registry is read (the record cannot be used)
  // The default file, read for want of a record: where that record would be.
  std::string sinRegistro;
};

const RegistroInstalacion& RegistroDelPrograma() {
  static const RegistroInstalacion r = RegistroDeLaInstalacion(proceso::DirectorioPrograma());
  return r;
}

// `deNuevo`: the record read again, as this process's identity finds it
// now, rather than as the process first found it.
Lugar LugarDelRegistro(bool deNuevo = false) {
  const char* e = std::getenv("QUILLEXQZ_REGISTRY");
  if (e != nullptr && *e != '\0') return {e, {}, {}};
  const RegistroInstalacion otraVez = deNuevo ? RegistroDeLaInstalacion(proceso::DirectorioPrograma())
                                              : RegistroInstalacion{};
  const RegistroInstalacion& r = deNuevo ? otraVez : RegistroDelPrograma();
  switch (r.estado) {
    case RegistroInstalacion::Estado::Registrado: return {r.ruta, {}, {}};
    case RegistroInstalacion::Estado::NoSeUsa: return {r.ruta, r.motivo, {}};
    case RegistroInstalacion::Estado::Ninguno: break;
  }
  const std::string programa = proceso::DirectorioPrograma();
  return {kRegistroPorDefecto, {},
          programa.empty() ? std::string() : ficheros::UneRuta(programa, kFicheroRegistroInstalacion)};
}

// Who may have written what a program believes: root and the caller
// (the record's rule).
confianza::Escritores EscritoresDelRegistro() {
  confianza::Escritores escritores;
  const uid_t propio = ::geteuid();
  escritores.usuario = [propio](uid_t uid) { return uid == propio; };
  escritores.enlacesSoloDeRoot = true;
  escritores.ajenoSoloSeBorra = true;
  return escritores;
}

// The registry files found believable, by path and caller, as they were
// then: the whole walk costs more than the read, and a program reads the
// file often. A file put in its place is another file (inode, owner), and
// one whose owner, mode or ACL changes has another ctime or mode: each is
// looked at again. What the cache lets pass is the very file that was
// believed, which only root or the caller could write.
struct Creido {
  std::string ruta;
  uid_t caller;
  struct stat st;
};

bool MismoFichero(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode && a.st_uid == b.st_uid &&
         a.st_gid == b.st_gid && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The registry file found at `ruta` cannot be believed: what
// a person is told.
std::string NoEsDeConfianza(const std::string& ruta, const std::string& motivo) {
  return texto::FormatoC(
      "El fichero de registro \"%s\" no es de confianza: %s. No se lee ningún fichero de registro mientras tanto.",
      ruta.c_str(), motivo.c_str());
}

// Why this process may not read the file at `ruta`, as the kernel decides
// it (the first directory on the way it may not search, else the file it
// may not read), with root's line: every program of every user reads the
// registry and its record. Empty when that is not why.
std::string SinPermiso(const std::string& ruta) {
  if (ruta.empty()) return {};
  if (std::string paso = confianza::SinPaso(ruta); !paso.empty()) return paso;
  if (::faccessat(AT_FDCWD, ruta.c_str(), R_OK, AT_EACCESS) != 0 && errno == EACCES) {
    std::string absoluta = ruta;
    if (ruta.front() != '/') {
      const std::optional<std::string> actual = ficheros::DirectorioActual();
      if (!actual) return texto::TextoErrno(EACCES);
      absoluta = ficheros::UneRuta(*actual, ruta);
    }
    return texto::TextoErrno(EACCES) +
           confianza::ArregloDeRoot("root lo corrige con", texto::OrdenShell({"chmod", "a+r", absoluta}));
  }
  return {};
}

// Why the registry file open as `fd` (found at `ruta`) cannot be believed,
// or empty: root's or the caller's, and nobody else's to write, along its
// whole path, as the installation's record is.
std::string NoSeCree(const std::string& ruta, int fd) {
  static std::mutex mutex;
  static std::vector<Creido> creidos;
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    return texto::FormatoC("No se ha podido leer el fichero de registro \"%s\": %s.", ruta.c_str(),
                           texto::TextoErrno(errno).c_str());
  const uid_t caller = ::geteuid();
  {
    const std::lock_guard<std::mutex> l(mutex);
    for (const Creido& c : creidos)
      if (c.ruta == ruta && c.caller == caller && MismoFichero(st, c.st)) return {};
  }
  const confianza::Comprobacion k = confianza::Comprueba(ruta, "", EscritoresDelRegistro());
  std::string motivo;
  if (k.estado == confianza::Comprobacion::Estado::NoConfia) motivo = k.motivo;
  else if (k.estado != confianza::Comprobacion::Estado::Confia || k.st.st_dev != st.st_dev || k.st.st_ino != st.st_ino)
    motivo = texto::FormatoC("\"%s\" ha cambiado mientras se comprobaba", ruta.c_str());
  if (!motivo.empty()) return NoEsDeConfianza(ruta, motivo);
  const std::lock_guard<std::mutex> l(mutex);
  // One entry a path and caller: the file believed last.
  std::erase_if(creidos, [&](const Creido& c) { return c.ruta == ruta && c.caller == caller; });
  creidos.push_back({ruta, caller, st});
  return {};
}

// Reads the registry file at `lugar`: 0 and its bytes; else an errno value,
// and in `motivo` why it is not believed when that is why.
int LeeRegistro(const Lugar& lugar, std::string& datos, std::string& motivo) {
  if (!lugar.motivo.empty()) {
    motivo = lugar.motivo;
    return EACCES;
  }
  const int fd = ficheros::AbreSinEnlaces(lugar.ruta, O_RDONLY);
  if (fd < 0) {
    const int error = errno;
    // Not there is not there. A directory on the way this process may not
    // search, or the file it may not read, is said with root's line. Any
    // other failure may be the rule's (a link another user left on the
    // way): then that is what is said.
    if (error == EACCES) {
      if (const std::string porque = SinPermiso(lugar.ruta); !porque.empty()) {
        motivo = texto::FormatoC("No se ha podido leer el fichero de registro \"%s\": %s.", lugar.ruta.c_str(),
                                 porque.c_str());
        return error;
      }
    }
    if (error != ENOENT && error != ENOTDIR) {
      const confianza::Comprobacion k = confianza::Comprueba(lugar.ruta, "", EscritoresDelRegistro());
      if (k.estado == confianza::Comprobacion::Estado::NoConfia) motivo = NoEsDeConfianza(lugar.ruta, k.motivo);
    }
    return error;
  }
  motivo = NoSeCree(lugar.ruta, fd);
  int error = motivo.empty() ? 0 : EACCES;
  if (error == 0) ficheros::LeeDescriptor(fd, datos, &error);
  ::close(fd);
  return error;
}

// The lines of the registry file the programs read; false when it cannot
// be read, with the errno value in *error.
bool LeeLineas(std::vector<std::string>& lineas, int* error = nullptr) {
  std::string datos, motivo;
  const int e = LeeRegistro(LugarDelRegistro(), datos, motivo);
  if (error != nullptr) *error = e;
  if (e != 0) return false;
  datos = texto::ACp1252(datos);
  std::size_t ini = 0;
  while (ini <= datos.size()) {
    std::size_t fin = datos.find('\n', ini);
    if (fin == std::string::npos) fin = datos.size();
    lineas.emplace_back(datos.substr(ini, fin - ini));
    ini = fin + 1;
  }
  return true;
}

bool EsSeccion(std::string_view linea, std::string_view& nombre) {
  linea = Recorta(linea);
  if (linea.size() < 2 || linea.front() != '[' || linea.back() != ']') return false;
  nombre = Recorta(linea.substr(1, linea.size() - 2));
  return true;
}

bool EsComentario(std::string_view linea) {
  linea = Recorta(linea);
  return linea.empty() || linea.front() == ';' || linea.front() == '#';
}

// Finds the value line in the key's section. Returns false when the key is
// missing; `encontrado` tells whether the value line exists.
bool Busca(std::string_view clave, std::string_view valor, bool& encontrado, std::string& salida) {
  std::vector<std::string> lineas;
  encontrado = false;
  if (!LeeLineas(lineas)) return false;
  bool enClave = false, claveVista = false;
  for (const std::string& l : lineas) {
    std::string_view seccion;
    if (EsSeccion(l, seccion)) {
      enClave = MismaClave(seccion, clave);
      claveVista = claveVista || enClave;
      continue;
    }
    if (!enClave || EsComentario(l)) continue;
    const std::size_t igual = l.find('=');
    if (igual == std::string::npos) continue;
    if (texto::IgualesSinMayusculas(Recorta(std::string_view(l).substr(0, igual)), valor)) {
      encontrado = true;
      salida = std::string(Recorta(std::string_view(l).substr(igual + 1)));
      // later lines of the same name are ignored: the first one holds
    }
    if (encontrado) break;
  }
  return claveVista;
}

// The number (from 1) of the first line that is none of what a registry
// file holds: blank, a comment, a key ("[...]") or a value ("name=value"),
// in text without control characters; 0 when every line is one of them.
// Other bytes (a program, a picture) come out at their first line.
int LineaQueNoEsDeRegistro(std::string_view datos) {
  int numero = 0;
  for (std::size_t inicio = 0; inicio < datos.size();) {
    std::size_t fin = datos.find('\n', inicio);
    if (fin == std::string_view::npos) fin = datos.size();
    const std::string_view linea = datos.substr(inicio, fin - inicio);
    inicio = fin + 1;
    ++numero;
    for (const char c : linea)
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r') return numero;
    std::string_view nombre;
    if (EsComentario(linea) || EsSeccion(linea, nombre)) continue;
    const std::size_t igual = linea.find('=');
    if (igual == std::string_view::npos || Recorta(linea.substr(0, igual)).empty()) return numero;
  }
  return 0;
}

// What a record holds: the absolute path of a file, nothing else.
bool RutaDeRegistroValida(std::string_view datos) {
  bool valida = !datos.empty() && datos.front() == '/' && datos.back() != '/';
  for (const char c : datos) valida = valida && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
  return valida;
}

}  // namespace

RegistroInstalacion RegistroDeLaInstalacion(const std::string& directorio) {
  RegistroInstalacion r;
  if (directorio.empty()) return r;
  const std::string registro = ficheros::UneRuta(directorio, kFicheroRegistroInstalacion);
  struct stat st {};
  const bool nada = ::lstat(registro.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
  r.ruta = registro;
  const auto noSeUsa = [&](const std::string& porque) {
    r.estado = RegistroInstalacion::Estado::NoSeUsa;
    r.motivo = texto::FormatoC(
        "El fichero \"%s\", que dice qué fichero de registro lee esta instalación, %s. No se lee ningún fichero de "
        "registro mientras tanto.",
        registro.c_str(), porque.c_str());
    return r;
  };
  const confianza::Escritores escritores = EscritoresDelRegistro();
  const confianza::Comprobacion k = confianza::Comprueba(directorio, kFicheroRegistroInstalacion, escritores);
  if (k.estado == confianza::Comprobacion::Estado::Falta) {
    r.ruta.clear();
    return r;
  }
  const auto arreglo = [](std::initializer_list<std::string_view> orden) {
    return confianza::ArregloDeRoot("root lo corrige con", texto::OrdenShell(orden));
  };
  // No record where someone else could have removed it: the default file
  // would then be read in place of the installation's own.
  if (k.estado == confianza::Comprobacion::Estado::NoConfia && nada)
    return noSeUsa("no está, y otros pudieron borrarlo: " + k.motivo);
  if (k.estado == confianza::Comprobacion::Estado::NoConfia) {
    // A directory on the way this user may not search: every user's
    // programs read the record.
    if (const std::string porque = SinPermiso(registro); !porque.empty()) return noSeUsa("no se puede leer: " + porque);
    // Root's (or the caller's) link at the record's name, refused for
    // being one: never followed there; what it leads to takes its place
    // when that is believed too.
    if (S_ISLNK(st.st_mode) && (st.st_uid == 0 || st.st_uid == ::geteuid()) && k.porEnlace) {
      char real[PATH_MAX];
      const bool lleva = ::realpath(registro.c_str(), real) != nullptr;
      const confianza::Comprobacion destino =
          lleva ? confianza::Comprueba(real, "", escritores) : confianza::Comprobacion{};
      if (lleva && destino.estado == confianza::Comprobacion::Estado::Confia && S_ISREG(destino.st.st_mode))
        return noSeUsa("no es de confianza: " + k.motivo + arreglo({"cp", "--remove-destination", real, registro}));
      return noSeUsa("no es de confianza: " + k.motivo + arreglo({"rm", registro}));
    }
    return noSeUsa("no es de confianza: " + k.motivo);
  }
  if (S_ISDIR(k.st.st_mode)) return noSeUsa("no es un fichero" + arreglo({"rmdir", registro}));
  if (!S_ISREG(k.st.st_mode)) return noSeUsa("no es un fichero" + arreglo({"rm", registro}));
  // Every directory on the way is root's or this user's alone: nobody else
  // can put anything else at the name now.
  std::string datos;
  int error = 0;
  if (!ficheros::LeeFichero(registro, datos, &error)) {
    const std::string porque = error == EACCES ? SinPermiso(registro) : std::string();
    return noSeUsa("no se puede leer: " + (porque.empty() ? texto::TextoErrno(error) : porque));
  }
  if (!datos.empty() && datos.back() == '\n') datos.pop_back();
  if (!datos.empty() && datos.back() == '\r') datos.pop_back();
  if (!RutaDeRegistroValida(datos)) {
    // Written anew with one path: its first line when that is one, else
    // the file an installation reads by default.
    std::string primera = datos.substr(0, datos.find_first_of("\r\n"));
    if (!RutaDeRegistroValida(primera)) primera = kRegistroPorDefecto;
    const std::optional<std::string> palabra = texto::PalabraShell(primera);
    const std::optional<std::string> destino = texto::PalabraShell(registro);
    return noSeUsa("no tiene la ruta absoluta de un fichero, y nada más" +
                   confianza::ArregloDeRoot("root lo corrige con",
                                            palabra && destino ? std::optional("printf '%s\\n' " + *palabra + " > " +
                                                                               *destino)
                                                               : std::nullopt));
  }
  r.estado = RegistroInstalacion::Estado::Registrado;
  r.ruta = std::move(datos);
  return r;
}

std::string RutaFicheroRegistro() { return LugarDelRegistro().ruta; }

namespace {

Diagnostico Diagnostica(const Lugar& lugar) {
  Diagnostico d;
  const std::string& ruta = lugar.ruta;
  const auto rechazado = [&](std::string texto) {
    d.estado = Diagnostico::Estado::Rechazado;
    d.texto = std::move(texto);
    return d;
  };
  std::string datos, motivo;
  if (const int error = LeeRegistro(lugar, datos, motivo); error != 0) {
    if (!motivo.empty()) return rechazado(motivo);
    if (error == ENOENT || error == ENOTDIR) {
      d.estado = Diagnostico::Estado::NoExiste;
      d.texto = lugar.sinRegistro.empty()
                    ? texto::FormatoC("El fichero de registro \"%s\" no existe.", ruta.c_str())
                    : texto::FormatoC("El fichero de registro \"%s\" no existe; tampoco existe \"%s\", que diría "
                                      "qué otro fichero de registro lee esta instalación.",
                                      ruta.c_str(), lugar.sinRegistro.c_str());
      return d;
    }
    return rechazado(texto::FormatoC("No se ha podido leer el fichero de registro \"%s\": %s.", ruta.c_str(),
                                     texto::TextoErrno(error).c_str()));
  }
  const int linea = LineaQueNoEsDeRegistro(datos);
  if (linea == 0) return d;
  return rechazado(texto::FormatoC(
      "El fichero de registro \"%s\" no es un fichero de registro: su línea %d no es una clave, un valor ni un "
      "comentario.",
      ruta.c_str(), linea));
}

}  // namespace

Diagnostico DiagnosticaRegistro() { return Diagnostica(LugarDelRegistro()); }

Diagnostico DiagnosticaRegistroDeNuevo() { return Diagnostica(LugarDelRegistro(true)); }

Diagnostico DiagnosticaFicheroRegistro(const std::string& ruta) { return Diagnostica(Lugar{ruta, {}, {}}); }

std::string MotivoContraNuevoRegistro(const std::string& ruta) {
  const confianza::Comprobacion k = confianza::Comprueba(ruta, "", EscritoresDelRegistro());
  return k.estado == confianza::Comprobacion::Estado::NoConfia ? k.motivo : std::string();
}

std::string FaltaFicheroRegistro() { return DiagnosticaRegistro().texto; }

bool ExisteClave(std::string_view clave) {
  bool encontrado;
  std::string s;
  return Busca(clave, "\x01", encontrado, s);
}

Resultado LeeCadena(std::string_view clave, std::string_view valor, std::string& salida) {
  bool encontrado;
  std::string s;
  if (!Busca(clave, valor, encontrado, s)) return Resultado::SinClave;
  if (!encontrado) return Resultado::SinValor;
  salida = std::move(s);
  return Resultado::Ok;
}

Resultado LeeDword(std::string_view clave, std::string_view valor, std::uint32_t& salida) {
  std::string s;
  const Resultado r = LeeCadena(clave, valor, s);
  if (r != Resultado::Ok) return r;
  std::string_view v = s;
  int base = 10;
  if (texto::EmpiezaSinMayusculas(v, "dword:")) {
    v.remove_prefix(6);
    base = 16;
  } else if (texto::EmpiezaSinMayusculas(v, "0x")) {
    v.remove_prefix(2);
    base = 16;
  }
  std::uint64_t n = 0;
  if (v.empty()) return Resultado::SinValor;
  for (char c : v) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return Resultado::SinValor;
    n = n * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    if (n > 0xFFFFFFFFull) return Resultado::SinValor;
  }
  salida = static_cast<std::uint32_t>(n);
  return Resultado::Ok;
}

std::string LeeAjuste(std::string_view clave, std::string_view valor, std::string_view defecto) {
  std::string s;
  if (LeeCadena(clave, valor, s) == Resultado::Ok) return s;
  return std::string(defecto);
}

bool EscribeCadena(std::string_view clave, std::string_view valor, std::string_view texto) {
  std::vector<std::string> lineas;
  // Written only over what was read whole, or where there is no file: a
  // file that is not believed, or could not be read (its rights, the
  // disk), is never replaced by what little is known.
  int error = 0;
  if (!LeeLineas(lineas, &error) && error != ENOENT) return false;
  while (!lineas.empty() && Recorta(lineas.back()).empty()) lineas.pop_back();
  const std::string nueva = std::string(valor) + "=" + std::string(texto);
  bool enClave = false, hecho = false;
  std::size_t finSeccion = std::string::npos;
  for (std::size_t i = 0; i < lineas.size() && !hecho; ++i) {
    std::string_view seccion;
    if (EsSeccion(lineas[i], seccion)) {
      if (enClave) break;
      enClave = MismaClave(seccion, clave);
      if (enClave) finSeccion = i + 1;
      continue;
    }
    if (!enClave) continue;
    if (!EsComentario(lineas[i])) finSeccion = i + 1;
    const std::size_t igual = lineas[i].find('=');
    if (igual != std::string::npos && !EsComentario(lineas[i]) &&
        texto::IgualesSinMayusculas(Recorta(std::string_view(lineas[i]).substr(0, igual)), valor)) {
      lineas[i] = nueva;
      hecho = true;
    }
  }
  if (!hecho) {
    if (finSeccion == std::string::npos) {
      std::string_view k = SinRaiz(clave);
      lineas.push_back("[HKLM\\" + std::string(k) + "]");
      lineas.push_back(nueva);
    } else {
      lineas.insert(lineas.begin() + static_cast<std::ptrdiff_t>(finSeccion), nueva);
    }
  }
  std::string datos;
  for (const std::string& l : lineas) {
    datos += l;
    datos += '\n';
  }
  const Lugar lugar = LugarDelRegistro();
  if (!lugar.motivo.empty()) return false;
  return ficheros::EscribeAtomico(lugar.ruta, texto::Cp1252AUtf8(datos));
}

}  // namespace qz::registro
