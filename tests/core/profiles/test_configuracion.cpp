/*
 * Checks how the general, connection, mail and service settings are written to disk and read back,
 * comparing files byte for byte and messages word for word. Most tests build a temporary
 * installation, fill a parameters object, write it, and read the result with a second object, so
 * the values can only have come from the file. Expected contents are rebuilt by the helpers: a
 * value is enciphered with RC4, put into base64, placed after its key, and the lines are closed
 * with a check line. Other tests alter or omit files and look at the return code, the message and
 * what the members hold afterwards.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/profiles/Ayudas.h"
#include "core/profiles/ParametrosConfiguracion.h"
#include "core/profiles/ParametrosMail.h"
#include "core/profiles/ParametrosXadesBes.h"
#include "core/profiles/TextoErrorFichero.h"
#include "platform/ficheros.h"
#include "platform/registry.h"
#include "tests/support/instalacion.h"
#include "tests/support/mensajes_prueba.h"

using qz::prueba::GuionMensajes;
using qz::prueba::InstalacionTemporal;

namespace {

// Keys the tests expect when the registry sets none: the first for ordinary values in cnx.cfg, the
// second for passwords in config.cfg and cnx.cfg, the third for files of the earlier version and
// for email.cfg. A change of a built-in key has to be repeated here, or the expected bytes no
// longer match.
const char* const kClaveDatos = "ZorgalumbreVestinaPocloMirtaJulven";
const char* const kClavePasswords = "TremolinaCusparoVelmaDorintoQuesalbaRo";
const char* const kClaveAnterior = "BaltuzaMirogenPlandiscoVerutaJosmilKaf";

const char* const kManipuladoConfig =
    "El fichero config.cfg ha sido manipulado y no es válido. Parte de la Configuración general del producto "
    "(Varios y Envío de emails) debe realizarse nuevamente.";
const char* const kManipuladoCnx =
    "El fichero de cnx.cfg ha sido manipulado y no es válido. La configuración de conexión a servidores debe "
    "realizarse nuevamente y actualizar cnx.cfg en cada uno de los puestos de la instalación.";

// The check value computed here on its own: SHA-256, lowercase hex pairs
// separated by blanks.
std::string Control(const std::string& lineas, const std::string& fichero) {
  // The file's name is hashed after its lines, so the same lines saved as config.cfg and as
  // cnx.cfg carry different check values, and one file can't stand in for the other.
  const std::string texto = lineas + fichero;
  unsigned char r[32];
  unsigned int n = 0;
  EVP_Digest(texto.data(), texto.size(), r, &n, EVP_sha256(), nullptr);
  std::string hex;
  // Two hex digits and the NUL that snprintf adds. A 32-byte digest therefore gives 32 * 2 digits
  // plus 31 blanks, 95 characters in all.
  char par[3];
  for (unsigned i = 0; i < n; ++i) {
    std::snprintf(par, sizeof par, "%02x", r[i]);
    if (i) hex += ' ';
    hex += par;
  }
  return hex;
}

// RC4 combines the text with a keystream by XOR, so the same call enciphers and deciphers. It
// works in place on the by-value copy, leaving the caller's string as it was; the key's closing
// NUL is not part of the key.
std::string Rc4(std::string s, const char* clave) {
  CifrarRC4(s.data(), s.size(), clave, static_cast<int>(std::strlen(clave)));
  return s;
}

std::string Protegido(const std::string& claro, const char* clave) {
  const std::string c = Rc4(claro, clave);
  std::string b(4 * ((c.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b.data()),
                                reinterpret_cast<const unsigned char*>(c.data()), static_cast<int>(c.size()));
  // The returned length leaves out the NUL, so this drops it (13 places become 12 characters);
  // otherwise it would end up inside the expected file.
  b.resize(static_cast<std::size_t>(n));
  return b;
}

// The lines must already end in a line feed, because "ctrl=" follows them directly. Nothing comes
// after the check value, so the file's last byte is its last hex digit; the tampering cases below
// rely on that.
std::string ConControl(const std::string& lineas, const std::string& fichero) {
  return lineas + "ctrl=" + Control(lineas, fichero);
}

// The sending directory is given with a closing slash on purpose: the file is expected to hold it
// without one. Both mail flags are set, which is what makes the file say "SMTP".
CParametrosConfiguracion ConfiguracionSmtp() {
  CParametrosConfiguracion c;
  c.m_iPrimeraFirmaAutomatica = 1;
  c.m_sPuertoServQZ = "8300";
  c.m_sDirEnvioQuillex = "/srv/envio/";
  c.m_iNotificarFicherosDisponibles = 1;
  c.m_iPuestosFirmantesCorreo = 1;
  c.m_iCorreoSmtp = 1;
  c.m_sServidorSMTP = "smtp.empresa.es:25";
  c.m_sEmailFrom = "tesoreria@empresa.es";
  c.m_sUsuarioAutenticacion = "tesoreria";
  c.m_sPasswordAutenticacion = "contraseña 1";
  return c;
}

// A slot of "aplicqz.cfg": one application record and its status byte.
std::string Aplicacion(const std::string& nombre, int direccion, int modoEnvio, const std::string& dirEnvio,
                       char estado = 'A') {
  // Zero filling gives the text fields their closing NUL and leaves the fields not set here empty.
  // The name has to stay under 25 bytes, since the integer at offset 25 is written after it.
  std::string r(2423, '\0');
  std::memcpy(r.data(), nombre.data(), nombre.size());
  // The integers sit at odd offsets, so they are copied as bytes in the machine's own order rather
  // than through an int pointer, which would be misaligned.
  std::memcpy(r.data() + 25, &direccion, 4);
  std::memcpy(r.data() + 611, dirEnvio.data(), dirEnvio.size());
  std::memcpy(r.data() + 871, &modoEnvio, 4);
  std::memcpy(r.data() + 1655, "<Ninguno>", 9);
  r[2422] = estado;
  return r;
}

// Reads up to the field's first NUL. Slots count from 0 and lie back to back: slot 5 has its
// directory at 5 * 2423 + 611 = 12726.
std::string DirEnvio(const std::string& fichero, int slot) { return std::string(fichero.data() + slot * 2423 + 611); }
int ModoEnvio(const std::string& fichero, int slot) {
  int v;
  std::memcpy(&v, fichero.data() + slot * 2423 + 871, 4);
  return v;
}

}  // namespace

TEST(Configuracion, GeneralFileRoundTripKeepsKeyOrderAndCheckLine) {
  InstalacionTemporal inst;
  // An older mail file is planted so that the test can see a successful write of config.cfg delete
  // it.
  inst.Escribe(inst.Perfiles() + "/email.cfg", "primeraFirmaAutomatica=no\n");
  CParametrosConfiguracion c = ConfiguracionSmtp();
  testing::internal::CaptureStdout();  // no applications file yet: the store's one-time notice
  ASSERT_EQ(c.GrabaConfiguracionQZ(), 1) << c.m_sMensaje;
  testing::internal::GetCapturedStdout();

  // Written out by hand because the order of the keys is part of what is tested: the check value
  // covers the lines as a sequence. Note "/srv/envio", without the slash the object was given.
  const std::string lineas =
      "primeraFirmaAutomatica=si\n"
      "puertoServQZ=8300\n"
      "dirEnvioQuillex=/srv/envio\n"
      "notificarFicherosDisponibles=si\n"
      "puestosFirmantes(SMTP/Outlook)=SMTP\n"
      "servidorSMTP=smtp.empresa.es:25\n"
      "emailFrom=tesoreria@empresa.es\n"
      "usuarioAutenticacion=tesoreria\n"
      "passwordAutenticacion=" +
      Protegido("contraseña 1", kClavePasswords) + "\n";
  const std::string esperado = ConControl(lineas, "config.cfg");
  EXPECT_EQ(inst.Lee(inst.Perfiles() + "/config.cfg"), esperado);
  EXPECT_FALSE(qz::ficheros::Existe(inst.Perfiles() + "/email.cfg")) << "the older file is deleted";
  EXPECT_EQ(c.m_sPasswordAutenticacion, Protegido("contraseña 1", kClavePasswords)) << "protected after a write";

  // Writing again from the same object protects the password once.
  ASSERT_EQ(c.GrabaConfiguracionQZ(), 1);
  EXPECT_EQ(inst.Lee(inst.Perfiles() + "/config.cfg"), esperado);

  // A fresh object shows the difference between the two sides: after writing, the member holds the
  // protected password; after reading, the plain one.
  CParametrosConfiguracion l;
  ASSERT_EQ(l.LeeConfiguracionQZ(false), 1) << l.m_sMensaje;
  EXPECT_TRUE(l.m_bCtrlValido);
  EXPECT_EQ(l.m_sMensaje, "");
  EXPECT_EQ(l.m_iPrimeraFirmaAutomatica, 1);
  EXPECT_EQ(l.m_sPuertoServQZ, "8300");
  EXPECT_EQ(l.m_sDirEnvioQuillex, "/srv/envio");
  EXPECT_EQ(l.m_iNotificarFicherosDisponibles, 1);
  EXPECT_EQ(l.m_iPuestosFirmantesCorreo, 1);
  EXPECT_EQ(l.m_iCorreoSmtp, 1);
  EXPECT_EQ(l.m_sServidorSMTP, "smtp.empresa.es:25");
  EXPECT_EQ(l.m_sEmailFrom, "tesoreria@empresa.es");
  EXPECT_EQ(l.m_sUsuarioAutenticacion, "tesoreria");
  EXPECT_EQ(l.m_sPasswordAutenticacion, "contraseña 1");
}

TEST(Configuracion, WithoutMailTheGeneralFileHasSixLines) {
  InstalacionTemporal inst;
  // With an applications file in place, even an empty one, the write has no first-time notice to
  // print, so there is no output to capture here.
  inst.Escribe(inst.Perfiles() + "/aplicqz.cfg", "");
  CParametrosConfiguracion c;
  c.m_sPuertoServQZ = "8300";
  c.m_iPuestosFirmantesCorreo = 1;  // Outlook, notices off
  // Filled in although mail is off, to show that the writer goes by the flags and not by whether
  // the members have text.
  c.m_sServidorSMTP = "no se escribe";
  c.m_sPasswordAutenticacion = "tampoco";
  ASSERT_EQ(c.GrabaConfiguracionQZ(), 1);
  const std::string fichero = inst.Lee(inst.Perfiles() + "/config.cfg");
  EXPECT_EQ(fichero, ConControl("primeraFirmaAutomatica=no\npuertoServQZ=8300\ndirEnvioQuillex=\n"
                                "notificarFicherosDisponibles=no\npuestosFirmantes(SMTP/Outlook)=Outlook\n",
                                "config.cfg"));
  CParametrosConfiguracion l;
  // A leftover value from earlier use of the object. The reader must empty it even though the file
  // has no such line, or old settings would survive a reload.
  l.m_sServidorSMTP = "viejo";
  ASSERT_EQ(l.LeeConfiguracionQZ(false), 1);
  EXPECT_EQ(l.m_sServidorSMTP, "") << "cleared, and its key not looked for";
  EXPECT_EQ(l.m_iCorreoSmtp, 0);
  EXPECT_EQ(l.m_sMensaje, "");

  // An SMTP account without a password: no password line.
  CParametrosConfiguracion s = ConfiguracionSmtp();
  // The earlier file had no password line either, so what is proved is that an SMTP configuration,
  // which does write the other mail lines, omits this one when it is empty.
  s.m_sPasswordAutenticacion.clear();
  ASSERT_EQ(s.GrabaConfiguracionQZ(), 1);
  EXPECT_EQ(inst.Lee(inst.Perfiles() + "/config.cfg").find("passwordAutenticacion="), std::string::npos);
}

// Every combination the general configuration dialog can save reads back
// with a valid check line and the same values: the mail lines are written
// exactly when the reader takes them ("Ninguno" with the SMTP flag still
// set among them).
TEST(Configuracion, EveryCombinationSavedReadsBackValid) {
  InstalacionTemporal inst;
  inst.Escribe(inst.Perfiles() + "/aplicqz.cfg", "");
  int casos = 0;
  for (int primera : {0, 1})
    for (int notificar : {0, 1})
      for (int puestos : {0, 1})
        for (int smtp : {0, 1})
          for (const char* usuario : {"", "tesoreria"})
            for (const char* password : {"", "contraseña 1"}) {
              CParametrosConfiguracion c;
              c.m_iPrimeraFirmaAutomatica = primera;
              c.m_sPuertoServQZ = "8300";
              c.m_sDirEnvioQuillex = "/srv/envio";
              c.m_iNotificarFicherosDisponibles = notificar;
              c.m_iPuestosFirmantesCorreo = puestos;
              c.m_iCorreoSmtp = smtp;
              c.m_sServidorSMTP = "smtp.empresa.es:25";
              c.m_sEmailFrom = "tesoreria@empresa.es";
              c.m_sUsuarioAutenticacion = usuario;
              c.m_sPasswordAutenticacion = password;
              // Names the combination in every failure message, since 64 of them run through the
              // same lines.
              const std::string caso = ::testing::PrintToString(std::vector<int>{primera, notificar, puestos, smtp}) +
                                       " '" + usuario + "' '" + password + "'";
              ASSERT_EQ(c.GrabaConfiguracionQZ(), 1) << caso << ": " << c.m_sMensaje;

              CParametrosConfiguracion l;
              EXPECT_EQ(l.LeeConfiguracionQZ(false), 1) << caso << ": " << l.m_sMensaje;
              EXPECT_TRUE(l.m_bCtrlValido) << caso;
              EXPECT_EQ(l.m_sMensaje, "") << caso;
              // Mail data is kept when notices are on or when signing posts use SMTP. With
              // notificar 0, puestos 1 and smtp 0 the file says "Outlook" and the four mail
              // strings read back empty; with notificar 1 and puestos 0 they are kept although the
              // file says "Ninguno".
              const bool correo = notificar != 0 || (puestos != 0 && smtp != 0);
              EXPECT_EQ(l.m_iPrimeraFirmaAutomatica, primera) << caso;
              EXPECT_EQ(l.m_sPuertoServQZ, "8300") << caso;
              EXPECT_EQ(l.m_sDirEnvioQuillex, "/srv/envio") << caso;
              EXPECT_EQ(l.m_iNotificarFicherosDisponibles, notificar) << caso;
              EXPECT_EQ(l.m_iPuestosFirmantesCorreo, puestos) << caso;
              // The SMTP flag has no line of its own: it is carried by the word SMTP or Outlook.
              // With puestos 0 the word is "Ninguno", so a flag saved as 1 reads back as 0.
              EXPECT_EQ(l.m_iCorreoSmtp, puestos != 0 && smtp != 0 ? 1 : 0) << caso;
              EXPECT_EQ(l.m_sServidorSMTP, correo ? "smtp.empresa.es:25" : "") << caso;
              EXPECT_EQ(l.m_sEmailFrom, correo ? "tesoreria@empresa.es" : "") << caso;
              EXPECT_EQ(l.m_sUsuarioAutenticacion, correo ? usuario : "") << caso;
              EXPECT_EQ(l.m_sPasswordAutenticacion, correo ? password : "") << caso;
              ++casos;
            }
  // Six settings with two values each, 2^6 = 64. The count fails if a loop loses a value and the
  // coverage shrinks unnoticed.
  EXPECT_EQ(casos, 64);
}

TEST(Configuracion, ServerFileRoundTrip) {
  InstalacionTemporal inst;
  CParametrosConfiguracion c;
  c.m_sIpServidorPerfiles = "10.0.0.5";
  c.m_sRecursoServidorPerfiles = "perfiles";
  c.m_sDominioServidorPerfiles = "EMPRESA";
  c.m_sUsuarioServidorPerfiles = "qz";
  c.m_sPasswordServidorPerfiles = "clave perfiles";
  // The file server's user is left empty here, so no line is expected for it; the reading half
  // below depends on that gap.
  c.m_sIpServidorFicheros = "10.0.0.6";
  c.m_sPasswordServidorFicheros = "clave ficheros";
  ASSERT_EQ(c.GrabaConfiguracionConexQZ(), 1);
  // Two keys are at work in this file: passwords use the password key, and addresses, names and
  // domains the data key. Swapping them would still give well-formed base64, which is why the
  // exact text is compared.
  const std::string lineas = "ipDNSServidorPerfiles=" + Protegido("10.0.0.5", kClaveDatos) +
                             "\nrecursoCompartidoServidorPerfiles=" + Protegido("perfiles", kClaveDatos) +
                             "\ndominioUsuarioServidorPerfiles=" + Protegido("EMPRESA", kClaveDatos) +
                             "\nusuarioServidorPerfiles=" + Protegido("qz", kClaveDatos) +
                             "\npasswordUsuarioServidorPerfiles=" + Protegido("clave perfiles", kClavePasswords) +
                             "\nipDNSServidorFicheros=" + Protegido("10.0.0.6", kClaveDatos) +
                             "\npasswordUsuarioServidorFicheros=" + Protegido("clave ficheros", kClavePasswords) +
                             "\n";
  const std::string esperado = ConControl(lineas, "cnx.cfg");
  EXPECT_EQ(inst.Lee(inst.Perfiles() + "/cnx.cfg"), esperado);
  ASSERT_EQ(c.GrabaConfiguracionConexQZ(), 1);
  EXPECT_EQ(inst.Lee(inst.Perfiles() + "/cnx.cfg"), esperado) << "a second write protects nothing twice";

  CParametrosConfiguracion l;
  // Preset so that the test can tell a member emptied by the reader from one it merely left alone.
  l.m_sUsuarioServidorFicheros = "viejo";
  ASSERT_EQ(l.LeeConfiguracionConexQZ(false), 1) << l.m_sMensaje;
  EXPECT_TRUE(l.m_bCtrlValido);
  EXPECT_EQ(l.m_sMensaje, "");
  EXPECT_EQ(l.m_sIpServidorPerfiles, "10.0.0.5");
  EXPECT_EQ(l.m_sDominioServidorPerfiles, "EMPRESA");
  EXPECT_EQ(l.m_sPasswordServidorPerfiles, "clave perfiles");
  EXPECT_EQ(l.m_sIpServidorFicheros, "10.0.0.6");
  EXPECT_EQ(l.m_sUsuarioServidorFicheros, "") << "absent line, member emptied";
  EXPECT_EQ(l.m_sPasswordServidorFicheros, "clave ficheros");
}

TEST(Configuracion, AnyChangedLineIsRefused) {
  struct Caso {
    // Each case is a name for the trace and a change made to the file's text. The lambdas capture
    // nothing, so they convert to plain function pointers.
    const char* que;
    void (*cambia)(std::string&);
  };
  // The changes cover the values, the number and order of lines, and the check line itself. The
  // first turns 8300 into 8301; the last alters the final hex digit to another valid one, so the
  // check line keeps its form and only its value is wrong.
  const Caso casos[] = {
      {"one character of a value", [](std::string& d) { d[d.find("8300") + 3] = '1'; }},
      {"a line appended", [](std::string& d) { d += "\nextra=1"; }},
      {"a line added before the check", [](std::string& d) { d.insert(d.find("ctrl="), "extra=1\n"); }},
      {"a line removed", [](std::string& d) { d.erase(d.find("puertoServQZ="), d.find('\n', d.find("puertoServQZ=")) - d.find("puertoServQZ=") + 1); }},
      {"two lines swapped",
       [](std::string& d) {
         // The two lines must be neighbours: a to b is the first, b to the line feed at e the
         // second. They are put back in reverse order, so the file keeps its length and its bytes
         // and differs in sequence alone.
         const std::size_t a = d.find("servidorSMTP="), b = d.find("emailFrom="), e = d.find('\n', b);
         const std::string l1 = d.substr(a, b - a), l2 = d.substr(b, e + 1 - b);
         d.replace(a, e + 1 - a, l2 + l1);
       }},
      {"check line removed", [](std::string& d) { d.resize(d.find("ctrl=")); }},
      {"check value changed", [](std::string& d) { d.back() = d.back() == '0' ? '1' : '0'; }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    // A new installation for every case, so that one case's damaged files can't influence the
    // next.
    InstalacionTemporal inst;
    inst.Escribe(inst.Perfiles() + "/aplicqz.cfg", "");
    CParametrosConfiguracion g = ConfiguracionSmtp();
    g.m_sIpServidorPerfiles = "10.0.0.5";
    g.m_sPuertoServQZ = "8300";
    g.m_sUsuarioServidorPerfiles = "8300";  // so the value change hits cnx.cfg too
    ASSERT_EQ(g.GrabaConfiguracionQZ(), 1);
    ASSERT_EQ(g.GrabaConfiguracionConexQZ(), 1);
    std::string config = inst.Lee(inst.Perfiles() + "/config.cfg");
    c.cambia(config);
    inst.Escribe(inst.Perfiles() + "/config.cfg", config);
    CParametrosConfiguracion l;
    EXPECT_EQ(l.LeeConfiguracionQZ(false), 0);
    EXPECT_EQ(l.m_sMensaje, kManipuladoConfig);
    EXPECT_FALSE(l.m_bCtrlValido);

    // cnx.cfg: its values are base64 text, so change, append or cut lines.
    std::string cnx = inst.Lee(inst.Perfiles() + "/cnx.cfg");
    // Flips the low bit of the second base64 character of the first value. The three cases with
    // "check" in their name find "ctrl=" and so work on this file too; the remaining three look
    // for config.cfg's own keys, so an appended line takes their place.
    if (std::string(c.que) == "one character of a value") cnx[cnx.find('=') + 2] ^= 1;
    else if (std::string(c.que).find("check") != std::string::npos) c.cambia(cnx);
    else cnx += "\nextra=1";
    inst.Escribe(inst.Perfiles() + "/cnx.cfg", cnx);
    EXPECT_EQ(l.LeeConfiguracionConexQZ(false), 0);
    EXPECT_EQ(l.m_sMensaje, kManipuladoCnx);
    EXPECT_FALSE(l.m_bCtrlValido);
  }
}

TEST(Configuracion, MissingRequiredKeysAreListedWhenTheCheckHolds) {
  InstalacionTemporal inst;
  // The check value is computed over these incomplete lines, so it holds and the reader gets as
  // far as looking for keys. Without a matching check line the answer would be the tampering
  // message instead.
  inst.Escribe(inst.Perfiles() + "/config.cfg",
               ConControl("primeraFirmaAutomatica=si\npuestosFirmantes(SMTP/Outlook)=SMTP\nemailFrom=a@b\n",
                          "config.cfg"));
  CParametrosConfiguracion l;
  // Missing keys don't make the read fail: it returns 1 and names them in m_sMensaje, so a caller
  // has to look at the message as well. puertoServQZ and dirEnvioQuillex are absent too but not
  // listed, as they are not required.
  EXPECT_EQ(l.LeeConfiguracionQZ(false), 1);
  EXPECT_TRUE(l.m_bCtrlValido);
  EXPECT_EQ(l.m_sMensaje,
            "El fichero de configuracion \"config.cfg\" ha podido ser manipulado externamente y no contiene los "
            "siguientes parámetros necesarios:\n\nnotificarFicherosDisponibles=\nservidorSMTP=");
  EXPECT_EQ(l.m_sEmailFrom, "a@b");
}

TEST(Configuracion, MissingFilesNameBothOptions) {
  InstalacionTemporal inst;
  CParametrosConfiguracion l;
  // Neither candidate exists, so the message reports both paths, in the order they are tried.
  EXPECT_EQ(l.LeeConfiguracionQZ(false), 0);
  EXPECT_EQ(l.m_sMensaje, "Opción 1) " + inst.Perfiles() + "/config.cfg: no se pudo encontrar el archivo. Opción 2) "
                          "solo para versiones antiguas, " + inst.Perfiles() + "/email.cfg: no se pudo encontrar el archivo.)");
  EXPECT_EQ(l.LeeConfiguracionConexQZ(false), 0);
  EXPECT_EQ(l.m_sMensaje, "Opción 1) " + inst.Perfiles() +
                              "/cnx.cfg: no se pudo encontrar el archivo. Opción 2) cnx.cfg: no se pudo encontrar el archivo.");

  // The working directory's cnx.cfg is the second choice.
  inst.Escribe(inst.Trabajo() + "/cnx.cfg",
               ConControl("usuarioServidorPerfiles=" + Protegido("local", kClaveDatos) + "\n", "cnx.cfg"));
  // The check value is made with the bare name "cnx.cfg", so the same file verifies in the
  // profiles directory and in the working directory.
  EXPECT_EQ(l.LeeConfiguracionConexQZ(false), 1);
  EXPECT_EQ(l.m_sUsuarioServidorPerfiles, "local");
}

TEST(Configuracion, WriteFailureChangesNothingElse) {
  InstalacionTemporal inst;
  // The installation's "path" file says where the profiles are. Pointing it to a directory that
  // doesn't exist makes creating config.cfg fail.
  inst.Escribe(inst.Instalacion() + "/path", inst.Raiz() + "/no-existe");
  CParametrosConfiguracion c = ConfiguracionSmtp();
  EXPECT_EQ(c.GrabaConfiguracionQZ(), 0);
  EXPECT_EQ(c.m_sMensaje, "No se ha podido crear el fichero:" + inst.Raiz() +
                              "/no-existe/config.cfg\nConsulte los permisos del fichero.");
  // The password is still plain, unlike after a successful write. Another attempt from the same
  // object therefore starts from the same value.
  EXPECT_EQ(c.m_sPasswordAutenticacion, "contraseña 1");
  EXPECT_EQ(c.GrabaConfiguracionConexQZ(), 0);
}

TEST(Configuracion, EarlierVersionFilesAndOlderGeneralFile) {
  InstalacionTemporal inst;
  // Written by an earlier version: every value under the earlier key.
  inst.Escribe(inst.Perfiles() + "/config.cfg",
               ConControl("primeraFirmaAutomatica=no\nnotificarFicherosDisponibles=si\n"
                          "puestosFirmantes(SMTP/Outlook)=Ninguno\nservidorSMTP=smtp\nemailFrom=a@b\n"
                          "passwordAutenticacion=" + Protegido("antigua", kClaveAnterior) + "\n",
                          "config.cfg"));
  inst.Escribe(inst.Perfiles() + "/aplicqz.cfg", "");
  CParametrosConfiguracion a;
  // The argument true makes the reader decipher with the earlier key. The write that follows uses
  // the current one, which the next object proves by reading the same password with false.
  ASSERT_EQ(a.LeeConfiguracionQZ(true), 1);
  EXPECT_EQ(a.m_sPasswordAutenticacion, "antigua");
  ASSERT_EQ(a.GrabaConfiguracionQZ(), 1);
  CParametrosConfiguracion b;
  ASSERT_EQ(b.LeeConfiguracionQZ(false), 1);
  EXPECT_EQ(b.m_sPasswordAutenticacion, "antigua");

  // Only "email.cfg": the members are filled (its raw password included) and
  // the read fails for want of a check line.
  std::remove((inst.Perfiles() + "/config.cfg").c_str());
  inst.Escribe(inst.Perfiles() + "/email.cfg",
               "primeraFirmaAutomatica=si\nnotificarFicherosDisponibles=si\npuestosFirmantes(SMTP/Outlook)=SMTP\n"
               "servidorSMTP=smtp\nemailFrom=a@b\nusuarioAutenticacion=u\npasswordAutenticacion=" +
                   Rc4("pw", kClaveAnterior) + "\n");
  CParametrosConfiguracion e;
  // A return of 0 doesn't mean the members are untouched. Here the values are loaded, and the
  // password is deciphered with the earlier key although false was passed, before the lack of a
  // check line decides the result.
  EXPECT_EQ(e.LeeConfiguracionQZ(false), 0);
  EXPECT_EQ(e.m_sMensaje, kManipuladoConfig);
  // Tells the caller which of the two candidate files was read.
  EXPECT_EQ(e.m_sFicheroConfiguracion, inst.Perfiles() + "/email.cfg");
  EXPECT_EQ(e.m_iPrimeraFirmaAutomatica, 1);
  EXPECT_EQ(e.m_iCorreoSmtp, 1);
  EXPECT_EQ(e.m_sUsuarioAutenticacion, "u");
  EXPECT_EQ(e.m_sPasswordAutenticacion, "pw");
}

TEST(Configuracion, KeysComeFromTheRegistrySettings) {
  InstalacionTemporal inst;
  // Both settings are in place before any parameters object exists, and they differ from each
  // other, so a mix-up between the data key and the password key would show.
  qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, "ClaveConfiguracionPasswords", "propia-passwords");
  qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, "ClaveConfiguracionDatos", "propia-datos");
  CParametrosConfiguracion c;
  c.m_sUsuarioServidorPerfiles = "qz";
  c.m_sPasswordServidorPerfiles = "secreto";
  ASSERT_EQ(c.GrabaConfiguracionConexQZ(), 1);
  const std::string cnx = inst.Lee(inst.Perfiles() + "/cnx.cfg");
  EXPECT_NE(cnx.find("usuarioServidorPerfiles=" + Protegido("qz", "propia-datos") + "\n"), std::string::npos);
  EXPECT_NE(cnx.find("passwordUsuarioServidorPerfiles=" + Protegido("secreto", "propia-passwords") + "\n"),
            std::string::npos);
  CParametrosConfiguracion l;
  ASSERT_EQ(l.LeeConfiguracionConexQZ(false), 1);
  EXPECT_EQ(l.m_sPasswordServidorPerfiles, "secreto");
}

TEST(Configuracion, MailFileRoundTripsAnyPasswordBytes) {
  InstalacionTemporal inst;
  // A password whose cipher bytes hold both a line feed and a NUL: with one
  // key the keystream is fixed, so each position's plain byte decides.
  const std::string flujo = Rc4(std::string(16, '\0'), kClaveAnterior);
  std::string password = "Ab3$xY7!";
  // Enciphering is XOR with the keystream, so a plain byte of flujo[2] ^ '\n' comes out as '\n',
  // which would end the line early if written raw. Position 5 is chosen the same way to come out
  // as NUL.
  password[2] = static_cast<char>(flujo[2] ^ '\n');
  password[5] = static_cast<char>(flujo[5] ^ '\0');
  // The two bytes above depend on the keystream. If one were NUL, the password itself would
  // contain a NUL and the test would be about something else.
  ASSERT_NE(password[2], '\0');
  ASSERT_NE(password[5], '\0');
  CParametrosMail m;
  m.m_iPrimeraFirmaAutomatica = 1;
  m.m_iNotificarFicherosDisponibles = 1;
  m.m_iPuestosFirmantesCorreo = 1;
  m.m_iCorreoSmtp = 0;
  m.m_sServidorSMTP = "smtp";
  m.m_sEmailFrom = "a@b";
  m.m_sUsuarioAutenticacion = "u";
  m.m_sPasswordAutenticacion = password;
  ASSERT_EQ(m.GrabaConfiguracionMailQZ(), 1) << m.m_sMensaje;
  ASSERT_EQ(m.GrabaConfiguracionMailQZ(), 1) << "a second write must not decipher by enciphering again";

  CParametrosMail l;
  ASSERT_EQ(l.LeeConfiguracionMailQZ(), 1);
  EXPECT_EQ(l.m_sMensaje, "");
  EXPECT_EQ(l.m_sPasswordAutenticacion, password);
  EXPECT_EQ(l.m_sUsuarioAutenticacion, "u");
  EXPECT_EQ(l.m_iPuestosFirmantesCorreo, 1);
  EXPECT_EQ(l.m_iCorreoSmtp, 0);
  CParametrosConfiguracion g;
  // There is no config.cfg here, so the general reader falls back to email.cfg. Its return code is
  // ignored because this step is about the password.
  g.LeeConfiguracionQZ(false);
  EXPECT_EQ(g.m_sPasswordAutenticacion, password) << "the general reader takes it the same way";

  // A file written with the raw rule reads as before.
  std::string simple = "correcta";
  // Raises each character until its cipher byte is none of NUL, CR or LF. With a keystream byte of
  // 0x69, 'c' gives 0x0a and 'd' gives 0x0d, so it settles on 'e', which gives 0x0c. The explicit
  // length 3 keeps the NUL in the set.
  for (std::size_t i = 0; i < simple.size(); ++i)
    while (std::string("\0\r\n", 3).find(static_cast<char>(simple[i] ^ flujo[i])) != std::string::npos) ++simple[i];
  inst.Escribe(inst.Perfiles() + "/email.cfg",
               "primeraFirmaAutomatica=no\nnotificarFicherosDisponibles=no\npuestosFirmantes(SMTP/Outlook)=SMTP\n"
               "servidorSMTP=smtp\nemailFrom=a@b\nusuarioAutenticacion=u\npasswordAutenticacion=" +
                   Rc4(simple, kClaveAnterior) + "\n");
  ASSERT_EQ(l.LeeConfiguracionMailQZ(), 1);
  EXPECT_EQ(l.m_sPasswordAutenticacion, simple);
  m.m_sPasswordAutenticacion = simple;
  ASSERT_EQ(m.GrabaConfiguracionMailQZ(), 1);
  EXPECT_NE(inst.Lee(inst.Perfiles() + "/email.cfg").find("passwordAutenticacion=" + Rc4(simple, kClaveAnterior) + "\n"),
            std::string::npos)
      << "written raw when the bytes allow it";

  // A line without its key.
  inst.Escribe(inst.Perfiles() + "/email.cfg", "primeraFirmaAutomatica=si\notra=1\npuestosFirmantes(SMTP/Outlook)=Ninguno\n");
  // As with the general file, absent keys still give 1 and are reported through the message; a
  // missing file, at the end of this test, gives 0.
  ASSERT_EQ(l.LeeConfiguracionMailQZ(), 1);
  EXPECT_EQ(l.m_sMensaje, "El fichero de configuracion \"email.cfg\", no contiene los datos necesarios.");
  EXPECT_EQ(l.m_iPuestosFirmantesCorreo, 0);
  std::remove((inst.Perfiles() + "/email.cfg").c_str());
  EXPECT_EQ(l.LeeConfiguracionMailQZ(), 0);
}

TEST(Configuracion, SendingDirectoriesFollowTheGeneralOne) {
  InstalacionTemporal inst;
  // One record for each reason to move or to skip: an application is moved if its slot is live,
  // its direction is 3, its mode is not 0 and its directory isn't the new one already.
  const std::string apl = Aplicacion("NOMINAS", 3, 1, "/viejo/NOMINAS") +       // moved
                          Aplicacion("SIN_ENVIO", 3, 0, "/viejo/SIN_ENVIO") +   // does not send
                          Aplicacion("RECIBOS", 4, 1, "/viejo/RECIBOS") +       // verification
                          Aplicacion("YA", 3, 3, "/nuevo/envio/YA") +           // already there
                          Aplicacion("BORRADA", 3, 1, "/viejo/BORRADA", 'B') +  // deleted slot
                          Aplicacion("PAGOS", 3, 5, "/otro/PAGOS");             // moved
  inst.Escribe(inst.Perfiles() + "/aplicqz.cfg", apl);
  {
    GuionMensajes guion;
    guion.Espera("Se ha modificado el directorio de envío de las aplicaciones:\n\nNOMINAS, PAGOS");
    CParametrosConfiguracion c;
    c.m_sDirEnvioQuillex = "/nuevo/envio/";
    ASSERT_EQ(c.GrabaConfiguracionQZ(), 1);
  }
  std::string f = inst.Lee(inst.Perfiles() + "/aplicqz.cfg");
  ASSERT_EQ(f.size(), apl.size());
  // The new directory is the general one, without its closing slash, plus the application's name;
  // what the old path was plays no part.
  EXPECT_EQ(DirEnvio(f, 0), "/nuevo/envio/NOMINAS");
  EXPECT_EQ(DirEnvio(f, 1), "/viejo/SIN_ENVIO");
  EXPECT_EQ(DirEnvio(f, 2), "/viejo/RECIBOS");
  EXPECT_EQ(DirEnvio(f, 3), "/nuevo/envio/YA");
  EXPECT_EQ(DirEnvio(f, 4), "/viejo/BORRADA");
  EXPECT_EQ(DirEnvio(f, 5), "/nuevo/envio/PAGOS");
  // Moving changes the directory alone: a sending mode of 5 stays 5 and isn't reduced to 1.
  EXPECT_EQ(ModoEnvio(f, 5), 5);
  EXPECT_EQ(f.substr(1655, 9), "<Ninguno>") << "the rest of the record is kept";

  // No general directory: the applications stop sending.
  {
    GuionMensajes guion;
    // YA is named this time. It was skipped above because its directory was already right, but it
    // does send, so it is one of those switched off. RECIBOS, with direction 4, keeps its mode.
    guion.Espera("NOMINAS, YA, PAGOS");
    CParametrosConfiguracion c;
    c.ModificaDirsEnvio("");
  }
  f = inst.Lee(inst.Perfiles() + "/aplicqz.cfg");
  EXPECT_EQ(ModoEnvio(f, 0), 0);
  EXPECT_EQ(ModoEnvio(f, 3), 0);
  EXPECT_EQ(ModoEnvio(f, 2), 1);
}

TEST(Configuracion, ServiceAddressFileOfTheInstallation) {
  InstalacionTemporal inst;
  const std::string ruta = inst.Instalacion() + "/XAdES/conf/xades.properties";
  qz::ficheros::CreaDirectorios(inst.Instalacion() + "/XAdES/conf");
  CParametrosXadesBes x;
  EXPECT_EQ(x.LeeConfiguracionXADESBESQZ(), 1) << "a missing file is not an error";
  EXPECT_FALSE(x.FicheroLeido());
  // These members hold the whole line, key included, and are written as they stand; DameDireccion
  // and DamePuerto give the part after the equals sign.
  x.m_sLineaDireccion = "ipQuillexXades=127.0.0.1";
  x.m_sLineaPuerto = "puertoQuillexXades=7770";
  ASSERT_EQ(x.GrabaConfiguracionXADESBESQZ(), 1);
  EXPECT_EQ(inst.Lee(ruta), "ipQuillexXades=127.0.0.1\npuertoQuillexXades=7770");

  // The service's own lines stay; the two lines are found by their keys up to "#TrustStore".
  inst.Escribe(ruta, "# servicio\npuertoQuillexXades=1\nipQuillexXades=10.1.1.1\nipQuillexXades=10.2.2.2\n"
                     "#TrustStore\nipQuillexXades=9.9.9.9\nalmacen=/x\n");
  CParametrosXadesBes l;
  ASSERT_EQ(l.LeeConfiguracionXADESBESQZ(), 1);
  EXPECT_TRUE(l.FicheroLeido());
  EXPECT_EQ(l.DameDireccion(), "10.2.2.2") << "a later line replaces an earlier one";
  EXPECT_EQ(l.DamePuerto(), "1");
  l.m_sLineaPuerto = "puertoQuillexXades=7771";
  ASSERT_EQ(l.GrabaConfiguracionXADESBESQZ(), 1);
  EXPECT_EQ(inst.Lee(ruta), "# servicio\npuertoQuillexXades=7771\nipQuillexXades=10.2.2.2\nipQuillexXades=10.2.2.2\n"
                            "#TrustStore\nipQuillexXades=9.9.9.9\nalmacen=/x\n");
}

TEST(Configuracion, FileErrorTexts) {
  EXPECT_EQ(TextoErrorFichero("a.cfg", 2), "a.cfg: no se pudo encontrar el archivo.");
  // The codes are not errno values: 13 stands for a full disk here, while on Linux errno 13 is
  // EACCES. A code without a text, such as 1 or 99, leaves just the name and the colon.
  EXPECT_EQ(TextoErrorFichero("a.cfg", 13), "a.cfg: el disco está lleno.");
  EXPECT_EQ(TextoErrorFichero("a.cfg", 1), "a.cfg: ");
  EXPECT_EQ(TextoErrorFichero("a.cfg", 99), "a.cfg: ");
}
