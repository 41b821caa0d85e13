#include "tests/tools/ServicioFirmaXml/entorno_xades.h"

#include <stdlib.h>

#include <stdexcept>

#include <gtest/gtest.h>

#include "core/profiles/RegistrosPerfiles.h"
#include "crypto/QuillexKR.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "tests/support/pki.h"
#include "tools/ServicioFirmaXml/FirmaXades.h"
#include "tools/ServicioFirmaXml/Servicio.h"

namespace qz::prueba {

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

EntornoXades::EntornoXades() {
  if (const char* a = std::getenv("QUILLEXQZ_CERTSTORE")) almacenAnterior_ = a;
  ::setenv("QUILLEXQZ_CERTSTORE", PkiCompartida().c_str(), 1);
  const std::string xades = instalacion_.Instalacion() + "/XAdES";
  qz::proceso::OpcionesEjecucion op;
  const auto r = qz::proceso::EjecutaArgv({"/bin/cp", "-r", DirectorioFuentes() + "/packaging/XAdES", xades}, op);
  if (!r.iniciado || r.codigo != 0) throw std::runtime_error("cannot copy the XAdES folder");
  qz::servicioxml::PonDirectorioXades(xades);
  if (!qz::servicioxml::InicializaXmlSec()) throw std::runtime_error("xmlsec");
  qz::servicioxml::ServidorFirmaXml::Opciones o;
  o.puerto = 0;
  o.esperaMs = 2000;
  std::string motivo;
  if (!servidor_.Inicia(o, &motivo)) throw std::runtime_error(motivo);
  ConfiguraPuerto(servidor_.Puerto());
}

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
