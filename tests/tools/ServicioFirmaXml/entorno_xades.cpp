/*
 * Prepares and runs the XML-signature service inside the test process and gives tests two ways to
 * address it. EntornoXades sets the certificate store variable, copies the XAdES folder into a
 * temporary installation, starts the service and then writes the port it obtained into the
 * properties file. PeticionPrueba fills a request for the client library, while Trama, Intercambia
 * and LeeRespuesta build, exchange and split raw frames without it. The store variable belongs to
 * the whole process, so the destructor puts back the value found at construction.
 */
#include "tests/tools/ServicioFirmaXml/entorno_xades.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include <gtest/gtest.h>

#include "core/profiles/RegistrosPerfiles.h"
#include "crypto/QuillexKR.h"
#include "platform/ficheros.h"
#include "platform/conexionlocal.h"
#include "platform/proceso.h"
#include "tests/support/servicio_xades_falso.h"
#include "tests/support/pki.h"
#include "tools/ServicioFirmaXml/FirmaXades.h"
#include "tools/ServicioFirmaXml/Servicio.h"

namespace qz::prueba {

// The record starts zeroed and carries no signer; LlamaXades adds one when it is given a DN.
// Operation and kind are narrowed to one byte, so only 0 to 255 pass unchanged.
t_PeticionXades PeticionPrueba(int operacion, int tipo, const std::string& fichero, const std::string& segundo,
                              const std::string& salida, const std::string& dirControl) {
  t_PeticionXades p{};
  p.iOperacion = static_cast<std::uint8_t>(operacion);
  p.iTipoFirma = static_cast<std::uint8_t>(tipo);
  p.iCabecera2 = 1;
  p.iCabecera4 = 1;
  qz::perfiles::PonTexto(p.szFichero, fichero);
  qz::perfiles::PonTexto(p.szSegundo, segundo);
  qz::perfiles::PonTexto(p.szSalida, salida);
  qz::perfiles::PonTexto(p.szDirControl, dirControl);
  return p;
}

namespace {

// Waits until the service has taken the connection (its end has an owner
// process) and checked its caller: a client that half-closes before that
// check has left, and is refused as such.
void EsperaAceptada(int fd) {
  sockaddr_in local{}, remoto{};
  socklen_t a = sizeof local, b = sizeof remoto;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &a) != 0 ||
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&remoto), &b) != 0)
    return;
  // Up to 1000 tries with 2 ms between them, about two seconds of sleeping, after which it carries
  // on anyway. The final 100 ms leave time for the caller check, which the socket lookup does not
  // show.
  for (int i = 0; i < 1000; ++i) {
    // The addresses are swapped because the socket sought is the service's end, whose local
    // address is our remote one. Inode 0 means that no process owns it yet.
    const auto s = qz::conexionlocal::BuscaSocket(remoto, local);
    if (s && s->inodo != 0) break;
    ::usleep(2000);
  }
  ::usleep(100000);
}

}  // namespace

// The body is 17 fixed bytes (6 listed and 11 zeros) followed by tagged items, each a tag, a
// length and the text. The path "/a" thus gives tag 1, length 2 and two bytes. Item 1 is written
// even when empty; the others are left out.
std::string Trama(int operacion, int tipo, const std::string& fichero, const std::string& segundo,
                  const std::string& salida, const std::string& plantilla, const std::string& dn) {
  auto item = [](int tag, const std::string& t) { return std::string(1, char(tag)) + U16Xades(t.size()) + t; };
  std::string c = std::string{char(operacion), char(tipo), 1, 0, 1, 0} + std::string(11, '\0') + item(1, fichero);
  if (!segundo.empty()) c += item(2, segundo);
  if (!salida.empty()) c += item(3, salida);
  if (!plantilla.empty()) c += item(5, plantilla);
  // The signer's item does not go through the lambda because it has two lengths: a first text of
  // length 0, then the DN's length and the DN.
  if (!dn.empty()) c += std::string(1, '\x06') + U16Xades(0) + U16Xades(dn.size()) + dn;
  return TramaXades(c);
}

std::string Intercambia(std::uint16_t puerto, const std::string& bytes, bool cierraEscritura) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_port = htons(puerto);
  dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) {
    ::close(fd);
    return "sin conexión";
  }
  // MSG_NOSIGNAL keeps a connection already closed by the service from killing the test process
  // with SIGPIPE. The result is dropped on purpose, since the reply is what gets judged.
  if (!bytes.empty()) (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (cierraEscritura) {
    EsperaAceptada(fd);
    ::shutdown(fd, SHUT_WR);
  }
  std::string r;
  char buf[4096];
  // A reply may arrive in pieces, so reading goes on until the service closes, an error occurs or
  // 10 seconds pass in silence. That limit applies to each wait, and whatever had arrived is
  // returned.
  for (;;) {
    pollfd pf{fd, POLLIN, 0};
    if (::poll(&pf, 1, 10000) <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    r.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return r;
}

// The status is byte 4, the text length byte 7, and the text starts at byte 8: a 2 and a 5 there
// give status 2 and five characters. The unsigned casts keep bytes from 128 up from turning
// negative. Under 8 bytes, the result is -1 with the raw bytes.
std::pair<int, std::string> LeeRespuesta(const std::string& r) {
  if (r.size() < 8) return {-1, r};
  const std::size_t n = static_cast<unsigned char>(r[7]);
  return {static_cast<unsigned char>(r[4]), r.substr(8, n)};
}

EntornoXades::EntornoXades() {
  // Copied at once, because setenv may invalidate the pointer from getenv. The optional tells a
  // variable that was unset from one that was empty.
  if (const char* a = std::getenv("QUILLEXQZ_CERTSTORE")) almacenAnterior_ = a;
  ::setenv("QUILLEXQZ_CERTSTORE", PkiCompartida().c_str(), 1);
  const std::string xades = instalacion_.Instalacion() + "/XAdES";
  qz::proceso::OpcionesEjecucion op;
  const auto r = qz::proceso::EjecutaArgv({"/bin/cp", "-r", DirectorioFuentes() + "/packaging/XAdES", xades}, op);
  if (!r.iniciado || r.codigo != 0) throw std::runtime_error("cannot copy the XAdES folder");
  qz::servicioxml::PonDirectorioXades(xades);
  if (!qz::servicioxml::InicializaXmlSec()) throw std::runtime_error("xmlsec");
  qz::servicioxml::ServidorFirmaXml::Opciones o;
  // Port 0 lets the system pick a free one, known only after Inicia; hence ConfiguraPuerto comes
  // last.
  o.puerto = 0;
  o.esperaMs = 2000;
  // A slow client (a byte now and then) is held for the whole wait, and
  // the service's own user may have a few rounds of 64 of them open at
  // once (the last round's not yet seen closed): the tests hold the
  // receiving slots with them.
  o.lecturaMs = o.esperaMs;
  o.recibiendo = 256;
  std::string motivo;
  if (!servidor_.Inicia(o, &motivo)) throw std::runtime_error(motivo);
  ConfiguraPuerto(servidor_.Puerto());
}

// The service stops first, so it is no longer running when the environment changes under it.
EntornoXades::~EntornoXades() {
  servidor_.Para();
  if (almacenAnterior_) ::setenv("QUILLEXQZ_CERTSTORE", almacenAnterior_->c_str(), 1);
  else ::unsetenv("QUILLEXQZ_CERTSTORE");
}

void EntornoXades::ConfiguraPuerto(std::uint16_t puerto) const {
  instalacion_.Escribe(instalacion_.Instalacion() + "/XAdES/conf/xades.properties",
                       "ipQuillexXades=127.0.0.1\npuertoQuillexXades=" + std::to_string(puerto) + "\n#TrustStore\n");
}

std::string EntornoXades::Pki(const std::string& relativa) { return PkiCompartida() + "/" + relativa; }

std::string EntornoXades::Plantilla(const std::string& nombre) const {
  return instalacion_.Instalacion() + "/XAdES/plantillas/" + nombre;
}

// The id-attr options name the elements whose Id attribute is an identifier; without them xmlsec1
// could not resolve references to those elements. A nonzero exit already fails the test here, so
// this suits only signatures expected to verify.
int EntornoXades::VerificaConXmlsec1(const std::string& fichero, const std::string& directorio) {
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  op.directorio = directorio;
  const auto r = qz::proceso::EjecutaArgv(
      {"xmlsec1", "--verify", "--trusted-pem", Pki("ROOT/raiz.pem"), "--untrusted-pem", Pki("CA/intermedia.pem"),
       "--id-attr:Id", "urn:quillexqz:xades:1:Documento", "--id-attr:Id",
       "http://uri.etsi.org/01903/v1.3.2#:SignedProperties", fichero},
      op);
  EXPECT_TRUE(r.iniciado) << r.textoError;
  if (r.codigo != 0) ADD_FAILURE() << r.salida;
  return r.iniciado ? r.codigo : -1;
}

// Returns an empty string when the certificate or its data cannot be obtained. The rows are
// released only if they were filled, the identifier on either path, which is why it starts zeroed.
std::string EntornoXades::DN(const std::string& nombre) {
  KR_CERT_ID id{};
  const std::string busqueda = "FILE:" + Pki("MY/" + nombre + ".pem");
  std::string r;
  t_PropiedadCertificado* filas = nullptr;
  if (ObtenerCertID(busqueda.c_str(), &id, 1) == 1 && ObtenerDatosCertID(&id, &filas) > 0) {
    r = filas[0].valor;
    LiberarPROP(filas);
  }
  LiberarIdentificador(&id);
  return r;
}

}  // namespace qz::prueba
