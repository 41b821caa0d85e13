// ConsolaFirmas: its forms and exit codes against the scripted fake service
// and a scripted workflow, the requests it builds, the group and joint rules
// with their control files, and a whole signature through our service that
// xmlsec1 and ConsolaFirmas itself verify.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/profiles/PerfilesQZ.h"
#include "core/profiles/SecureLogQZ.h"
#include "core/workflow/FicheroHuellas.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/conexionlocal.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/registry.h"
#include "platform/texto.h"
#include "tests/core/profiles/perfiles_prueba.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/support/mensajes_prueba.h"
#include "tests/support/ocupante_puerto.h"
#include "tests/support/programas.h"
#include "tests/support/red.h"
#include "tests/support/servicio_xades_falso.h"
#include "tests/tools/ConsolaFirmas/sepa_prueba.h"
#include "tests/tools/ServicioFirmaXml/entorno_xades.h"
#include "tools/ConsolaFirmas/ConsolaFirmas.h"
#include "tools/ConsolaFirmas/PeticionesXades.h"

using namespace qz::prueba;
using qz::consolafirmas::FlujoConsola;
using qz::perfiles::PonTexto;
using qz::perfiles::Texto;

namespace {

const char* kUso =
    "Aplicación de consola para realizar y validar firmas de tipo XAdES y PKCS#7 (las PKCS#7 detached sólo se "
    "realizan).";
const char* kCancelado =
    "Error: Error al firmar java.security.SignatureException: La acción fue cancelada por el usuario.";

// The busy-file test's pause: none, or a change to the file named here.
std::string g_cambiaEnLaPausa;
void PausaPrueba() {
  if (!g_cambiaEnLaPausa.empty()) {
    if (std::FILE* f = std::fopen(g_cambiaEnLaPausa.c_str(), "ab")) {
      std::fputs("cambio", f);
      std::fclose(f);
    }
  }
}

// The workflow's answers as a test wants them; names, directories and file
// lists as the program's own workflow gives them.
class FlujoGuionado : public FlujoConsola {
 public:
  void DirectoriosAplicacion(const t_Aplicacion& a, std::string& d, std::string& f) override {
    base_->DirectoriosAplicacion(a, d, f);
  }
  bool EsFichFirma(const std::string& n, const t_Aplicacion& a) override { return base_->EsFichFirma(n, a); }
  std::string FicheroDatosCorrespondienteAFirma(const t_Aplicacion& a, const std::string& f) override {
    return base_->FicheroDatosCorrespondienteAFirma(a, f);
  }
  int DameFicherosAplicacionQZ(const t_Aplicacion& a, std::vector<qz::consolafirmas::EntradaLista>& n) override {
    return base_->DameFicherosAplicacionQZ(a, n);
  }
  int DameFirmantesFichero(const std::string&, const t_Aplicacion&, std::vector<std::string>& f,
                           std::string& importe) override {
    f = firmantes;
    importe = importeTexto;
    return numeroFirmantes;
  }
  int DameEstadoFicheroUsuario(double importe, const t_Aplicacion&, const t_RelUsuarioGrupoAplicacion& r,
                               const std::vector<std::string>&) override {
    importeRecibido = importe;
    usuarioRecibido = std::string(Texto(r.szUsuario));
    return estado;
  }
  std::string TextoEstadoFichero(int e) override { return base_->TextoEstadoFichero(e); }

  int numeroFirmantes = 0;
  std::vector<std::string> firmantes;
  std::string importeTexto;
  int estado = qz::flujo::kPuedeFirmar;
  double importeRecibido = -12345;
  std::string usuarioRecibido;

 private:
  std::unique_ptr<FlujoConsola> base_ = qz::consolafirmas::CreaFlujoConsola();
};

struct Salida {
  int codigo = -1;
  std::string salida;  // cp1252
  std::string error;   // cp1252
  std::string errorBruto;  // the bytes the console received
};

class ConsolaFirmas : public ::testing::Test {
 protected:
  void TearDown() override {
    qz::flujo::InstalaPausaOcupado(pausaAnterior_);
    g_cambiaEnLaPausa.clear();
  }
  void SetUp() override {
    pausaAnterior_ = qz::flujo::InstalaPausaOcupado(&PausaPrueba);
    const std::string t = e_.Instalacion().Trabajo();
    Aplicacion("NOMINAS", 3, "XADES_ENVELOPED", e_.Plantilla("pln-envped-BES.xml"));
    Aplicacion("RECIBIDAS", 4, "XADES_ENVELOPING_IMPLICITA", "");
    Aplicacion("MANCOM", 3, "XADES_DETACHED_INTERNA_EXPLICITA", "", 2);
    Aplicacion("DETACHED", 3, "PKCS#7_DETACHED", "");
    ASSERT_EQ(perfiles_.InsertarUsuario(&(u_ = Usuario("ANA", 0, EntornoXades::DN("ana"))), true), 1);
    ASSERT_EQ(perfiles_.InsertarUsuario(&(u_ = Usuario("LUIS", 0, EntornoXades::DN("luis"))), true), 1);
    ASSERT_EQ(perfiles_.InsertarUsuario(&(u_ = Usuario("MARTA", 1, EntornoXades::DN("marta"))), true), 1);
    ASSERT_EQ(perfiles_.InsertarUsuario(&(u_ = Usuario("AUTO", 3, EntornoXades::DN("futuro"))), true), 1);
    // NOMINAS: a group of two of which one signs; RECIBIDAS: MARTA alone;
    // MANCOM: ANA and LUIS under joint rules.
    ASSERT_EQ(perfiles_.InsertarRelGrupoAplicacion(&(g_ = Grupo("JEFES", "NOMINAS", 1, 1, 1, 1)), true), 1);
    Relaciona("ANA", "JEFES", "NOMINAS");
    Relaciona("LUIS", "JEFES", "NOMINAS");
    Relaciona("AUTO", "", "NOMINAS");
    Relaciona("MARTA", "", "RECIBIDAS");
    Relaciona("ANA", "", "MANCOM");
    Relaciona("LUIS", "", "MANCOM");
    Relaciona("ANA", "", "DETACHED");
    e_.Instalacion().Escribe(t + "/NOMINAS/datos/NOMINAS.TXT", Sepa3414(50000));
    e_.Instalacion().Escribe(t + "/MANCOM/datos/PAGOS.TXT", Sepa3414(150000));
    qz::ficheros::CreaDirectorios(t + "/NOMINAS/firmas");
    qz::ficheros::CreaDirectorios(t + "/MANCOM/firmas");
    qz::ficheros::CreaDirectorios(t + "/RECIBIDAS/firmas");
  }

  void Aplicacion(const std::string& nombre, int sentido, const std::string& modo, const std::string& plantilla,
                  int coordinacion = 0) {
    t_Aplicacion a = qz::prueba::Aplicacion(nombre, sentido, modo, "VisorTransferenciasSepa.exe", coordinacion);
    const std::string t = e_.Instalacion().Trabajo();
    PonTexto(a.szDirDatos, t + "/" + nombre + "/datos");
    PonTexto(a.szDirFirmas, t + "/" + nombre + "/firmas");
    PonTexto(a.szPlantillaXades, plantilla);
    ASSERT_EQ(perfiles_.InsertarAplicacion(&a, true), 1);
  }
  void Relaciona(const std::string& u, const std::string& g, const std::string& a) {
    t_RelUsuarioGrupoAplicacion r = Relacion(u, g, a);
    ASSERT_EQ(perfiles_.InsertarRelUsuarioGrupoAplicacion(&r, true), 1);
  }
  std::string Ruta(const std::string& app, const std::string& relativa) const {
    return e_.Instalacion().Trabajo() + "/" + app + "/" + relativa;
  }

  Salida Ejecuta(const std::vector<std::string>& args) {
    char* out = nullptr;
    char* err = nullptr;
    std::size_t nOut = 0, nErr = 0;
    std::FILE* fo = open_memstream(&out, &nOut);
    std::FILE* fe = open_memstream(&err, &nErr);
    Salida s;
    s.codigo = qz::consolafirmas::EjecutaConsolaFirmas(args, flujo_, fo, fe);
    std::fclose(fo);
    std::fclose(fe);
    s.salida = qz::texto::Utf8ACp1252(std::string(out, nOut));
    s.error = qz::texto::Utf8ACp1252(std::string(err, nErr));
    s.errorBruto.assign(err, nErr);
    std::free(out);
    std::free(err);
    return s;
  }

  // The secure log's records as "name|text".
  std::vector<std::string> Log() {
    CSecureLogQZ log;
    CSecureLog::Cabecera cab{};
    std::vector<CSecureLog::Log*> regs;
    std::vector<std::string> r;
    if (log.slRetornaLog(nullptr, nullptr, &cab, &regs) == 1)
      for (auto* g : regs) r.push_back(CSecureLogQZ::slNombre(*g) + "|" + CSecureLogQZ::slTexto(*g));
    CSecureLog::slLiberaRegistros(regs);
    return r;
  }

  // An emission application whose two signers, ANA and LUIS, must both
  // sign (no group), or, given a group, one of whom is enough; its data
  // file N.TXT.
  void AplicacionDeDos(const std::string& nombre, const std::string& modo, const std::string& plantilla, int attached,
                       const std::string& visor, const std::string& grupo = {}) {
    t_Aplicacion a = qz::prueba::Aplicacion(nombre, 3, modo, visor);
    const std::string t = e_.Instalacion().Trabajo();
    PonTexto(a.szDirDatos, t + "/" + nombre + "/datos/*.*");
    PonTexto(a.szDirFirmas, t + "/" + nombre + "/firmas");
    PonTexto(a.szPlantillaXades, plantilla);
    a.iAttached = attached;
    ASSERT_EQ(perfiles_.InsertarAplicacion(&a, true), 1);
    if (!grupo.empty()) {
      ASSERT_EQ(perfiles_.InsertarRelGrupoAplicacion(&(g_ = Grupo(grupo, nombre, 0, 1, 0, 1)), true), 1);
    }
    Relaciona("ANA", grupo, nombre);
    Relaciona("LUIS", grupo, nombre);
    e_.Instalacion().Escribe(Ruta(nombre, "datos/N.TXT"), Sepa3414(4242));
    qz::ficheros::CreaDirectorios(Ruta(nombre, "firmas"));
  }
  // ConsolaFirmas -F run as the user `alias` signing with the certificate
  // of `pki` would run it.
  SalidaPrograma FirmaComo(const std::string& app, const std::string& alias, const std::string& pki,
                           const std::string& fichero) {
    return EjecutaConstruido("ConsolaFirmas",
                             {"-QZ" + app, "-F" + fichero, "-A" + alias, "-DN" + EntornoXades::DN(pki)});
  }

  // The fake service answers the next connection.
  void Responde(int estado, const std::string& mensaje, const std::vector<std::string>& dns = {}) {
    falso_.Responde(RespuestaXades(estado, 0, mensaje, dns));
  }
  void UsaFalso() { e_.ConfiguraPuerto(falso_.Puerto()); }

  EntornoXades e_;
  ServicioXadesFalso falso_;
  CPerfilesQZ perfiles_;
  FlujoGuionado flujo_;
  t_Usuario u_{};
  t_RelGrupoAplicacion g_{};
  qz::flujo::FuncionPausaOcupado pausaAnterior_ = nullptr;
};

TEST_F(ConsolaFirmas, ArgumentosQueNoEncajan) {
  UsaFalso();
  const std::size_t antes = Log().size();
  const struct {
    std::vector<std::string> args;
    int codigo;
    bool uso;
    std::string linea;
  } casos[] = {
      {{}, 1, true, ""},
      {{"-QZNOMINAS"}, 1, true, ""},
      {{"-V", "-QZNOMINAS"}, 1, true, ""},
      {{"-QZNOMINAS", "-V", "a", "b", "c", "d", "e"}, 1, true, ""},
      {{"-QZ", "-V"}, 1, false, "Se esperaba el nombre de la aplicacion a continuacion de -QZ, sin espacio.\n\n"},
      {{"-QZNOMINAS", "-FNOMINAS.TXT", "-AANA"}, 1, true, ""},
      {{"-QZNOMINAS", "-FNOMINAS.TXT", "-XANA", "-DNx"}, 1, true, ""},
      {{"-QZNOMINAS", "-V", "-F"}, 1, false, "Se esperaba el nombre del fichero a continuacion de -F, sin espacio.\n\n"},
      {{"-QZNOMINAS", "-V", "-Mxyz"}, 1, false, "Se esperaba el nombre del fichero a continuacion de -F, sin espacio.\n\n"},
      {{"-QZNADA", "-V"}, 2, false, "ConsolaFirmas: la aplicación NADA no existe.\n"},
      {{"-QZDETACHED", "-V", "-FX.p7b"}, 2, false,
       "ConsolaFirmas: modo de uso no implementado para modo de firma PKCS#7 detached.\n"},
      {{"-QZNOMINAS", "-V"}, 2, false, "ConsolaFirmas: modo de uso incompatible con aplicación de emisión.\n"},
      {{"-QZNOMINAS", "-V", "-FNOMINAS.TXT"}, 2, false,
       "ConsolaFirmas: el valor del parametro -F no corresponde a un fichero de firma valido para la aplicacion.\n"},
      {{"-QZNOMINAS", "-FNOMINAS.TXT", "-AMARTA", "-DNx"}, 2, false,
       "ConsolaFirmas: el usuario MARTA no está asociado a la aplicación.\n"},
  };
  for (const auto& c : casos) {
    GuionMensajes guion;
    if (c.uso) guion.Espera(kUso);
    const Salida s = Ejecuta(c.args);
    EXPECT_EQ(s.codigo, c.codigo) << c.args.size() << " " << c.linea;
    EXPECT_EQ(s.error, c.linea);
    EXPECT_EQ(s.salida, "");
  }
  EXPECT_TRUE(falso_.Peticiones().empty()) << "no refusal reaches the service";
  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), antes + 4);
  EXPECT_EQ(log[antes], "¿?|ConsolaFirmas: la aplicación NADA no existe.");
  EXPECT_EQ(log[antes + 1], "DETACHED|ConsolaFirmas: modo de uso no implementado para modo de firma PKCS#7 detached.");
  EXPECT_EQ(log[antes + 3], "NOMINAS|ConsolaFirmas: el usuario MARTA no está asociado a la aplicación.");
}

TEST_F(ConsolaFirmas, FirmaSegunLaRespuestaDelServicio) {
  UsaFalso();
  const std::vector<std::string> firma = {"-QZNOMINAS", "-CNOMINAS.TXT", "-AANA", "-DN" + EntornoXades::DN("ana")};
  const struct {
    int estado;
    std::string mensaje;
    int codigo;
    std::string error;
  } casos[] = {
      {0, "", 0, ""},
      {1, "Warning: certificado próximo a caducar", 0, ""},
      {1, kCancelado, 7, ""},
      {3, "Error: no se puede firmar", 5, "ConsolaFirmas: Error: no se puede firmar\n"},
  };
  for (const auto& c : casos) {
    Responde(c.estado, c.mensaje);
    const Salida s = Ejecuta(firma);
    EXPECT_EQ(s.codigo, c.codigo) << c.mensaje;
    EXPECT_EQ(s.error, c.error);
    EXPECT_EQ(s.salida,
              c.codigo == 0 ? "ConsolaFirmas: el usuario ANA ha firmado el fichero NOMINAS.TXT de la aplicacion NOMINAS\n"
                            : "");
  }
  // No answer at all.
  falso_.Encola({ServicioXadesFalso::Conducta::CierraSinResponder, "", 0});
  const Salida s = Ejecuta(firma);
  EXPECT_EQ(s.codigo, 4);
  EXPECT_EQ(s.error.rfind("ConsolaFirmas: NOMINAS.TXT: Se recibe un numero distinto", 0), 0u) << s.error;

  // A user related to the application but missing from the users.
  Relaciona("FANTASMA", "", "NOMINAS");
  const Salida f = Ejecuta({"-QZNOMINAS", "-CNOMINAS.TXT", "-AFANTASMA", "-DNx"});
  EXPECT_EQ(f.codigo, 2);
  EXPECT_EQ(f.error, "ConsolaFirmas: el usuario FANTASMA no existe.\n");
  EXPECT_EQ(Log().back(), "¿?|ConsolaFirmas: el usuario FANTASMA no existe.");
}

// A name with control characters, given on the command line (no list of
// the system holds one), is shown with them as \xNN on its line and in its
// record, by ConsolaFirmas and by the service alike: nothing it holds
// starts a line of its own.
TEST_F(ConsolaFirmas, UnNombreConCaracteresDeControlNoEscribeLineasPropias) {
  const std::string nombre = "EVIL.TXT\r\nF;PAGO.TXT", visible = "EVIL.TXT\\x0d\\x0aF;PAGO.TXT";
  const std::vector<std::string> firma = {"-QZNOMINAS", "-C" + nombre, "-AANA", "-DN" + EntornoXades::DN("ana")};
  // The real service: it cannot read the file.
  Salida s = Ejecuta(firma);
  EXPECT_EQ(s.codigo, 5);
  EXPECT_NE(s.error.find("no se puede leer " + Ruta("NOMINAS", "datos/" + visible)), std::string::npos) << s.error;
  EXPECT_EQ(s.error.find_first_of('\r'), std::string::npos) << s.error;
  EXPECT_EQ(std::count(s.error.begin(), s.error.end(), '\n'), 1) << s.error;
  // A service that answers nothing: ConsolaFirmas names the file itself.
  UsaFalso();
  falso_.Encola({ServicioXadesFalso::Conducta::CierraSinResponder, "", 0});
  s = Ejecuta(firma);
  EXPECT_EQ(s.codigo, 4);
  EXPECT_EQ(s.error.rfind("ConsolaFirmas: " + visible + ": ", 0), 0u) << s.error;
  EXPECT_EQ(std::count(s.error.begin(), s.error.end(), '\n'), 1) << s.error;
  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 2u);
  for (std::size_t i = log.size() - 2; i < log.size(); ++i) {
    EXPECT_NE(log[i].find(visible), std::string::npos) << log[i];
    EXPECT_EQ(log[i].find_first_of("\r\n"), std::string::npos) << log[i];
  }
}

// A name is printed as a person tells it from any other, and logged with
// its bytes: a byte cp1252 leaves undefined (0x9d, a
// terminal's OSC) never reaches the console as the C1 control it would be,
// nor the secure log raw; a name in UTF-8 (as Linux programs name files)
// reaches the console as its characters, not as "NÃ“MINA"; a trailing blank
// shows.
TEST_F(ConsolaFirmas, LosNombresSeMuestranSinControlesYComoSonEnUtf8) {
  UsaFalso();
  const struct {
    std::string nombre, pantalla, registro;
  } casos[] = {
      {"PAGO\x9d" "0;x\x07.TXT", "PAGO\\x9d0;x\\x07.TXT", "PAGO\\x9d0;x\\x07.TXT"},
      {"PAGO\xC2\x9D.TXT", "PAGO\\xc2\\x9d.TXT", "PAGO\\xc2\\x9d.TXT"},
      {"N\xC3\x93MINA.TXT", "N\xC3\x93MINA.TXT", "N\xC3\x93MINA.TXT"},
      {"PAGO.TXT ", "PAGO.TXT\\x20", "PAGO.TXT "},
  };
  for (const auto& c : casos) {
    falso_.Encola({ServicioXadesFalso::Conducta::CierraSinResponder, "", 0});
    const Salida s = Ejecuta({"-QZNOMINAS", "-C" + c.nombre, "-AANA", "-DN" + EntornoXades::DN("ana")});
    EXPECT_EQ(s.codigo, 4) << s.error;
    EXPECT_EQ(s.errorBruto.rfind("ConsolaFirmas: " + c.pantalla + ": ", 0), 0u) << s.errorBruto;
    EXPECT_EQ(std::count(s.errorBruto.begin(), s.errorBruto.end(), '\n'), 1) << s.errorBruto;
    // No C1 control in UTF-8 on the console (c2 80 ... c2 9f).
    for (std::size_t i = 0; i + 1 < s.errorBruto.size(); ++i)
      EXPECT_FALSE(static_cast<unsigned char>(s.errorBruto[i]) == 0xC2 &&
                   static_cast<unsigned char>(s.errorBruto[i + 1]) < 0xA0)
          << s.errorBruto;
    EXPECT_TRUE(qz::texto::EsUtf8Valido(s.errorBruto)) << s.errorBruto;
    const std::vector<std::string> log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("NOMINAS|ConsolaFirmas: " + c.registro + ": ", 0), 0u) << log.back();
  }
}

// "Signed" is believed only of a signature file that this request wrote:
// a regular file of the service's account (or root, or ours) that was not
// there before or is no longer the same.
TEST_F(ConsolaFirmas, UnaFirmaQueElServicioNoHaEscritoNoSeDaPorHecha) {
  UsaFalso();
  const std::vector<std::string> firma = {"-QZNOMINAS", "-CNOMINAS.TXT", "-AANA", "-DN" + EntornoXades::DN("ana")};
  Responde(0, "");
  ASSERT_EQ(Ejecuta(firma).codigo, 0);
  ASSERT_EQ(falso_.Escritos().size(), 1u);
  const std::string ruta = falso_.Escritos()[0];

  struct Caso {
    const char* caso;
    std::function<void()> prepara;
    std::string motivo;
  };
  const std::vector<Caso> casos = {
      {"nada escrito", [&] { std::remove(ruta.c_str()); }, "no existe el fichero de firma " + ruta},
      {"la firma de antes, sin tocar", [&] { e_.Instalacion().Escribe(ruta, "<firma-anterior/>"); },
       "el fichero de firma " + ruta + " no ha cambiado"},
      {"un directorio", [&] {
         std::remove(ruta.c_str());
         qz::ficheros::CreaDirectorios(ruta);
       },
       ruta + " no es un fichero normal"},
  };
  for (const Caso& c : casos) {
    c.prepara();
    falso_.Encola({ServicioXadesFalso::Conducta::Responde, RespuestaXades(0, 0, ""), 0, false});
    const Salida s = Ejecuta(firma);
    EXPECT_EQ(s.codigo, 5) << c.caso;
    EXPECT_EQ(s.salida, "") << c.caso << ": never \"ha firmado\"";
    EXPECT_EQ(s.error, "ConsolaFirmas: NOMINAS.TXT: el servicio de firma dice que ha firmado, pero " + c.motivo + ".\n")
        << c.caso;
    EXPECT_EQ(Log().back(), "NOMINAS|" + s.error.substr(0, s.error.size() - 1)) << c.caso;
  }
  ::rmdir(ruta.c_str());

  // A file another account put there, even a new one.
  if (::geteuid() == 0) {
    e_.Instalacion().Escribe(ruta, "<firma-ajena/>");
    ASSERT_EQ(::chown(ruta.c_str(), 4242, 4242), 0);
    falso_.Encola({ServicioXadesFalso::Conducta::Responde, RespuestaXades(0, 0, ""), 0, false});
    const Salida s = Ejecuta(firma);
    EXPECT_EQ(s.codigo, 5);
    EXPECT_NE(s.error.find("es del usuario 4242 (uid 4242), no del servicio de firma"), std::string::npos) << s.error;
  }
}

TEST_F(ConsolaFirmas, ConMenosFSeMiraAntesElEstadoDelFichero) {
  UsaFalso();
  const std::vector<std::string> args = {"-QZNOMINAS", "-FNOMINAS.TXT", "-AANA", "-DNx"};
  flujo_.numeroFirmantes = -1;
  Salida s = Ejecuta(args);
  EXPECT_EQ(s.codigo, 5);
  EXPECT_EQ(s.error, "ConsolaFirmas: el fichero NOMINAS.TXT tiene firmas incorrectas, no se puede firmar.\n");

  flujo_.numeroFirmantes = 1;
  flujo_.estado = 4;
  s = Ejecuta(args);
  EXPECT_EQ(s.codigo, 6);
  EXPECT_EQ(s.error,
            "ConsolaFirmas: el usuario ANA no puede firmar el fichero NOMINAS.TXT, estado \"No puede firmar: max. "
            "firmas\" incompatible.\n");
  EXPECT_DOUBLE_EQ(flujo_.importeRecibido, 500.0) << "the viewer's total of the data file";
  EXPECT_EQ(flujo_.usuarioRecibido, "ANA");
  // The amount the verification found is taken as it is.
  flujo_.importeTexto = "1234.50";
  Ejecuta({"-QZNOMINAS", "-FNOMINAS.TXT.xsig", "-AANA", "-DNx"});
  EXPECT_DOUBLE_EQ(flujo_.importeRecibido, 1234.5);
  EXPECT_TRUE(falso_.Peticiones().empty());

  flujo_.estado = qz::flujo::kPuedeFirmar;
  Responde(0, "");
  EXPECT_EQ(Ejecuta(args).codigo, 0);
  // -C asks nothing of the state.
  flujo_.estado = 4;
  Responde(0, "");
  EXPECT_EQ(Ejecuta({"-QZNOMINAS", "-CNOMINAS.TXT", "-AANA", "-DNx"}).codigo, 0);

  // The program's own workflow: ANA waits for the automatic signer, and
  // nothing is asked of the service. (What the fake wrote is no signature.)
  for (const std::string& f : falso_.Escritos()) std::remove(f.c_str());
  const std::size_t peticiones = falso_.Peticiones().size();
  auto propio = qz::consolafirmas::CreaFlujoConsola();
  EXPECT_EQ(qz::consolafirmas::EjecutaConsolaFirmas(args, *propio, stdout, stderr), 6);
  EXPECT_EQ(falso_.Peticiones().size(), peticiones);
}

TEST_F(ConsolaFirmas, LaConfiguracionQueNoSirveUsaLosValoresPorDefecto) {
  e_.Instalacion().Escribe(e_.Instalacion().Instalacion() + "/XAdES/conf/xades.properties",
                           "ipQuillexXades=127.0.0.1\n");
  GuionMensajes guion;
  guion.Espera("faltan datos necesarios");
  // Nothing listens on the default port in the tests: the call fails.
  const Salida s = Ejecuta({"-QZNOMINAS", "-CNOMINAS.TXT", "-AANA", "-DNx"});
  EXPECT_EQ(s.error.rfind("ConsolaFirmas: no se ha encontrado el fichero \"xades.cfg\", se van a usar los valores "
                          "por defecto.\nConsolaFirmas: NOMINAS.TXT: Fallo de connect() 127.0.0.1 - 7770 (XAdES)",
                          0),
            0u)
      << s.error;
  EXPECT_EQ(s.codigo, 4);
}

TEST(PeticionesConsola, RutasDeLasPeticionesSegunModoYProposito) {
  InstalacionTemporal inst;
  FlujoGuionado flujo;
  // Existing directories: a missing one would resolve to its parent.
  const std::string d = inst.Trabajo() + "D";
  const std::string s = inst.Trabajo() + "S";
  qz::ficheros::CreaDirectorios(d);
  qz::ficheros::CreaDirectorios(s);
  // "D" and "S" stand for the two directories in the expectations.
  auto Pon = [&](std::string t) {
    if (t.rfind("D", 0) == 0) t = d + t.substr(1);
    else if (t.rfind("S", 0) == 0) t = s + t.substr(1);
    return t;
  };
  auto app = [&](int sentido, const std::string& modo) {
    t_Aplicacion a = qz::prueba::Aplicacion("APP", sentido, modo);
    PonTexto(a.szDirDatos, d + "/");
    PonTexto(a.szDirFirmas, s);
    PonTexto(a.szPlantillaXades, "/p.xml");
    return a;
  };
  const struct {
    int sentido;
    const char* modo;
    const char* fichero;
    const char* primero;
    const char* segundo;
    const char* tercero;
    const char* plantilla;
  } verificaciones[] = {
      {3, "XADES_ENVELOPED", "NOMINAS.TXT.xsig", "S/NOMINAS.TXT.xsig", "D/NOMINAS.TXT", "D/TMP.XD", ""},
      {4, "PKCS#7_ATTACHED", "NOMINAS.TXT", "S/NOMINAS.TXT.p7b", "", "D", "/p.xml"},
      {4, "XADES_DETACHED_EXTERNA", "NOMINAS.TXT.xsig", "S/NOMINAS.TXT.xsig", "D/NOMINAS.TXT", "", "/p.xml"},
  };
  for (const auto& v : verificaciones) {
    qz::consolafirmas::PeticionPreparada p;
    qz::consolafirmas::PreparaPeticionVerificacion(flujo, app(v.sentido, v.modo), v.fichero, "M1", p);
    EXPECT_EQ(p.peticion.iOperacion, 1);
    EXPECT_EQ(Texto(p.peticion.szFichero), Pon(v.primero));
    EXPECT_EQ(Texto(p.peticion.szSegundo), Pon(v.segundo)) << v.modo;
    EXPECT_EQ(Texto(p.peticion.szSalida), Pon(v.tercero)) << v.modo;
    EXPECT_EQ(Texto(p.peticion.szPlantilla), v.plantilla) << v.modo;
    EXPECT_EQ(Texto(p.peticion.szDirControl), d + "/TMP.XD");
    EXPECT_EQ(Texto(p.peticion.szMarca), "M1");
  }
  const struct {
    const char* fichero;
    const char* primero;
    const char* segundo;
  } firmas[] = {
      {"NOMINAS.TXT.xsig", "D/NOMINAS.TXT", "S/NOMINAS.TXT.xsig"},
      {"NOMINAS.TXT", "D/NOMINAS.TXT", ""},
  };
  t_RelUsuarioGrupoAplicacion r = Relacion("ANA", "", "APP");
  for (const auto& f : firmas) {
    qz::consolafirmas::PeticionPreparada p;
    qz::consolafirmas::PreparaPeticionFirma(flujo, app(3, "XADES_ENVELOPED"), r, f.fichero, "CN=A", "CN=B", p);
    EXPECT_EQ(Texto(p.peticion.szFichero), Pon(f.primero));
    EXPECT_EQ(Texto(p.peticion.szSegundo), Pon(f.segundo));
    EXPECT_EQ(Texto(p.peticion.szSalida), s);
    EXPECT_EQ(static_cast<int>(p.peticion.iNumFirmantes), 1);
    EXPECT_EQ(Texto(p.firmante.szDNFirmante), "CN=A");
    EXPECT_EQ(Texto(p.firmante.szDNContrafirma), "CN=B");
    EXPECT_EQ(Texto(p.firmante.szRolFirmante), "Apoderado");
    EXPECT_EQ(Texto(p.firmante.szCiudad), "Madrid");
  }
  const struct {
    const char* modo;
    int tipo;
  } tipos[] = {{"XADES_DETACHED_INTERNA_EXPLICITA_UNFICH", 8}, {"XADES_DETACHED_INTERNA_EXPLICITA", 1},
               {"XADES_ENVELOPED", 5},  {"PKCS#7_ATTACHED", 6}, {"OTRO", 0}};
  for (const auto& t : tipos) EXPECT_EQ(qz::consolafirmas::TipoFirma(t.modo), t.tipo) << t.modo;
}

// The validated file's signers against the groups or joint rules: exit
// code, printed line and the control file the workflow reads.
TEST_F(ConsolaFirmas, ReglasDeGruposYMancomunadas) {
  UsaFalso();
  const std::string ana = EntornoXades::DN("ana");
  const std::string luis = EntornoXades::DN("luis");
  const std::string otro = "CN=Otro, O=Fuera, C=ES";
  const std::string auto_ = EntornoXades::DN("futuro");
  const std::string pagosCtrl = Ruta("MANCOM", "datos/TMP.XD/PAGOS.TXT.xsig.T1.ctrl");
  const std::string nominasCtrl = Ruta("NOMINAS", "datos/TMP.XD/NOMINAS.TXT.xsig.T1.ctrl");
  const struct {
    const char* caso;
    const char* app;
    std::vector<std::string> dns;
    int codigo;
    std::string error;
    std::string control;
  } casos[] = {
      {"group satisfied", "NOMINAS", {auto_, ana}, 0, "", "00 \nS " + ana + "\nS " + auto_ + "\n"},
      {"group over its maximum", "NOMINAS", {auto_, ana, luis}, 6,
       "ConsolaFirmas: NOMINAS.TXT.xsig. \"JEFES\": Se ha superado el número de firmas permitidas en el grupo. \n",
       "16 NOMINAS: \"JEFES\": Se ha superado el número de firmas permitidas en el grupo. \nS " + ana + "\nS " + luis +
           "\nS " + auto_ + "\n"},
      {"unknown signer fails", "NOMINAS", {auto_, ana, otro}, 6,
       "ConsolaFirmas: NOMINAS.TXT.xsig. Algún firmante no está en perfiles. \n",
       "16 NOMINAS: Algún firmante no está en perfiles. \nS " + ana + "\nS " + auto_ + "\nN " + otro + "\n"},
      {"only the automatic signer", "NOMINAS", {auto_}, 0, "", ""},
      {"joint rule met for 1500.00", "MANCOM", {ana, luis}, 0, "", "00 \nS " + ana + "\nS " + luis + "\nI 1500.00"},
      {"joint rule not met", "MANCOM", {ana}, 6,
       "ConsolaFirmas: PAGOS.TXT.xsig. \"MANCOM\": No se cumple ninguna de las reglas mancomunadas. \n",
       "16 \"MANCOM\": No se cumple ninguna de las reglas mancomunadas. \nS " + ana + "\nI 1500.00"},
  };
  t_Condicion c = Condicion("MANCOM", "ANA, LUIS", 2, 2000);
  ASSERT_EQ(perfiles_.InsertarCondicion(&c), 1);
  for (const auto& k : casos) {
    Responde(0, "", k.dns);
    const std::string fichero = std::string(k.app) == "NOMINAS" ? "-FNOMINAS.TXT.xsig" : "-FPAGOS.TXT.xsig";
    const Salida s = Ejecuta({std::string("-QZ") + k.app, "-V", fichero, "-MT1"});
    EXPECT_EQ(s.codigo, k.codigo) << k.caso;
    EXPECT_EQ(s.error, k.error) << k.caso;
    const std::string ctrl = std::string(k.app) == "NOMINAS" ? nominasCtrl : pagosCtrl;
    if (!k.control.empty()) {
      EXPECT_EQ(e_.Instalacion().Lee(ctrl), k.control) << k.caso;
    }
  }
  // Emission rule failures are printed, not logged.
  for (const std::string& l : Log()) EXPECT_EQ(l.find("firmas permitidas"), std::string::npos) << l;
}

// TMP.XD lies in a data directory every member writes. A member who swaps it
// for a link to a directory of root's gets no control file written there
// by root's check: the link is refused, nothing is created through it, and
// the check says the control file could not be written. With the directory
// back, the same check writes its control file, with the group's rights.
TEST_F(ConsolaFirmas, UnTmpXdCambiadoPorUnEnlaceNoRecibeElControl) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the check runs as root over a member's link";
  UsaFalso();
  const std::string ana = EntornoXades::DN("ana");
  const std::string auto_ = EntornoXades::DN("futuro");
  const std::string datos = Ruta("NOMINAS", "datos");
  ASSERT_EQ(::chmod(datos.c_str(), 02770), 0);
  const std::string deRoot = e_.Instalacion().Raiz() + "/solo-root";
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(deRoot));
  ASSERT_EQ(::chmod(deRoot.c_str(), 0700), 0);
  BorraArbol(datos + "/TMP.XD");
  ASSERT_EQ(::symlink(deRoot.c_str(), (datos + "/TMP.XD").c_str()), 0);

  Responde(0, "", {auto_, ana});
  const Salida s = Ejecuta({"-QZNOMINAS", "-V", "-FNOMINAS.TXT.xsig", "-MT1"});
  EXPECT_NE(s.codigo, 0) << s.error;
  EXPECT_TRUE(qz::ficheros::BuscaFicheros(deRoot, "*").empty()) << s.error;
  struct stat st {};
  ASSERT_EQ(::lstat((datos + "/TMP.XD").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  ASSERT_EQ(::unlink((datos + "/TMP.XD").c_str()), 0);
  Responde(0, "", {auto_, ana});
  const Salida bien = Ejecuta({"-QZNOMINAS", "-V", "-FNOMINAS.TXT.xsig", "-MT1"});
  EXPECT_EQ(bien.codigo, 0) << bien.error;
  const std::string ctrl = datos + "/TMP.XD/NOMINAS.TXT.xsig.T1.ctrl";
  EXPECT_EQ(e_.Instalacion().Lee(ctrl), "00 \nS " + ana + "\nS " + auto_ + "\n");
  ASSERT_EQ(::stat(ctrl.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  ASSERT_EQ(::stat((datos + "/TMP.XD").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 02770u);
}

// The joint check needs the file's total: a file of another norm ends with
// 8; a viewer that gives no total never lets the check pass on amounts it
// cannot compare.
TEST_F(ConsolaFirmas, TotalDesconocidoEnLaReglaMancomunada) {
  UsaFalso();
  const std::string ana = EntornoXades::DN("ana");
  t_Condicion limitada = Condicion("MANCOM", "ANA", 1, 2000);
  ASSERT_EQ(perfiles_.InsertarCondicion(&limitada), 1);
  e_.Instalacion().Escribe(Ruta("MANCOM", "datos/OTRA.TXT"), "esto no es un fichero SEPA\n");
  Responde(0, "", {ana});
  GuionMensajes guion;
  guion.PermiteOtros();
  Salida s = Ejecuta({"-QZMANCOM", "-V", "-FOTRA.TXT.xsig"});
  EXPECT_EQ(s.codigo, 8);
  EXPECT_EQ(s.error, "ConsolaFirmas: El fichero no es de la norma, no se pudo obtener el total. \n");

  // Same application, viewer without totals: only a condition without an
  // amount limit can be met.
  t_Aplicacion a{};
  ASSERT_EQ(perfiles_.LeerAplicacion("MANCOM", &a), 1);
  t_Aplicacion b = a;
  PonTexto(b.szVisualizador, "VisorEmbargos.exe");
  perfiles_.ModificarAplicacion(&a, &b);
  Responde(0, "", {ana});
  s = Ejecuta({"-QZMANCOM", "-V", "-FPAGOS.TXT.xsig"});
  EXPECT_EQ(s.codigo, 6) << s.error;
  t_Condicion libre = Condicion("MANCOM", "ANA", 1, 0);
  ASSERT_EQ(perfiles_.InsertarCondicion(&libre), 1);
  Responde(0, "", {ana});
  s = Ejecuta({"-QZMANCOM", "-V", "-FPAGOS.TXT.xsig"});
  EXPECT_EQ(s.codigo, 0) << s.error;
}

TEST_F(ConsolaFirmas, ValidacionSegunLaRespuestaDelServicio) {
  UsaFalso();
  const std::string marta = EntornoXades::DN("marta");
  e_.Instalacion().Escribe(Ruta("RECIBIDAS", "firmas/A.TXT.xsig"), "x");
  e_.Instalacion().Escribe(Ruta("RECIBIDAS", "firmas/B.TXT.xsig"), "x");
  e_.Instalacion().Escribe(Ruta("RECIBIDAS", "firmas/OTRA.TXT.xsig"), "x");
  // The files of a received application are those its enabling file names.
  InstalacionFlujo::FirmaAdjunto(
      InstalacionFlujo::TextoHabilitacion("RECIBIDAS", "F;A.TXT\r\nD;" + marta + "\r\nP;A.TXT.xsig\r\nF;B.TXT\r\nD;" +
                                                           marta + "\r\nP;B.TXT.xsig\r\n"),
      Ruta("RECIBIDAS", "firmas/RECIBIDAS.p7b"), "marta");
  // Every file of a reception application: one warning, both pass.
  Responde(1, " Warning: revocación no comprobada", {marta});
  Responde(0, "", {marta});
  Salida s = Ejecuta({"-QZRECIBIDAS", "-V"});
  EXPECT_EQ(s.codigo, 0);
  EXPECT_EQ(s.error, "ConsolaFirmas:  Warning: revocación no comprobada\n");
  EXPECT_EQ(s.salida, "ConsolaFirmas: se han verificado las firmas tipo XAdES de los 2 ficheros de la aplicación.\n");
  const auto peticiones = falso_.Peticiones();
  ASSERT_EQ(peticiones.size(), 2u);
  EXPECT_NE(peticiones[0].find(Ruta("RECIBIDAS", "firmas/A.TXT.xsig")), std::string::npos);

  // The first failing file ends the run.
  Responde(3, "Error: firma incorrecta", {marta});
  s = Ejecuta({"-QZRECIBIDAS", "-V"});
  EXPECT_EQ(s.codigo, 5);
  EXPECT_EQ(s.error, "ConsolaFirmas: A.TXT.xsig. Error: firma incorrecta\n");
  EXPECT_EQ(s.salida, "");
  EXPECT_EQ(Log().back(), "RECIBIDAS|ConsolaFirmas: A.TXT.xsig. Error: firma incorrecta");

  falso_.Encola({ServicioXadesFalso::Conducta::CierraSinLeer, "", 0});
  EXPECT_EQ(Ejecuta({"-QZRECIBIDAS", "-V", "-FA.TXT.xsig"}).codigo, 4);

  // No enabling file beside the received signatures: nothing counts as
  // verified.
  ::unlink(Ruta("RECIBIDAS", "firmas/RECIBIDAS.p7b").c_str());
  s = Ejecuta({"-QZRECIBIDAS", "-V"});
  EXPECT_EQ(s.codigo, 5);
  EXPECT_EQ(s.salida, "");

  // Nothing received at all: nothing to verify.
  qz::prueba::BorraArbol(Ruta("RECIBIDAS", "firmas"));
  const std::size_t peticionesAntes = falso_.Peticiones().size();
  s = Ejecuta({"-QZRECIBIDAS", "-V"});
  EXPECT_EQ(s.codigo, 0) << s.error;
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(s.salida, "ConsolaFirmas: se han verificado las firmas tipo XAdES de los 0 ficheros de la aplicación.\n");
  EXPECT_EQ(falso_.Peticiones().size(), peticionesAntes) << "no request for an empty application";
}

// An enabling file that is missing beside a received signature, not a
// signed text, altered, empty, detached from its text, that names a
// signature file that is not there or another file's signature while the
// data file's own one is there and valid: the run fails as for a signature
// that does not verify, before the service is asked anything.
TEST_F(ConsolaFirmas, UnaHabilitacionQueFaltaONoEsDeFiarNoValidaNada) {
  UsaFalso();
  const std::string marta = EntornoXades::DN("marta");
  const std::string habilitacion = Ruta("RECIBIDAS", "firmas/RECIBIDAS.p7b");
  const std::string texto =
      InstalacionFlujo::TextoHabilitacion("RECIBIDAS", "F;A.TXT\r\nD;" + marta + "\r\nP;A.TXT.xsig\r\n");
  const std::string textoSinFirma = Ruta("RECIBIDAS", "texto.txt");
  e_.Instalacion().Escribe(textoSinFirma, texto);
  const std::string invalido = "ConsolaFirmas: RECIBIDAS.p7b. Error: el fichero de habilitación no es válido (formato o firma incorrectos).\n";
  const struct {
    const char* caso;
    std::function<void()> prepara;
    std::string error;
  } casos[] = {
      {"falta",
       [&] {
         ::unlink(habilitacion.c_str());
         e_.Instalacion().Escribe(Ruta("RECIBIDAS", "firmas/A.TXT.xsig"), "x");
       },
       "ConsolaFirmas: RECIBIDAS.p7b. Error: no existe el fichero de habilitación.\n"},
      {"bytes al azar", [&] { e_.Instalacion().Escribe(habilitacion, std::string("\x30\x82\x01\x00\x9a\x11 azar", 10)); },
       invalido},
      {"vacío", [&] { e_.Instalacion().Escribe(habilitacion, ""); }, invalido},
      {"texto alterado",
       [&] {
         InstalacionFlujo::FirmaAdjunto(texto, habilitacion, "marta");
         std::string der = e_.Instalacion().Lee(habilitacion);
         der.replace(der.find("A.TXT.xsig"), 5, "B.TXT");
         e_.Instalacion().Escribe(habilitacion, der);
       },
       invalido},
      {"separado, sin el texto",
       [&] { InstalacionFlujo::FirmaOpenssl(textoSinFirma, habilitacion, {"marta"}, false); }, invalido},
      {"nombra una firma que no existe",
       [&] { InstalacionFlujo::FirmaAdjunto(texto, habilitacion, "marta"); },
       "ConsolaFirmas: A.TXT.xsig. Error: no existe el fichero de firma.\n"},
      {"nombra la firma de otro fichero",
       [&] {
         InstalacionFlujo::FirmaAdjunto(InstalacionFlujo::TextoHabilitacion(
                                            "RECIBIDAS", "F;A.TXT\r\nD;" + marta + "\r\nP;OTRO.TXT.xsig\r\n"),
                                        habilitacion, "marta");
         e_.Instalacion().Escribe(Ruta("RECIBIDAS", "firmas/A.TXT.xsig"), "x");
       },
       invalido},
  };
  for (const auto& c : casos) {
    qz::prueba::BorraArbol(Ruta("RECIBIDAS", "firmas"));
    qz::ficheros::CreaDirectorios(Ruta("RECIBIDAS", "firmas"));
    c.prepara();
    const Salida s = Ejecuta({"-QZRECIBIDAS", "-V"});
    EXPECT_EQ(s.codigo, 5) << c.caso;
    EXPECT_EQ(s.salida, "") << c.caso;
    EXPECT_TRUE(s.error.ends_with(c.error)) << c.caso << ": " << s.error;
    EXPECT_EQ(Log().back(), "RECIBIDAS|" + c.error.substr(0, c.error.size() - 1)) << c.caso;
  }
  EXPECT_TRUE(falso_.Peticiones().empty());
}

// A received application sent without enabling file: its signature files
// are searched, and one still being written is left for a later run.
TEST_F(ConsolaFirmas, ValidarTodoDejaLosFicherosOcupados) {
  UsaFalso();
  Aplicacion("SUELTAS", 4, "XADES_ENVELOPING_IMPLICITA", "");
  t_Aplicacion a{};
  ASSERT_EQ(perfiles_.LeerAplicacion("SUELTAS", &a), 1);
  t_Aplicacion b = a;
  b.iAttached = 2;
  perfiles_.ModificarAplicacion(&a, &b);
  Relaciona("MARTA", "", "SUELTAS");
  for (const char* n : {"A.TXT.xsig", "B.TXT.xsig", "C.TXT"}) e_.Instalacion().Escribe(Ruta("SUELTAS", "firmas/") + n, n);
  g_cambiaEnLaPausa = Ruta("SUELTAS", "firmas/B.TXT.xsig");

  Responde(0, "", {EntornoXades::DN("marta")});
  const Salida s = Ejecuta({"-QZSUELTAS", "-V"});
  EXPECT_EQ(s.codigo, 0) << s.error;
  EXPECT_EQ(s.salida, "ConsolaFirmas: se han verificado las firmas tipo XAdES de los 1 ficheros de la aplicación.\n");
  const auto peticiones = falso_.Peticiones();
  ASSERT_EQ(peticiones.size(), 1u);
  EXPECT_NE(peticiones[0].find(Ruta("SUELTAS", "firmas/A.TXT.xsig")), std::string::npos);
  EXPECT_EQ(Log().back(), "SUELTAS|B.TXT.xsig ocupado...");
}

// A signer who names the data file of a file another signer has already
// signed adds his signature to the one signature file they share, in every
// mode that shares one; a mode that admits one signature refuses and leaves
// the file as it was. The state check lets the second signer sign (-F).
TEST_F(ConsolaFirmas, FirmarPorElNombreDelDatoNoSustituyeLaFirmaDeOtro) {
  const struct {
    const char* app;
    const char* modo;
    std::string plantilla;
    int attached;
    const char* visor;
    const char* datos;
    const char* firma;
  } casos[] = {
      // The external detached mode as AdminQZ stores it (attached 0).
      {"EXTERNA", "XADES_DETACHED_EXTERNA", "", 0, "VisorTransferenciasSepa.exe", "N.TXT", "N.TXT.xsig"},
      {"INTERNA", "XADES_DETACHED_INTERNA_EXPLICITA", "", 1, "VisorTransferenciasSepa.exe", "N.TXT", "N.TXT.xsig"},
      {"ENVUELTA", "XADES_ENVELOPED", e_.Plantilla("pln-envped-BES.xml"), 1, "VisorTransferenciasSepa.exe", "N.TXT",
       "N.TXT.xsig"},
      {"PKCS7", "PKCS#7_ATTACHED", "", 1, "VisorTransferenciasSepa.exe", "N.TXT", "N.TXT.p7b"},
      // One list of hashes signed for all the data files.
      {"HUELLAS", "XADES_ENVELOPED", e_.Plantilla("pln-envped-BES.xml"), 1, "VisorHuellas.exe", "HUELLAS.hash",
       "HUELLAS.hash.xsig"},
  };
  const std::string ana = EntornoXades::DN("ana"), luis = EntornoXades::DN("luis");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.app);
    AplicacionDeDos(c.app, c.modo, c.plantilla, c.attached, c.visor);
    if (std::string(c.visor) == "VisorHuellas.exe") {
      // The list names the data file with its hash, as the hash viewer leaves it.
      qz::flujo::ListaHuellas lista{qz::flujo::kCalgSha256, std::string(qz::flujo::kFormatoHexadecimal), {}};
      std::string huella, error;
      ASSERT_EQ(CFicherosAplicacionQZ::CalculaHashFichero(Ruta(c.app, "datos/N.TXT"), lista.algoritmo, lista.formato,
                                                          huella, error),
                0u)
          << error;
      lista.entradas.push_back({"N.TXT", huella});
      e_.Instalacion().Escribe(Ruta(c.app, std::string("datos/") + c.datos), qz::flujo::TextoHuellas(lista, {}));
    }
    SalidaPrograma r = FirmaComo(c.app, "LUIS", "luis", c.datos);
    ASSERT_EQ(r.codigo, 0) << r.texto;
    r = FirmaComo(c.app, "ANA", "ana", c.datos);
    EXPECT_EQ(r.codigo, 0) << r.texto;
    EXPECT_EQ(r.texto, std::string("ConsolaFirmas: el usuario ANA ha firmado el fichero ") + c.datos +
                           " de la aplicacion " + c.app + "\n");
    // Both signatures are in the one file: the rules (both must sign) hold.
    r = EjecutaConstruido("ConsolaFirmas", {std::string("-QZ") + c.app, "-V", std::string("-F") + c.firma, "-MDOS"});
    EXPECT_EQ(r.codigo, 0) << r.texto;
    const std::string control =
        e_.Instalacion().Lee(Ruta(c.app, std::string("datos/TMP.XD/") + c.firma + ".DOS.ctrl"));
    EXPECT_NE(control.find("\nS " + ana + "\n"), std::string::npos) << control;
    EXPECT_NE(control.find("\nS " + luis + "\n"), std::string::npos) << control;
  }

  // One signature per file: the second signer is refused, whatever name he
  // gives, and the first signature stays as it was.
  AplicacionDeDos("UNICA", "XADES_ENVELOPING_IMPLICITA", "", 1, "VisorTransferenciasSepa.exe");
  ASSERT_EQ(FirmaComo("UNICA", "LUIS", "luis", "N.TXT").codigo, 0);
  const std::string firma = Ruta("UNICA", "firmas/N.TXT.xsig");
  const std::string antes = e_.Instalacion().Lee(firma);
  for (const char* nombre : {"N.TXT", "N.TXT.xsig"}) {
    const SalidaPrograma r = EjecutaConstruido(
        "ConsolaFirmas", {"-QZUNICA", std::string("-C") + nombre, "-AANA", "-DN" + EntornoXades::DN("ana")});
    EXPECT_EQ(r.codigo, 6) << nombre << ": " << r.texto;
    EXPECT_EQ(r.texto, std::string("ConsolaFirmas: ") + nombre +
                           ": el modo de firma de la aplicacíón, XADES_ENVELOPING_IMPLICITA, no admite más de una "
                           "firma por fichero.\n")
        << nombre;
    EXPECT_EQ(e_.Instalacion().Lee(firma), antes) << nombre;
  }
}

// The case as it was met: the server's automatic signer signs first, then
// each person names the data file (ConsolaFirmas) or signs from UserQZ's
// workflow; every signature stays, the next signer is not refused and the
// file ends signed by all three.
TEST_F(ConsolaFirmas, LaFirmaAutomaticaSeConservaAlFirmarPorElNombreDelDato) {
  // The workflow of this process finds ConsolaFirmas in the installation.
  ASSERT_EQ(::symlink((DirectorioProgramas() + "/ConsolaFirmas").c_str(),
                      (e_.Instalacion().Instalacion() + "/ConsolaFirmas").c_str()),
            0);
  AplicacionDeDos("REMESAS", "XADES_DETACHED_EXTERNA", "", 0, "VisorTransferenciasSepa.exe");
  ASSERT_EQ(perfiles_.InsertarUsuario(&(u_ = Usuario("ROBOT", 3, EntornoXades::DN("marta"))), true), 1);
  Relaciona("ROBOT", "", "REMESAS");
  CFicherosAplicacionQZ flujo;
  std::string informe;
  ASSERT_EQ(flujo.FirmaFicherosAplicacion("REMESAS", "ROBOT", 0, &informe), 1) << informe;

  SalidaPrograma r = FirmaComo("REMESAS", "ANA", "ana", "N.TXT");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  {
    IdentidadUsuario luis("luis");
    ASSERT_EQ(flujo.FirmaFicheroQZ(&luis.id, "REMESAS", "LUIS", "N.TXT"), 1) << flujo.m_sUltimoMensajeFirma;
  }
  std::vector<std::string> usuarios, sujetos;
  std::string importe;
  ASSERT_EQ(flujo.DameFirmantesFichero("N.TXT", "REMESAS", usuarios, sujetos, importe), 3);
  std::sort(usuarios.begin(), usuarios.end());
  EXPECT_EQ(usuarios, (std::vector<std::string>{"ANA", "LUIS", "ROBOT"}));
  EXPECT_EQ(flujo.DameEstadoAplicacion("REMESAS"), qz::flujo::kAplicacionFirmada);
  for (const std::string& l : Log())
    EXPECT_EQ(l.find("antes que la firma automática"), std::string::npos) << l;
}

// A verification that could not be made (nobody listens, the service
// refuses the caller, it does not answer in time) is said as such by every
// program: ConsolaFirmas ends as for a failed call, ConsultaEstado says why
// the signatures could not be checked and that it cannot tell the state
// (never that signatures are missing, nor that one is incorrect, nor that
// the application is signed), a signer is not told the file has incorrect
// signatures, and the secure log says the check could not be made and why,
// never that the signature is incorrect. A call that got no answer leaves
// no control directory where there was none.
TEST_F(ConsolaFirmas, UnaComprobacionQueNoSePudoHacerNoEsUnaFirmaIncorrecta) {
  // One signature of the group is enough: ANA's signs the application.
  AplicacionDeDos("PAREJA", "XADES_ENVELOPED", e_.Plantilla("pln-envped-BES.xml"), 1, "VisorTransferenciasSepa.exe",
                  "UNO");
  ASSERT_EQ(FirmaComo("PAREJA", "ANA", "ana", "N.TXT").codigo, 0);
  SalidaPrograma r = EjecutaConstruido("ConsultaEstado", {"PAREJA"});
  ASSERT_EQ(r.codigo, 3) << r.texto;
  const std::string control = Ruta("PAREJA", "datos/TMP.XD");
  BorraArbol(control);

  ASSERT_TRUE(qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, "TiempoRespuestaXades", "300"));
  PuertoMudo mudo;
  ServicioXadesFalso rechaza;
  for (int i = 0; i < 8; ++i)
    rechaza.Responde(RespuestaXades(
        2, 0, "Error: acceso denegado: el servicio sólo atiende a su propio usuario en esta máquina"));
  // The service that answers (with its refusal) last: its answer leaves
  // the control directory as every answer does.
  const struct {
    const char* caso;
    std::uint16_t puerto;
    std::string causa;
    bool sinRespuesta;
  } casos[] = {
      {"nadie escucha", PuertoCerrado(), "Fallo de connect() 127.0.0.1", true},
      {"no responde a tiempo", mudo.Puerto(), "Se recibe un numero distinto de bytes", true},
      {"rechaza al llamante", rechaza.Puerto(), "Error: acceso denegado", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    e_.ConfiguraPuerto(c.puerto);
    const std::size_t registros = Log().size();
    r = EjecutaConstruido("ConsolaFirmas", {"-QZPAREJA", "-V", "-FN.TXT.xsig", "-MV"});
    EXPECT_EQ(r.codigo, 4) << r.texto;
    EXPECT_NE(r.texto.find("ConsolaFirmas: N.TXT.xsig. " + c.causa), std::string::npos) << r.texto;
    if (c.sinRespuesta) {
      EXPECT_FALSE(qz::ficheros::Existe(control));
    }

    r = EjecutaConstruido("ConsultaEstado", {"PAREJA"});
    EXPECT_EQ(r.codigo, qz::flujo::kAplicacionSinComprobar) << r.texto;
    EXPECT_TRUE(r.texto.starts_with("No se ha podido comprobar la firma de N.TXT.xsig (XAdES): " + c.causa)) << r.texto;
    EXPECT_TRUE(r.texto.ends_with("\nNo se han podido comprobar las firmas (XAdES)\n")) << r.texto;
    EXPECT_EQ(r.texto.find("Faltan"), std::string::npos) << r.texto;
    if (c.sinRespuesta) {
      EXPECT_FALSE(qz::ficheros::Existe(control));
    }

    r = FirmaComo("PAREJA", "LUIS", "luis", "N.TXT.xsig");
    EXPECT_EQ(r.codigo, 4) << r.texto;
    EXPECT_NE(r.texto.find("ConsolaFirmas: no se han podido comprobar las firmas del fichero N.TXT.xsig, no se puede "
                           "firmar."),
              std::string::npos)
        << r.texto;

    const std::vector<std::string> log = Log();
    bool sinComprobar = false;
    for (std::size_t i = registros; i < log.size(); ++i) {
      EXPECT_EQ(log[i].find("incorrecta"), std::string::npos) << log[i];
      sinComprobar = sinComprobar ||
                     log[i].starts_with("PAREJA|No se ha podido comprobar la firma de N.TXT.xsig (XAdES): " + c.causa);
    }
    EXPECT_TRUE(sinComprobar);
  }
}

// An enabled XAdES application, its files in its sending directory, and
// the service stopped: ConsultaEstado says the signatures could not be
// checked and why, never that one is missing, and leaves the sending
// directory as it was (no control directory in it).
TEST_F(ConsolaFirmas, HabilitadaSinServicioNoFaltaNingunaFirmaYElEnvioQuedaComoEstaba) {
  t_Aplicacion a = qz::prueba::Aplicacion("ENVIA", 3, "XADES_ENVELOPED", "VisorTransferenciasSepa.exe");
  PonTexto(a.szDirDatos, Ruta("ENVIA", "datos/*.*"));
  PonTexto(a.szDirFirmas, Ruta("ENVIA", "firmas"));
  PonTexto(a.szDirEnvio, Ruta("ENVIA", "envio"));
  PonTexto(a.szPlantillaXades, e_.Plantilla("pln-envped-BES.xml"));
  a.iAttached = 1;
  a.iModoEnvio = 3;
  ASSERT_EQ(perfiles_.InsertarAplicacion(&a, true), 1);
  Relaciona("ANA", "", "ENVIA");
  e_.Instalacion().Escribe(Ruta("ENVIA", "datos/N.TXT"), Sepa3414(4242));
  qz::ficheros::CreaDirectorios(Ruta("ENVIA", "firmas"));
  ASSERT_EQ(FirmaComo("ENVIA", "ANA", "ana", "N.TXT").codigo, 0);
  SalidaPrograma r = EjecutaConstruido("AceptaQZ", {"-AENVIA", "-UANA", "-O"});
  ASSERT_EQ(r.codigo, 0) << r.texto;
  r = EjecutaConstruido("ConsultaEstado", {"ENVIA"});
  ASSERT_EQ(r.codigo, qz::flujo::kHabilitada) << r.texto;
  const std::string envio = Ruta("ENVIA", "envio");
  BorraArbol(envio + "/TMP.XD");
  const std::set<std::string> ficheros = InstalacionFlujo::Nombres(envio);
  ASSERT_EQ(ficheros, (std::set<std::string>{"N.TXT", "N.TXT.xsig", "ENVIA.p7b"}));

  e_.ConfiguraPuerto(PuertoCerrado());
  r = EjecutaConstruido("ConsultaEstado", {"ENVIA"});
  EXPECT_EQ(r.codigo, qz::flujo::kAplicacionSinComprobar) << r.texto;
  EXPECT_NE(r.texto.find("\nNo se ha podido comprobar la firma de N.TXT.xsig (XAdES): Fallo de connect() 127.0.0.1"),
            std::string::npos)
      << r.texto;
  EXPECT_TRUE(r.texto.ends_with("\nNo se han podido comprobar las firmas (XAdES)\n")) << r.texto;
  EXPECT_EQ(r.texto.find("Falta"), std::string::npos) << r.texto;
  EXPECT_EQ(InstalacionFlujo::Nombres(envio), ficheros);
}

// -F through the program: the state comes from the signatures the file
// really carries, which the workflow has the program itself verify.
TEST_F(ConsolaFirmas, ConMenosFElEstadoSaleDeLasFirmasDelFichero) {
  Aplicacion("PAREJA", 3, "XADES_ENVELOPED", e_.Plantilla("pln-envped-BES.xml"));
  ASSERT_EQ(perfiles_.InsertarRelGrupoAplicacion(&(g_ = Grupo("UNO", "PAREJA", 0, 1, 0, 1)), true), 1);
  Relaciona("ANA", "UNO", "PAREJA");
  Relaciona("LUIS", "UNO", "PAREJA");
  e_.Instalacion().Escribe(Ruta("PAREJA", "datos/T.TXT"), Sepa3414(12345));
  qz::ficheros::CreaDirectorios(Ruta("PAREJA", "firmas"));
  // The users' aliases are their test PKI names in capitals.
  auto firma = [&](const std::string& alias, const std::string& fichero) {
    return EjecutaConstruido("ConsolaFirmas", {"-QZPAREJA", "-F" + fichero, "-A" + alias,
                                               "-DN" + EntornoXades::DN(alias == "ANA" ? "ana" : "luis")});
  };

  SalidaPrograma r = firma("ANA", "T.TXT");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  const struct {
    const char* usuario;
    const char* fichero;
    const char* estado;
  } rechazos[] = {
      {"LUIS", "T.TXT.xsig", "Fichero con firmas suficientes"},
      {"ANA", "T.TXT", "Fichero firmado correctamente"},
  };
  for (const auto& c : rechazos) {
    r = firma(c.usuario, c.fichero);
    EXPECT_EQ(r.codigo, 6) << r.texto;
    EXPECT_EQ(r.texto, std::string("ConsolaFirmas: el usuario ") + c.usuario + " no puede firmar el fichero " + c.fichero +
                           ", estado \"" + c.estado + "\" incompatible.\n");
  }
  EXPECT_TRUE(qz::prueba::InstalacionFlujo::Nombres(Ruta("PAREJA", "datos/TMP.XD")).empty())
      << "the workflow's control files are removed";

  // Changed after signing: nobody may sign it.
  const std::string ruta = Ruta("PAREJA", "firmas/T.TXT.xsig");
  std::string xml = e_.Instalacion().Lee(ruta);
  xml.replace(xml.find("MDFPUkQz"), 8, "MDFPUkQ0");
  e_.Instalacion().Escribe(ruta, xml);
  r = firma("LUIS", "T.TXT.xsig");
  EXPECT_EQ(r.codigo, 5) << r.texto;
  EXPECT_EQ(r.texto, "ConsolaFirmas: el fichero T.TXT.xsig tiene firmas incorrectas, no se puede firmar.\n");
}

// The whole way: the program signs a data file through our service; xmlsec1
// and the program itself verify the result.
TEST_F(ConsolaFirmas, FirmaConElServicioYLaFirmaSeVerifica) {
  Aplicacion("SIMPLE", 3, "XADES_ENVELOPED", e_.Plantilla("pln-envped-BES.xml"));
  Relaciona("ANA", "", "SIMPLE");
  const std::string datos = Sepa3414(98765);
  e_.Instalacion().Escribe(Ruta("SIMPLE", "datos/TRANSF.TXT"), datos);
  qz::ficheros::CreaDirectorios(Ruta("SIMPLE", "firmas"));

  SalidaPrograma r = EjecutaConstruido("ConsolaFirmas", {"-QZSIMPLE", "-CTRANSF.TXT", "-AANA", "-DN" + EntornoXades::DN("ana")});
  ASSERT_EQ(r.codigo, 0) << r.texto;
  EXPECT_EQ(r.texto, "ConsolaFirmas: el usuario ANA ha firmado el fichero TRANSF.TXT de la aplicacion SIMPLE\n");
  const std::string firma = Ruta("SIMPLE", "firmas/TRANSF.TXT.xsig");
  EXPECT_EQ(EntornoXades::VerificaConXmlsec1(firma, Ruta("SIMPLE", "datos")), 0);

  r = EjecutaConstruido("ConsolaFirmas", {"-QZSIMPLE", "-V", "-FTRANSF.TXT.xsig", "-MT2"});
  EXPECT_EQ(r.codigo, 0) << r.texto;
  EXPECT_EQ(e_.Instalacion().Lee(Ruta("SIMPLE", "datos/TMP.XD/TRANSF.TXT.xsig.T2.ctrl")),
            "00 \nS " + EntornoXades::DN("ana") + "\n");
  EXPECT_EQ(e_.Instalacion().Lee(Ruta("SIMPLE", "datos/TMP.XD/TRANSF.TXT.T2")), datos);

  // Changed after signing: the service reports it, the program ends with 5.
  std::string xml = e_.Instalacion().Lee(firma);
  xml.replace(xml.find("MDFPUkQz"), 8, "MDFPUkQ0");
  e_.Instalacion().Escribe(firma, xml);
  r = EjecutaConstruido("ConsolaFirmas", {"-QZSIMPLE", "-V", "-FTRANSF.TXT.xsig", "-MT3"});
  EXPECT_EQ(r.codigo, 5) << r.texto;
}

// A signer's DN typed at a UTF-8 terminal signs like the cp1252 one the
// workflow passes (LUIS's and ANA's DNs carry accents); a file name keeps
// its bytes, whatever they look like.
TEST_F(ConsolaFirmas, LosTextosSeTecleanEnUtf8OLleganEnCp1252) {
  Aplicacion("SIMPLE", 3, "XADES_ENVELOPED", e_.Plantilla("pln-envped-BES.xml"));
  Relaciona("ANA", "", "SIMPLE");
  Relaciona("LUIS", "", "SIMPLE");
  e_.Instalacion().Escribe(Ruta("SIMPLE", "datos/TRANSF.TXT"), Sepa3414(98765));
  qz::ficheros::CreaDirectorios(Ruta("SIMPLE", "firmas"));
  const std::string luis = EntornoXades::DN("luis");
  ASSERT_NE(qz::texto::Cp1252AUtf8(luis), luis) << "a DN with accents";

  SalidaPrograma r = EjecutaConstruido(
      "ConsolaFirmas", {"-QZSIMPLE", "-CTRANSF.TXT", "-ALUIS", "-DN" + qz::texto::Cp1252AUtf8(luis)});
  ASSERT_EQ(r.codigo, 0) << r.texto;
  r = EjecutaConstruido("ConsolaFirmas", {"-QZSIMPLE", "-CTRANSF.TXT.xsig", "-AANA", "-DN" + EntornoXades::DN("ana")});
  ASSERT_EQ(r.codigo, 0) << r.texto;
  r = EjecutaConstruido("ConsolaFirmas", {"-QZSIMPLE", "-V", "-FTRANSF.TXT.xsig", "-MU8"});
  EXPECT_EQ(r.codigo, 0) << r.texto;
  EXPECT_EQ(e_.Instalacion().Lee(Ruta("SIMPLE", "datos/TMP.XD/TRANSF.TXT.xsig.U8.ctrl")),
            "00 \nS " + EntornoXades::DN("ana") + "\nS " + luis + "\n");

  const std::string nombreUtf8 = "-Fn\xC3\xB3mina.txt";
  char* argv[] = {const_cast<char*>("ConsolaFirmas"), const_cast<char*>("-QZN\xC3\x93MINAS"),
                  const_cast<char*>(nombreUtf8.c_str()), const_cast<char*>("-AJOS\xC3\x89"),
                  const_cast<char*>("-DNCN=Jos\xE9")};
  EXPECT_EQ(qz::consolafirmas::ArgumentosConsola(5, argv),
            (std::vector<std::string>{"-QZN\xD3MINAS", nombreUtf8, "-AJOS\xC9", "-DNCN=Jos\xE9"}));
}

// A control directory the run cannot write in (here a file stands where it
// goes) ends the validation with 4 and says where and why: its caller would
// otherwise read no signer and say that every signature is missing.
TEST_F(ConsolaFirmas, SinDirectorioDeControlNoSeValidaNada) {
  Aplicacion("SIMPLE", 3, "XADES_ENVELOPED", e_.Plantilla("pln-envped-BES.xml"));
  Relaciona("ANA", "", "SIMPLE");
  e_.Instalacion().Escribe(Ruta("SIMPLE", "datos/TRANSF.TXT"), Sepa3414(98765));
  qz::ficheros::CreaDirectorios(Ruta("SIMPLE", "firmas"));
  ASSERT_EQ(EjecutaConstruido("ConsolaFirmas", {"-QZSIMPLE", "-CTRANSF.TXT", "-AANA", "-DN" + EntornoXades::DN("ana")})
                .codigo,
            0);
  const std::string control = Ruta("SIMPLE", "datos/TMP.XD");
  qz::prueba::BorraArbol(control);
  e_.Instalacion().Escribe(control, "no es un directorio");

  const SalidaPrograma r = EjecutaConstruido("ConsolaFirmas", {"-QZSIMPLE", "-V", "-FTRANSF.TXT.xsig", "-MX"});
  EXPECT_EQ(r.codigo, 4) << r.texto;
  const std::string linea = "ConsolaFirmas: no se puede escribir en el directorio de control " + control + ": " +
                            qz::proceso::TextoSistemaDesdeErrno(ENOTDIR);
  EXPECT_NE(r.texto.find(linea + "\n"), std::string::npos) << r.texto;
  EXPECT_EQ(Log().back(), "SIMPLE|" + linea);
}

// An applications profile file that cannot be read is said as such, not
// taken for an application that does not exist.
TEST_F(ConsolaFirmas, PerfilDeAplicacionesQueNoSeLee) {
  const std::string perfil = e_.Instalacion().Perfiles() + "/aplicqz.cfg";
  ASSERT_EQ(std::rename(perfil.c_str(), (perfil + ".aparte").c_str()), 0);
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(perfil));
  const SalidaPrograma r = EjecutaConstruido("ConsolaFirmas", {"-QZNOMINAS", "-V", "-FNOMINAS.TXT.xsig"});
  EXPECT_EQ(r.codigo, 2) << r.texto;
  EXPECT_NE(r.texto.find("ConsolaFirmas: no se puede leer el fichero de perfiles " + perfil + ": " +
                         qz::proceso::TextoSistemaDesdeErrno(EISDIR) + "\n"),
            std::string::npos)
      << r.texto;
  EXPECT_EQ(r.texto.find("no existe"), std::string::npos) << r.texto;
}

// Another account listening on the service's port while the service is not
// running: whatever it answers ("signed", "verified by ANA") is not
// believed, for a file that is no signature, a tampered signature or a
// signature to make, and it learns nothing of the requests.
TEST_F(ConsolaFirmas, OtraCuentaEnElPuertoDelServicioNoEsElServicio) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: makes a temporary account to listen as";
  Aplicacion("SIMPLE", 3, "XADES_ENVELOPED", e_.Plantilla("pln-envped-BES.xml"));
  Relaciona("ANA", "", "SIMPLE");
  const std::string dn = EntornoXades::DN("ana");
  e_.Instalacion().Escribe(Ruta("SIMPLE", "datos/TRANSF.TXT"), Sepa3414(98765));
  e_.Instalacion().Escribe(Ruta("SIMPLE", "datos/NUEVO.TXT"), Sepa3414(4321));
  e_.Instalacion().Escribe(Ruta("SIMPLE", "datos/OTRO.TXT"), Sepa3414(1));
  qz::ficheros::CreaDirectorios(Ruta("SIMPLE", "firmas"));
  // A real signature, then tampered with; a file that is no signature.
  ASSERT_EQ(EjecutaConstruido("ConsolaFirmas", {"-QZSIMPLE", "-CTRANSF.TXT", "-AANA", "-DN" + dn}).codigo, 0);
  const std::string alterada = Ruta("SIMPLE", "firmas/TRANSF.TXT.xsig");
  std::string xml = e_.Instalacion().Lee(alterada);
  xml.replace(xml.find("MDFPUkQz"), 8, "MDFPUkQ0");
  e_.Instalacion().Escribe(alterada, xml);
  e_.Instalacion().Escribe(Ruta("SIMPLE", "firmas/OTRO.TXT.xsig"), "<x>not a signature</x>");

  CuentaTemporal otra("qzocupa");
  ASSERT_TRUE(otra.Creada()) << "useradd";
  OcupantePuerto ocupa(otra, RespuestaXades(0, 0, "", {dn}));
  ASSERT_NE(ocupa.Puerto(), 0);
  e_.ConfiguraPuerto(ocupa.Puerto());
  const std::string rechazo = qz::texto::FormatoC("Fallo de connect() 127.0.0.1 - %u (XAdES): ", unsigned(ocupa.Puerto())) +
                              qz::conexionlocal::TextoRechazo(otra.Uid(), ocupa.Puerto());
  const struct {
    const char* caso;
    std::vector<std::string> args;
  } casos[] = {
      {"a file that is no signature", {"-QZSIMPLE", "-V", "-FOTRO.TXT.xsig"}},
      {"a tampered signature", {"-QZSIMPLE", "-V", "-FTRANSF.TXT.xsig"}},
      {"a signature to make", {"-QZSIMPLE", "-CNUEVO.TXT", "-AANA", "-DN" + dn}},
  };
  for (const auto& c : casos) {
    const SalidaPrograma r = EjecutaConstruido("ConsolaFirmas", c.args);
    EXPECT_EQ(r.codigo, 4) << c.caso << ": " << r.texto;
    EXPECT_NE(r.texto.find(rechazo), std::string::npos) << c.caso << ": " << r.texto;
    EXPECT_NE(r.texto.find("uid " + std::to_string(otra.Uid())), std::string::npos) << r.texto;
    EXPECT_EQ(r.texto.find("ha firmado"), std::string::npos) << c.caso << ": " << r.texto;
  }
  EXPECT_FALSE(qz::ficheros::Existe(Ruta("SIMPLE", "firmas/NUEVO.TXT.xsig")));
  EXPECT_TRUE(EsperaHasta([&] { return ocupa.Conexiones() >= 3; }));
  EXPECT_EQ(ocupa.Recibidos(), 0u) << "not a byte of any request";
}

}  // namespace
