// Our XML-signature service driven through the client library and raw
// frames: every signature kind signed, co-signed, verified and checked by
// xmlsec1; countersignatures; what it refuses to sign or to accept as a
// signature; and malformed or slow requests.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/profiles/PerfilesQZ.h"
#include "crypto/firmaxml/FirmaXml.h"
#include "platform/conexionlocal.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/registry.h"
#include "platform/texto.h"
#include "tests/core/profiles/perfiles_prueba.h"
#include "tests/support/cuerpos.h"
#include "tests/support/proceso_fondo.h"
#include "tests/support/programas.h"
#include "tests/support/red.h"
#include "tests/support/servicio_xades_falso.h"
#include "tests/tools/ServicioFirmaXml/entorno_xades.h"
#include "tools/ServicioFirmaXml/FirmaXades.h"
#include "tools/ServicioFirmaXml/Protocolo.h"
#include "tools/ServicioFirmaXml/Servicio.h"
#include "tools/ServicioFirmaXml/Servidor.h"

using namespace qz::prueba;
using qz::perfiles::PonTexto;

namespace {

const std::string kDatos = "01ORD Pago de nóminas marzo\r\n99ORD 0000012345\r\n";

struct Resultado {
  int llamada = -1;
  std::string mensaje;
  std::vector<std::string> dns;
};

class ServicioXades : public ::testing::Test {
 protected:
  void SetUp() override {
    datos_ = e_.Instalacion().Trabajo() + "/datos";
    firmas_ = e_.Instalacion().Trabajo() + "/firmas";
    control_ = datos_ + "/TMP.XD";
    qz::ficheros::CreaDirectorios(control_);
    qz::ficheros::CreaDirectorios(firmas_);
    e_.Instalacion().Escribe(Dato("factura.txt"), kDatos);
    // The service reads and writes only in the applications' directories.
    t_Aplicacion a = Aplicacion("SERVICIO", 3, "XADES_ENVELOPED");
    PonTexto(a.szDirDatos, datos_);
    PonTexto(a.szDirFirmas, firmas_);
    CPerfilesQZ perfiles;
    ASSERT_EQ(perfiles.InsertarAplicacion(&a, true), 1);
  }

  std::string Dato(const std::string& n) const { return datos_ + "/" + n; }
  std::string Firma(const std::string& n) const { return firmas_ + "/" + n; }

  t_PeticionXades Peticion(int operacion, int tipo, const std::string& fichero, const std::string& segundo,
                           const std::string& salida) {
    return PeticionPrueba(operacion, tipo, fichero, segundo, salida, control_);
  }

  // One request through the client library, to the service of the
  // installation or to the one at `puerto`.
  Resultado Llama(t_PeticionXades p, const t_FirmanteXades* firmante = nullptr, std::uint16_t puerto = 0) {
    t_FirmanteXades f{};
    if (firmante) {
      f = *firmante;
      p.iNumFirmantes = 1;
      p.pFirmantes = &f;
    }
    t_ServidorXades s{};
    PonTexto(s.szDireccion, "127.0.0.1");
    s.iPuerto = puerto != 0 ? puerto : e_.Puerto();
    auto lista = std::make_unique<SignerList>();
    char mensaje[kTamMensajeXades] = {};
    Resultado r;
    r.llamada = LLamaAXades(&p, s, lista.get(), mensaje);
    r.mensaje = mensaje;
    for (int i = 0; i < lista->iNumFirmantes; ++i) r.dns.emplace_back(lista->szDN[i]);
    return r;
  }

  // Signs the data file (or adds a signature to `existente`) as `quien`.
  Resultado Firma(int tipo, const std::string& quien, const std::string& existente = "",
                  const std::string& contrafirma = "", const std::string& dato = "factura.txt") {
    t_FirmanteXades f{};
    PonTexto(f.szDNFirmante, quien.find('=') == std::string::npos ? EntornoXades::DN(quien) : quien);
    PonTexto(f.szDNContrafirma, contrafirma);
    PonTexto(f.szCiudad, "Málaga");
    PonTexto(f.szPais, "ES");
    PonTexto(f.szRolFirmante, "Apoderado");
    PonTexto(f.szCompromiso, "Aprobado");
    return Llama(Peticion(0, tipo, Dato(dato), existente, firmas_), &f);
  }

  std::string Sufijo(int tipo) const { return tipo == 6 || tipo == 7 ? ".p7b" : ".xsig"; }

  // Verifies the signature file of factura.txt; the data go to `salida`
  // for the kinds that carry them.
  Resultado Verifica(int tipo, const std::string& salida = "") {
    const bool aparte = tipo == 1 || tipo == 2 || tipo == 4 || tipo == 7 || tipo == 8;
    return Llama(Peticion(1, tipo, Firma("factura.txt" + Sufijo(tipo)), aparte ? Dato("factura.txt") : "", salida));
  }

  EntornoXades e_;
  std::string datos_, firmas_, control_;
};

class TiposFirma : public ServicioXades, public ::testing::WithParamInterface<int> {};

TEST_P(TiposFirma, FirmaCofirmaYVerificaEnCadaTipo) {
  const int tipo = GetParam();
  const bool conDatos = tipo == 0 || tipo == 3 || tipo == 5 || tipo == 6;
  Resultado r = Firma(tipo, "ana");
  ASSERT_EQ(r.llamada, 1);
  ASSERT_EQ(r.mensaje, "");
  const std::string firma = Firma("factura.txt" + Sufijo(tipo));
  ASSERT_TRUE(qz::ficheros::EsFichero(firma));

  r = Verifica(tipo, conDatos ? control_ : "");
  EXPECT_EQ(r.mensaje, "");
  EXPECT_EQ(r.dns, std::vector<std::string>{EntornoXades::DN("ana")});
  if (conDatos) {
    EXPECT_EQ(e_.Instalacion().Lee(control_ + "/factura.txt"), kDatos);
  }

  // A second signer over the same document.
  r = Firma(tipo, "luis", firma);
  ASSERT_EQ(r.mensaje, "") << tipo;
  r = Verifica(tipo);
  EXPECT_EQ(r.mensaje, "");
  EXPECT_EQ(r.dns, (std::vector<std::string>{EntornoXades::DN("ana"), EntornoXades::DN("luis")}));
  if (tipo != 6 && tipo != 7) {
    EXPECT_EQ(EntornoXades::VerificaConXmlsec1(firma, datos_), 0);
    EXPECT_NE(e_.Instalacion().Lee(firma).find(qz::texto::Cp1252AUtf8("<xades:City>Málaga</xades:City>")), std::string::npos);
  }

  // Changed data: the data file of the kinds that keep it apart, the copy
  // inside the signature for the others.
  if (conDatos && tipo != 6) {
    // One base64 character of the document changed ("MDFPUkQg" is "01ORD ").
    std::string xml = e_.Instalacion().Lee(firma);
    const std::size_t pos = xml.find("MDFPUkQg");
    ASSERT_NE(pos, std::string::npos);
    xml[pos + 8] = xml[pos + 8] == 'A' ? 'B' : 'A';
    e_.Instalacion().Escribe(firma, xml);
  } else if (tipo == 6) {
    std::string der = e_.Instalacion().Lee(firma);
    const std::size_t pos = der.find("Pago de");
    ASSERT_NE(pos, std::string::npos);
    der[pos] = 'p';
    e_.Instalacion().Escribe(firma, der);
  } else {
    e_.Instalacion().Escribe(Dato("factura.txt"), kDatos + "X");
  }
  r = Verifica(tipo);
  EXPECT_EQ(r.llamada, 1);
  EXPECT_EQ(r.mensaje.rfind("Error: ", 0), 0u) << r.mensaje;
  EXPECT_TRUE(qz::ficheros::EsFichero(control_ + "/factura.txt" + Sufijo(tipo) + ".ctrl"));
}

INSTANTIATE_TEST_SUITE_P(Servicio, TiposFirma, ::testing::Values(0, 1, 2, 3, 4, 5, 6, 8));

TEST_F(ServicioXades, ContrafirmaLaFirmaDeUnFirmante) {
  ASSERT_EQ(Firma(5, "ana").mensaje, "");
  const std::string firma = Firma("factura.txt.xsig");
  Resultado r = Firma(5, "luis", firma, EntornoXades::DN("ana"));
  ASSERT_EQ(r.mensaje, "");
  const std::string xml = e_.Instalacion().Lee(firma);
  EXPECT_NE(xml.find("<xades:CounterSignature>"), std::string::npos);
  r = Verifica(5);
  EXPECT_EQ(r.mensaje, "");
  EXPECT_EQ(r.dns, (std::vector<std::string>{EntornoXades::DN("ana"), EntornoXades::DN("luis")}));

  r = Firma(5, "marta", firma, EntornoXades::DN("caducado"));
  EXPECT_NE(r.mensaje.find("que contrafirmar"), std::string::npos) << r.mensaje;
}

// A further signature over a file that carries its data is only made over
// that same data: a data file changed since, in any way, is refused.
TEST_F(ServicioXades, NoCofirmaSiElFicheroDeDatosYaNoEsElFirmado) {
  ASSERT_EQ(Firma(3, "ana").mensaje, "");
  const std::string firma = Firma("factura.txt.xsig");
  const std::string antes = e_.Instalacion().Lee(firma);
  std::string cambiado = kDatos;
  cambiado[10] = 'X';
  for (const std::string& datos : {kDatos + "X", kDatos.substr(0, kDatos.size() - 1), cambiado, std::string()}) {
    e_.Instalacion().Escribe(Dato("factura.txt"), datos);
    const Resultado r = Firma(3, "luis", firma);
    EXPECT_NE(r.mensaje.find("no coincide con el documento firmado"), std::string::npos) << datos << ": " << r.mensaje;
    EXPECT_EQ(e_.Instalacion().Lee(firma), antes);
  }
  e_.Instalacion().Escribe(Dato("factura.txt"), kDatos);
  EXPECT_EQ(Firma(3, "luis", firma).mensaje, "");
}

TEST_F(ServicioXades, RechazaFirmarSinCertificadoValidoOSinDatos) {
  const struct {
    std::string quien, dato, esperado;
  } casos[] = {
      {"CN=Nadie, O=Empresa, C=ES", "factura.txt", "no se encuentra el certificado"},
      {"cifrada", "factura.txt", "clave privada"},
      {"caducado", "factura.txt", "caducado"},
      {"ana", "no-existe.txt", "no se puede leer"},
  };
  for (const auto& c : casos) {
    const Resultado r = Firma(0, c.quien, "", "", c.dato);
    EXPECT_EQ(r.llamada, 1);
    EXPECT_NE(r.mensaje.find(c.esperado), std::string::npos) << c.quien << ": " << r.mensaje;
  }
  EXPECT_FALSE(qz::ficheros::Existe(Firma("factura.txt.xsig")));
}

// Signature files the verification must refuse, whatever their signatures.
TEST_F(ServicioXades, RechazaFirmasQueNoCubrenElDocumentoOQueLeenFuera) {
  ASSERT_EQ(Firma(0, "ana").mensaje, "");
  const std::string firma = Firma("factura.txt.xsig");
  const std::string bueno = e_.Instalacion().Lee(firma);
  auto reemplaza = [](std::string s, const std::string& de, const std::string& a) {
    const std::size_t p = s.find(de);
    if (p != std::string::npos) s.replace(p, de.size(), a);
    return s;
  };
  const std::size_t raiz = bueno.find("<qzx:Firmas");
  const struct {
    const char* caso;
    std::string contenido;
    const char* esperado;
  } casos[] = {
      {"DTD", bueno.substr(0, raiz) + "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" + bueno.substr(raiz),
       "DTD"},
      // A second document element placed first: the signature still covers
      // the old one, but the data would be read from the new one.
      {"otro documento",
       reemplaza(bueno, "<qzx:Documento ", "<qzx:Documento Id=\"Documento-0\">TUFMTw==</qzx:Documento><qzx:Documento "),
       "no firma el documento"},
      {"Id repetido", reemplaza(bueno, "Id=\"Documento-", "Id=\"Firma-0\"/><qzx:X Id=\"Firma-0\"/><qzx:Documento Id=\"Documento-"),
       "repetido"},
      {"sin firmas", "<a/>", "no contiene firmas"},
  };
  for (const auto& c : casos) {
    e_.Instalacion().Escribe(firma, c.contenido);
    const Resultado r = Verifica(0, control_);
    EXPECT_NE(r.mensaje.find(c.esperado), std::string::npos) << c.caso << ": " << r.mensaje;
    EXPECT_FALSE(qz::ficheros::Existe(control_ + "/factura.txt")) << c.caso;
  }
}

TEST_F(ServicioXades, LaPoliticaLimitaLosAlgoritmos) {
  ASSERT_EQ(Firma(3, "ana").mensaje, "");
  t_PeticionXades p = Peticion(1, 3, Firma("factura.txt.xsig"), "", "");
  PonTexto(p.szPlantilla, e_.Instalacion().Instalacion() + "/XAdES/politicas/politica-BES.xml");
  EXPECT_EQ(Llama(p).mensaje, "");
  const std::string estricta = e_.Instalacion().Instalacion() + "/XAdES/politicas/estricta.xml";
  e_.Instalacion().Escribe(estricta,
                           "<qzx:PoliticaFirma xmlns:qzx=\"urn:quillexqz:xades:1\">"
                           "<qzx:AlgoritmoFirma>http://www.w3.org/2001/04/xmldsig-more#rsa-sha512</qzx:AlgoritmoFirma>"
                           "<qzx:AlgoritmoHuella>http://www.w3.org/2001/04/xmlenc#sha512</qzx:AlgoritmoHuella>"
                           "</qzx:PoliticaFirma>");
  PonTexto(p.szPlantilla, estricta);
  EXPECT_NE(Llama(p).mensaje.find("algoritmo de firma no admitido"), std::string::npos);
}

// -comprueba answers for this installation's service only. With a registry
// file it can read, it asks at the address of the installation's
// xades.properties. Without one (missing, or no registry file), whatever
// listens where the defaults or a xades.properties beside it say may be
// another installation's service: it says the registry's line, then that it
// cannot tell, ends with 5 (neither "it runs", 0, nor "nobody listens", 1,
// on which a start script would start a service) and connects nowhere. A
// listener of the test's at that address shows whether it was asked.
TEST(ComprobacionServicio, WithoutAReadableRegistryItCannotTellAndAsksNobody) {
  const struct {
    const char* caso;
    std::optional<std::string> registro;  // written over the installation's; none: removed
    bool legible;
    mode_t modo = 0;  // given to the installation's registry file
  } casos[] = {
      {"a readable registry", std::nullopt, true},
      {"no registry file", std::nullopt, false},
      {"a file that is no registry", std::string("esto no es un registro\n"), false},
      {"a registry anybody may write", std::nullopt, false, 0666},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    InstalacionTemporal inst;
    if (c.registro) {
      inst.Escribe(inst.Registro(), *c.registro);
    } else if (c.modo != 0) {
      ASSERT_EQ(::chmod(inst.Registro().c_str(), c.modo), 0);
    } else if (!c.legible) {
      ASSERT_EQ(std::remove(inst.Registro().c_str()), 0);
    }
    std::uint16_t puerto = 0;
    const int escucha = EscuchaEnLoopback(puerto);
    ASSERT_GE(escucha, 0);
    // The installation's, and the one a program that finds no
    // installation reads in its current directory.
    const std::string propiedades = "ipQuillexXades=127.0.0.1\npuertoQuillexXades=" + std::to_string(puerto) + "\n";
    for (const std::string& d : {inst.Instalacion(), inst.Trabajo()})
      inst.Escribe(d + "/XAdES/conf/xades.properties", propiedades);

    const SalidaPrograma r = EjecutaConstruido("ServicioFirmaXml", {"-comprueba"}, inst.Trabajo());
    pollfd p{escucha, POLLIN, 0};
    const bool preguntado = ::poll(&p, 1, 0) == 1;
    ::close(escucha);
    if (c.legible) {
      EXPECT_EQ(r.codigo, 0) << r.texto;
      EXPECT_EQ(r.texto, "ServicioFirmaXml: el servicio responde en 127.0.0.1:" + std::to_string(puerto) + "\n");
      EXPECT_TRUE(preguntado);
      continue;
    }
    const std::string falta = qz::registro::FaltaFicheroRegistro();
    ASSERT_NE(falta, "");
    EXPECT_EQ(r.codigo, 5) << r.texto;
    EXPECT_EQ(r.texto, "ServicioFirmaXml: " + falta +
                           "\nServicioFirmaXml: no se puede saber si el servicio de firma XML de esta instalación "
                           "está en marcha: sin su fichero de registro no se sabe dónde escucha\n");
    EXPECT_FALSE(preguntado) << "it connected to what listens there";
    // Refused (not missing), the service itself does not start: it would
    // serve as the default account, at the default address.
    if (c.registro || c.modo != 0) {
      const SalidaPrograma servicio = EjecutaConstruido("ServicioFirmaXml", {"-p0"}, inst.Trabajo());
      EXPECT_EQ(servicio.codigo, 1) << servicio.texto;
      EXPECT_EQ(servicio.texto, "ServicioFirmaXml: " + falta +
                                    "\nServicioFirmaXml: no arranca: sin su fichero de registro no sabe con qué cuenta "
                                    "ni dónde servir\n");
    }
  }
}

// --- Frames -------------------------------------------------------------------

TEST(ProtocoloServicio, DecodificaLoQueEnviaElClienteYRechazaLoQueNoCuadra) {
  const std::string cabecera = std::string("\x01\x05\x01\x03\x01\x00", 6) + std::string(11, '\0');
  auto item = [](int tag, const std::string& t) { return std::string(1, char(tag)) + U16Xades(t.size()) + t; };
  const std::string buena = cabecera + item(1, "/f/a.xsig") + item(2, "/d/a") + item(5, "/p.xml") +
                            std::string(1, '\x06') + U16Xades(0) + U16Xades(3) + "CN=" + item(9, "Rol");
  std::string motivo;
  const auto p = qz::servicioxml::DecodificaPeticion(buena, &motivo);
  ASSERT_TRUE(p) << motivo;
  EXPECT_EQ(p->operacion, 1);
  EXPECT_EQ(p->tipo, 5);
  EXPECT_EQ(p->revocacion, 3);
  EXPECT_EQ(p->fichero, "/f/a.xsig");
  EXPECT_EQ(p->segundo, "/d/a");
  EXPECT_EQ(p->plantilla, "/p.xml");
  ASSERT_EQ(p->firmantes.size(), 1u);
  EXPECT_EQ(p->firmantes[0].dn, "CN=");
  EXPECT_EQ(p->firmantes[0].rol, "Rol");

  const struct {
    const char* caso;
    std::string cuerpo;
  } malas[] = {
      {"cabecera corta", cabecera.substr(0, 10)},
      {"operación", std::string(1, '\x07') + cabecera.substr(1) + item(1, "/f")},
      {"tipo", std::string("\x00\x09", 2) + cabecera.substr(2) + item(1, "/f")},
      {"sin fichero", cabecera},
      {"elemento desconocido", cabecera + item(1, "/f") + item(42, "x")},
      {"longitud más allá del final", cabecera + std::string(1, '\x01') + U16Xades(500) + "/f"},
      {"elemento repetido", cabecera + item(1, "/f") + item(1, "/g")},
      {"rol sin firmante", cabecera + item(1, "/f") + item(9, "Rol")},
      {"DN demasiado largo", cabecera + item(1, "/f") + std::string(1, '\x06') + U16Xades(0) + U16Xades(450) +
                                 std::string(450, 'a')},
      // Every text is a C string somewhere further on: cut at its NUL, it
      // would name another signer than the one asked for.
      {"DN con un carácter nulo", cabecera + item(1, "/f") + std::string(1, '\x06') + U16Xades(0) + U16Xades(5) +
                                      std::string("CN=a\0b", 5)},
      {"rol con un carácter nulo", cabecera + item(1, "/f") + std::string(1, '\x06') + U16Xades(0) + U16Xades(3) +
                                       "CN=" + item(9, std::string("R\0l", 3))},
      {"texto con un carácter nulo", cabecera + item(1, "/f") + item(4, std::string("a\0", 2))},
  };
  for (const auto& m : malas) EXPECT_FALSE(qz::servicioxml::DecodificaPeticion(m.cuerpo, &motivo)) << m.caso;
  EXPECT_FALSE(qz::servicioxml::DecodificaPeticion(malas[std::size(malas) - 1].cuerpo, &motivo));
  EXPECT_EQ(motivo, "la petición tiene un texto con un carácter nulo");
}

// A connection with raw bytes; the reply read until the service closes.
TEST_F(ServicioXades, UnaTramaMalFormadaRecibeUnEstadoDeErrorYElServicioSigue) {
  const struct {
    const char* caso;
    std::string bytes;
    bool cierra;
  } casos[] = {
      {"cuerpo sin sentido", TramaXades(std::string(40, '\xff')), true},
      {"longitud enorme", U32Xades(0x7fffffff) + "xx", true},
      {"cuerpo más corto que lo anunciado", U32Xades(100) + "abc", true},
      // Nothing more comes and the connection stays open: the time limit ends it.
      {"cliente que no termina", U32Xades(100) + "abc", false},
  };
  for (const auto& c : casos) {
    const std::string r = Intercambia(e_.Puerto(), c.bytes, c.cierra);
    ASSERT_GE(r.size(), 8u) << c.caso;
    EXPECT_EQ(r[4], qz::servicioxml::kEstadoPeticion) << c.caso;
    EXPECT_EQ(r.substr(8, 7), "Error: ") << c.caso;
  }
  EXPECT_EQ(Intercambia(e_.Puerto(), "", true), "") << "a connection closed at once gets nothing";
  // Still serving.
  EXPECT_EQ(Firma(3, "ana").mensaje, "");
}

// --- What an attacker on the same machine tries -------------------------------

// A document whose internal DTD nests entities ten deep, used in an
// attribute: a billion "x" once expanded, in 1 KB.
std::string EntidadesAnidadas() {
  std::string d = "<?xml version=\"1.0\"?>\n<!DOCTYPE a [\n<!ENTITY e0 \"xxxxxxxxxx\">\n";
  for (int i = 1; i <= 9; ++i) {
    d += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) d += "&e" + std::to_string(i - 1) + ";";
    d += "\">\n";
  }
  return d + "]>\n<a b=\"&e9;\"/>\n";
}

std::string Repite(const std::string& s, int veces) {
  std::string r;
  r.reserve(s.size() * static_cast<std::size_t>(veces));
  for (int i = 0; i < veces; ++i) r += s;
  return r;
}

std::string Utf16(const std::string& ascii) {
  std::string r = "\xff\xfe";
  for (char c : ascii) r += std::string{c, '\0'};
  return r;
}

TEST_F(ServicioXades, RechazaDocumentosHostilesSinLeerlosEnteros) {
  std::string utf16 = EntidadesAnidadas();
  utf16.replace(utf16.find("?>"), 0, " encoding=\"UTF-16\"");
  const struct {
    const char* caso;
    std::string contenido;
    const char* esperado;
  } casos[] = {
      {"DTD en UTF-16", Utf16(utf16), "DTD"},
      {"DTD en UTF-8", EntidadesAnidadas(), "DTD"},
      {"DTD tras un comentario", "<!-- x --><!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>", "DTD"},
      // The parser's large-document option lifts its depth limit: ours stays.
      {"anidamiento sin fin", Repite("<a>", 100000), "anida"},
  };
  for (const auto& c : casos) {
    e_.Instalacion().Escribe(Firma("factura.txt.xsig"), c.contenido);
    const auto inicio = std::chrono::steady_clock::now();
    const Resultado r = Verifica(0, control_);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5)) << c.caso;
    EXPECT_NE(r.mensaje.find(c.esperado), std::string::npos) << c.caso << ": " << r.mensaje;
    EXPECT_TRUE(r.dns.empty()) << c.caso;
  }
}

// A document small on disk that swells once parsed (a million empty
// elements take some forty times their bytes in nodes): its request's
// process passes its memory allowance, the request ends with an error reply
// and the service goes on serving. A sparse second file of a terabyte
// claims much and holds nothing: it lifts the allowance by what it holds.
TEST_F(ServicioXades, UnDocumentoQueSeHinchaAgotaLaMemoriaDeSuPeticionYElServicioSigue) {
  qz::servicioxml::ServidorFirmaXml servidor;
  qz::servicioxml::ServidorFirmaXml::Opciones o;
  o.puerto = 0;
  o.memoriaBase = 48u << 20;
  std::string motivo;
  ASSERT_TRUE(servidor.Inicia(o, &motivo)) << motivo;
  e_.Instalacion().Escribe(Firma("factura.txt.xsig"), "<a>" + Repite("<b/>", 1000000) + "</a>");
  e_.Instalacion().Escribe(Dato("hueco.txt"), "");
  ASSERT_EQ(::truncate(Dato("hueco.txt").c_str(), 1LL << 40), 0);
  const std::string conHueco = Trama(1, 3, Firma("factura.txt.xsig"), Dato("hueco.txt"), "");
  EXPECT_LT(qz::servicioxml::MemoriaPermitida(o, conHueco.substr(4)), std::uint64_t{128} << 20);
  for (const std::string& trama : {Trama(1, 3, Firma("factura.txt.xsig"), "", ""), conHueco}) {
    const auto [estado, texto] = LeeRespuesta(Intercambia(servidor.Puerto(), trama));
    EXPECT_EQ(estado, qz::servicioxml::kEstadoInterno);
    EXPECT_NE(texto.find("memoria"), std::string::npos) << texto;
  }

  // The same service signs and verifies a request that stays within.
  ::unlink(Firma("factura.txt.xsig").c_str());
  const std::string dn = EntornoXades::DN("ana");
  EXPECT_EQ(LeeRespuesta(Intercambia(servidor.Puerto(), Trama(0, 3, Dato("factura.txt"), "", Firma("factura.txt.xsig"), "", dn))),
            std::make_pair(0, std::string()));
  EXPECT_EQ(LeeRespuesta(Intercambia(servidor.Puerto(), Trama(1, 3, Firma("factura.txt.xsig"), "", ""))).first, 0);
  servidor.Para();
}

TEST_F(ServicioXades, SoloLeeFicherosNormalesDeLasAplicacionesYNuncaEscribeAtravesDeUnEnlace) {
  const std::string fuera = e_.Instalacion().Trabajo() + "/clave-de-otro.key";
  e_.Instalacion().Escribe(fuera, "-----BEGIN PRIVATE KEY-----\nsecreto\n");
  ASSERT_EQ(::symlink(fuera.c_str(), Dato("enlace.txt").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", Dato("cero.txt").c_str()), 0);
  ASSERT_EQ(::mkfifo(Dato("tuberia.txt").c_str(), 0600), 0);
  const std::string dn = EntornoXades::DN("ana");
  const std::string xades = e_.Instalacion().Instalacion() + "/XAdES/plantillas/";
  const std::string ajena = e_.Instalacion().Trabajo() + "/plantilla.xml";
  qz::ficheros::CopiaFichero(xades + "pln-envping-i-BES.xml", ajena, false);
  e_.Instalacion().Escribe(Firma("notas.txt"), "notas de otro");
  const struct {
    const char* caso;
    std::string trama;
    const char* esperado;
  } casos[] = {
      {"datos fuera de las aplicaciones", Trama(0, 6, fuera, "", Firma("clave-de-otro.key.p7b"), "", dn),
       "no está en los directorios"},
      {"enlace a datos de fuera", Trama(0, 6, Dato("enlace.txt"), "", Firma("enlace.txt.p7b"), "", dn),
       "no está en los directorios"},
      {"dispositivo", Trama(0, 3, Dato("cero.txt"), "", Firma("cero.txt.xsig"), "", dn), "no es un fichero normal"},
      {"dispositivo directo", Trama(0, 3, "/dev/zero", "", Firma("zero.xsig"), "", dn), "no es un fichero normal"},
      {"FIFO", Trama(0, 3, Dato("tuberia.txt"), "", Firma("tuberia.txt.xsig"), "", dn), "no es un fichero normal"},
      {"salida fuera de las aplicaciones", Trama(0, 3, Dato("factura.txt"), "", "/tmp/factura.txt.xsig", "", dn),
       "no está en los directorios"},
      {"salida con otro nombre", Trama(0, 3, Dato("factura.txt"), "", Firma("notas.txt"), "", dn),
       "no corresponde a la petición"},
      {"datos extraídos con otro nombre", Trama(1, 3, Firma("factura.txt.xsig"), "", Firma("notas.txt")),
       "no corresponde a la petición"},
      {"plantilla fuera de la carpeta XAdES", Trama(0, 3, Dato("factura.txt"), "", Firma("factura.txt.xsig"), ajena, dn),
       "carpeta XAdES"},
      {"política fuera de la carpeta XAdES", Trama(1, 3, Firma("factura.txt.xsig"), "", "", ajena), "carpeta XAdES"},
      // A path is cut at a NUL once it reaches the kernel: another name than
      // the one checked.
      {"salida con un carácter nulo",
       Trama(0, 3, Dato("factura.txt"), "", Firma("factura.txt.") + std::string(1, '\0') + "x.xsig", "", dn),
       "carácter nulo"},
      {"datos con un carácter nulo",
       Trama(0, 3, Dato("factura.txt") + std::string(1, '\0') + "x", "",
             Firma("factura.txt") + std::string(1, '\0') + "x.xsig", "", dn),
       "carácter nulo"},
      // Cut at its NUL, the DN would be ana's.
      {"DN con un carácter nulo",
       Trama(0, 3, Dato("otra.txt"), "", Firma("otra.txt.xsig"), "", dn + std::string(1, '\0') + ", CN=Otro"),
       "carácter nulo"},
  };
  ASSERT_EQ(Firma(3, "ana").mensaje, "");
  e_.Instalacion().Escribe(Dato("otra.txt"), kDatos);
  for (const auto& c : casos) {
    const auto [estado, texto] = LeeRespuesta(Intercambia(e_.Puerto(), c.trama));
    EXPECT_NE(estado, 0) << c.caso;
    EXPECT_NE(texto.find(c.esperado), std::string::npos) << c.caso << ": " << texto;
  }
  EXPECT_FALSE(qz::ficheros::Existe(Firma("clave-de-otro.key.p7b")));
  EXPECT_FALSE(qz::ficheros::Existe(Firma("factura.txt.")));
  EXPECT_FALSE(qz::ficheros::Existe(Firma("factura.txt")));
  EXPECT_FALSE(qz::ficheros::Existe("/tmp/factura.txt.xsig"));
  EXPECT_FALSE(qz::ficheros::Existe(Firma("otra.txt.xsig")));
  EXPECT_EQ(e_.Instalacion().Lee(Firma("notas.txt")), "notas de otro");

  // A link where the signature goes is not a signature file: refused, and
  // what it points at is left alone. A signature is the service user's alone.
  const std::string victima = e_.Instalacion().Trabajo() + "/victima.txt";
  e_.Instalacion().Escribe(victima, "intacto");
  ::unlink(Firma("factura.txt.xsig").c_str());
  ASSERT_EQ(::symlink(victima.c_str(), Firma("factura.txt.xsig").c_str()), 0);
  EXPECT_NE(Firma(3, "ana").mensaje.find("no es un fichero normal"), std::string::npos);
  EXPECT_EQ(e_.Instalacion().Lee(victima), "intacto");
  ::unlink(Firma("factura.txt.xsig").c_str());
  ASSERT_EQ(Firma(3, "ana").mensaje, "");
  struct stat st;
  ASSERT_EQ(::lstat(Firma("factura.txt.xsig").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(Firma(6, "ana").mensaje, "");
  ASSERT_EQ(::stat(Firma("factura.txt.p7b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Nothing of the service's own is left beside the signatures.
  if (DIR* d = ::opendir(firmas_.c_str())) {
    while (const dirent* e = ::readdir(d)) EXPECT_EQ(std::string(e->d_name).find(".qz"), std::string::npos) << e->d_name;
    ::closedir(d);
  }
}

// A link in a directory that others may write (a member of the group in an
// application's directory) is no file of the application, wherever it
// points, even to a file of the applications themselves: the request is
// refused and names the reason. A link in a directory that only root and
// the service's user may write is the operator's own layout, and is
// followed: an application's directory may itself be a link.
TEST_F(ServicioXades, UnEnlaceEnUnDirectorioQueOtrosEscribenNoSeSigueNiDentroDeLasAplicaciones) {
  const std::string compartido = Dato("compartido");
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(compartido));
  ASSERT_EQ(::chmod(compartido.c_str(), 01777), 0);
  ASSERT_EQ(::symlink(Dato("factura.txt").c_str(), (compartido + "/enlace.txt").c_str()), 0);
  ASSERT_EQ(::symlink(firmas_.c_str(), (compartido + "/firmas").c_str()), 0);
  const std::string dn = EntornoXades::DN("ana");
  const struct {
    const char* caso;
    std::string trama;
  } casos[] = {
      {"datos", Trama(0, 3, compartido + "/enlace.txt", "", Firma("enlace.txt.xsig"), "", dn)},
      {"un directorio del camino", Trama(0, 3, compartido + "/firmas/../datos/factura.txt", "", Firma("factura.txt.xsig"), "", dn)},
      {"salida", Trama(0, 3, Dato("factura.txt"), "", compartido + "/firmas/factura.txt.xsig", "", dn)},
  };
  for (const auto& c : casos) {
    const auto [estado, texto] = LeeRespuesta(Intercambia(e_.Puerto(), c.trama));
    EXPECT_NE(estado, 0) << c.caso;
    EXPECT_NE(texto.find("pasa por un enlace simbólico de un directorio que otros pueden escribir"), std::string::npos)
        << c.caso << ": " << texto;
  }
  EXPECT_FALSE(qz::ficheros::Existe(Firma("enlace.txt.xsig")));
  EXPECT_FALSE(qz::ficheros::Existe(Firma("factura.txt.xsig")));

  // The operator's layout: an application whose data directory is a link
  // in a directory of the service's user alone.
  const std::string operador = e_.Instalacion().Trabajo() + "/datos-operador";
  ASSERT_EQ(::symlink(datos_.c_str(), operador.c_str()), 0);
  t_Aplicacion a = Aplicacion("OPERADOR", 3, "XADES_ENVELOPED");
  PonTexto(a.szDirDatos, operador);
  PonTexto(a.szDirFirmas, firmas_);
  CPerfilesQZ perfiles;
  ASSERT_EQ(perfiles.InsertarAplicacion(&a, true), 1);
  const auto [estado, texto] =
      LeeRespuesta(Intercambia(e_.Puerto(), Trama(0, 3, operador + "/factura.txt", "", Firma("factura.txt.xsig"), "", dn)));
  EXPECT_EQ(estado, 0) << texto;
  EXPECT_TRUE(qz::ficheros::Existe(Firma("factura.txt.xsig")));
}

// A signature made anew never takes the place of a signature file that is
// there: the second signer's request that does not name it is refused and
// the file stays as it was; named as the existing file, the signature is
// added to it.
TEST_F(ServicioXades, UnaFirmaNuevaNoSustituyeLaQueYaHay) {
  ASSERT_EQ(Firma(3, "ana").mensaje, "");
  const std::string antes = e_.Instalacion().Lee(Firma("factura.txt.xsig"));
  const Resultado r = Firma(3, "luis");
  EXPECT_NE(r.mensaje.find("ya existe"), std::string::npos) << r.mensaje;
  EXPECT_EQ(e_.Instalacion().Lee(Firma("factura.txt.xsig")), antes);
  EXPECT_EQ(Firma(3, "luis", Firma("factura.txt.xsig")).mensaje, "");
  const Resultado v = Verifica(3);
  EXPECT_EQ(v.dns, (std::vector<std::string>{EntornoXades::DN("ana"), EntornoXades::DN("luis")}));
}

// A request of kind 3 through the client library by this process (run as
// another account): ARGS operation, file, output and control directories,
// the signer's DN (or empty) and the port. 0: served with no message; 3:
// refused as another's key; 1: another message; 2: not served.
QZ_CUERPO(LlamaComoOtro) {
  const LlamadaXades l =
      LlamaXades(PeticionPrueba(std::stoi(args.at(0)), 3, args.at(1), "", args.at(2), args.at(3)), args.at(4),
                 static_cast<std::uint16_t>(std::stoi(args.at(5))));
  if (l.resultado != 1) return 2;
  return l.mensaje.empty() ? 0 : l.mensaje.find("sólo el dueño de una clave") != std::string::npos ? 3 : 1;
}

// What another account of the machine gets: runs `trama` as user `uid` in a
// child process and gives the reply.
std::string ComoOtroUsuario(uid_t uid, std::uint16_t puerto, const std::string& trama) {
  int tubo[2];
  if (::pipe(tubo) != 0) return "pipe";
  // The service runs in this process's threads: the child makes system
  // calls only.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(tubo[0]);
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_port = htons(puerto);
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) ::_exit(3);
    (void)!::send(fd, trama.data(), trama.size(), MSG_NOSIGNAL);
    char buf[4096];
    for (;;) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      (void)!::write(tubo[1], buf, static_cast<std::size_t>(n));
    }
    ::_exit(0);
  }
  ::close(tubo[1]);
  std::string r;
  char buf[4096];
  for (ssize_t n; (n = ::read(tubo[0], buf, sizeof buf)) > 0;) r.append(buf, static_cast<std::size_t>(n));
  ::close(tubo[0]);
  ::waitpid(pid, nullptr, 0);
  return r;
}

TEST_F(ServicioXades, SoloAtiendeASuUsuarioOASuGrupo) {
  const passwd* nadie = ::getpwnam("nobody");
  ASSERT_NE(nadie, nullptr);
  const uid_t otro = nadie->pw_uid;
  const gid_t grupoOtro = nadie->pw_gid;
  const struct {
    uid_t quien, usuario;
    std::optional<gid_t> grupo;
    bool admitido;
  } casos[] = {
      {::geteuid(), ::geteuid(), std::nullopt, true},
      {otro, ::geteuid(), std::nullopt, false},
      {otro, ::geteuid(), grupoOtro, true},
      {otro, ::geteuid(), grupoOtro + 1, false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(qz::servicioxml::UsuarioAdmitido(c.quien, c.usuario, c.grupo), c.admitido) << c.quien << " " << c.admitido;

  if (::geteuid() != 0) GTEST_SKIP() << "another account can only be taken as root";
  const std::string dn = EntornoXades::DN("ana");
  const std::string trama = Trama(0, 3, Dato("factura.txt"), "", Firma("factura.txt.xsig"), "", dn);
  const auto [estado, texto] = LeeRespuesta(ComoOtroUsuario(otro, e_.Puerto(), trama));
  EXPECT_EQ(estado, qz::servicioxml::kEstadoPeticion);
  EXPECT_NE(texto.find("acceso denegado"), std::string::npos) << texto;
  EXPECT_FALSE(qz::ficheros::Existe(Firma("factura.txt.xsig")));

  // A service that names the other account's group lets it in.
  qz::servicioxml::ServidorFirmaXml conGrupo;
  qz::servicioxml::ServidorFirmaXml::Opciones o;
  o.puerto = 0;
  o.grupo = grupoOtro;
  std::string motivo;
  ASSERT_TRUE(conGrupo.Inicia(o, &motivo)) << motivo;
  const auto [estado2, texto2] = LeeRespuesta(ComoOtroUsuario(otro, conGrupo.Puerto(), TramaXades("x")));
  EXPECT_EQ(texto2.find("acceso denegado"), std::string::npos) << texto2;
  EXPECT_NE(texto2.find("mal formada"), std::string::npos) << texto2;
  // The signatures' and the control files' directories are the group's, as
  // an application's are, and the way to them is open.
  for (const std::string& d : {e_.Instalacion().Raiz(), e_.Instalacion().Trabajo(), datos_})
    ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
  for (const std::string& d : {firmas_, control_}) {
    ASSERT_EQ(::chown(d.c_str(), static_cast<uid_t>(-1), grupoOtro), 0);
    ASSERT_EQ(::chmod(d.c_str(), 02770), 0);
  }
  // The member verifies through the client library, which takes the
  // root-run service for the service; it may not sign with a key that is
  // not its own (ana's is root's here).
  t_FirmanteXades f{};
  PonTexto(f.szDNFirmante, dn);
  const Identidad miembro{otro, grupoOtro, {grupoOtro}};
  const auto comoMiembro = [&](int operacion, const std::string& fichero, const std::string& salida,
                               const std::string& firmante) {
    return EjecutaCuerpo(miembro, "LlamaComoOtro",
                         {std::to_string(operacion), fichero, salida, control_, firmante,
                          std::to_string(conGrupo.Puerto())});
  };
  EXPECT_EQ(comoMiembro(0, Dato("factura.txt"), firmas_, dn), 3);
  EXPECT_FALSE(qz::ficheros::Existe(Firma("factura.txt.xsig")));
  ASSERT_EQ(Llama(Peticion(0, 3, Dato("factura.txt"), "", firmas_), &f, conGrupo.Puerto()).mensaje, "");
  EXPECT_EQ(comoMiembro(1, Firma("factura.txt.xsig"), "", ""), 0);
  conGrupo.Para();
}

// A connection that sends a byte now and then.
int ClienteLento(std::uint16_t puerto) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_port = htons(puerto);
  dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) return -1;
  (void)!::send(fd, "\0", 1, MSG_NOSIGNAL);
  return fd;
}

// A caller that sends its request and closes at once leaves a socket the
// kernel keeps to finish the connection, with no owner any more (listed as
// root's): it is never taken for the service's own user. The service runs
// as root here, where that was the danger. Each round the service's
// receiving slots are held by slow clients of its own user while another
// account queues requests and closes them, so that every one of them is
// taken in only after its caller has gone; the machine is kept busy.
TEST_F(ServicioXades, UnClienteQueYaHaCerradoNoSeTomaPorElUsuarioDelServicio) {
  if (::geteuid() != 0) GTEST_SKIP() << "the service must run as root, and the caller as another account";
  const passwd* nadie = ::getpwnam("nobody");
  ASSERT_NE(nadie, nullptr);
  const std::string trama = Trama(0, 3, Dato("factura.txt"), "", Firma("factura.txt.xsig"), "", EntornoXades::DN("ana"));
  const auto tomada = [](int fd) {
    sockaddr_in local{}, remoto{};
    socklen_t a = sizeof local, b = sizeof remoto;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &a) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&remoto), &b) != 0)
      return false;
    const auto s = qz::conexionlocal::BuscaSocket(remoto, local);
    return s && s->inodo != 0;
  };

  std::vector<pid_t> ocupados;
  for (long i = 0; i < ::sysconf(_SC_NPROCESSORS_ONLN); ++i) {
    const pid_t p = ::fork();  // system calls only in the child
    if (p == 0) {
      // Busy, but behind every other test running beside this one.
      if (::nice(19) < 0) ::_exit(1);
      ::alarm(300);
      std::atomic<unsigned long> vueltas{0};
      for (;;) vueltas.fetch_add(1, std::memory_order_relaxed);
    }
    ocupados.push_back(p);
  }
  constexpr int kRondas = 40, kPorRonda = 60;  // within the listening queue
  int enviadas = 0;
  for (int ronda = 0; ronda < kRondas; ++ronda) {
    std::vector<int> lentos;
    for (int i = 0; i < 64; ++i) lentos.push_back(ClienteLento(e_.Puerto()));
    ASSERT_TRUE(EsperaHasta([&] {
      for (int fd : lentos)
        if (!tomada(fd)) return false;
      return true;
    })) << "the service holds the slow clients";
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    const pid_t atacante = ::fork();  // system calls only in the child
    if (atacante == 0) {
      if (::setgid(nadie->pw_gid) != 0 || ::setuid(nadie->pw_uid) != 0) ::_exit(2);
      sockaddr_in dir{};
      dir.sin_family = AF_INET;
      dir.sin_port = htons(e_.Puerto());
      dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      int n = 0;
      for (int i = 0; i < kPorRonda; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) == 0 &&
            ::send(fd, trama.data(), trama.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(trama.size()))
          ++n;
        ::close(fd);
      }
      (void)!::write(tubo[1], &n, sizeof n);
      ::_exit(0);
    }
    ::close(tubo[1]);
    int n = 0;
    if (::read(tubo[0], &n, sizeof n) == sizeof n) enviadas += n;
    ::close(tubo[0]);
    ::waitpid(atacante, nullptr, 0);
    for (int fd : lentos) ::close(fd);
  }
  // A request of the service's user queued behind them all: once it is
  // answered, every one before it has been taken in.
  EXPECT_FALSE(Verifica(3).mensaje.empty());
  for (pid_t p : ocupados) ::kill(p, SIGKILL);
  for (pid_t p : ocupados) ::waitpid(p, nullptr, 0);
  EXPECT_EQ(enviadas, kRondas * kPorRonda) << "every request sent whole";
  ::usleep(500000);  // a request wrongly let in would be signing by now
  EXPECT_FALSE(qz::ficheros::Existe(Firma("factura.txt.xsig")));

  // The same request from the service's own user is signed.
  EXPECT_EQ(Firma(3, "ana").mensaje, "");
  EXPECT_TRUE(qz::ficheros::Existe(Firma("factura.txt.xsig")));
}

TEST_F(ServicioXades, ConexionesLentasNoDejanFueraALosDemas) {
  std::vector<int> lentos;
  for (int i = 0; i < 12; ++i) lentos.push_back(ClienteLento(e_.Puerto()));
  for (int fd : lentos) ASSERT_GE(fd, 0);
  EXPECT_EQ(Firma(3, "ana").mensaje, "") << "a whole request is served while slow clients wait";
  EXPECT_EQ(Verifica(3).mensaje, "");
  for (int fd : lentos) ::close(fd);
}

namespace {

// This process's children that have not ended (the service's workers).
std::vector<pid_t> HijosVivos() {
  std::vector<pid_t> hijos;
  const std::string yo = std::to_string(::getpid());
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream f(e.path() / "stat");
    std::string stat;
    std::getline(f, stat);
    const std::size_t cierre = stat.rfind(')');
    std::istringstream campos(cierre == std::string::npos ? std::string() : stat.substr(cierre + 2));
    std::string estado, padre;
    if (campos >> estado >> padre && padre == yo && estado != "Z")
      hijos.push_back(static_cast<pid_t>(std::atoi(e.path().filename().c_str())));
  }
  return hijos;
}

}  // namespace

TEST(ServidorFirmaXml, UnaPeticionQueNoTerminaSeCortaYNoRetieneLaParada) {
  qz::servicioxml::ServidorFirmaXml servidor;
  qz::servicioxml::ServidorFirmaXml::Opciones o;
  o.puerto = 0;
  o.esperaMs = 500;
  o.procesoMs = 300;
  o.simultaneas = 2;
  o.atiende = [](std::string_view, const qz::servicioxml::Llamante&) -> std::string {
    for (;;) ::pause();
  };
  std::string motivo;
  ASSERT_TRUE(servidor.Inicia(o, &motivo)) << motivo;
  const auto [estado, texto] = LeeRespuesta(Intercambia(servidor.Puerto(), TramaXades("x")));
  EXPECT_EQ(estado, qz::servicioxml::kEstadoPeticion);
  EXPECT_NE(texto.find("tiempo máximo de proceso"), std::string::npos) << texto;

  servidor.Para();

  // Two workers that never end, then the stop: it does not wait for them,
  // though their time limit would end them only minutes later.
  qz::servicioxml::ServidorFirmaXml otro;
  o.procesoMs = 120000;
  // One caller holds at most half of the slots: room for its two.
  o.simultaneas = 4;
  ASSERT_TRUE(otro.Inicia(o, &motivo)) << motivo;
  // The workers are this process's children.
  const auto hijos = [] { return HijosVivos().size(); };
  const std::size_t antes = hijos();
  std::vector<int> clientes;
  for (int i = 0; i < 2; ++i) {
    clientes.push_back(ClienteLento(otro.Puerto()));
    const std::string t = TramaXades("x").substr(1);
    (void)!::send(clientes.back(), t.data(), t.size(), MSG_NOSIGNAL);
  }
  ASSERT_TRUE(qz::prueba::EsperaHasta([&] { return hijos() == antes + 2; }));
  // Waited for a while, never for the workers' two minutes: a stop that
  // waits for them fails here, and they are ended so that it returns.
  auto parada = std::async(std::launch::async, [&] { otro.Para(); });
  const bool parado = parada.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  EXPECT_TRUE(parado) << "the stop waited for workers long before their time limit";
  if (!parado) {
    for (const pid_t p : HijosVivos()) ::kill(p, SIGKILL);
    parada.wait();
  }
  EXPECT_EQ(hijos(), antes) << "the workers are gone";
  for (int fd : clientes) ::close(fd);
}

// A caller whose requests never end (its workers run as it, so it may stop
// them) holds at most half of the working slots: its next request is
// refused at once, while another caller is still served.
TEST(ServidorFirmaXml, UnLlamanteNoOcupaMasDeLaMitadDeLosTrabajos) {
  int aviso[2];
  ASSERT_EQ(::pipe(aviso), 0);
  const passwd* nadie = ::getpwnam("nobody");
  ASSERT_NE(nadie, nullptr);
  qz::servicioxml::ServidorFirmaXml servidor;
  qz::servicioxml::ServidorFirmaXml::Opciones o;
  o.puerto = 0;
  o.simultaneas = 4;
  o.procesoMs = 3600000;
  o.grupo = nadie->pw_gid;
  o.atiende = [&aviso](std::string_view cuerpo, const qz::servicioxml::Llamante&) -> std::string {
    if (cuerpo == "espera") {
      (void)!::write(aviso[1], "x", 1);
      for (;;) ::pause();
    }
    return qz::prueba::RespuestaXades(0, 0, "hecho");
  };
  std::string motivo;
  ASSERT_TRUE(servidor.Inicia(o, &motivo)) << motivo;
  ASSERT_EQ(qz::servicioxml::PlazasPorLlamante(o), 2);
  std::vector<int> retenidas;
  for (int i = 0; i < 2; ++i) {
    retenidas.push_back(ClienteLento(servidor.Puerto()));
    const std::string t = TramaXades("espera").substr(1);
    ASSERT_EQ(::send(retenidas.back(), t.data(), t.size(), MSG_NOSIGNAL), static_cast<ssize_t>(t.size()));
    char c;
    pollfd pf{aviso[0], POLLIN, 0};
    ASSERT_EQ(::poll(&pf, 1, 60000), 1) << "the worker of held request " << i << " has started";
    ASSERT_EQ(::read(aviso[0], &c, 1), 1);
  }
  const auto [estado, texto] = LeeRespuesta(Intercambia(servidor.Puerto(), TramaXades("espera")));
  EXPECT_EQ(estado, qz::servicioxml::kEstadoPeticion);
  EXPECT_NE(texto.find("ocupado con otras peticiones del mismo usuario"), std::string::npos) << texto;
  if (::geteuid() == 0) {
    const auto [estado2, texto2] = LeeRespuesta(ComoOtroUsuario(nadie->pw_uid, servidor.Puerto(), TramaXades("otra")));
    EXPECT_EQ(estado2, 0) << texto2;
    EXPECT_EQ(texto2, "hecho");
  }
  servidor.Para();
  for (int fd : retenidas) ::close(fd);
  ::close(aviso[0]);
  ::close(aviso[1]);
  if (::geteuid() != 0) GTEST_SKIP() << "another caller can only be taken as root: only the first caller's share checked";
}

// A connection refused when it is accepted, its whole answer read: the
// refusal and the end of what the service sends.
struct Rechazada {
  int fd = -1;
  std::string respuesta;
};
Rechazada ConectaYLeeHastaElFin(std::uint16_t puerto) {
  Rechazada r;
  r.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_port = htons(puerto);
  dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(r.fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) return r;
  char buf[512];
  for (ssize_t n; (n = ::recv(r.fd, buf, sizeof buf, 0)) > 0;) r.respuesta.append(buf, static_cast<std::size_t>(n));
  return r;
}

// A caller the service refuses when it accepts the connection learns it at
// once, and the service has ended what it sends: yet the kernel must still
// name the owner of the service's end, or the caller could not tell the
// service's refusal from any other account's listener on the port (it was
// told "no se ha podido saber qué usuario atiende el puerto" instead). The
// service keeps that end until the caller closes, within its bounds: a few
// connections per caller, and a time limit.
TEST(ServidorFirmaXml, UnLlamanteRechazadoAunSabeQuienLoRechaza) {
  const passwd* nadie = ::getpwnam("nobody");
  ASSERT_NE(nadie, nullptr);
  // The service believes it runs as another account, with no group: this
  // process's user is refused.
  qz::servicioxml::ServidorFirmaXml servidor;
  qz::servicioxml::ServidorFirmaXml::Opciones o;
  o.puerto = 0;
  o.usuario = ::geteuid() == nadie->pw_uid ? nadie->pw_uid + 1 : nadie->pw_uid;
  o.conexionesPorLlamante = 3;
  o.esperaMs = 3600000;
  std::string motivo;
  ASSERT_TRUE(servidor.Inicia(o, &motivo)) << motivo;

  // Many times over, each read to its end before its owner is asked.
  for (int i = 0; i < 50; ++i) {
    Rechazada r = ConectaYLeeHastaElFin(servidor.Puerto());
    ASSERT_NE(LeeRespuesta(r.respuesta).second.find("acceso denegado"), std::string::npos) << r.respuesta;
    EXPECT_EQ(qz::conexionlocal::DuenoDelServidor(r.fd), ::geteuid()) << "round " << i;
    ::close(r.fd);
  }

  // Beyond its share of held refusals a caller's oldest is let go, so
  // that its newest (whose client is about to ask) is held: the oldest's
  // owner is soon unknown, while the others still answer.
  std::vector<Rechazada> retenidas;
  for (int i = 0; i < o.conexionesPorLlamante + 1; ++i) retenidas.push_back(ConectaYLeeHastaElFin(servidor.Puerto()));
  for (const Rechazada& r : retenidas)
    ASSERT_NE(LeeRespuesta(r.respuesta).second.find("acceso denegado"), std::string::npos) << r.respuesta;
  EXPECT_TRUE(EsperaHasta([&] { return !qz::conexionlocal::DuenoDelServidor(retenidas.front().fd); }));
  for (std::size_t i = 1; i < retenidas.size(); ++i)
    EXPECT_EQ(qz::conexionlocal::DuenoDelServidor(retenidas[i].fd), ::geteuid()) << i;
  for (const Rechazada& r : retenidas) ::close(r.fd);
  servidor.Para();

  // A caller the service serves, over its share of open connections: the
  // same refusal, from the same end.
  qz::servicioxml::ServidorFirmaXml lleno;
  o.usuario = ::geteuid();
  o.recibiendo = 2;
  o.lecturaMs = 3600000;
  ASSERT_TRUE(lleno.Inicia(o, &motivo)) << motivo;
  std::vector<int> lentos;
  for (int i = 0; i < o.recibiendo; ++i) lentos.push_back(ClienteLento(lleno.Puerto()));
  for (int i = 0; i < 50; ++i) {
    Rechazada r = ConectaYLeeHastaElFin(lleno.Puerto());
    ASSERT_NE(LeeRespuesta(r.respuesta).second.find("demasiadas conexiones"), std::string::npos) << r.respuesta;
    EXPECT_EQ(qz::conexionlocal::DuenoDelServidor(r.fd), ::geteuid()) << "round " << i;
    ::close(r.fd);
  }
  for (int fd : lentos) ::close(fd);
  lleno.Para();

  // A caller that never closes is let go at the time limit.
  qz::servicioxml::ServidorFirmaXml breve;
  o.usuario = ::geteuid() == nadie->pw_uid ? nadie->pw_uid + 1 : nadie->pw_uid;
  o.esperaMs = 50;
  ASSERT_TRUE(breve.Inicia(o, &motivo)) << motivo;
  const Rechazada r = ConectaYLeeHastaElFin(breve.Puerto());
  ASSERT_NE(LeeRespuesta(r.respuesta).second.find("acceso denegado"), std::string::npos) << r.respuesta;
  EXPECT_TRUE(EsperaHasta([&] { return !qz::conexionlocal::DuenoDelServidor(r.fd); }));
  ::close(r.fd);
  breve.Para();
}

TEST(ServidorFirmaXml, UnTrabajoMatadoAMitadDejaRespuestaYElServicioSigue) {
  // The worker of the first request tells its pid and waits; killed with
  // SIGKILL from outside, its client still gets an answer, and the next
  // request is served as ever.
  int aviso[2];
  ASSERT_EQ(::pipe(aviso), 0);
  qz::servicioxml::ServidorFirmaXml servidor;
  qz::servicioxml::ServidorFirmaXml::Opciones o;
  o.puerto = 0;
  o.atiende = [&aviso](std::string_view cuerpo, const qz::servicioxml::Llamante&) -> std::string {
    if (cuerpo == "espera") {
      const pid_t yo = ::getpid();
      (void)!::write(aviso[1], &yo, sizeof yo);
      for (;;) ::pause();
    }
    return qz::prueba::RespuestaXades(0, 0, "hecho");
  };
  std::string motivo;
  ASSERT_TRUE(servidor.Inicia(o, &motivo)) << motivo;
  std::thread verdugo([&aviso] {
    pid_t trabajo = 0;
    if (::read(aviso[0], &trabajo, sizeof trabajo) == sizeof trabajo && trabajo > 0) ::kill(trabajo, SIGKILL);
  });
  const auto [estado, texto] = LeeRespuesta(Intercambia(servidor.Puerto(), TramaXades("espera")));
  verdugo.join();
  EXPECT_EQ(estado, qz::servicioxml::kEstadoPeticion);
  EXPECT_NE(texto.find("no ha podido terminarse"), std::string::npos) << texto;

  const auto [estado2, texto2] = LeeRespuesta(Intercambia(servidor.Puerto(), TramaXades("otra")));
  EXPECT_EQ(estado2, 0);
  EXPECT_EQ(texto2, "hecho");
  servidor.Para();
  ::close(aviso[0]);
  ::close(aviso[1]);
}

}  // namespace
