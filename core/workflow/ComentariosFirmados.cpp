// Signed comments on a data file: the comment is signed with the user's
// certificate and kept beside the secure log, in log/Comentarios, so that
// nobody can change it unnoticed; the comments dialog reads them back.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/profiles/DerechosGrupo.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/proceso.h"
#include "platform/texto.h"

namespace {

using qz::perfiles::Texto;
using qz::texto::FormatoC;

void Error(const std::string& texto) { qz::CuadroMensaje(texto, qz::TipoMensaje::Stop); }

// Writes the bytes under `ruta` only when no file has that name: written
// whole under a new hidden name in the shared log/Comentarios (the
// group's rights, nothing planted there written through), then renamed
// into place without replacing. 0 or an errno value (EEXIST when a comment
// already has that name).
int EscribeNuevo(const std::string& ruta, std::string_view datos) {
  int e = 0;
  const qz::ficheros::Directorio dir = qz::ficheros::Directorio::Abre(qz::ficheros::DirectorioDeRuta(ruta), &e);
  if (!dir.Abierto()) return e;
  const std::string nombre = qz::ficheros::NombreDeRuta(ruta);
  const std::string temporal =
      FormatoC(".%s.qzcom%d.%lld", nombre.c_str(), static_cast<int>(::getpid()),
               static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count()));
  const int fd = dir.Crea(temporal, O_WRONLY);
  if (fd < 0) return errno;
  const bool escrito = qz::ficheros::EscribeEnPosicion(fd, 0, datos.data(), datos.size()) && ::fsync(fd) == 0;
  e = escrito ? 0 : errno;
  ::close(fd);
  if (e == 0) e = dir.Renombra(temporal, dir, nombre, false);
  if (e != 0) dir.Borra(temporal);
  return e;
}

}  // namespace

int CFicherosAplicacionQZ::ComentarFicheroQZ(const std::string& dn, const std::string& fichero,
                                             const std::string& aplicacion, const std::string& comentario,
                                             std::string* ruta, const std::string& alias) {
  std::string usuario = alias;
  if (usuario.empty()) DameUsuarioDN(dn, usuario);
  std::string texto, sello;
  // A comment is read back like the observations of an answer file: one
  // that would not fit is refused, never cut.
  if (GeneraTextoValidacion(usuario, texto, sello, comentario.c_str()) != 1) {
    Error("Error: el comentario es demasiado largo.");
    return 0;
  }

  char dirLog[260] = {};
  m_SecureLog.slDameDirLog(dirLog);
  const std::string directorio = qz::ficheros::UneRuta(
      qz::ficheros::UneRuta(dirLog, qz::flujo::kDirLog), qz::flujo::kDirComentarios);
  qz::perfiles::CreaDirectoriosCompartidos(directorio);

  t_Usuario u{};
  if (usuario.empty() || LeerUsuario(usuario.c_str(), &u) != 1) {
    Error("Error: firmante " + usuario + " no encontrado.");
    return -100;
  }
  if (u.iTipo != 0 && u.iTipo != 3) {
    Error("Error: firmantee " + usuario + " no es de tipo Local.");
    return -101;
  }

  // The certificate of the user's profile entry with that DN, by its exact
  // DN and serial: a user whose profile does not hold the DN has none.
  KR_CERT_ID id{};
  if (qz::flujo::detalle::IdentidadFirmante(u, &id, dn) < 1) {
    Error(std::string("Error: ") + ObtenerTextoError());
    return ObtenerNumeroError();
  }
  struct Libera {
    KR_CERT_ID* id;
    ~Libera() { LiberarIdentificador(id); }
  } libera{&id};

  if (const int v = ValidarCertificadoID(&id); v < 0) {
    Error(ObtenerTextoError());
    if (v != -10 && v != -11) {
      Error("Certificado no válido para generar una firma.");
      return 0;
    }
    // Where nobody can answer, an expired or not yet valid certificate
    // never signs.
    if (qz::CuadroMensaje("¿Desea generar una firma de todos modos?", qz::TipoMensaje::Pregunta,
                          qz::BotonesMensaje::AceptarCancelar, qz::IDCANCEL) != qz::IDOK)
      return 0;
  }

  std::string firmado;
  const int largo = qz::flujo::detalle::FirmaTexto(&id, texto, firmado);
  if (largo < 1) {
    Error(std::string("Error al firmar el fichero:\n") + ObtenerTextoError());
    return largo;
  }

  // The data file's name becomes part of the comment file's name.
  const std::string destino =
      qz::ficheros::UneRuta(directorio, FormatoC("%s.%s.%s.com.p7b", fichero.c_str(), usuario.c_str(), sello.c_str()));
  const int e = qz::flujo::detalle::NombreSimple(fichero) ? EscribeNuevo(destino, firmado) : ENOENT;
  if (e != 0) {
    Error("No se ha podido abrir/crear en modo escritura el fichero. Causa: " +
          qz::proceso::TextoSistemaDesdeErrno(e));
    return -20;
  }
  if (ruta != nullptr) *ruta = destino;
  m_SecureLog.slEscribeLog(
      FormatoC("'%s' ha añadido un comentario sobre el fichero '%s'.", usuario.c_str(), fichero.c_str()).c_str(),
      aplicacion.c_str());
  return 1;
}
