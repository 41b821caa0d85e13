// A temporary installation with our XML-signature service running in the
// test process: the installation's XAdES folder (templates, policy, and
// "xades.properties" naming the service's port), the shared test PKI as the
// certificate stores, and the signers' DNs as the profiles hold them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/profiles/RegistrosPerfiles.h"
#include "crypto/firmaxml/FirmaXml.h"
#include "tests/support/instalacion.h"
#include "tools/ServicioFirmaXml/Servidor.h"

namespace qz::prueba {

// A request of the client library as ConsolaFirmas fills it.
t_PeticionXades PeticionPrueba(int operacion, int tipo, const std::string& fichero, const std::string& segundo,
                              const std::string& salida, const std::string& dirControl);

// One request through the client library to the service at `puerto` on
// loopback, for the signer `dn` when it is not empty: the library's result
// and message.
struct LlamadaXades {
  int resultado = -1;
  std::string mensaje;
};
// (Inline: the programs that include this header without the client
// library never call it.)
inline LlamadaXades LlamaXades(t_PeticionXades p, const std::string& dn, std::uint16_t puerto) {
  t_FirmanteXades f{};
  if (!dn.empty()) {
    qz::perfiles::PonTexto(f.szDNFirmante, dn);
    p.iNumFirmantes = 1;
    p.pFirmantes = &f;
  }
  t_ServidorXades s{};
  qz::perfiles::PonTexto(s.szDireccion, "127.0.0.1");
  s.iPuerto = puerto;
  auto lista = std::make_unique<SignerList>();
  char mensaje[kTamMensajeXades] = {};
  LlamadaXades r;
  r.resultado = LLamaAXades(&p, s, lista.get(), mensaje);
  r.mensaje = mensaje;
  return r;
}

// --- Raw frames, as anyone on the machine can send them -----------------------

// A request frame: operation, kind, the paths, and one signer.
std::string Trama(int operacion, int tipo, const std::string& fichero, const std::string& segundo,
                  const std::string& salida, const std::string& plantilla = "", const std::string& dn = "");
// One exchange as a raw client: sends the bytes and reads until the service
// closes. cierraEscritura: the client then half-closes (once the service
// has taken the connection), ending what it sends.
std::string Intercambia(std::uint16_t puerto, const std::string& bytes, bool cierraEscritura = false);
// The status and text of a reply frame.
std::pair<int, std::string> LeeRespuesta(const std::string& r);

class EntornoXades {
 public:
  EntornoXades();
  ~EntornoXades();
  EntornoXades(const EntornoXades&) = delete;
  EntornoXades& operator=(const EntornoXades&) = delete;

  const InstalacionTemporal& Instalacion() const { return instalacion_; }
  std::uint16_t Puerto() const { return servidor_.Puerto(); }
  // "xades.properties" pointing at a port (the running service by default).
  void ConfiguraPuerto(std::uint16_t puerto) const;
  // The subject DN of a user of the test PKI (MY/<nombre>.pem), as the
  // service returns it and the profiles store it.
  static std::string DN(const std::string& nombre);
  // The path of a file of the test PKI.
  static std::string Pki(const std::string& relativa);
  std::string Plantilla(const std::string& nombre) const;
  // xmlsec1 --verify of a signature file (the signer's chain from the test
  // PKI), run in `directorio`; its exit code (its output fails the test).
  static int VerificaConXmlsec1(const std::string& fichero, const std::string& directorio);

 private:
  InstalacionTemporal instalacion_;
  std::optional<std::string> almacenAnterior_;
  qz::servicioxml::ServidorFirmaXml servidor_;
};

}  // namespace qz::prueba
