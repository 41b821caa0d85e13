#include "apps/admin/PruebaRecurso.h"

#include <libsmbclient.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/texto.h"

namespace qz::admin {

namespace {

// The credentials the library asks for, in its character set (UTF-8).
// They live only for one test and are wiped when it ends.
struct Credenciales {
  std::string dominio;
  std::string usuario;
  std::string password;
  ~Credenciales() {
    for (std::string* s : {&dominio, &usuario, &password}) explicit_bzero(s->data(), s->size());
  }
};

void Copia(const std::string& origen, char* destino, int tamano) {
  if (destino == nullptr || tamano <= 0) return;
  std::snprintf(destino, static_cast<std::size_t>(tamano), "%s", origen.c_str());
}

void Autenticacion(SMBCCTX* contexto, const char* /*servidor*/, const char* /*recurso*/, char* dominio,
                   int tamDominio, char* usuario, int tamUsuario, char* password, int tamPassword) {
  const auto* c = static_cast<const Credenciales*>(smbc_getOptionUserData(contexto));
  if (c == nullptr) return;
  Copia(c->dominio, dominio, tamDominio);
  Copia(c->usuario, usuario, tamUsuario);
  Copia(c->password, password, tamPassword);
}

// The library's own log goes nowhere: at no level may it show what it was
// given.
void SinRegistro(void* /*privado*/, int /*nivel*/, const char* /*mensaje*/) {}

// A URL piece as one path component: anything but unreserved characters
// percent-encoded, so a typed "/" or "%" cannot reach another share.
std::string Codifica(const std::string& utf8, bool servidor) {
  static const char* kHex = "0123456789ABCDEF";
  std::string r;
  for (const unsigned char c : utf8) {
    const bool libre = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '$' || (servidor && (c == ':' || c == '[' || c == ']'));
    if (libre) {
      r += static_cast<char>(c);
    } else {
      r += '%';
      r += kHex[c >> 4];
      r += kHex[c & 0x0F];
    }
  }
  return r;
}

struct LiberaContexto {
  void operator()(SMBCCTX* c) const { smbc_free_context(c, 1); }
};

}  // namespace

std::string CausaErrorSmb(int numero) {
  // What the failure means for the administrator, and the system's own
  // word for it, both in Spanish: the C library's texts are English here.
  struct Causa {
    int numero;
    const char* explicacion;  // nullptr: the system's text says it all
    const char* sistema;
  };
  static constexpr const char* kAcceso =
      "Acceso denegado: el dominio, el usuario o la contraseña no son correctos, o el usuario no tiene permiso sobre "
      "el directorio compartido.";
  static constexpr const char* kNoExiste = "El directorio compartido no existe en el servidor.";
  static constexpr const char* kSinLlegar = "No se puede llegar al servidor.";
  static constexpr Causa kCausas[] = {
      {EACCES, kAcceso, "permiso denegado"},
      {EPERM, kAcceso, "operación no permitida"},
      {ENOENT, kNoExiste, "no existe el fichero o el directorio"},
      {ENODEV, kNoExiste, "no existe el dispositivo"},
      {ENOTDIR, kNoExiste, "no es un directorio"},
      {ECONNREFUSED, "El servidor rechaza la conexión: no hay servicio de ficheros compartidos en esa dirección.",
       "conexión rechazada"},
      {ETIMEDOUT, "El servidor no ha respondido a tiempo.", "tiempo de espera agotado"},
      {EHOSTUNREACH, kSinLlegar, "no hay ruta hasta el servidor"},
      {ENETUNREACH, kSinLlegar, "la red no es accesible"},
      {EHOSTDOWN, kSinLlegar, "el servidor está caído"},
      {EINVAL, "No se ha podido localizar el servidor con ese nombre o dirección.", "argumento no válido"},
      {ECONNRESET, "El servidor ha cortado la conexión.", "conexión reiniciada por el otro extremo"},
      {ECONNABORTED, "El servidor ha cortado la conexión.", "conexión interrumpida"},
      {EIO, nullptr, "error de entrada/salida"},
      {ENOMEM, nullptr, "no hay memoria suficiente"},
      {EBUSY, nullptr, "el recurso está ocupado"},
      {ENOTSUP, "El servidor no admite la operación.", "operación no admitida"},
      {EPROTONOSUPPORT, "El servidor no habla un protocolo SMB que este cliente admita.", "protocolo no admitido"},
      {ENOTCONN, "La conexión con el servidor se ha perdido.", "no conectado"},
  };
  for (const Causa& c : kCausas) {
    if (c.numero != numero) continue;
    std::string sistema = c.sistema;
    if (c.explicacion != nullptr) return std::string(c.explicacion) + " (" + sistema + ")";
    sistema[0] = static_cast<char>(sistema[0] - 'a' + 'A');
    return sistema + ".";
  }
  return "Error del sistema número " + std::to_string(numero) + ".";
}

ResultadoRecurso PruebaRecursoCompartido(const DatosRecurso& datos, int esperaMs) {
  ResultadoRecurso r;
  Credenciales credenciales;
  credenciales.dominio = qz::texto::Cp1252AUtf8(datos.dominio);
  credenciales.usuario = qz::texto::Cp1252AUtf8(datos.usuario);
  credenciales.password = qz::texto::Cp1252AUtf8(datos.password);

  std::unique_ptr<SMBCCTX, LiberaContexto> contexto(smbc_new_context());
  if (!contexto) {
    r.causa = "No se ha podido iniciar el cliente SMB: " + CausaErrorSmb(errno);
    return r;
  }
  SMBCCTX* c = contexto.get();
  smbc_setDebug(c, 0);
  smbc_setLogCallback(c, nullptr, SinRegistro);
  smbc_setOptionUserData(c, &credenciales);
  smbc_setFunctionAuthDataWithContext(c, Autenticacion);
  // Exactly what was typed: no guest login after a refusal, no ticket or
  // cached credential of this account in its place.
  smbc_setOptionNoAutoAnonymousLogin(c, 1);
  smbc_setOptionUseKerberos(c, 0);
  smbc_setOptionFallbackAfterKerberos(c, 1);
  smbc_setOptionUseCCache(c, 0);
  smbc_setTimeout(c, esperaMs);
  if (smbc_init_context(c) == nullptr) {
    r.causa = "No se ha podido iniciar el cliente SMB: " + CausaErrorSmb(errno);
    return r;
  }

  const std::string url = "smb://" + Codifica(qz::texto::Cp1252AUtf8(datos.servidor), true) + "/" +
                          Codifica(qz::texto::Cp1252AUtf8(datos.recurso), false) + "/";
  errno = 0;
  SMBCFILE* directorio = smbc_getFunctionOpendir(c)(c, url.c_str());
  if (directorio == nullptr) {
    r.causa = CausaErrorSmb(errno != 0 ? errno : EIO);
    return r;
  }
  // Reading it proves the session may use the share, not only name it.
  errno = 0;
  if (smbc_getFunctionReaddir(c)(c, directorio) == nullptr && errno != 0) {
    r.causa = CausaErrorSmb(errno);
    smbc_getFunctionClosedir(c)(c, directorio);
    return r;
  }
  r.conectado = true;
  errno = 0;
  if (smbc_getFunctionClosedir(c)(c, directorio) != 0) {
    r.causaDesconexion = CausaErrorSmb(errno != 0 ? errno : EIO);
    return r;
  }
  // Ending the context closes the session with the server.
  if (smbc_free_context(contexto.release(), 1) != 0) {
    r.causaDesconexion = CausaErrorSmb(errno != 0 ? errno : EBUSY);
    return r;
  }
  r.desconectado = true;
  return r;
}

}  // namespace qz::admin
