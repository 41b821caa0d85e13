// One request to the XML-signature service against the scripted fake: the
// request bytes, the signature file name, every kind of reply, the control
// file, the misbehaving service and the service's address.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypto/firmaxml/FirmaXml.h"
#include "platform/ficheros.h"
#include "platform/registry.h"
#include "tests/support/instalacion.h"
#include "tests/support/red.h"
#include "tests/support/servicio_xades_falso.h"

using namespace qz::prueba;
using qz::perfiles::PonTexto;

namespace {

// Drives LLamaAXades from both ends: Peticion and Servidor fill the records it takes, a
// ServicioXadesFalso on the local machine receives the request and plays back a reply, and Llama
// gathers what the caller would see. The request tests compare the bytes the fake received with a
// frame put together by hand. The reply tests give the fake a frame to send, then look at the
// result, the message, the signers and the control file on disk. The temporary installation is
// created before the service and before registry values are written. LeeServidorXades is tested
// apart, on properties files written for the purpose.
const std::string kDN1 = "CN=Ana Gil, O=Empresa, C=ES";
const std::string kDN2 = "CN=Luis Pardo, O=Empresa, C=ES";

// Expected when the bytes that arrive do not match the length announced in the first four. A
// service that closes early or stays silent ends in the same text.
const char* kErrorLongitud =
    "Se recibe un numero distinto de bytes de los que informa el primer dato de la respuesta (+4) (XAdES).";
// Expected when the total length is right but a length inside the frame, of the text or of an
// item, runs past its end.
const char* kErrorEstructura =
    "Se recibe un numero distinto de bytes de los que informan los datos de la respuesta (XAdES).";

t_PeticionXades Peticion(int operacion, int tipo, const std::string& fichero, const std::string& salida = "",
                         const std::string& marca = "", const std::string& dirControl = "") {
  // Zeroing the record leaves the unset fields empty, and an empty field sends no item. The
  // minimal request relies on this to carry item 1 alone.
  t_PeticionXades p{};
  p.iOperacion = static_cast<std::uint8_t>(operacion);
  p.iTipoFirma = static_cast<std::uint8_t>(tipo);
  // These two values travel as the third and fifth bytes of the body, so the expected frames below
  // depend on them.
  p.iCabecera2 = 1;
  p.iCabecera4 = 1;
  PonTexto(p.szFichero, fichero);
  PonTexto(p.szSalida, salida);
  PonTexto(p.szMarca, marca);
  PonTexto(p.szDirControl, dirControl);
  return p;
}

t_ServidorXades Servidor(std::uint16_t puerto, const std::string& direccion = "127.0.0.1") {
  t_ServidorXades s{};
  PonTexto(s.szDireccion, direccion);
  s.iPuerto = puerto;
  return s;
}

struct Resultado {
  // Starts at -1, which no test expects, so a result that was not filled in cannot pass for 0 or
  // 1.
  int valor = -1;
  std::string mensaje;
  std::vector<std::string> firmantes;
};

// The request comes in by reference because the call writes the signature file name back into
// szSalida, and the full signing test reads it afterwards.
Resultado Llama(t_PeticionXades& p, std::uint16_t puerto) {
  // Kept on the heap because of its size: it has room for 100 signers of up to 449 characters,
  // some 45 KB.
  auto lista = std::make_unique<SignerList>();
  // A count the library must overwrite. Left at -1, the loop below would copy no signer and the
  // comparisons with expected names would fail. After an error, 0 and -1 both give an empty list.
  lista->iNumFirmantes = -1;
  char mensaje[kTamMensajeXades] = {};
  Resultado r;
  r.valor = LLamaAXades(&p, Servidor(puerto), lista.get(), mensaje);
  r.mensaje = mensaje;
  for (int i = 0; i < lista->iNumFirmantes; ++i) r.firmantes.emplace_back(lista->szDN[i]);
  return r;
}

// One request item: its tag, then each text with its 16-bit length.
std::string Item(int tag, std::initializer_list<std::string> textos) {
  // Empty texts keep their place with a zero length. Item(8, {"Madrid", "", "", "ES"}) gives 08,
  // 00 06 and "Madrid", 00 00, 00 00, 00 02 and "ES": 17 bytes.
  std::string s(1, char(tag));
  for (const std::string& t : textos) s += U16Xades(t.size()) + t;
  return s;
}

// Short time limits, so that a service that never answers ends the test soon.
void LimitesCortos() {
  // ASSERT_TRUE needs a function that returns void, which is why this helper reports nothing to
  // its caller. The installation must exist by now, as the values are meant for its registry.
  ASSERT_TRUE(qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, "TiempoConexionXades", "2000"));
  ASSERT_TRUE(qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, "TiempoRespuestaXades", "300"));
}

}  // namespace

// --- Request frames ----------------------------------------------------------

TEST(PeticionXades, MinimalVerificationRequestBytes) {
  InstalacionTemporal inst;
  ServicioXadesFalso servicio;
  t_PeticionXades p = Peticion(1, 5, "/f/a.xsig");
  ASSERT_EQ(Llama(p, servicio.Puerto()).valor, 1);

  // The length 0x1d is 29 and leaves out its own four bytes: 6 of header, 11 zeros, and 12 for
  // item 1 (tag, two length bytes and the 9 of the path). The explicit 33 is needed because the
  // literal holds zero bytes, at which a plain conversion would stop.
  const std::string esperado("\x00\x00\x00\x1d"
                             "\x01\x05\x01\x00\x01\x00"
                             "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                             "\x01\x00\x09/f/a.xsig",
                             33);
  ASSERT_EQ(servicio.Peticiones().size(), 1u);
  EXPECT_EQ(servicio.Peticiones()[0], esperado);
}

TEST(PeticionXades, FullSigningRequestBytes) {
  InstalacionTemporal inst;
  ServicioXadesFalso servicio;
  // The control directory does not appear in the expected body: it is used on this side and is not
  // sent.
  t_PeticionXades p = Peticion(0, 1, "/apl/datos/factura.txt", "/apl/firmas", "", "/apl/datos/TMP.XD");
  // Goes out as the fourth header byte, the 3 in the body below.
  p.iRevocacion = 3;
  // Sent as it stands in item 2. Item 3 has the same text here, but it is worked out from the
  // output directory and the name of the data file.
  PonTexto(p.szSegundo, "/apl/firmas/factura.txt.xsig");
  PonTexto(p.szTexto4, "cuarto");
  PonTexto(p.szPlantilla, "/inst/XAdES/politica.xml");
  // Two signers show how the groups repeat: the items of the first, 6 to 10, come before those of
  // the second, which starts again at 6.
  t_FirmanteXades f[2]{};
  PonTexto(f[0].szDNFirmante, kDN1);
  PonTexto(f[0].szDNContrafirma, kDN2);
  PonTexto(f[0].szCiudad, "Madrid");
  PonTexto(f[0].szPais, "ES");
  PonTexto(f[0].szRolFirmante, "Apoderado");
  PonTexto(f[0].szCompromiso, "Aprobado");
  PonTexto(f[1].szDNFirmante, kDN2);  // nothing else: group 6 alone
  p.iNumFirmantes = 2;
  p.pFirmantes = f;
  ASSERT_EQ(Llama(p, servicio.Puerto()).valor, 1);

  // Item 6 opens with an empty text ahead of the DN, and so does item 7, so both take two lengths.
  // In item 8 the two unset places between city and country are sent as empty texts, whereas a
  // group with nothing in it is left out, as for the second signer.
  const std::string cuerpo = std::string("\x00\x01\x01\x03\x01\x00", 6) + std::string(11, '\0') +
                             Item(1, {"/apl/datos/factura.txt"}) + Item(2, {"/apl/firmas/factura.txt.xsig"}) +
                             Item(3, {"/apl/firmas/factura.txt.xsig"}) + Item(4, {"cuarto"}) +
                             Item(5, {"/inst/XAdES/politica.xml"}) + Item(6, {"", kDN1}) + Item(7, {"", kDN2}) +
                             Item(8, {"Madrid", "", "", "ES"}) + Item(9, {"Apoderado"}) + Item(10, {"Aprobado"}) +
                             Item(6, {"", kDN2});
  ASSERT_EQ(servicio.Peticiones().size(), 1u);
  EXPECT_EQ(servicio.Peticiones()[0], U32Xades(cuerpo.size()) + cuerpo);
  // The caller's record now names the signature file.
  EXPECT_STREQ(p.szSalida, "/apl/firmas/factura.txt.xsig");
}

// The output location becomes the signature file's name, for each
// operation and kind; the whole frame is checked.
TEST(PeticionXades, SignatureFileNameForEachOperationAndKind) {
  struct Caso {
    int operacion, tipo;
    const char *fichero, *salida, *marca, *esperado;
  };
  // When signing, kinds 6 and 7 add ".p7b" and the other kinds listed add ".xsig", unless the file
  // already ends that way. The qualifier goes before the extension for kinds 1 and 6; kind 0
  // ignores it, and so does a name that needs no extension. When verifying, the extension is taken
  // off and the qualifier is added for kind 5, but not for 0 or 6. A final slash in the directory
  // is not doubled, and an empty directory yields no name at all.
  const Caso casos[] = {
      {0, 1, "/apl/datos/factura.txt", "/apl/firmas", "20240131_101500", "/apl/firmas/factura.txt.20240131_101500.xsig"},
      {0, 7, "/apl/datos/factura.txt", "/apl/firmas", "", "/apl/firmas/factura.txt.p7b"},
      {0, 6, "/apl/datos/factura.txt", "/apl/firmas", "q", "/apl/firmas/factura.txt.q.p7b"},
      {0, 6, "/apl/datos/factura.txt.p7b", "/apl/firmas", "q", "/apl/firmas/factura.txt.p7b"},
      {0, 1, "/apl/datos/factura.txt.xsig", "/apl/firmas", "", "/apl/firmas/factura.txt.xsig"},
      {0, 1, "/apl/datos/factura.txt.p7b", "/apl/firmas", "", "/apl/firmas/factura.txt.p7b.xsig"},
      {0, 0, "/apl/datos/factura.txt", "/apl/firmas/", "q", "/apl/firmas/factura.txt.xsig"},
      {0, 2, "factura.txt", "/apl/firmas/", "", "/apl/firmas/factura.txt.xsig"},
      {0, 3, "/d/factura.txt", "/apl/firmas", "", "/apl/firmas/factura.txt.xsig"},
      {0, 4, "/d/factura.txt", "/apl/firmas", "", "/apl/firmas/factura.txt.xsig"},
      {0, 5, "/d/factura.txt", "/apl/firmas", "", "/apl/firmas/factura.txt.xsig"},
      {0, 7, "/d/factura.txt.xsig", "/apl/firmas/", "", "/apl/firmas/factura.txt.xsig.p7b"},
      {0, 8, "/d/factura.txt", "/apl/firmas", "", "/apl/firmas/factura.txt.xsig"},
      {1, 5, "/apl/firmas/NOMINAS.TXT.xsig", "/apl/datos/TMP.XD", "20240131101500123",
       "/apl/datos/TMP.XD/NOMINAS.TXT.20240131101500123"},
      {1, 6, "/apl/firmas/NOMINAS.TXT.p7b", "/apl/datos", "q", "/apl/datos/NOMINAS.TXT"},
      {1, 0, "/apl/firmas/NOMINAS.TXT.xsig", "/apl/datos/TMP.XD/", "q", "/apl/datos/TMP.XD/NOMINAS.TXT"},
      {1, 3, "/apl/firmas/NOMINAS.TXT.xsig", "/apl/datos/TMP.XD", "", "/apl/datos/TMP.XD/NOMINAS.TXT"},
      {1, 1, "/apl/firmas/NOMINAS.TXT.xsig", "", "q", nullptr},
  };
  InstalacionTemporal inst;
  ServicioXadesFalso servicio;
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.fichero) + " -> " + (c.esperado ? c.esperado : "(no item)"));
    t_PeticionXades p = Peticion(c.operacion, c.tipo, c.fichero, c.salida, c.marca);
    // A value other than zero makes the fourth header byte show up in the comparison for every
    // case.
    p.iRevocacion = 3;
    ASSERT_EQ(Llama(p, servicio.Puerto()).valor, 1);
    // Empty fields send no item; the qualifier never goes to the service.
    std::string cuerpo = std::string({char(c.operacion), char(c.tipo), 1, 3, 1, 0}) + std::string(11, '\0') +
                         Item(1, {c.fichero});
    if (c.esperado) cuerpo += Item(3, {c.esperado});
    // One service takes the requests of the whole table, so the last one received belongs to this
    // case.
    EXPECT_EQ(servicio.Peticiones().back(), U32Xades(cuerpo.size()) + cuerpo);
  }
}

TEST(PeticionXades, RequestsThatCannotBeSentAreRefusedWithoutConnecting) {
  InstalacionTemporal inst;
  ServicioXadesFalso servicio;
  // There are 101 real records behind the pointer, so the refusal of 101 comes from the count and
  // not from missing data.
  std::vector<t_FirmanteXades> f(101);
  for (int n : {-1, 101}) {
    t_PeticionXades p = Peticion(0, 1, "/d/f.txt", "/s");
    p.iNumFirmantes = n;
    p.pFirmantes = f.data();
    const Resultado r = Llama(p, servicio.Puerto());
    EXPECT_EQ(r.valor, 0);
    EXPECT_EQ(r.mensaje, "La petición tiene un número de firmantes incorrecto (XAdES).");
  }
  // A signature file name that would not fit the field is not cut.
  t_PeticionXades p = Peticion(0, 1, "/d/factura.txt", "/" + std::string(1010, 's'));
  // The directory takes 1011 characters and "/factura.txt.xsig" another 17, so the name would need
  // 1028.
  const Resultado r = Llama(p, servicio.Puerto());
  EXPECT_EQ(r.valor, 0);
  EXPECT_EQ(r.mensaje, "La ruta del fichero de firma no cabe en la petición (XAdES).");
  // Covers the three calls above: the checks come before the connection, so the fake has received
  // nothing.
  EXPECT_TRUE(servicio.Peticiones().empty());
}

// --- Replies and the control file ---------------------------------------------

TEST(RespuestaXades, EachReplyGivesItsResultAndControlFile) {
  struct Caso {
    const char* nombre;
    int operacion, estadoA, estadoB;
    std::string texto;
    std::vector<std::string> items;
    std::string control;  // "" = no control file
  };
  const std::string cancelada =
      "Error: Error al firmar java.security.SignatureException: La acción fue cancelada por el usuario.";
  // The control file starts with status B if it is not zero, otherwise with status A, in at least
  // two digits: 9 gives "09" and the byte 0xFE gives "-2". The text follows, then the signers one
  // to a line with no final line break. With both statuses at 0 no file is written, even if there
  // is a text. A status without text leaves an empty line before the signers.
  const Caso casos[] = {
      {"signed", 0, 0, 0, "", {kDN1}, ""},
      {"verified", 1, 0, 0, "", {kDN1, kDN2}, ""},
      {"text with status 0", 1, 0, 0, " Warning: caduca pronto", {kDN1}, ""},
      {"warning", 0, 1, 0, "Warning: política no encontrada", {kDN1},
       "01 Warning: política no encontrada\n" + kDN1},
      {"cancelled", 0, 0, 9, cancelada, {}, "09 " + cancelada},
      {"incorrect signature", 1, 3, 0, "Firma incorrecta", {kDN1, kDN2},
       "03 Firma incorrecta\n" + kDN1 + "\n" + kDN2},
      {"status B wins, as a signed byte", 1, 3, -2, "Error", {}, "-2 Error"},
      {"status without text", 1, 5, 0, "", {kDN1}, "05 \n\n" + kDN1},
  };
  InstalacionTemporal inst;
  const std::string control = inst.Ruta("datos/TMP.XD");
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(control));
  ServicioXadesFalso servicio;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    servicio.Responde(RespuestaXades(c.estadoA, c.estadoB, c.texto, c.items));
    t_PeticionXades p = c.operacion == 0 ? Peticion(0, 1, "/apl/datos/factura.txt", "/apl/firmas", "", control)
                                         : Peticion(1, 5, "/apl/firmas/F.TXT.xsig", control, "", control);
    const Resultado r = Llama(p, servicio.Puerto());
    // The result is 1 for an incorrect signature too: it says that the exchange worked, and the
    // verdict travels in the status and the text.
    EXPECT_EQ(r.valor, 1);
    EXPECT_EQ(r.mensaje, c.texto);
    EXPECT_EQ(r.firmantes, c.items);
    // Signing names the control file after the signature that is produced, verifying after the
    // signature that is read. It is deleted at the end of the round because later cases use the
    // same path, and one that expects no file would find this one.
    const std::string ruta = control + (c.operacion == 0 ? "/factura.txt.xsig.ctrl" : "/F.TXT.xsig.ctrl");
    std::string leido;
    EXPECT_EQ(qz::ficheros::LeeFichero(ruta, leido), !c.control.empty());
    EXPECT_EQ(leido, c.control);
    ::unlink(ruta.c_str());
  }
}

TEST(RespuestaXades, QualifierNamesTheVerificationControlFile) {
  InstalacionTemporal inst;
  const std::string control = inst.Ruta("datos/TMP.XD");
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(control));
  ServicioXadesFalso servicio;
  servicio.Responde(RespuestaXades(2, 0, "Error de verificación"));
  // With no output directory there is no item 3, yet the qualifier still goes into the control
  // file's name, between the signature name and ".ctrl".
  t_PeticionXades p = Peticion(1, 1, "/apl/firmas/F.TXT.xsig", "", "20240131101500123", control);
  ASSERT_EQ(Llama(p, servicio.Puerto()).valor, 1);
  EXPECT_EQ(inst.Lee(control + "/F.TXT.xsig.20240131101500123.ctrl"), "02 Error de verificación");
}

TEST(RespuestaXades, ReplySplitIntoBlocksIsOneReply) {
  InstalacionTemporal inst;
  ServicioXadesFalso servicio;
  // The script's last value is 7, where the unsplit ones have 0. Since kDN1 alone is 27 characters
  // long, a DN is cut across several blocks, and the reader must go on until the announced length
  // is complete.
  servicio.Encola({ServicioXadesFalso::Conducta::Responde, RespuestaXades(0, 0, "", {kDN1, kDN2}), 7});
  t_PeticionXades p = Peticion(1, 5, "/f/a.xsig");
  const Resultado r = Llama(p, servicio.Puerto());
  EXPECT_EQ(r.valor, 1);
  EXPECT_EQ(r.firmantes, (std::vector<std::string>{kDN1, kDN2}));
}

TEST(RespuestaXades, LargestRepliesTheBuffersHoldAreAccepted) {
  InstalacionTemporal inst;
  ServicioXadesFalso servicio;
  // 100 signers, one of the longest DN, a message of the longest text: 39627
  // bytes, within the 40000 a reply may have.
  std::vector<std::string> items(99, std::string(390, 'D'));
  items.push_back(std::string(449, 'E'));
  // The sum is 14 fixed bytes, 254 of text, 99 items of 390 + 3 bytes and one of 449 + 3: 14 + 254
  // + 38907 + 452 = 39627.
  servicio.Responde(RespuestaXades(0, 0, std::string(254, 'm'), items));
  t_PeticionXades p = Peticion(1, 5, "/f/a.xsig");
  const Resultado r = Llama(p, servicio.Puerto());
  EXPECT_EQ(r.valor, 1);
  EXPECT_EQ(r.mensaje, std::string(254, 'm'));
  EXPECT_EQ(r.firmantes, items);
}

TEST(RespuestaXades, UnwritableControlFileIsReportedInTheMessage) {
  InstalacionTemporal inst;
  ServicioXadesFalso servicio;
  servicio.Responde(RespuestaXades(3, 0, "Firma incorrecta", {kDN1}));
  // This directory is not created, so opening the control file fails after the reply has been
  // accepted. The result stays 1 and the signers are kept, but the notice takes the place of the
  // service's text.
  const std::string control = inst.Ruta("no-existe");
  t_PeticionXades p = Peticion(1, 5, "/f/a.xsig", "", "", control);
  const Resultado r = Llama(p, servicio.Puerto());
  EXPECT_EQ(r.valor, 1);
  EXPECT_EQ(r.mensaje, "No se pudo abrir para escritura el fichero de control " + control + "/a.xsig.ctrl");
  EXPECT_EQ(r.firmantes, std::vector<std::string>{kDN1});
}

// --- A service that misbehaves ----------------------------------------------------

TEST(RespuestaXades, MisbehavingServiceGivesTheFrameErrors) {
  using C = ServicioXadesFalso::Conducta;
  // Status 3 matters: if one of the damaged copies were accepted, it would leave a control file
  // and the last check of the loop would see it.
  const std::string buena = RespuestaXades(3, 0, "Firma incorrecta", {kDN1});
  std::string masDeCien;
  // The names are short so that 101 of them stay far below 40000 bytes and the count is the limit
  // that trips.
  for (int i = 0; i < 101; ++i) masDeCien += ItemRespuestaXades("CN=X");
  // A reply body without text or signers: statuses 3 and 0, a zero text length and ten more bytes,
  // 14 in all. The oversized case below subtracts that 14 to reach exactly 40001.
  const std::string cabecera = std::string("\x03\x00\x00\x00", 4) + std::string(10, '\0');
  struct Caso {
    const char* nombre;
    ServicioXadesFalso::Guion guion;
    std::string error;
  };
  // Two surplus bytes count as a wrong length, but 50000 of them give the size error, although the
  // announced length is small. The text and signer limits are tried at one byte over, 255 and 450;
  // the longest accepted sizes, 254 and 449, are in the test of the largest replies.
  const Caso casos[] = {
      {"closes before reading", {C::CierraSinLeer, "", 0}, kErrorLongitud},
      {"closes without answering", {C::CierraSinResponder, "", 0}, kErrorLongitud},
      {"never answers", {C::NoResponde, "", 0}, kErrorLongitud},
      {"fewer bytes than announced", {C::Responde, buena.substr(0, buena.size() - 5), 0}, kErrorLongitud},
      {"more bytes than announced", {C::Responde, buena + "xx", 0}, kErrorLongitud},
      {"not even a length", {C::Responde, "\x00\x00", 0}, kErrorLongitud},
      {"message longer than announced frame", {C::Responde, TramaXades(std::string("\x03\x00\x00\x09" "Firma", 9)), 0},
       kErrorEstructura},
      {"item longer than the frame", {C::Responde, TramaXades(cabecera + std::string("\x01\x00\x20" "CN=X", 7)), 0},
       kErrorEstructura},
      {"message over 254 bytes", {C::Responde, RespuestaXades(3, 0, std::string(255, 'm')), 0},
       "Se recibe una respuesta mayor que la admitida: mensaje de 255 bytes, máximo 254 (XAdES)."},
      {"signer over 449 bytes", {C::Responde, RespuestaXades(0, 0, "", {std::string(450, 'D')}), 0},
       "Se recibe una respuesta mayor que la admitida: firmante de 450 bytes, máximo 449 (XAdES)."},
      {"more than 100 signers", {C::Responde, TramaXades(cabecera + masDeCien), 0},
       "Se recibe una respuesta mayor que la admitida: más de 100 firmantes (XAdES)."},
      {"announces more than 40000 bytes", {C::Responde, TramaXades(cabecera + std::string(40001 - 14, 'x')), 0},
       "Se recibe una respuesta mayor que la admitida: más de 40000 bytes (XAdES)."},
      {"sends more than 40000 bytes", {C::Responde, buena + std::string(50000, 'x'), 0},
       "Se recibe una respuesta mayor que la admitida: más de 40000 bytes (XAdES)."},
  };
  InstalacionTemporal inst;
  LimitesCortos();
  // The directory exists, so a missing control file means that none was written and not that it
  // could not be opened.
  const std::string control = inst.Ruta("TMP.XD");
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(control));
  ServicioXadesFalso servicio;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // One script is queued for each call, so the service must survive its own misbehaviour and
    // serve the next case.
    servicio.Encola(c.guion);
    t_PeticionXades p = Peticion(1, 5, "/f/a.xsig", "", "", control);
    const Resultado r = Llama(p, servicio.Puerto());
    EXPECT_EQ(r.valor, 0);
    EXPECT_EQ(r.mensaje, c.error);
    // Holds even where a complete signer came in before the fault, as with the two surplus bytes:
    // a rejected reply hands over no part of its list.
    EXPECT_TRUE(r.firmantes.empty());
    EXPECT_FALSE(qz::ficheros::Existe(control + "/a.xsig.ctrl"));
  }
}

TEST(RespuestaXades, UnreachableServiceGivesTheConnectError) {
  InstalacionTemporal inst;
  LimitesCortos();
  const std::uint16_t puerto = PuertoCerrado();
  // The first address is valid but nothing listens on the port; the second is not an IPv4 address,
  // as 999 exceeds 255. Both end in the same message, with the address as it was given.
  for (const std::string direccion : {"127.0.0.1", "999.0.0.1"}) {
    t_PeticionXades p = Peticion(1, 5, "/f/a.xsig");
    auto lista = std::make_unique<SignerList>();
    char mensaje[kTamMensajeXades] = {};
    EXPECT_EQ(LLamaAXades(&p, Servidor(puerto, direccion), lista.get(), mensaje), 0);
    EXPECT_EQ(std::string(mensaje), "Fallo de connect() " + direccion + " - " + std::to_string(puerto) + " (XAdES)");
  }
}

// --- The service's address ----------------------------------------------------------

TEST(ServidorXades, AddressAndPortFromTheInstallation) {
  struct Caso {
    const char* nombre;
    const char* contenido;  // nullptr: no file
    int valor;
    std::string direccion;
    int puerto;
    std::string motivo;  // what it begins with
  };
  const std::string faltan = "Error: faltan datos necesarios en el fichero \"xades.properties\".";
  const Caso casos[] = {
      {"both lines", "ipQuillexXades=10.1.2.3\npuertoQuillexXades=7001\n#TrustStore\n", 1, "10.1.2.3", 7001, ""},
      {"later lines win, none after #TrustStore",
       "ipQuillexXades=1.1.1.1\nipQuillexXades=10.0.0.9\npuertoQuillexXades=81\n#TrustStore\npuertoQuillexXades=9\n", 1,
       "10.0.0.9", 81, ""},
      {"port not a number", "ipQuillexXades=10.1.2.3\npuertoQuillexXades=abc\n", 1, "10.1.2.3", 0, ""},
      {"port out of range", "ipQuillexXades=10.1.2.3\npuertoQuillexXades=70000\n", 1, "10.1.2.3", 0, ""},
      {"address line only", "ipQuillexXades=10.1.2.3\n", 0, "127.0.0.1", 7770, faltan},
      {"keys after #TrustStore", "#TrustStore\nipQuillexXades=10.1.2.3\npuertoQuillexXades=7001\n", 0, "127.0.0.1",
       7770, faltan},
      {"address too long", "ipQuillexXades=servidor.empresa.test\npuertoQuillexXades=7001\n", 0, "127.0.0.1", 7770,
       "Error: la dirección \"servidor.empresa.test\" del fichero \"xades.properties\" tiene más de 15 caracteres."},
      {"no file", nullptr, 0, "127.0.0.1", 7770, "No se ha podido abrir el fichero de configuración:\n\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Made anew for each case, so that the one without a file does not find the file of an earlier
    // one.
    InstalacionTemporal inst;
    const std::string fichero = inst.Instalacion() + "/XAdES/conf/xades.properties";
    if (c.contenido) inst.Escribe(fichero, c.contenido);
    t_ServidorXades s;
    // Filling the record with 'x' exposes a field that is not written or a text without its final
    // zero.
    std::memset(&s, 'x', sizeof s);
    std::string motivo;
    EXPECT_EQ(LeeServidorXades(&s, &motivo), c.valor);
    EXPECT_STREQ(s.szDireccion, c.direccion.c_str());
    EXPECT_EQ(s.iPuerto, c.puerto);
    // Compares the beginning alone, because the text for a missing file goes on with its path,
    // which is looked for below.
    EXPECT_EQ(motivo.substr(0, c.motivo.size()), c.motivo);
    if (!c.contenido) {
      EXPECT_NE(motivo.find(fichero), std::string::npos) << motivo;
    }
  }
}
