/*
 * Compares the files of a directory with a stored list of their hashes, or writes that list when
 * there is none. Carga must run first: it fills filas_ with one row and state per file and sets
 * hayLista_, and Aceptable, Resumen and Acepta answer from those two alone without reading the
 * directory again. Acepta changes the disk only when no list was found, and then leaves the rows
 * as matching.
 */
#include "apps/viewers/VisorHuellas/ModeloHuellas.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "core/workflow/FicheroHuellas.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/texto.h"

namespace qz::huellas {

namespace {

using qz::texto::FormatoC;

// New lists are SHA-256 in hexadecimal.
constexpr unsigned kAlgoritmo = qz::flujo::kCalgSha256;
constexpr std::string_view kFormato = qz::flujo::kFormatoHexadecimal;

// A name that is nothing but the suffix is left whole, so the result is not empty for it.
std::string Aplicacion(const std::string& nombreLista) {
  const std::string_view s = qz::flujo::kSufijoHuellas;
  if (nombreLista.size() > s.size() && nombreLista.ends_with(s)) return nombreLista.substr(0, nombreLista.size() - s.size());
  return nombreLista;
}

// A name the list can hold on its own line.
bool CabeEnLista(const std::string& nombre) {
  return nombre.size() + 4 <= qz::flujo::kLineaHuellas && nombre.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

bool LeeArgumentos(const std::vector<std::string>& argumentos, Argumentos& a, std::string& error) {
  a = {};
  std::vector<std::string> resto;
  for (const std::string& s : argumentos) {
    // Options count only ahead of the first word of the directory. A second -n after a list was
    // given is no longer an option and becomes part of the directory.
    if (s.starts_with("-n") && a.lista.empty() && resto.empty()) a.lista = s.substr(2);
    else if (s == "-v-1" && resto.empty()) a.soloVer = true;
    else if (s == "-b" && resto.empty()) a.lote = true;
    else resto.push_back(s);
  }
  // A directory that arrived split at its blanks is put together again: "/datos/mis" and
  // "ficheros" give "/datos/mis ficheros".
  for (const std::string& s : resto) a.directorio += (a.directorio.empty() ? "" : " ") + s;
  // The list is a plain name inside the directory; a slash in it could lead elsewhere.
  if (a.lista.empty() || a.directorio.empty() || a.lista.find_first_of("/\\") != std::string::npos) {
    error = "Uso: VisorHuellas -n<lista>.hash [-v-1] [-b] <directorio>";
    return false;
  }
  return true;
}

const char* TextoEstado(Estado e) {
  switch (e) {
    case Estado::Nuevo: return "Nuevo";
    case Estado::Coincide: return "Coincide";
    case Estado::Cambiado: return "Cambiado";
    case Estado::NoIncluido: return "No incluido";
    case Estado::Falta: return "Falta";
    case Estado::Error: return "Error";
  }
  return "";
}

ModeloHuellas::ModeloHuellas(std::string directorio, std::string nombreLista)
    : directorio_(std::move(directorio)), nombreLista_(std::move(nombreLista)) {}

std::string ModeloHuellas::RutaLista() const { return qz::ficheros::UneRuta(directorio_, nombreLista_); }

bool ModeloHuellas::Carga(std::string& error) {
  // Starting from nothing lets Carga be called again, and a failed call leaves no rows, so
  // Aceptable is then false.
  filas_.clear();
  hayLista_ = false;
  int e = 0;
  const auto entradas = qz::ficheros::BuscaFicheros(directorio_, "*.*", &e);
  if (e != 0) {
    error = FormatoC("No se puede leer el directorio %s: %s", directorio_.c_str(),
                     qz::proceso::TextoSistemaDesdeErrno(e).c_str());
    return false;
  }

  qz::flujo::ListaHuellas lista{kAlgoritmo, std::string(kFormato), {}};
  switch (qz::flujo::LeeFicheroHuellas(RutaLista(), lista, &e)) {
    case qz::flujo::LecturaHuellas::Leida:
      hayLista_ = true;
      // A list that was read but names no algorithm or no format cannot be compared with, so it
      // falls into the format error.
      if (lista.algoritmo != 0 && !lista.formato.empty()) break;
      [[fallthrough]];
    case qz::flujo::LecturaHuellas::SinCabecera:
      error = FormatoC("La lista %s no tiene el formato correcto.", RutaLista().c_str());
      return false;
    case qz::flujo::LecturaHuellas::NoAbre:
      // Only a list that does not exist means a new one. Any other failure must stop here, or an
      // unreadable list would be treated as absent.
      if (e != ENOENT) {
        error = FormatoC("No se puede leer la lista %s: %s", RutaLista().c_str(),
                         qz::proceso::TextoSistemaDesdeErrno(e).c_str());
        return false;
      }
      // The failed read was handed this structure, so the defaults are put back before hashing
      // with them.
      lista = {kAlgoritmo, std::string(kFormato), {}};
      break;
  }
  // The pointers lead into lista.entradas, which must not change while the map is in use. If a
  // name is listed twice, emplace keeps its first entry.
  std::map<std::string, const qz::flujo::EntradaHuellas*> enLista;
  for (const auto& en : lista.entradas) enLista.emplace(en.nombre, &en);

  const std::string app = Aplicacion(nombreLista_);
  for (const auto& en : entradas) {
    if (en.oculto || en.esDirectorio || !CFicherosAplicacionQZ::EsFicheroDeListaHuellas(en.nombre, app)) continue;
    Fila f;
    f.nombre = en.nombre;
    std::string textoError;
    // Such a file gets an error row instead of being skipped, so the user sees it and the
    // directory cannot be accepted without it.
    if (!CabeEnLista(en.nombre)) {
      f.estado = Estado::Error;
      f.detalle = "El nombre no cabe en la lista.";
    } else if (CFicherosAplicacionQZ::CalculaHashFichero(qz::ficheros::UneRuta(directorio_, en.nombre),
                                                         lista.algoritmo, lista.formato, f.huella, textoError) != 0) {
      f.estado = Estado::Error;
      f.detalle = textoError;
    } else if (!hayLista_) {
      f.estado = Estado::Nuevo;
    } else {
      const auto it = enLista.find(en.nombre);
      // The hashes are compared as text. That works because the file was hashed just above with
      // the list's own algorithm and format, not with those of new lists.
      f.estado = it == enLista.end()                ? Estado::NoIncluido
                 : it->second->huella == f.huella ? Estado::Coincide
                                                    : Estado::Cambiado;
    }
    filas_.push_back(std::move(f));
  }
  // Listed names without a row are missing files. The search includes the rows added by this same
  // loop, so a missing name listed twice appears once.
  for (const auto& en : lista.entradas) {
    const bool esta = std::any_of(filas_.begin(), filas_.end(), [&](const Fila& f) { return f.nombre == en.nombre; });
    if (!esta) filas_.push_back({en.nombre, {}, Estado::Falta, {}});
  }
  return true;
}

bool ModeloHuellas::Aceptable() const {
  // all_of is true for an empty range, so without this an empty directory would be acceptable.
  if (filas_.empty()) return false;
  // One state is good in each case: with a list each file must match it, without one each must
  // have been hashed as new.
  const Estado bueno = hayLista_ ? Estado::Coincide : Estado::Nuevo;
  return std::all_of(filas_.begin(), filas_.end(), [&](const Fila& f) { return f.estado == bueno; });
}

std::string ModeloHuellas::Resumen() const {
  if (filas_.empty()) return "No hay ficheros en el directorio.";
  // Errors are reported first, because they block acceptance whether or not there is a list.
  if (std::any_of(filas_.begin(), filas_.end(), [](const Fila& f) { return f.estado == Estado::Error; }))
    return "Hay ficheros que no se han podido leer: no se pueden aceptar.";
  if (!hayLista_)
    return FormatoC("Al aceptar se generará la lista %s con el hash de %zu ficheros.", nombreLista_.c_str(),
                    filas_.size());
  if (Aceptable()) return FormatoC("Los ficheros coinciden con la lista %s.", nombreLista_.c_str());
  return FormatoC("Los ficheros no coinciden con la lista %s: no se pueden aceptar.", nombreLista_.c_str());
}

bool ModeloHuellas::Acepta(std::string& error) {
  if (!Aceptable()) {
    // The summary doubles as the reason for refusing.
    error = Resumen();
    return false;
  }
  // With a list that matches there is nothing to write: the existing one stays as it is.
  if (hayLista_) return true;
  qz::flujo::ListaHuellas lista{kAlgoritmo, std::string(kFormato), {}};
  for (const Fila& f : filas_) lista.entradas.push_back({f.nombre, f.huella});
  const std::string texto =
      qz::flujo::TextoHuellas(lista, {"Huellas de varios ficheros", "Directorio: " + directorio_});
  // Written aside and moved into place without replacing: a list that
  // appeared meanwhile (another user's) is never overwritten.
  std::string temporal;
  // The temporary file is created in the list's own directory, so the move stays within one file
  // system.
  const int fd = qz::ficheros::CreaTemporal(directorio_, "." + nombreLista_ + ".", temporal);
  int e = fd < 0 ? errno : 0;
  if (fd >= 0) {
    std::size_t escritos = 0;
    // write may take only part of the text, so it goes on from what was written. An interrupted
    // call (EINTR) leaves e at 0 and is repeated.
    while (e == 0 && escritos < texto.size()) {
      const ssize_t n = ::write(fd, texto.data() + escritos, texto.size() - escritos);
      if (n < 0 && errno != EINTR) e = errno;
      if (n > 0) escritos += static_cast<std::size_t>(n);
    }
    // The contents reach the disk before the list gets its final name, so a crash does not leave a
    // half-written list under it.
    if (e == 0 && ::fsync(fd) != 0) e = errno;
    ::close(fd);
    if (e == 0) e = qz::ficheros::MueveFichero(temporal, RutaLista(), false);
    // Whatever step failed, the temporary file does not stay behind.
    if (e != 0) ::unlink(temporal.c_str());
  }
  if (e != 0) {
    error = FormatoC("No se ha podido escribir la lista %s: %s", RutaLista().c_str(),
                     e == EEXIST ? "ya existe." : qz::proceso::TextoSistemaDesdeErrno(e).c_str());
    return false;
  }
  // The rows now say what a new Carga would find if the files have not changed, and a second
  // Acepta returns without writing.
  hayLista_ = true;
  for (Fila& f : filas_) f.estado = Estado::Coincide;
  return true;
}

}  // namespace qz::huellas
