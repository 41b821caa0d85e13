// The workflow where several accounts meet, as the operator's guide sets an
// installation up: the services' account owns the profiles (which only it
// writes) and the application's directories (2770), two members of its group sign with the
// usual umask 022 through ConsolaFirmas and our XML-signature service, one of
// them enables with AceptaQZ, which hands the files over to the sending
// directory, and the account sees what they see through ConsultaEstado and
// the signing server's requests 251, 252 and 253. What the members make is
// the group's (directories: their parent's mode). The
// application is made as AdminQZ makes an XAdES one in the external detached
// mode: attached 0, no template. Needs root (temporary accounts).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/profiles/ConfianzaPerfiles.h"
#include "core/profiles/ParametrosConfiguracion.h"
#include "core/profiles/PerfilesQZ.h"
#include "core/profiles/SecureLogQZ.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/colas.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/registry.h"
#include "platform/texto.h"
#include "tests/core/profiles/perfiles_prueba.h"
#include "tests/core/profiles/umask_prueba.h"
#include "tests/support/colas_prueba.h"
#include "tests/support/pki.h"
#include "tests/support/proceso_fondo.h"
#include "tests/support/programas.h"
#include "tests/tools/ConsolaFirmas/sepa_prueba.h"
#include "tests/tools/ServicioFirmaXml/entorno_xades.h"
#include "tools/ServicioFirmaXml/Servicio.h"
#include "tools/ServicioFirmaXml/Servidor.h"

namespace qz::prueba {
namespace {

using qz::perfiles::PonTexto;

// Runs a command and expects it to end with 0 (account tools retry while
// another one holds the account files).
void Orden(const std::vector<std::string>& argv) {
  for (int intento = 0; intento < 50; ++intento) {
    const auto r = qz::proceso::EjecutaArgv(argv);
    if (r.iniciado && r.codigo == 0) return;
    ::usleep(100000);
  }
  ADD_FAILURE() << argv[0] << " " << argv.back();
}

void Da(const std::string& ruta, uid_t uid, gid_t gid, mode_t modo) {
  EXPECT_EQ(::chown(ruta.c_str(), uid, gid), 0) << ruta;
  EXPECT_EQ(::chmod(ruta.c_str(), modo), 0) << ruta;
}

// The files of a directory (directories and hidden ones left out).
std::set<std::string> Nombres(const std::string& dir) {
  std::set<std::string> r;
  for (const auto& e : qz::ficheros::BuscaFicheros(dir, "*.*"))
    if (!e.esDirectorio && !e.oculto) r.insert(e.nombre);
  return r;
}

mode_t Modo(const std::string& ruta) {
  struct stat st {};
  EXPECT_EQ(::stat(ruta.c_str(), &st), 0) << ruta;
  return st.st_mode & 07777;
}

// A program of the build run as an account (its groups included), with the
// umask the test process has.
SalidaPrograma Como(const CuentaTemporal& cuenta, const std::string& programa, const std::vector<std::string>& args,
                    const std::string& directorio = {}) {
  return EjecutaCapturando(ComoCuenta(cuenta.Nombre(), ArgvConstruido(programa, args)), directorio, programa);
}

TEST(VariasCuentas, UnaXadesHechaComoEnAdminQZSeFirmaHabilitaYEnviaEntreCuentas) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: makes temporary accounts";
  const UmaskPrueba umask(022);

  EntornoXades e;
  const InstalacionTemporal& inst = e.Instalacion();
  CuentaTemporal cuenta("qzvccta"), ana("qzvcana"), luis("qzvcluis");
  ASSERT_TRUE(cuenta.Creada() && ana.Creada() && luis.Creada()) << "useradd";
  for (const CuentaTemporal* m : {&ana, &luis}) Orden({"usermod", "-a", "-G", cuenta.Nombre(), m->Nombre()});
  const gid_t g = cuenta.Gid();

  // The service of the installation takes requests from the group's members.
  qz::servicioxml::ServidorFirmaXml servicio;
  qz::servicioxml::ServidorFirmaXml::Opciones o;
  o.puerto = 0;
  o.grupo = g;
  std::string motivo;
  ASSERT_TRUE(servicio.Inicia(o, &motivo)) << motivo;
  e.ConfiguraPuerto(servicio.Puerto());

  // A certificate store of its own: each member holds the key of the
  // certificate it signs with, and nobody else reads it.
  const std::string almacen = inst.Raiz() + "/almacen";
  ASSERT_EQ(qz::proceso::EjecutaArgv({"/bin/cp", "-r", PkiCompartida(), almacen}).codigo, 0);
  const char* almacenAnterior = std::getenv("QUILLEXQZ_CERTSTORE");
  const std::string anterior = almacenAnterior != nullptr ? almacenAnterior : "";
  ::setenv("QUILLEXQZ_CERTSTORE", almacen.c_str(), 1);
  struct RestauraAlmacen {
    std::string valor;
    ~RestauraAlmacen() { ::setenv("QUILLEXQZ_CERTSTORE", valor.c_str(), 1); }
  } restauraAlmacen{anterior};
  Da(almacen + "/MY/ana.key", ana.Uid(), 0, 0600);
  Da(almacen + "/MY/luis.key", luis.Uid(), 0, 0600);

  // The profiles directory as make install leaves it, then the profiles
  // written as an administrator does (here by root).
  Da(inst.Perfiles(), 0, g, 02770);
  const std::string t = inst.Raiz() + "/aplicaciones/REMESAS";
  const std::string datos = t + "/datos", firmas = t + "/firmas";
  // The installation's sending directory; the application's own below it,
  // named after it, is made by the first move into it.
  const std::string envioGeneral = inst.Raiz() + "/envio", envio = envioGeneral + "/REMESAS";
  for (const std::string& d : {datos, firmas, envioGeneral}) ASSERT_TRUE(qz::ficheros::CreaDirectorios(d));
  const int clave = ClavePrueba();
  RestosServidor restos(clave);
  {
    CParametrosConfiguracion configuracion;
    configuracion.m_sPuertoServQZ = std::to_string(clave + 8000);
    configuracion.m_sDirEnvioQuillex = envioGeneral;
    testing::internal::CaptureStdout();
    ASSERT_EQ(configuracion.GrabaConfiguracionQZ(), 1) << configuracion.m_sMensaje;
    ASSERT_EQ(configuracion.GrabaConfiguracionConexQZ(), 1) << configuracion.m_sMensaje;
    testing::internal::GetCapturedStdout();
  }
  CPerfilesQZ perfiles;
  t_Usuario u = Usuario("ANA", 0, EntornoXades::DN("ana"));
  ASSERT_EQ(perfiles.InsertarUsuario(&u, true), 1);
  u = Usuario("LUIS", 0, EntornoXades::DN("luis"));
  ASSERT_EQ(perfiles.InsertarUsuario(&u, true), 1);
  t_Aplicacion a = Aplicacion("REMESAS", 3, "XADES_DETACHED_EXTERNA", "VisorTransferenciasSepa.exe");
  a.iAttached = 0;  // what AdminQZ stores for this mode
  PonTexto(a.szDirDatos, datos + "/*.*");
  PonTexto(a.szDirFirmas, firmas);
  PonTexto(a.szDirEnvio, envio);
  a.iModoEnvio = 3;
  // The administrator's post-enabling command: run by ANA's AceptaQZ as
  // ANA, from profiles only the account writes.
  const std::string salidaPosterior = inst.Raiz() + "/posterior";
  PonTexto(a.szProcesoPosterior, "/bin/sh -c \"id -un > " + salidaPosterior + "/quien\"");
  ASSERT_EQ(perfiles.InsertarAplicacion(&a, true), 1);
  for (const char* quien : {"ANA", "LUIS"}) {
    t_RelUsuarioGrupoAplicacion r = Relacion(quien, "", "REMESAS");
    ASSERT_EQ(perfiles.InsertarRelUsuarioGrupoAplicacion(&r, true), 1);
  }
  ASSERT_TRUE(qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, "CuentaServicio", cuenta.Nombre()));
  inst.Escribe(datos + "/REMESA1.TXT", Sepa3414(98765));

  // The guide's steps: everything readable, the application's directories
  // the account's (2770), what others wrote given to it; the profiles the
  // account's too, read by its group and written by nobody else (the
  // services' account and root act on no others), the members' own files
  // beside them the group's: the secure log, log/ and log-rec/.
  ASSERT_EQ(::chmod(inst.Raiz().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((inst.Raiz() + "/aplicaciones").c_str(), 0755), 0);
  ASSERT_EQ(::chmod(t.c_str(), 0755), 0);
  for (const std::string& d : {datos, firmas, envioGeneral}) {
    Orden({"chown", "-R", cuenta.Nombre() + ":" + cuenta.Nombre(), d});
    ASSERT_EQ(::chmod(d.c_str(), 02770), 0);
  }
  inst.Escribe(inst.Perfiles() + "/userqz.log", "");
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(salidaPosterior));
  for (const char* d : {"log", "log-rec"}) ASSERT_TRUE(qz::ficheros::CreaDirectorios(inst.Perfiles() + "/" + d));
  Orden({"chown", "-R", cuenta.Nombre() + ":" + cuenta.Nombre(), inst.Perfiles()});
  ASSERT_EQ(::chmod(inst.Perfiles().c_str(), 02750), 0);
  for (const std::string& f : qz::perfiles::FicherosPerfiles())
    if (qz::ficheros::Existe(inst.Perfiles() + "/" + f)) {
      ASSERT_EQ(::chmod((inst.Perfiles() + "/" + f).c_str(), 0640), 0);
    }
  ASSERT_EQ(::chmod((inst.Perfiles() + "/userqz.log").c_str(), 0660), 0);
  for (const char* d : {"log", "log-rec"}) ASSERT_EQ(::chmod((inst.Perfiles() + "/" + d).c_str(), 02770), 0);
  {
    std::string motivo;
    ASSERT_TRUE(qz::perfiles::PerfilesDeConfianza(&motivo)) << motivo;
  }
  Da(salidaPosterior, ana.Uid(), 0, 0700);
  Orden({"chown", "-R", cuenta.Nombre() + ":" + cuenta.Nombre(), inst.Trabajo()});

  const std::string dnAna = EntornoXades::DN("ana");
  const std::string dnLuis = EntornoXades::DN("luis");
  // ANA signs first (the DN as the workflow passes it, cp1252); LUIS
  // co-signs with his DN typed at a UTF-8 terminal. Each checks first that
  // the file may be signed (ConsolaFirmas run again to verify the XAdES
  // signature, its control file in TMP.XD).
  SalidaPrograma r = Como(ana, "ConsolaFirmas", {"-QZREMESAS", "-FREMESA1.TXT", "-AANA", "-DN" + dnAna});
  ASSERT_EQ(r.codigo, 0) << r.texto;
  EXPECT_EQ(Modo(datos + "/TMP.XD"), 02770u) << "the control directory is the group's";
  r = Como(luis, "ConsolaFirmas",
           {"-QZREMESAS", "-FREMESA1.TXT.xsig", "-ALUIS", "-DN" + qz::texto::Cp1252AUtf8(dnLuis)});
  ASSERT_EQ(r.codigo, 0) << r.texto;

  // The account (the server's own verification) sees both signatures.
  r = Como(cuenta, "ConsultaEstado", {"REMESAS"});
  EXPECT_EQ(r.codigo, 3) << r.texto;
  EXPECT_EQ(r.texto, "Firmada. No habilitado el envio\n");

  // A control directory left by an older program as its maker's alone: the
  // account's verification says so and where, instead of finding nothing.
  ASSERT_EQ(::chmod((datos + "/TMP.XD").c_str(), 02755), 0);
  r = Como(cuenta, "ConsolaFirmas", {"-QZREMESAS", "-V", "-FREMESA1.TXT.xsig", "-MVIEJO"});
  EXPECT_EQ(r.codigo, 4) << r.texto;
  EXPECT_NE(r.texto.find("ConsolaFirmas: no se puede escribir en el directorio de control " + datos +
                         "/TMP.XD: " + qz::proceso::TextoSistemaDesdeErrno(EACCES)),
            std::string::npos)
      << r.texto;
  ASSERT_EQ(::chmod((datos + "/TMP.XD").c_str(), 02770), 0);

  // ANA enables; the enabling text names the one signature file, and the
  // files go into the sending directory, which ANA's program makes.
  r = Como(ana, "AceptaQZ", {"-AREMESAS", "-UANA", "-O"});
  ASSERT_EQ(r.codigo, 0) << r.texto;
  EXPECT_EQ(r.texto, "Aplicacion REMESAS aceptada-habilitada correctamente.\n"
                     "Se han movido los ficheros de datos y firma al directorio de envio.\n"
                     "Proceso posterior a la habilitacion: /bin/sh -c \"id -un > " + salidaPosterior +
                         "/quien\" ejecutado y finalizado correctamente.");
  EXPECT_EQ(inst.Lee(salidaPosterior + "/quien"), ana.Nombre() + "\n");
  for (const CuentaTemporal* quien : {&cuenta, &ana, &luis}) {
    r = Como(*quien, "ConsultaEstado", {"REMESAS"});
    EXPECT_EQ(r.codigo, 4) << quien->Nombre() << ": " << r.texto;
    EXPECT_EQ(r.texto, "Habilitado el envio\n") << quien->Nombre();
  }
  EXPECT_EQ(Nombres(envio), (std::set<std::string>{"REMESA1.TXT", "REMESA1.TXT.xsig", "REMESAS.p7b"}));
  EXPECT_EQ(Modo(envio), 02770u) << "the sending directory ANA's program made is its parent's";
  // What ANA's enabling wrote: the enabling file, its plain text and its
  // copy beside the secure log, the group's to read and write.
  std::string dirLog;
  {
    CSecureLogQZ log;
    char d[260] = {};
    log.slDameDirLog(d);
    dirLog = std::string(d) + "/log";
  }
  EXPECT_EQ(Modo(dirLog), 02770u);
  const std::set<std::string> copias = Nombres(dirLog);
  EXPECT_EQ(copias.size(), 2u);
  // The group's rights and none for others, whatever the member's umask.
  for (const std::string& n : copias) EXPECT_EQ(Modo(dirLog + "/" + n), 0660u) << n;
  EXPECT_EQ(Modo(envio + "/REMESAS.p7b"), 0660u);

  // The signing server, started by root, runs as the account; the
  // file-transfer product's calls (as the account) find the application
  // ready and move what was sent into the history.
  ProcesoFondo servidor({DirectorioProgramas() + "/servidorqz"}, inst.Trabajo());
  ASSERT_TRUE(servidor.EsperaSalida("Servicio arrancado")) << servidor.Salida();
  ASSERT_TRUE(EsperaHasta([&] { return ExisteColaSistema(COLAS_CLAVE_SERVIDOR + clave); })) << servidor.Salida();
  const std::string puerto = "-p" + std::to_string(clave + 8000);
  r = Como(cuenta, "ClienteQZ", {puerto, "REMESAS", "251"});
  EXPECT_EQ(r.codigo, 1) << r.texto << servidor.Salida();
  EXPECT_NE(r.texto.find("Hay ficheros para enviar."), std::string::npos) << r.texto;
  r = Como(cuenta, "ClienteQZ", {puerto, "REMESAS", "252"});
  EXPECT_EQ(r.codigo, 2) << r.texto << servidor.Salida();
  EXPECT_NE(r.texto.find("Hay 2 ficheros\n1. REMESA1.TXT\n2. REMESA1.TXT.xsig\n"), std::string::npos) << r.texto;
  r = Como(cuenta, "ClienteQZ", {puerto, "REMESAS", "253"});
  EXPECT_EQ(r.codigo, 1) << r.texto << servidor.Salida();
  EXPECT_NE(r.texto.find("Se han movido los ficheros al directorio " + envio + "/EnviadosQuillex/"), std::string::npos)
      << r.texto;
  EXPECT_EQ(Modo(envio + "/EnviadosQuillex"), 02770u) << "the history the server made is the group's";
  servidor.Senal(SIGTERM);
  EXPECT_EQ(servidor.Espera(), 0) << servidor.Salida();

  // Everyone's entries are in one log that verifies: ANA's enabling and
  // the account's sending.
  CSecureLogQZ log;
  EXPECT_GT(log.slCompruebaIntegridad(), 0) << log.slDameError();
  CSecureLog::Cabecera cab{};
  std::vector<CSecureLog::Log*> registros;
  ASSERT_EQ(log.slRetornaLog("REMESAS", nullptr, &cab, &registros), 1);
  bool habilitado = false, emision = false;
  for (CSecureLog::Log* reg : registros) {
    const std::string texto = CSecureLogQZ::slTexto(*reg);
    habilitado = habilitado || texto.starts_with("Habilitado el envío. Fichero habilitación: ");
    emision = emision || texto == "Quillex va a comenzar la emisión de los ficheros.";
  }
  CSecureLog::slLiberaRegistros(registros);
  EXPECT_TRUE(habilitado);
  EXPECT_TRUE(emision);
}

}  // namespace
}  // namespace qz::prueba
