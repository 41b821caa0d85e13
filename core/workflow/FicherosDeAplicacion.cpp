// What counts as a file of an application. Every member of the group may
// write the data, signature and sending directories, so a name there may be
// a symbolic link (to a file the member could not read), a FIFO (that blocks
// whoever opens it) or a device: none of them is a file of the application.
// They are left out of every listing (and said once in the secure log), and
// every file the workflow opens there is opened through AbreSinEnlaces.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <string>

#include "core/profiles/Ayudas.h"
#include "core/profiles/DerechosGrupo.h"
#include "core/profiles/RanurasPerfiles.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/texto.h"

namespace qz::flujo::detalle {

bool EsFicheroAplicacion(const std::string& ruta) {
  if (ruta.empty()) return false;
  const int fd = qz::ficheros::AbreSinEnlaces(ruta, O_PATH);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool ExisteEnAplicacion(const std::string& ruta) {
  if (ruta.empty()) return false;
  int fd = qz::ficheros::AbreSinEnlaces(ruta, O_PATH);
  if (fd < 0 && errno == EISDIR) fd = qz::ficheros::AbreSinEnlaces(ruta, O_PATH | O_DIRECTORY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::string_view AliasDeFirma(std::string_view nombre, std::string_view x) {
  const std::string_view sufijo = kSufijoPkcs7;
  if (nombre.size() <= x.size() + 1 + sufijo.size()) return {};
  // The data file's name exactly: a signature file belongs to the file
  // whose name it carries, and a name that differs only in case is another
  // file here (a member's copy of a signed file under such a name must not
  // count as signed by another file's signers).
  if (nombre.substr(0, x.size()) != x || nombre[x.size()] != '.') return {};
  if (qz::texto::ComparaSinMayusculas(nombre.substr(nombre.size() - sufijo.size()), sufijo) != 0) return {};
  return nombre.substr(x.size() + 1, nombre.size() - x.size() - 1 - sufijo.size());
}

}  // namespace qz::flujo::detalle

namespace {

// What has been said of entries left out, so that a listing repeated every
// few seconds (a user's window, the server's cycle) says it once.
std::mutex g_dichosMutex;
std::set<std::string> g_dichos;

}  // namespace

std::vector<qz::ficheros::EntradaDirectorio> CFicherosAplicacionQZ::BuscaFicherosAplicacion(
    const std::string& patron, const std::string& aplicacion, int* error) {
  const std::size_t barra = patron.rfind('/');
  const std::string dir =
      barra == std::string::npos ? std::string(".") : barra == 0 ? std::string("/") : patron.substr(0, barra);
  const std::string mascara = barra == std::string::npos ? patron : patron.substr(barra + 1);
  std::vector<std::string> omitidos;
  auto r = qz::ficheros::BuscaFicheros(dir, mascara, error, &omitidos);
  std::string nuevos;
  {
    const std::lock_guard<std::mutex> l(g_dichosMutex);
    for (const std::string& n : omitidos) {
      if (!g_dichos.insert(qz::ficheros::UneRuta(dir, n)).second) continue;
      if (!nuevos.empty()) nuevos += ", ";
      nuevos += qz::texto::Registrable(n);
    }
  }
  if (!nuevos.empty()) {
    m_SecureLog.slEscribeLog(
        qz::texto::FormatoC("%s: no son ficheros de la aplicación (enlace, FIFO, dispositivo o nombre con caracteres "
                            "de control), no se tienen en cuenta: %s",
                            qz::texto::Registrable(dir).c_str(), nuevos.c_str())
            .c_str(),
        aplicacion.c_str());
  }
  return r;
}

std::vector<std::string> CFicherosAplicacionQZ::FirmasPorFirmante(const std::string& aplicacion,
                                                                 const std::string& directorio,
                                                                 const std::string& fichero) {
  std::vector<std::string> relacionados;
  for (const auto& r : qz::perfiles::RelacionesDe(*this, "", aplicacion))
    relacionados.emplace_back(qz::perfiles::Texto(r.szUsuario));
  // A user related to the application, or one it had: a signature made
  // before a relation was removed is still a signature of the file.
  const auto esUsuario = [&](std::string_view alias) {
    for (const std::string& u : relacionados)
      if (qz::texto::ComparaSinMayusculas(alias, u) == 0) return true;
    t_Usuario u{};
    return !alias.empty() && alias.size() < sizeof u.szAlias && LeerUsuario(std::string(alias).c_str(), &u) == 1;
  };
  std::vector<std::string> r;
  const std::string mascara = fichero + ".*" + std::string(qz::flujo::kSufijoPkcs7);
  for (const auto& e : BuscaFicherosAplicacion(qz::ficheros::UneRuta(directorio, mascara), aplicacion)) {
    if (e.esDirectorio || e.oculto) continue;
    if (esUsuario(qz::flujo::detalle::AliasDeFirma(e.nombre, fichero))) r.push_back(e.nombre);
  }
  return r;
}
