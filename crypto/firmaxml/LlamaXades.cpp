// One request to the XML-signature service: the signature file name, the
// request frame, the exchange over TCP with time limits, the reply frame and
// the control file of a reply with a status.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/firmaxml/ControlXades.h"
#include "crypto/firmaxml/FirmaXml.h"
#include "platform/conexionlocal.h"
#include "platform/ficheros.h"
#include "platform/registry.h"
#include "platform/texto.h"

using qz::perfiles::PonTexto;
using qz::perfiles::Texto;

namespace {

constexpr const char* kErrorSocket = "Fallo de socket() (XAdES).";
constexpr const char* kErrorConexion = "Fallo de connect() %s - %d (XAdES)";
constexpr const char* kErrorEnvio = "Función send() envía número diferente de bytes que los esperados (XAdES).";
constexpr const char* kErrorLongitud =
    "Se recibe un numero distinto de bytes de los que informa el primer dato de la respuesta (+4) (XAdES).";
constexpr const char* kErrorEstructura =
    "Se recibe un numero distinto de bytes de los que informan los datos de la respuesta (XAdES).";
constexpr const char* kErrorExceso = "Se recibe una respuesta mayor que la admitida: %s (XAdES).";
constexpr const char* kErrorFirmantes = "La petición tiene un número de firmantes incorrecto (XAdES).";
constexpr const char* kErrorSalida = "La ruta del fichero de firma no cabe en la petición (XAdES).";
constexpr const char* kErrorControl = "No se pudo abrir para escritura el fichero de control %s";

// Limits of a reply: what the caller's buffers hold, each text with its NUL.
constexpr std::size_t kMaxRespuesta = 40000;
constexpr std::size_t kMaxMensaje = kTamMensajeXades - 1;
constexpr std::size_t kMaxDN = kTamDNXades - 1;
// Status A, status B, a spare byte and the message length; after the
// message, 10 spare bytes.
constexpr std::size_t kCabeceraRespuesta = 4;
constexpr std::size_t kRellenoRespuesta = 10;

constexpr std::uint32_t kEsperaConexionMs = 10000;
constexpr std::uint32_t kEsperaRespuestaMs = 300000;

using Reloj = std::chrono::steady_clock;

int LeeEspera(const char* valor, std::uint32_t defecto) {
  std::uint32_t v = 0;
  if (qz::registro::LeeDword(qz::registro::kClaveQuillexQZ, valor, v) != qz::registro::Resultado::Ok || v == 0)
    v = defecto;
  return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// --- Signature file name ----------------------------------------------------

// The name of the signature file that the request produces or reads, from
// the file's name, the kind, the output location and the qualifier. The
// result is the name alone; the caller joins it to the output location.
std::string NombreFirma(const t_PeticionXades& p, bool salidaConBarra) {
  const std::string nombre = qz::ficheros::NombreDeRuta(Texto(p.szFichero));
  const std::size_t punto = nombre.rfind('.');
  const std::string ext = punto == std::string::npos ? nombre : nombre.substr(punto + 1);
  const std::string marca(Texto(p.szMarca));
  if (p.iOperacion != kOperacionFirma) {
    std::string raiz = punto == std::string::npos ? std::string() : nombre.substr(0, punto);
    // Data taken out of a signature into the control directory carry the
    // qualifier, so that two checks of one file do not meet there.
    if (!salidaConBarra && !marca.empty() && std::string_view(Texto(p.szSalida)).find("TMP.XD") != std::string::npos)
      raiz += "." + marca;
    return raiz;
  }
  const char* sufijo = (p.iTipoFirma == kPkcs7Attached || p.iTipoFirma == kPkcs7Detached) ? "p7b" : "xsig";
  if (ext == sufijo) return nombre;
  std::string r = nombre;
  if (!salidaConBarra && !marca.empty()) r += "." + marca;
  return r + "." + sufijo;
}

// --- Request frame ------------------------------------------------------------

void PonU16(std::string& s, std::size_t v) {
  s += static_cast<char>((v >> 8) & 0xFF);
  s += static_cast<char>(v & 0xFF);
}

void PonU32(std::string& s, std::size_t v) {
  for (int desplaza = 24; desplaza >= 0; desplaza -= 8) s += static_cast<char>((v >> desplaza) & 0xFF);
}

// One item: its tag once, then each text with its length.
void PonItem(std::string& s, std::uint8_t tag, std::initializer_list<std::string_view> textos) {
  s += static_cast<char>(tag);
  for (std::string_view t : textos) {
    PonU16(s, t.size());
    s.append(t);
  }
}

std::string CodificaPeticion(const t_PeticionXades& p) {
  std::string cuerpo;
  const auto* cabecera = reinterpret_cast<const char*>(&p);
  cuerpo.append(cabecera, 6);
  cuerpo.append(11, '\0');
  PonItem(cuerpo, 1, {Texto(p.szFichero)});
  if (!Texto(p.szSegundo).empty()) PonItem(cuerpo, 2, {Texto(p.szSegundo)});
  if (!Texto(p.szSalida).empty()) PonItem(cuerpo, 3, {Texto(p.szSalida)});
  if (!Texto(p.szTexto4).empty()) PonItem(cuerpo, 4, {Texto(p.szTexto4)});
  if (!Texto(p.szPlantilla).empty()) PonItem(cuerpo, 5, {Texto(p.szPlantilla)});
  for (int i = 0; i < p.iNumFirmantes; ++i) {
    const t_FirmanteXades& f = p.pFirmantes[i];
    PonItem(cuerpo, 6, {Texto(f.szTexto6), Texto(f.szDNFirmante)});
    if (!Texto(f.szDNContrafirma).empty()) PonItem(cuerpo, 7, {Texto(f.szTexto7), Texto(f.szDNContrafirma)});
    if (!Texto(f.szCiudad).empty() || !Texto(f.szProvincia).empty() || !Texto(f.szCodigoPostal).empty() ||
        !Texto(f.szPais).empty())
      PonItem(cuerpo, 8, {Texto(f.szCiudad), Texto(f.szProvincia), Texto(f.szCodigoPostal), Texto(f.szPais)});
    if (!Texto(f.szRolFirmante).empty()) PonItem(cuerpo, 9, {Texto(f.szRolFirmante)});
    if (!Texto(f.szCompromiso).empty()) PonItem(cuerpo, 10, {Texto(f.szCompromiso)});
  }
  std::string trama;
  PonU32(trama, cuerpo.size());
  return trama + cuerpo;
}

// --- Exchange -------------------------------------------------------------------

class Conexion {
 public:
  Conexion() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
  ~Conexion() {
    if (fd_ >= 0) ::close(fd_);
  }
  Conexion(const Conexion&) = delete;
  Conexion& operator=(const Conexion&) = delete;
  bool Abierta() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

  bool Conecta(const t_ServidorXades& servidor, int esperaMs) {
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_port = htons(servidor.iPuerto);
    const std::string ip(Texto(servidor.szDireccion));
    if (::inet_pton(AF_INET, ip.c_str(), &dir.sin_addr) != 1) return false;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&dir), sizeof dir) == 0) return true;
    if (errno != EINPROGRESS) return false;
    if (!Espera(POLLOUT, Reloj::now() + std::chrono::milliseconds(esperaMs))) return false;
    int error = 0;
    socklen_t largo = sizeof error;
    return ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &largo) == 0 && error == 0;
  }

  // The bytes that went out before an error or the time limit.
  std::size_t Envia(std::string_view datos, Reloj::time_point limite) {
    std::size_t hecho = 0;
    while (hecho < datos.size()) {
      const ssize_t n = ::send(fd_, datos.data() + hecho, datos.size() - hecho, MSG_NOSIGNAL);
      if (n > 0) {
        hecho += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!Espera(POLLOUT, limite)) break;
      } else {
        break;
      }
    }
    return hecho;
  }

  // Reads until the service closes, an error, the time limit, or more than
  // `maximo` bytes (the excess byte stays in the result so that the caller
  // sees it).
  std::string Recibe(std::size_t maximo, Reloj::time_point limite) {
    std::string datos;
    char bloque[8192];
    while (datos.size() <= maximo) {
      const ssize_t n = ::recv(fd_, bloque, sizeof bloque, 0);
      if (n > 0) {
        const std::size_t cabe = maximo + 1 - datos.size();
        datos.append(bloque, static_cast<std::size_t>(n) < cabe ? static_cast<std::size_t>(n) : cabe);
      } else if (n == 0) {
        break;
      } else if (errno == EINTR) {
        continue;
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!Espera(POLLIN, limite)) break;
      } else {
        break;
      }
    }
    return datos;
  }

 private:
  bool Espera(short evento, Reloj::time_point limite) {
    for (;;) {
      const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Reloj::now()).count();
      if (resta <= 0) return false;
      pollfd pf{fd_, evento, 0};
      const int r = ::poll(&pf, 1, resta > INT_MAX ? INT_MAX : static_cast<int>(resta));
      if (r > 0) return true;
      if (r < 0 && errno != EINTR) return false;
    }
  }

  int fd_;
};

// --- Reply frame ----------------------------------------------------------------

struct Respuesta {
  int estado = 0;
  std::string mensaje;
  std::vector<std::string> items;
};

unsigned Byte(const std::string& d, std::size_t i) { return static_cast<unsigned char>(d[i]); }

// The reply, or the text that refuses it. The refusals keep every part of a
// reply within the buffer it goes to.
const char* Decodifica(const std::string& d, Respuesta& r, std::string& detalle) {
  if (d.size() < 4) return kErrorLongitud;
  const std::size_t anunciado =
      std::size_t(Byte(d, 0)) << 24 | std::size_t(Byte(d, 1)) << 16 | std::size_t(Byte(d, 2)) << 8 | Byte(d, 3);
  if (anunciado > kMaxRespuesta || d.size() > kMaxRespuesta + 4) {
    detalle = qz::texto::FormatoC("más de %zu bytes", kMaxRespuesta);
    return kErrorExceso;
  }
  if (d.size() != anunciado + 4) return kErrorLongitud;
  if (anunciado < kCabeceraRespuesta) return kErrorEstructura;
  const auto estadoA = static_cast<std::int8_t>(Byte(d, 4));
  const auto estadoB = static_cast<std::int8_t>(Byte(d, 5));
  r.estado = estadoB != 0 ? estadoB : estadoA;
  const std::size_t largo = Byte(d, 7);
  if (largo > kMaxMensaje) {
    detalle = qz::texto::FormatoC("mensaje de %zu bytes, máximo %zu", largo, kMaxMensaje);
    return kErrorExceso;
  }
  std::size_t pos = 8;
  if (d.size() < pos + largo + kRellenoRespuesta) return kErrorEstructura;
  r.mensaje = d.substr(pos, largo);
  pos += largo + kRellenoRespuesta;
  while (pos < d.size()) {
    if (d.size() - pos < 3) return kErrorEstructura;
    const std::size_t n = std::size_t(Byte(d, pos + 1)) << 8 | Byte(d, pos + 2);
    pos += 3;
    if (d.size() - pos < n) return kErrorEstructura;
    if (r.items.size() == static_cast<std::size_t>(kMaxFirmantesXades)) {
      detalle = qz::texto::FormatoC("más de %d firmantes", kMaxFirmantesXades);
      return kErrorExceso;
    }
    if (n > kMaxDN) {
      detalle = qz::texto::FormatoC("firmante de %zu bytes, máximo %zu", n, kMaxDN);
      return kErrorExceso;
    }
    r.items.push_back(d.substr(pos, n));
    pos += n;
  }
  return nullptr;
}

// A text as the C runtime would print it: up to its first NUL.
std::string_view HastaNul(const std::string& s) { return std::string_view(s.c_str()); }

int Falla(char* mensaje, const std::string& texto) {
  qz::firmaxml::PonMensaje(mensaje, texto);
  return 0;
}

}  // namespace

std::string SalidaPeticionXades(const t_PeticionXades& peticion) {
  const std::string salida(Texto(peticion.szSalida));
  if (salida.empty()) return {};
  const bool conBarra = salida.back() == '/';
  const std::string nombreFirma = NombreFirma(peticion, conBarra);
  std::string completa = conBarra ? salida + nombreFirma : salida + "/" + nombreFirma;
  if (completa.size() >= sizeof peticion.szSalida) return {};
  return completa;
}

int LLamaAXades(t_PeticionXades* peticion, t_ServidorXades servidor, SignerList* firmantes, char* mensaje,
                int* estado) {
  if (firmantes != nullptr) firmantes->iNumFirmantes = 0;
  if (estado != nullptr) *estado = 0;
  if (peticion->iNumFirmantes < 0 || peticion->iNumFirmantes > kMaxFirmantesXades ||
      (peticion->iNumFirmantes > 0 && peticion->pFirmantes == nullptr))
    return Falla(mensaje, kErrorFirmantes);

  // The output location becomes the signature file's full name.
  const std::string salida(Texto(peticion->szSalida));
  const std::string nombreFirma = NombreFirma(*peticion, !salida.empty() && salida.back() == '/');
  if (!salida.empty()) {
    const std::string completa = SalidaPeticionXades(*peticion);
    if (completa.empty()) return Falla(mensaje, kErrorSalida);
    PonTexto(peticion->szSalida, completa);
  }
  const std::string trama = CodificaPeticion(*peticion);

  Conexion conexion;
  if (!conexion.Abierta()) return Falla(mensaje, kErrorSocket);
  const std::string ip(Texto(servidor.szDireccion));
  if (!conexion.Conecta(servidor, LeeEspera("TiempoConexionXades", kEsperaConexionMs)))
    return Falla(mensaje, qz::texto::FormatoC(kErrorConexion, ip.c_str(), int(servidor.iPuerto)));
  // Whoever answers must be this installation's service before it learns
  // anything of the request: when the service is not running, any account
  // of the machine could listen on its port and answer for it.
  const std::optional<uid_t> dueno = qz::conexionlocal::DuenoDelServidor(conexion.Descriptor());
  if (!dueno || !qz::conexionlocal::ServidorAdmitido(*dueno))
    return Falla(mensaje, qz::texto::FormatoC(kErrorConexion, ip.c_str(), int(servidor.iPuerto)) + ": " +
                              qz::conexionlocal::TextoRechazo(dueno, servidor.iPuerto));
  const auto limite = Reloj::now() + std::chrono::milliseconds(LeeEspera("TiempoRespuestaXades", kEsperaRespuestaMs));
  const bool enviada = conexion.Envia(trama, limite) == trama.size();
  // A service that refuses the caller answers at once and closes, maybe
  // before the whole request went out: its answer is still read.
  const std::string datos = conexion.Recibe(kMaxRespuesta + 4, limite);

  Respuesta r;
  std::string detalle;
  const char* error = Decodifica(datos, r, detalle);
  if (!enviada && (error != nullptr || r.estado == 0)) return Falla(mensaje, kErrorEnvio);
  if (error != nullptr)
    return Falla(mensaje, detalle.empty() ? std::string(error) : qz::texto::FormatoC(error, detalle.c_str()));

  if (estado != nullptr) *estado = r.estado;
  if (firmantes != nullptr) {
    for (std::size_t i = 0; i < r.items.size(); ++i) PonTexto(firmantes->szDN[i], r.items[i]);
    firmantes->iNumFirmantes = static_cast<std::int32_t>(r.items.size());
  }
  const std::string_view texto = HastaNul(r.mensaje);
  if (!r.mensaje.empty()) qz::firmaxml::PonMensaje(mensaje, texto);
  if (r.estado == 0) return 1;

  // The message fills its announced width (a NUL inside it ends the text and
  // blanks pad it out), then one line per item.
  std::string control = qz::firmaxml::EstadoControl(r.estado);
  if (r.mensaje.empty()) control += '\n';
  else control += std::string(texto) + std::string(r.mensaje.size() - texto.size(), ' ');
  for (const std::string& item : r.items) {
    control += '\n';
    control += HastaNul(item);
  }
  const bool verificacion = peticion->iOperacion != kOperacionFirma;
  const std::string ruta = verificacion ? qz::firmaxml::RutaControl(Texto(peticion->szDirControl),
                                                                    qz::ficheros::NombreDeRuta(Texto(peticion->szFichero)),
                                                                    Texto(peticion->szMarca))
                                        : qz::firmaxml::RutaControl(Texto(peticion->szDirControl), nombreFirma, "");
  if (!qz::firmaxml::EscribeControl(ruta, control))
    qz::firmaxml::PonMensaje(mensaje, qz::texto::FormatoC(kErrorControl, ruta.c_str()));
  return 1;
}
