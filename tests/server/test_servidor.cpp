// servidorqz and ServicioQZ as real processes in a temporary installation,
// on real queues.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "core/profiles/ParametrosConfiguracion.h"
#include "core/profiles/PerfilesQZ.h"
#include "core/profiles/SecureLogQZ.h"
#include "platform/colas.h"
#include "platform/cuentaservicio.h"
#include "platform/proceso.h"
#include "platform/registry.h"
#include "platform/texto.h"
#include "server/BloqueoPuerto.h"
#include "server/LogServidor.h"
#include "tests/core/profiles/perfiles_prueba.h"
#include "tests/server/respuestas_cola.h"
#include "tests/support/colas_prueba.h"
#include "tests/support/instalacion.h"
#include "tests/support/proceso_fondo.h"
#include "tests/support/programas.h"

namespace {

using namespace qz::prueba;

// The installation's config.cfg with the server's port.
void Puerto(const InstalacionTemporal& inst, int puerto) {
  CParametrosConfiguracion c;
  c.m_iPrimeraFirmaAutomatica = 0;
  c.m_sPuertoServQZ = std::to_string(puerto);
  c.m_sDirEnvioQuillex = inst.Raiz() + "/envio";
  c.m_iNotificarFicherosDisponibles = 0;
  c.m_iPuestosFirmantesCorreo = 0;
  testing::internal::CaptureStdout();  // the store's notice about a missing applications file
  ASSERT_EQ(c.GrabaConfiguracionQZ(), 1) << c.m_sMensaje;
  testing::internal::GetCapturedStdout();
}

// The servers of cnx.cfg (none by default).
void Conexion(const std::string& ipPerfiles = "", const std::string& recursoPerfiles = "") {
  CParametrosConfiguracion c;
  c.m_sIpServidorPerfiles = ipPerfiles;
  c.m_sRecursoServidorPerfiles = recursoPerfiles;
  ASSERT_EQ(c.GrabaConfiguracionConexQZ(), 1) << c.m_sMensaje;
}

// A signer whose periodic work is nothing: a local user without e-mail.
void Firmante() {
  CPerfilesQZ p;
  t_Usuario u = Usuario("ANA", 0);
  u.szEmail[0] = '\0';
  ASSERT_EQ(p.InsertarUsuario(&u, true), 1);
}

// Sends one request the server answers with nothing; true when it was sent.
bool EnviaSinRespuesta(int clave, int tipo) {
  if (GetMsgQueue(COLAS_CLASE_CLIENTE, GetInstance(), clave, 0) < 0) return false;
  const bool enviada = SendMsgQueue(tipo, "\0\0\0\1A", 5, clave, 0) == 0;
  CloseMsgQueue(clave, 0);
  return enviada;
}

std::size_t Cuenta(const std::string& texto, const std::string& trozo) {
  std::size_t n = 0;
  for (auto p = texto.find(trozo); p != std::string::npos; p = texto.find(trozo, p + 1)) ++n;
  return n;
}

class Servidor : public ::testing::Test {
 protected:
  void SetUp() override {
    clave_ = ClavePrueba();
    restos_ = std::make_unique<RestosServidor>(clave_);
    Puerto(inst_, clave_ + 8000);
    Conexion();
    Firmante();
  }
  void TearDown() override { restos_.reset(); }
  std::unique_ptr<ProcesoFondo> Arranca(const std::string& programa) {
    auto p = std::make_unique<ProcesoFondo>(std::vector<std::string>{DirectorioProgramas() + "/" + programa},
                                            inst_.Trabajo());
    EXPECT_TRUE(p->Iniciado());
    return p;
  }
  // The service's log, in its own directory of the installation.
  std::string LogServicio() const { return inst_.Instalacion() + "/servicio/servicio.out"; }
  InstalacionTemporal inst_;
  int clave_ = 0;
  std::unique_ptr<RestosServidor> restos_;
};

TEST_F(Servidor, ConsoleServerLogsUnknownRequestsAndStopsOnCtrlC) {
  auto servidor = Arranca("servidorqz");
  const std::string arranque = "Servicio arrancado en el puerto: " + std::to_string(clave_ + 8000) + "\n";
  ASSERT_TRUE(servidor->EsperaSalida(arranque)) << servidor->Salida();
  ASSERT_TRUE(EsperaHasta([&] { return ExisteColaSistema(COLAS_CLAVE_SERVIDOR + clave_); }));
  ASSERT_TRUE(EnviaSinRespuesta(clave_, 37));
  ASSERT_TRUE(servidor->EsperaSalida("Server : received unknown request\n")) << servidor->Salida();
  // Nothing is answered.
  ::setenv("QZ_COLAS_ESPERA", "1", 1);
  ASSERT_EQ(GetMsgQueue(COLAS_CLASE_CLIENTE, GetInstance(), clave_, 0), 0);
  int tipo = 0;
  char b[COLAS_MAX_CUERPO];
  DireccionCola d{COLAS_CLASE_CLIENTE, GetInstance()};
  EXPECT_EQ(ReceiveMsgQueue(&tipo, b, COLAS_MAX_CUERPO, &d, 0), COLAS_ESPERA_AGOTADA);
  CloseMsgQueue(clave_, 0);
  ::unsetenv("QZ_COLAS_ESPERA");
  // A type 0 is dropped without a line.
  ASSERT_TRUE(EnviaSinRespuesta(clave_, 0));
  ASSERT_TRUE(EnviaSinRespuesta(clave_, 251000));
  ASSERT_TRUE(EsperaHasta([&] { return Cuenta(servidor->Salida(), "received unknown request") == 2; }));

  servidor->Senal(SIGINT);
  EXPECT_EQ(servidor->Espera(), 0);
  const std::string salida = servidor->Salida();
  EXPECT_EQ(Cuenta(salida, "Server : received unknown request\n"), 2u);
  EXPECT_NE(salida.find("Desactivada la realizacion de primera firma automatica.\n"), std::string::npos) << salida;
  const std::string fin = "Recibida solicitud de parada de servidor QuillexQZ...\n";
  EXPECT_EQ(salida.substr(salida.size() - std::min(salida.size(), fin.size())), fin);
}

TEST_F(Servidor, RequestsAnsweredByteForByte) {
  auto servidor = Arranca("servidorqz");
  ASSERT_TRUE(servidor->EsperaSalida("Servicio arrancado"));
  ASSERT_TRUE(EsperaHasta([&] { return ExisteColaSistema(COLAS_CLAVE_SERVIDOR + clave_); }));
  // No applications file yet: -101 names the file that failed to open.
  EXPECT_EQ(Respuestas(clave_, 31, Campo("NOAPP")),
            std::vector<std::string>{Respuesta(-101, "EstadoID: -101. Desconocido. No se ha podido abrir el fichero \"" +
                                                         inst_.Perfiles() + "/aplicqz.cfg\"")});
  {
    CPerfilesQZ p;
    const t_Aplicacion otra = Aplicacion("OTRA", 3);
    ASSERT_EQ(p.InsertarAplicacion(&otra, true), 1);
  }
  const std::string erroneos = Respuesta(-2, "Datos de entrada erroneos.");
  ASSERT_EQ(erroneos.size(), 35u);
  struct Caso {
    const char* nombre;
    int tipo;
    std::string cuerpo;
    std::vector<std::string> respuestas;
  };
  const Caso casos[] = {
      {"31, empty body", 31, "", {erroneos}},
      {"31, field of length 0", 31, std::string(4, '\0'), {erroneos}},
      {"31, unknown application", 31, Campo("NOAPP"), {Respuesta(-100, "EstadoID: -100. Aplicacion no existente.")}},
      {"32, bad field: one reply, no end", 32, std::string("\xff\xff\xff\xff", 4), {erroneos}},
      {"32, unknown application", 32, Campo("NOAPP"), {""}},
      {"33, unknown presentation", 33, Campo("NADA"), {""}},
      {"35, unknown presentation", 35, Campo("NADA"),
       {Respuesta(-3, "La PresentacionG no tiene asociada ninguna AplicacionQZ.")}},
      {"34, no user field", 34, Campo("APP"), {Respuesta(-3, "Datos de entrada erroneos (Usuario).")}},
      {"34, unknown application", 34, Campo("NOAPP") + Campo("ANA") + Campo("S"),
       {Respuesta(-100, "Error. La aplicacion NOAPP no es de firma.")}},
      {"250, none configured for sending", 250, "", {std::string("\0\0\0\0\0\0\0\0", 8), ""}},
      {"251, unknown application", 251, Campo("NOAPP"),
       {Respuesta(-3, "QZ_FicherosPendientes [NOAPP]. La aplicacion para firmar no existe.")}},
      {"251, nothing waiting: 8 bytes", 251, Campo("OTRA"), {std::string("\0\0\0\0\0\0\0\0", 8)}},
      {"251, bad field", 251, "", {Respuesta(-2, "Datos de entrada erroneos (Aplicacion).")}},
      {"252, unknown application: and the end", 252, Campo("NOAPP"),
       {Respuesta(-3, "QZ_ConsultaFicheros [NOAPP]. La aplicacion para firmar no existe."), ""}},
      {"253, files not in the sending directory: no end", 253, Campo("OTRA"),
       {Respuesta(-8, "QZ_PostEnvio [OTRA]. La aplicacion no tiene ficheros en el directorio de envio.")}},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(Respuestas(clave_, c.tipo, c.cuerpo), c.respuestas) << c.nombre;
  }
  // 36 answers nothing: the next reply is the next request's.
  EXPECT_EQ(Respuestas(clave_, 36, ""), std::vector<std::string>{});
  EXPECT_EQ(Respuestas(clave_, 31, Campo("NOAPP")).size(), 1u);
  // ClienteQZ against it.
  const auto cliente = qz::prueba::EjecutaConstruido("ClienteQZ", {"-p" + std::to_string(clave_ + 8000), "NOAPP", "31"});
  EXPECT_EQ(cliente.texto, "EstadoAplicacion\nEstadoID: -100. Aplicacion no existente.");
  EXPECT_EQ(cliente.codigo, -100);
  const auto pendientes =
      qz::prueba::EjecutaConstruido("ClienteQZ", {"-p" + std::to_string(clave_ + 8000), "NOAPP", "251"});
  EXPECT_EQ(pendientes.texto,
            "QZ_FicherosPendientes\n-3 QZ_FicherosPendientes [NOAPP]. La aplicacion para firmar no existe.");
  EXPECT_EQ(pendientes.codigo, -3);
  const auto aplicaciones = qz::prueba::EjecutaConstruido("ClienteQZ", {"-p" + std::to_string(clave_ + 8000), "250"});
  EXPECT_EQ(aplicaciones.texto,
            "Aplicaciones para firmar configuaradas para envio con Quillex\n0Fin de los datos enviados.");
  EXPECT_EQ(aplicaciones.codigo, 0);
  const auto lista = qz::prueba::EjecutaConstruido("ClienteQZ", {"-p" + std::to_string(clave_ + 8000), "NOAPP", "32"});
  EXPECT_EQ(lista.texto, "NombreFicheros\nFin de los datos enviados.\n");
  EXPECT_EQ(lista.codigo, -1);
  servidor->Senal(SIGTERM);
  EXPECT_EQ(servidor->Espera(), 0);
  EXPECT_NE(servidor->Salida().find("EstadoAplicacion (NOAPP)\n"), std::string::npos);
}

// A field is a NUL-terminated text: a name that is only a NUL, or that is
// empty, is a parameter error of each request type (an empty name matches
// every record); what follows a NUL is not part of the name.
TEST_F(Servidor, NamesEndAtTheirFirstNulAndEmptyNamesAreParameterErrors) {
  {
    CPerfilesQZ p;
    const t_Aplicacion otra = Aplicacion("OTRA", 3);
    ASSERT_EQ(p.InsertarAplicacion(&otra, true), 1);
  }
  auto servidor = Arranca("servidorqz");
  ASSERT_TRUE(servidor->EsperaSalida("Servicio arrancado"));
  ASSERT_TRUE(EsperaHasta([&] { return ExisteColaSistema(COLAS_CLAVE_SERVIDOR + clave_); }));
  const std::string nul(1, '\0');
  const std::string erroneos = Respuesta(-2, "Datos de entrada erroneos.");
  const std::string aplicacion = Respuesta(-2, "Datos de entrada erroneos (Aplicacion).");
  struct Caso {
    const char* nombre;
    int tipo;
    std::string cuerpo;
    std::vector<std::string> respuestas;
    const char* linea;  // the handler's parameter-error line
  };
  const Caso casos[] = {
      {"31, NUL", 31, Campo(nul), {erroneos}, "Error al obtener el nombre de la aplicacion.\n"},
      {"32, NUL", 32, Campo(nul + "OTRA"), {erroneos}, "Error al obtener el nombre de la aplicacion.\n"},
      {"33, NUL", 33, Campo(nul), {erroneos}, "Error al obtener el nombre de la Presentacion.\n"},
      {"34, NUL application", 34, Campo(nul) + Campo("ANA") + Campo("S"), {aplicacion},
       "FirmaFicherosAplicacion. Error en los parametros de entrada:Aplicacion.\n"},
      {"34, NUL user", 34, Campo("OTRA") + Campo(nul) + Campo("S"), {Respuesta(-3, "Datos de entrada erroneos (Usuario).")},
       "FirmaFicherosAplicacion. Error en los parametros de entrada:Usuario.\n"},
      {"35, NUL presentation", 35, Campo(nul) + Campo("ANA") + Campo("S"), {aplicacion},
       "FirmaFicherosPres. Error en los parametros de entrada:Sesion.\n"},
      {"251, NUL", 251, Campo(nul), {aplicacion}, "QZ_FicherosPendientes. Error en los parametros de entrada (Aplicacion).\n"},
      {"252, NUL", 252, Campo(nul + "junk"), {aplicacion, ""},
       "QZ_ConsultaFicheros. Error en los parametros de entrada (Aplicacion).\n"},
      {"253, NUL", 253, Campo(nul), {Respuesta(-2, "Datos de entrada erroneos (Aplicacion).")},
       "QZ_PostEnvio. Error en los parametros de entrada (Aplicacion).\n"},
      {"31, a name cut at its NUL", 31, Campo("OTRA" + nul + "junk"), {}, "EstadoAplicacion (OTRA)\n"},
  };
  for (const auto& c : casos) {
    const std::size_t antes = Cuenta(servidor->Salida(), c.linea);
    const auto r = Respuestas(clave_, c.tipo, c.cuerpo);
    if (std::string(c.nombre) == "31, a name cut at its NUL") {
      // Its state, whatever it is, is OTRA's: the same as without the junk.
      EXPECT_EQ(r, Respuestas(clave_, 31, Campo("OTRA"))) << c.nombre;
    } else {
      EXPECT_EQ(r, c.respuestas) << c.nombre;
    }
    EXPECT_TRUE(EsperaHasta([&] { return Cuenta(servidor->Salida(), c.linea) > antes; }))
        << c.nombre << "\n" << servidor->Salida();
  }
}

// A name holding a line feed cannot write a line of its own into the log.
TEST_F(Servidor, ControlCharactersOfANameAreEscapedInTheLog) {
  auto servidor = Arranca("servidorqz");
  ASSERT_TRUE(servidor->EsperaSalida("Servicio arrancado"));
  ASSERT_TRUE(EsperaHasta([&] { return ExisteColaSistema(COLAS_CLAVE_SERVIDOR + clave_); }));
  const std::string falsa = "X\nRecibida solicitud de parada de servidor QuillexQZ...\r\x1b[2K";
  for (int tipo : {31, 32, 33, 251, 252}) Respuestas(clave_, tipo, Campo(falsa));
  const auto r = Respuestas(clave_, 251, Campo(falsa));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_NE(r[0].find("[X\\x0aRecibida solicitud"), std::string::npos) << r[0];
  servidor->Senal(SIGTERM);
  EXPECT_EQ(servidor->Espera(), 0);
  const std::string salida = servidor->Salida();
  EXPECT_EQ(Cuenta(salida, "\nRecibida solicitud de parada"), 1u) << salida;  // only the real one, at the end
  EXPECT_EQ(salida.find('\x1b'), std::string::npos);
  EXPECT_NE(salida.find("EstadoAplicacion (X\\x0aRecibida solicitud de parada de servidor QuillexQZ...\\x0d\\x1b[2K)"),
            std::string::npos)
      << salida;
  // The notices of 251 and 252 in the secure log: the name escaped too.
  CSecureLogQZ log;
  CSecureLog::Cabecera cabecera{};
  std::vector<CSecureLog::Log*> registros;
  log.slRetornaLog(nullptr, nullptr, &cabecera, &registros);
  int vistos = 0;
  for (const CSecureLog::Log* r : registros) {
    const std::string nombre = CSecureLogQZ::slNombre(*r);
    const std::string texto = CSecureLogQZ::slTexto(*r);
    EXPECT_EQ(nombre.find_first_of("\n\r\x1b"), std::string::npos) << nombre;
    EXPECT_EQ(texto.find_first_of("\r\x1b"), std::string::npos) << texto;
    if (nombre.rfind("X\\x0aRecibida", 0) == 0 && texto.find("X\\x0aRecibida") != std::string::npos) ++vistos;
  }
  CSecureLog::slLiberaRegistros(registros);
  EXPECT_GE(vistos, 2);
}

// Whatever a text brings, a line of the log is the server's: the line
// breaks of its own notices stay (and a final one, before the CR LF), a
// carriage return or a terminal's escape is written as \xNN.
TEST_F(Servidor, TheLogKeepsATextsLineBreaksAndEscapesEveryOtherControlCharacter) {
  std::string motivo;
  ASSERT_TRUE(PreparaDirectorioServicio(inst_.Instalacion(), motivo)) << motivo;
  EscribeLogServicio("AUTO:\n- Se ha habilitado\r\x1b[2K\x7f.\n");
  const std::string log = inst_.Lee(LogServicio());
  ASSERT_GE(log.size(), 25u);
  EXPECT_EQ(log.substr(25), "AUTO:\n- Se ha habilitado\\x0d\\x1b[2K\\x7f.\n\r\n");
}

// A name someone else left in the server's directory reaches root's
// command line only as a shell reads it back byte for byte: quoted when it
// holds what a shell would act on; when it holds what cannot be given on a
// line (a control, a C1 byte, UTF-8), the line removes it by its inode
// number, and the name is said escaped. Each command, run, removes that
// one file and nothing else.
TEST_F(Servidor, ANameLeftInTheServersDirectoryNeverReachesRootsShellRaw) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: a file of another user";
  std::string motivo;
  ASSERT_TRUE(PreparaDirectorioServicio(inst_.Instalacion(), motivo)) << motivo;
  const std::string directorio = inst_.Instalacion() + "/servicio";
  inst_.Escribe(directorio + "/testigo", "del servidor");
  const struct {
    std::string nombre, mostrado, orden;  // orden: empty for the inode's line
  } casos[] = {
      {"x; rm -rf ~ $(id) `id` 'a'", "x; rm -rf ~ $(id) `id` 'a'",
       "rm -r '" + directorio + "/x; rm -rf ~ $(id) `id` '\\''a'\\'''"},
      {"PAGO.TXT ", "PAGO.TXT\\x20", "rm -r '" + directorio + "/PAGO.TXT '"},
      {"a\x9d" "b\n; rm -rf ~", "a\\x9db\\x0a; rm -rf ~", ""},
      {"N\xC3\x93MINA", "N\xD3MINA", ""},
      {"suyo", "suyo", "rm -r " + directorio + "/suyo"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.mostrado);
    const std::string ruta = directorio + "/" + c.nombre;
    inst_.Escribe(ruta, "de otro");
    ASSERT_EQ(::lchown(ruta.c_str(), 54321, 54321), 0);
    struct stat st {};
    ASSERT_EQ(::lstat(ruta.c_str(), &st), 0);
    motivo.clear();
    ASSERT_FALSE(PreparaDirectorioServicio(inst_.Instalacion(), motivo));
    EXPECT_NE(motivo.find(" tiene " + directorio + "/" + c.mostrado + ", un fichero del usuario "), std::string::npos)
        << motivo;
    const std::string orden =
        !c.orden.empty() ? c.orden
                         : "find " + directorio + " -mindepth 1 -maxdepth 1 -inum " + std::to_string(st.st_ino) +
                               " -exec rm -r '{}' +";
    const std::string dice = c.orden.empty() ? "Su nombre no se puede dar en una linea de ordenes: root puede "
                                               "borrarlo por su numero de inodo con: "
                                             : "root puede borrarlo con: ";
    ASSERT_TRUE(motivo.ends_with(dice + orden)) << motivo;
    // Nothing in the line a terminal acts on.
    EXPECT_FALSE(qz::texto::TieneControl(motivo)) << motivo;
    // Root's command, as root copies it into a shell.
    const auto r = qz::proceso::EjecutaArgv({"/bin/sh", "-c", orden});
    ASSERT_TRUE(r.iniciado) << r.textoError;
    EXPECT_EQ(r.codigo, 0) << orden;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(ruta))) << orden;
    EXPECT_EQ(inst_.Lee(directorio + "/testigo"), "del servidor");
  }
  motivo.clear();
  EXPECT_TRUE(PreparaDirectorioServicio(inst_.Instalacion(), motivo)) << motivo;
}

// Two servers on one port would share its queue: the second refuses to
// start, and the first goes on serving.
TEST_F(Servidor, ASecondServerOnTheSamePortRefusesToStart) {
  auto primero = Arranca("servidorqz");
  ASSERT_TRUE(primero->EsperaSalida("Servicio arrancado"));
  for (const char* programa : {"servidorqz", "ServicioQZ"}) {
    auto segundo = Arranca(programa);
    EXPECT_EQ(segundo->Espera(), 1) << programa;
    const std::string texto = std::string(programa) == "servidorqz" ? segundo->Salida()
                                                                    : inst_.Lee(LogServicio());
    EXPECT_NE(texto.find("Ya hay un servidor QuillexQZ en el puerto " + std::to_string(clave_ + 8000)),
              std::string::npos)
        << programa << ": " << texto;
    EXPECT_EQ(texto.find("Servicio arrancado"), std::string::npos) << programa;
  }
  EXPECT_EQ(Respuestas(clave_, 31, Campo("NOAPP")).size(), 1u);
  primero->Senal(SIGTERM);
  EXPECT_EQ(primero->Espera(), 0);
  // Once it has ended, the port is free again.
  auto tercero = Arranca("servidorqz");
  EXPECT_TRUE(tercero->EsperaSalida("Servicio arrancado")) << tercero->Salida();
  tercero->Senal(SIGTERM);
  EXPECT_EQ(tercero->Espera(), 0);
}

// A service whose log file cannot be written still says what it does, on
// standard error (which the service manager keeps).
TEST_F(Servidor, TheServiceWritesToStandardErrorWhenItsLogCannotBeWritten) {
  ASSERT_EQ(::mkdir((inst_.Instalacion() + "/servicio").c_str(), 0750), 0);
  ASSERT_EQ(::mkdir(LogServicio().c_str(), 0700), 0);  // no file can be opened there
  auto servicio = Arranca("ServicioQZ");
  ASSERT_TRUE(servicio->EsperaSalida("Servicio arrancado en el puerto: " + std::to_string(clave_ + 8000)))
      << servicio->Salida();
  servicio->Senal(SIGTERM);
  EXPECT_EQ(servicio->Espera(), 0);
  const std::string salida = servicio->Salida();
  EXPECT_NE(salida.find("  Servicio QuillexQZ\n"), std::string::npos) << salida;
  EXPECT_NE(salida.find("  Fin FuncionActividadServicio\n"), std::string::npos) << salida;
}

// The server's log and working files lie in its own directory of the
// installation, servicio/, which nobody but the server's user may write.
// Whatever a member managed to put there or in its place (in an
// installation laid out before, whose directories the group could write)
// never takes a line of the log or a working file: a member's link left in
// the directory, a directory others may write, a member's directory, or a
// member's link in its place keep the server from starting, and its line
// (on standard error) says whose it is and root's command.
TEST_F(Servidor, TheServicesLogIsNeverWrittenIntoAMembersFileOrDirectory) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: a temporary member account";
  CuentaTemporal miembro("qzsvl");
  ASSERT_TRUE(miembro.Creada()) << "useradd";
  const std::string directorio = inst_.Instalacion() + "/servicio";
  const std::string suyo = inst_.Raiz() + "/del-miembro";
  ASSERT_EQ(::chmod(inst_.Raiz().c_str(), 0755), 0);  // the member reaches the installation
  const std::string uid = std::to_string(miembro.Uid());
  const std::string arreglo =
      "root puede arreglarlo con: rm -r " + directorio + " && systemd-tmpfiles --create " + inst_.Instalacion() +
      "/systemd/tmpfiles.d/quillexqz.conf";
  const auto delMiembro = [&](const std::string& ruta) {
    return ::lchown(ruta.c_str(), miembro.Uid(), miembro.Gid()) == 0;
  };
  struct Caso {
    const char* nombre;
    std::function<std::string()> prepara;  // what of the member's (or only root reads) must stay as it is
    std::vector<std::string> dice;         // on standard error
  };
  const Caso casos[] = {
      {"a member's link left in the server's own directory",
       [&] {
         const std::string secreto = inst_.Raiz() + "/secreto";
         std::ofstream(secreto) << kSoloRoot;
         const bool hecho = ::chmod(secreto.c_str(), 0600) == 0 && ::mkdir(directorio.c_str(), 0750) == 0 &&
                            ::symlink(secreto.c_str(), LogServicio().c_str()) == 0 && delMiembro(LogServicio());
         return hecho ? secreto : std::string();
       },
       {"El directorio " + directorio + " del servidor (su log servicio.out y sus ficheros de trabajo) tiene " +
        LogServicio() + ", un enlace simbolico del usuario " + miembro.Nombre() + " (uid " + uid + "): en el solo "
        "puede haber ficheros del usuario del servidor, root. El servidor no arranca mientras este alli. root puede "
        "borrarlo con: rm -r " + LogServicio()}},
      {"the directory the members' group may write, with a member's link",
       [&] {
         if (::mkdir(directorio.c_str(), 0750) != 0) return std::string();
         return EnlaceDeMiembro(miembro, directorio, "servicio.out");
       },
       {"El directorio " + directorio + " del servidor (su log servicio.out y sus ficheros de trabajo) es del "
        "usuario root (uid 0, modo 1775): solo puede ser del usuario del servidor, root, y solo el puede escribir en "
        "el. El servidor no arranca. " + arreglo}},
      {"a member's directory",
       [&] {
         const bool hecho = ::mkdir(directorio.c_str(), 0755) == 0 && delMiembro(directorio);
         return hecho ? directorio : std::string();
       },
       {"es del usuario " + miembro.Nombre() + " (uid " + uid + ", modo 755)", arreglo}},
      {"a member's link in the directory's place",
       [&] {
         const bool hecho = ::mkdir(suyo.c_str(), 0755) == 0 && delMiembro(suyo) &&
                            ::symlink(suyo.c_str(), directorio.c_str()) == 0 && delMiembro(directorio);
         return hecho ? suyo : std::string();
       },
       {directorio + " es un enlace simbolico del usuario " + miembro.Nombre() + " (uid " + uid +
            "), no el directorio del servidor (su log servicio.out y sus ficheros de trabajo): el servidor no arranca "
            "mientras exista. " + arreglo}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const std::string testigo = c.prepara();
    ASSERT_FALSE(testigo.empty());
    const std::string antes = inst_.Lee(testigo);
    auto servicio = Arranca("ServicioQZ");
    EXPECT_EQ(servicio->Espera(), 1);
    EXPECT_EQ(servicio->Salida().find("Servicio arrancado"), std::string::npos) << servicio->Salida();
    EXPECT_FALSE(ExisteColaSistema(COLAS_CLAVE_SERVIDOR + clave_));
    for (const std::string& d : c.dice) EXPECT_NE(servicio->Salida().find(d), std::string::npos) << servicio->Salida();
    // Nothing of the member's took a line.
    if (std::filesystem::is_directory(testigo)) {
      EXPECT_TRUE(std::filesystem::is_empty(testigo));
    } else {
      EXPECT_EQ(inst_.Lee(testigo), antes);
    }
    std::filesystem::remove_all(directorio);
    std::filesystem::remove_all(suyo);
  }
}

// Root starts the console server in the installation directory, as an
// operator trying it does: that directory is root's alone, so the server's
// account works in its own directory there (net_use.log, the mail
// outputs), made as the service makes it.
TEST_F(Servidor, TheConsoleServerStartedInTheInstallationWorksInItsOwnDirectory) {
  const std::string propio = inst_.Instalacion() + "/servicio";
  ProcesoFondo servidor({DirectorioProgramas() + "/servidorqz"}, inst_.Instalacion());
  ASSERT_TRUE(servidor.EsperaSalida("Servicio arrancado")) << servidor.Salida();
  EXPECT_NE(servidor.Salida().find("Directorio de trabajo: " + propio + "\n"), std::string::npos) << servidor.Salida();
  std::error_code e;
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(servidor.Pid()) + "/cwd", e).string(), propio);
  servidor.Senal(SIGINT);
  EXPECT_EQ(servidor.Espera(), 0);
}

TEST_F(Servidor, ANewStartServesAfterTheServerWasKilled) {
  {
    auto primero = Arranca("servidorqz");
    ASSERT_TRUE(primero->EsperaSalida("Servicio arrancado"));
    ASSERT_TRUE(EsperaHasta([&] { return ExisteColaSistema(COLAS_CLAVE_SERVIDOR + clave_); }));
    primero->Senal(SIGKILL);
    EXPECT_EQ(primero->Espera(), -1);
  }
  // Requests sent while no server runs wait for the next one, while their
  // client waits.
  ASSERT_TRUE(EnviaSinRespuesta(clave_, 37));
  auto segundo = Arranca("servidorqz");
  ASSERT_TRUE(segundo->EsperaSalida("Server : received unknown request")) << segundo->Salida();
  segundo->Senal(SIGTERM);
  EXPECT_EQ(segundo->Espera(), 0);
}

TEST_F(Servidor, ServiceLogsToItsFileAndStopsOnSigterm) {
  auto servicio = Arranca("ServicioQZ");
  const std::string log = LogServicio();
  ASSERT_TRUE(EsperaHasta([&] { return inst_.Lee(log).find("Servicio arrancado") != std::string::npos; }));
  // Made by the server, which works there: net_use.log and the mail
  // outputs go beside its log.
  std::error_code e;
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(servicio->Pid()) + "/cwd", e).string(),
            inst_.Instalacion() + "/servicio");
  ASSERT_TRUE(EsperaHasta([&] { return ExisteColaSistema(COLAS_CLAVE_SERVIDOR + clave_); }));
  ASSERT_TRUE(EnviaSinRespuesta(clave_, 37));
  ASSERT_TRUE(EsperaHasta([&] { return inst_.Lee(log).find("unknown request") != std::string::npos; }));
  servicio->Senal(SIGTERM);
  EXPECT_EQ(servicio->Espera(), 0);

  const std::string texto = inst_.Lee(log);
  std::vector<std::string> mensajes;
  const std::regex linea(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \d{3}  (.*)\r\n)");
  std::size_t consumido = 0;
  for (std::sregex_iterator it(texto.begin(), texto.end(), linea), fin; it != fin; ++it) {
    EXPECT_EQ(static_cast<std::size_t>(it->position()), consumido) << texto;
    consumido = it->position() + it->length();
    mensajes.push_back((*it)[1]);
  }
  EXPECT_EQ(consumido, texto.size()) << texto;
  // The worker's lines come between them, in any order with the others.
  std::erase_if(mensajes, [](const std::string& m) { return m.rfind("Desactivad", 0) == 0; });
  const std::vector<std::string> esperados = {
      "Servicio QuillexQZ",
      "Directorio de instalacion de Quillex/QZ: " + inst_.Instalacion(),
      "Servicio arrancado en el puerto: " + std::to_string(clave_ + 8000),
      "Server : received unknown request",
      "Parando servicio QuillexQZ...",
      "Evento parada. El servicio QuillexQZ se va a detener.",
      "Servicio parado",
      "Fin FuncionActividadServicio",
  };
  EXPECT_EQ(mensajes, esperados);
}

TEST_F(Servidor, ServiceStopsWithAFailureWhenItsQueueIsRefused) {
  Puerto(inst_, 7000);  // key -1000: no queue can have it
  const RestosServidor restos(-1000);  // its lock file
  auto servicio = Arranca("ServicioQZ");
  const auto codigo = servicio->Espera();
  ASSERT_TRUE(codigo.has_value());
  EXPECT_NE(*codigo, 0);
  const std::string texto = inst_.Lee(LogServicio());
  EXPECT_NE(texto.find("Servicio arrancado en el puerto: 7000\r\n"), std::string::npos) << texto;
  EXPECT_NE(texto.find("  Se ha detenido el proceso para solicitudes cliente (Quillex, etc.). El servicio QuillexQZ "
                       "se va a detener.\r\n"),
            std::string::npos)
      << texto;
  EXPECT_NE(texto.find("Servicio parado\r\n"), std::string::npos) << texto;
  // The console server too: a server that cannot serve is no success.
  auto consola = Arranca("servidorqz");
  EXPECT_EQ(consola->Espera(), 1) << consola->Salida();
  EXPECT_NE(consola->Salida().find("Se ha detenido el proceso para solicitudes cliente (Quillex, etc.). ServidorQZ va a "
                                   "finalizar.\n"),
            std::string::npos)
      << consola->Salida();
}

// The server's queue made by another account (mode 0600) and handed to the
// server's user with IPC_SET before the service starts: its creator would
// keep reading and writing it. The service refuses it, names owner and
// creator, and stops with a failure.
TEST_F(Servidor, AQueueMadeByAnotherAccountIsRefusedWithItsCreatorLogged) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: makes a temporary second account to attack from";
  CuentaTemporal atacante("qzserv");
  ASSERT_TRUE(atacante.Creada()) << "useradd";
  const long sistema = COLAS_CLAVE_SERVIDOR + clave_;
  // Handed to the service's user (root here).
  ASSERT_EQ(atacante.Hace({{"cola-de", std::to_string(sistema), "600", "0"}}), 0);

  auto servicio = Arranca("ServicioQZ");
  const auto codigo = servicio->Espera();
  auto consola = Arranca("servidorqz");
  const auto codigoConsola = consola->Espera();
  ::msgctl(::msgget(sistema, 0), IPC_RMID, nullptr);
  ASSERT_TRUE(codigo.has_value());
  EXPECT_NE(*codigo, 0);
  EXPECT_EQ(codigoConsola, 1) << consola->Salida();
  EXPECT_NE(consola->Salida().find(" de la clave " + std::to_string(clave_) + " es del usuario root"),
            std::string::npos)
      << consola->Salida();
  const std::string texto = inst_.Lee(LogServicio());
  EXPECT_NE(texto.find(" de la clave " + std::to_string(clave_) + " es del usuario root (uid 0; creada por el uid " +
                       std::to_string(atacante.Uid()) + ", modo 600), no de este servidor"),
            std::string::npos)
      << texto;
  EXPECT_NE(texto.find("Se ha detenido el proceso para solicitudes cliente"), std::string::npos) << texto;
}

// The lock directory of a server run by an account without a runtime
// directory of its own (/tmp/quillexqz-UID) taken first by another user:
// its directory (mode 0700, which the server cannot even open), its link
// or its file. The server does not start, and says what holds the place,
// whose it is and the one command with which root removes it; once root
// has run it, the server starts.
TEST_F(Servidor, ALockDirectoryTakenByAnotherUserIsNamedWithRootsCommand) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: temporary accounts for the server and the other user";
  CuentaTemporal cuenta("qzbloq");
  CuentaTemporal ajeno("qzocupa");
  ASSERT_TRUE(cuenta.Creada() && ajeno.Creada()) << "useradd";
  const auto chown = qz::proceso::EjecutaArgv({"chown", "-R", cuenta.Nombre() + ":" + cuenta.Nombre(), inst_.Raiz()});
  ASSERT_EQ(chown.codigo, 0);
  const int puerto = clave_ + 8000;
  const std::string directorio = DirectorioBloqueos(cuenta.Uid());
  ASSERT_EQ(directorio, "/tmp/quillexqz-" + std::to_string(cuenta.Uid()));
  struct Borra {
    std::string ruta;
    ~Borra() {
      std::error_code e;
      std::filesystem::remove_all(ruta, e);
    }
  } borra{directorio};
  const std::string otro = ajeno.Nombre() + " (uid " + std::to_string(ajeno.Uid());
  const std::string orden = "root puede borrarlo con: rm -r " + directorio;
  struct Caso {
    const char* nombre;
    std::vector<Operacion> ocupa;  // run as the other user
    std::string dice;
  };
  const Caso casos[] = {
      // Not empty: the other tests' cleanup removes only empty lock
      // directories.
      {"its directory",
       {{"directorio", directorio, "700"}, {"fichero", directorio + "/suyo", "600"}},
       "El directorio " + directorio + " del bloqueo del puerto " + std::to_string(puerto) + " es del usuario " + otro +
           ", modo 700): solo puede ser del usuario del servidor, " + cuenta.Nombre() +
           ", y solo el puede escribir en el. El servidor no arranca mientras exista. " + orden},
      {"its link", {{"enlace", "/tmp", directorio}},
       directorio + ", donde va el bloqueo del puerto " + std::to_string(puerto) + ", es un enlace simbolico del "
       "usuario " + otro + "), no un directorio del usuario del servidor, " + cuenta.Nombre() +
           ": el servidor no arranca mientras exista. " + orden},
      {"its file", {{"fichero", directorio, "600"}},
       directorio + ", donde va el bloqueo del puerto " + std::to_string(puerto) + ", es un fichero del usuario " +
           otro + ")"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    ASSERT_EQ(ajeno.Hace(c.ocupa), 0);
    ProcesoFondo servidor(ComoCuenta(cuenta.Nombre(), {DirectorioProgramas() + "/servidorqz"}), inst_.Trabajo());
    EXPECT_EQ(servidor.Espera(), 1);
    EXPECT_NE(servidor.Salida().find(c.dice), std::string::npos) << servidor.Salida();
    EXPECT_EQ(servidor.Salida().find("Servicio arrancado"), std::string::npos) << servidor.Salida();
    // Root's command, as the line gives it.
    const auto rm = qz::proceso::EjecutaArgv({"rm", "-r", directorio});
    EXPECT_EQ(rm.codigo, 0);
  }
  ProcesoFondo servidor(ComoCuenta(cuenta.Nombre(), {DirectorioProgramas() + "/servidorqz"}), inst_.Trabajo());
  EXPECT_TRUE(servidor.EsperaSalida("Servicio arrancado")) << servidor.Salida();
  servidor.Senal(SIGTERM);
  EXPECT_EQ(servidor.Espera(), 0);
}

// An outsider (an account in no group of the installation) tries to keep
// the server from starting. Its file and its FIFO at the names the lock
// once had in the shared /run/lock (and /tmp) do not matter: the lock lives
// in a directory only the server's user writes, where the outsider can make
// nothing. Its queue at the server's key does: the server says whose it is,
// that it cannot use its key, and the one command with which root removes
// it; once root has run it, the server starts.
TEST_F(Servidor, AnOutsidersFilesCannotTakeTheLockAndItsQueueIsNamedWithRootsCommand) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: makes a temporary account to attack from";
  CuentaTemporal ajeno("qzajeno");
  ASSERT_TRUE(ajeno.Creada()) << "useradd";
  const int puerto = clave_ + 8000;
  const std::vector<std::string> antiguos = {"/run/lock/quillexqz-" + std::to_string(puerto) + ".lock",
                                             "/tmp/quillexqz-" + std::to_string(puerto) + ".lock"};
  struct Borra {
    const std::vector<std::string>& rutas;
    ~Borra() {
      for (const std::string& r : rutas) ::unlink(r.c_str());
    }
  } borra{antiguos};
  ASSERT_EQ(ajeno.Hace({{"fichero", antiguos[0], "600"}, {"fifo", antiguos[1], "600"}}), 0);
  // Nothing in the server's own lock directory, nor that directory. Root's
  // servers make it and remove it once empty, this test's and those of the
  // tests beside it: when the outsider tries to make it, it is missing (and
  // the outsider may not make a name where it goes) or there already.
  const std::string directorio = DirectorioBloqueos(0), suyo = FicheroBloqueoPuerto(puerto, 0);
  const Hecho hecho = ajeno.Hace({{"directorio", directorio, "777"}});
  EXPECT_TRUE(hecho == Hecho(1, EACCES) || hecho == Hecho(1, EEXIST)) << ::testing::PrintToString(hecho);
  // In it, held by a file of root's meanwhile (as a running server's lock
  // holds it), so that the outsider meets the directory, not its absence.
  const std::string sosten = suyo + ".prueba";
  const auto sostiene = [&] {
    // Made as the server makes it; a neighbour's cleanup may remove it
    // while it is empty, before the file is in it.
    for (int intento = 0; intento < 100; ++intento) {
      if (::mkdir(directorio.c_str(), 0700) != 0 && errno != EEXIST) return false;
      const int fd = ::open(sosten.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      if (fd >= 0) return ::close(fd) == 0;
      if (errno != ENOENT) return false;
    }
    return false;
  };
  ASSERT_TRUE(sostiene()) << sosten;
  for (const Operacion& o : std::vector<Operacion>{{"fifo", suyo, "600"}, {"anade", suyo}})
    EXPECT_EQ(ajeno.Hace({o}), Hecho(1, EACCES)) << o[0];
  ASSERT_EQ(::unlink(sosten.c_str()), 0);

  {
    auto servidor = Arranca("servidorqz");
    ASSERT_TRUE(servidor->EsperaSalida("Servicio arrancado")) << servidor->Salida();
    EXPECT_EQ(Respuestas(clave_, 31, Campo("NOAPP")).size(), 1u);
    servidor->Senal(SIGTERM);
    EXPECT_EQ(servidor->Espera(), 0) << servidor->Salida();
  }
  struct stat st {};
  ASSERT_EQ(::lstat(FicheroBloqueoPuerto(puerto).c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_uid, ::geteuid());

  // The outsider's queue at the server's key, open to all.
  restos_->Borra();
  const long sistema = COLAS_CLAVE_SERVIDOR + clave_;
  ASSERT_EQ(ajeno.Hace({{"cola", std::to_string(sistema), "666"}}), 0);
  const int id = ::msgget(sistema, 0);
  ASSERT_GE(id, 0);
  auto servidor = Arranca("servidorqz");
  EXPECT_EQ(servidor->Espera(), 1) << servidor->Salida();  // it could not serve: no success
  const std::string orden = "ipcrm -q " + std::to_string(id);
  EXPECT_NE(servidor->Salida().find("Colas: la cola " + std::to_string(id) + " de la clave " + std::to_string(clave_) +
                                    " es del usuario " + ajeno.Nombre() + " (uid " + std::to_string(ajeno.Uid()) +
                                    "; creada por el uid " + std::to_string(ajeno.Uid()) +
                                    ", modo 666), no de este servidor: el servidor no puede usar su clave mientras "
                                    "exista. root puede borrarla con: " + orden + "\n"),
            std::string::npos)
      << servidor->Salida();
  EXPECT_NE(servidor->Salida().find("Se ha detenido el proceso para solicitudes cliente"), std::string::npos)
      << servidor->Salida();
  // Root runs the command the line gives; the server then starts.
  const auto ipcrm = qz::proceso::EjecutaArgv({"ipcrm", "-q", std::to_string(id)});
  ASSERT_EQ(ipcrm.codigo, 0);
  servidor = Arranca("servidorqz");
  ASSERT_TRUE(servidor->EsperaSalida("Servicio arrancado")) << servidor->Salida();
  EXPECT_EQ(Respuestas(clave_, 31, Campo("NOAPP")).size(), 1u);
  servidor->Senal(SIGTERM);
  EXPECT_EQ(servidor->Espera(), 0) << servidor->Salida();
}

// A server root starts (an operator trying the console server, a service
// started by hand) becomes the installation's service account before it
// makes anything: its lock file, its queue and its log are the account's,
// so that once it has stopped the account's own service starts on that
// port and serves the account's clients. A temporary account stands in for
// the installation's.
TEST_F(Servidor, AServerStartedByRootRunsAsTheServiceAccountAndLeavesNothingThatBlocksIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: root starts the servers, a temporary account is the service's";
  CuentaTemporal cuenta("qzsrv");
  ASSERT_TRUE(cuenta.Creada()) << "useradd";
  ASSERT_TRUE(qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, qz::cuentaservicio::kValorCuenta,
                                          cuenta.Nombre()));
  {
    CPerfilesQZ p;
    const t_Aplicacion a = Aplicacion("PAGOS", 3);
    ASSERT_EQ(p.InsertarAplicacion(&a, true), 1);
  }
  // The installation's directories are the account's, as the operator
  // gives them to it; the registry stays root's.
  inst_.RegistroAparte();
  const auto chown = qz::proceso::EjecutaArgv({"chown", "-R", cuenta.Nombre() + ":" + cuenta.Nombre(), inst_.Raiz()});
  ASSERT_EQ(chown.codigo, 0);
  const int puerto = clave_ + 8000;
  // In the account's own lock directory.
  const std::string bloqueo = FicheroBloqueoPuerto(puerto, cuenta.Uid());
  const std::string log = LogServicio();
  const std::string arranque = "Servicio arrancado en el puerto: " + std::to_string(puerto);
  const auto dueno = [](const std::string& ruta) {
    struct stat st {};
    return ::stat(ruta.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
  };
  for (const std::string programa : {"servidorqz", "ServicioQZ"}) {
    SCOPED_TRACE(programa);
    const bool consola = programa == "servidorqz";
    {
      const std::size_t antes = consola ? 0 : Cuenta(inst_.Lee(log), arranque);
      auto root = Arranca(programa);
      const auto salida = [&] { return consola ? root->Salida() : inst_.Lee(log); };
      ASSERT_TRUE(EsperaHasta([&] { return Cuenta(salida(), arranque) > antes; }))
          << salida() << root->Salida();
      EXPECT_NE(salida().find("Arrancado por root: se ejecuta como la cuenta de servicio \"" + cuenta.Nombre() + "\""),
                std::string::npos)
          << salida();
      EXPECT_EQ(dueno("/proc/" + std::to_string(root->Pid())), cuenta.Uid());
      EXPECT_EQ(dueno(bloqueo), cuenta.Uid());
      if (!consola) {
        EXPECT_EQ(dueno(log), cuenta.Uid());
      }
      unsigned modo = 0, uid = 0;
      ASSERT_TRUE(EsperaHasta([&] { return ModoColaSistema(COLAS_CLAVE_SERVIDOR + clave_, modo, uid); }));
      EXPECT_EQ(uid, cuenta.Uid());
      root->Senal(consola ? SIGINT : SIGTERM);
      EXPECT_EQ(root->Espera(), 0) << root->Salida();
    }
    // What it left (the lock file, the queue) is the account's: the
    // account's service, as its unit starts it, takes the port.
    const std::size_t antes = Cuenta(inst_.Lee(log), arranque);
    ProcesoFondo servicio(ComoCuenta(cuenta.Nombre(), {DirectorioProgramas() + "/ServicioQZ"}), inst_.Instalacion());
    ASSERT_TRUE(EsperaHasta([&] { return Cuenta(inst_.Lee(log), arranque) > antes; }))
        << inst_.Lee(log) << servicio.Salida();
    qz::proceso::OpcionesEjecucion op;
    op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
    const auto cliente = qz::proceso::EjecutaArgv(
        ComoCuenta(cuenta.Nombre(), {DirectorioProgramas() + "/ClienteQZ", "-p" + std::to_string(puerto), "PAGOS", "31"}),
        op);
    EXPECT_EQ(cliente.salida, "EstadoAplicacion\nEstadoID: 11. No existen ficheros de datos");
    EXPECT_EQ(cliente.codigo, 11);
    servicio.Senal(SIGTERM);
    EXPECT_EQ(servicio.Espera(), 0) << servicio.Salida();
  }
}

// Root with an installation whose service account this machine does not
// have: the server does not serve as root. It says why and ends with 1
// before it makes anything (no lock file, no queue, no log file that the
// account could not write once it exists).
TEST_F(Servidor, StartedByRootWithoutItsServiceAccountTheServerRefusesAndMakesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: only a server root starts changes its account";
  const std::string ninguna = "qzsincuenta" + std::to_string(::getpid());
  ASSERT_TRUE(qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, qz::cuentaservicio::kValorCuenta, ninguna));
  const std::string linea = "Arrancado por root, pero la cuenta de servicio \"" + ninguna + "\" (valor CuentaServicio "
                            "del registro " + inst_.Registro() + ") no existe en esta maquina: no se sirve como root.";
  for (const char* programa : {"servidorqz", "ServicioQZ"}) {
    SCOPED_TRACE(programa);
    auto servidor = Arranca(programa);
    EXPECT_EQ(servidor->Espera(), 1);
    EXPECT_NE(servidor->Salida().find(linea), std::string::npos) << servidor->Salida();
    EXPECT_EQ(servidor->Salida().find("Servicio arrancado"), std::string::npos) << servidor->Salida();
    EXPECT_FALSE(ExisteColaSistema(COLAS_CLAVE_SERVIDOR + clave_));
    EXPECT_NE(::access(FicheroBloqueoPuerto(clave_ + 8000).c_str(), F_OK), 0);
    EXPECT_NE(::access((LogServicio()).c_str(), F_OK), 0);
  }
}

// A registry file that is there but refused (here a member's, which root
// must not believe) ends a server started by root before it becomes any
// account or makes anything: the account, the port and the installation it
// would serve are the registry's, and the defaults must not stand in for a
// registry it has just refused.
TEST_F(Servidor, StartedByRootWithAMembersRegistryTheServerRefusesAndMakesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: a temporary member writes the registry file";
  CuentaTemporal miembro("qzsrm");
  ASSERT_TRUE(miembro.Creada());
  const std::string dir = inst_.Raiz() + "/delmiembro", ajeno = dir + "/registry.ini";
  ASSERT_EQ(::chmod(inst_.Raiz().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  ASSERT_EQ(::chown(dir.c_str(), miembro.Uid(), miembro.Gid()), 0);
  ASSERT_EQ(miembro.Hace({{"escribe", ajeno, inst_.Lee(inst_.Registro()) + "CuentaServicio=root\n"}}), 0);
  ::setenv("QUILLEXQZ_REGISTRY", ajeno.c_str(), 1);
  const std::string rechazo = "El fichero de registro \"" + ajeno + "\" no es de confianza: ";
  for (const char* programa : {"servidorqz", "ServicioQZ"}) {
    SCOPED_TRACE(programa);
    auto servidor = Arranca(programa);
    EXPECT_EQ(servidor->Espera(), 1);
    const std::string salida = servidor->Salida();
    EXPECT_NE(salida.find(rechazo), std::string::npos) << salida;
    EXPECT_NE(salida.find("El servidor no arranca: sin su fichero de registro"), std::string::npos) << salida;
    EXPECT_EQ(salida.find("Arrancado por root"), std::string::npos) << salida;
    EXPECT_EQ(salida.find("Servicio arrancado"), std::string::npos) << salida;
    EXPECT_FALSE(ExisteColaSistema(COLAS_CLAVE_SERVIDOR + clave_));
    EXPECT_NE(::access(FicheroBloqueoPuerto(clave_ + 8000).c_str(), F_OK), 0);
    EXPECT_NE(::access(LogServicio().c_str(), F_OK), 0);
  }
  ::setenv("QUILLEXQZ_REGISTRY", inst_.Registro().c_str(), 1);
}

// The worker ends with its lines and the console server with it: with 0
// when the worker had nothing to do, with 1 when it could not work.
TEST_F(Servidor, TheConsoleServerEndsWithItsWorker) {
  struct Caso {
    const char* nombre;
    std::function<void(InstalacionTemporal&)> prepara;
    std::vector<std::string> lineas;
    int codigo;        // nothing to do ends it with 0, a worker that could not work with 1
    bool sinPuerto;    // without config.cfg it takes the default port
  };
  const std::string finHilo =
      "Se ha detenido el proceso para actuaciones periodicas (firma automatica y envio de emails informativos de "
      "ficheros disponibles). ServidorQZ va a finalizar.\n";
  const Caso casos[] = {
      {"no signer",
       [](InstalacionTemporal& i) { std::remove((i.Perfiles() + "/userqz.cfg").c_str()); },
       {"No se han encontrado firmantes!\n"}, 0, false},
      {"no config.cfg",
       [](InstalacionTemporal& i) { std::remove((i.Perfiles() + "/config.cfg").c_str()); },
       {"El servicio no podra realizar primera firma automatica ni enviar emails informativos de nuevos ficheros "
        "disponibles.\n"},
       1, true},
      {"a share that is not mounted",
       [](InstalacionTemporal&) { Conexion("192.0.2.7", "perfiles"); },
       {"El recurso \\\\192.0.2.7\\perfiles del servidor de ficheros de configuracion de QuillexQZ y de ficheros a "
        "firmar no esta montado: se comprueba de nuevo...\n",
        "La conexion al servidor de ficheros de configuracion de QuillexQZ y de ficheros a firmar, "
        "\\\\192.0.2.7\\perfiles, no se ha podido establecer!\n",
        "El error en la conexion a servidores impide que el servicio pueda realizar primera firma automatica y enviar "
        "emails informativos de nuevos ficheros disponibles!\n"},
       1, false},
  };
  for (const auto& c : casos) {
    // The default port's queue and lock may be another server's on this
    // machine: a server without its port runs with a queue namespace and a
    // /run of its own (root only), where nothing of theirs is.
    if (c.sinPuerto && ::geteuid() != 0) continue;
    InstalacionTemporal inst;
    Puerto(inst, clave_ + 8000);
    Conexion();
    Firmante();
    c.prepara(inst);
    std::vector<std::string> argv{DirectorioProgramas() + "/servidorqz"};
    if (c.sinPuerto) argv.insert(argv.begin(), {ProgramaPrueba("qzprueba_aparte"), "--colas", "--vacio", "/run", "--"});
    ProcesoFondo servidor(argv, inst.Trabajo());
    EXPECT_EQ(servidor.Espera(), c.codigo) << c.nombre << "\n" << servidor.Salida();
    const std::string salida = servidor.Salida();
    std::size_t desde = 0;
    for (const auto& l : c.lineas) {
      const auto p = salida.find(l, desde);
      EXPECT_NE(p, std::string::npos) << c.nombre << ": " << l << "\n" << salida;
      if (p != std::string::npos) desde = p + l.size();
    }
    EXPECT_EQ(salida.substr(salida.size() - std::min(salida.size(), finHilo.size())), finHilo) << c.nombre;
  }
}

TEST(ServicioSinInstalacion, AMissingOrEmptyInstallPathStopsTheServiceWithAFailure) {
  for (bool conValor : {false, true}) {
    InstalacionTemporal::Opciones op;
    op.valorInstallPath = conValor;
    InstalacionTemporal inst(op);
    // The service runs as whoever runs the tests, as InstalacionTemporal's
    // registry says.
    if (conValor)
      inst.Escribe(inst.Registro(), "[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]\nInstallPath=\nCuentaServicio=" +
                                        qz::cuentaservicio::NombreUsuario(::geteuid()) + "\n");
    ProcesoFondo servicio({DirectorioProgramas() + "/ServicioQZ"}, inst.Trabajo());
    const auto codigo = servicio.Espera();
    ASSERT_TRUE(codigo.has_value());
    EXPECT_NE(*codigo, 0) << conValor;
    const std::string texto = inst.Lee(inst.Trabajo() + "/servicio.out");
    EXPECT_NE(texto.find("  No se ha encontrado la variable \"InstallPath\" de QuillexQZ en el registro.\r\n"),
              std::string::npos)
        << texto;
  }
  // Where it cannot write ./servicio.out (root's directory for the account
  // root's service becomes; here a directory at that name), the reason goes
  // to standard error.
  InstalacionTemporal::Opciones op;
  op.valorInstallPath = false;
  InstalacionTemporal inst(op);
  ASSERT_EQ(::mkdir((inst.Trabajo() + "/servicio.out").c_str(), 0755), 0);
  ProcesoFondo servicio({DirectorioProgramas() + "/ServicioQZ"}, inst.Trabajo());
  const auto codigo = servicio.Espera();
  ASSERT_TRUE(codigo.has_value());
  EXPECT_NE(*codigo, 0);
  EXPECT_NE(servicio.Salida().find("  No se ha encontrado la variable \"InstallPath\" de QuillexQZ en el registro."),
            std::string::npos)
      << servicio.Salida();
}

}  // namespace
