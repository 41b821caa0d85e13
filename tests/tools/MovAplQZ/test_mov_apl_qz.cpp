// MovAplQZ run as administrators run it: the usage, an unknown application,
// resetting a signed and enabled application into a destination or by
// deleting, the data-file options, and that a file that cannot be moved
// stays where it was and ends the run with the system error number.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/texto.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/core/workflow/reglas_prueba.h"
#include "tests/support/colas_prueba.h"
#include "tests/support/programas.h"

extern char** environ;

namespace qz::prueba {
namespace {

using Nombres = std::set<std::string>;

bool Contiene(const std::string& texto, const std::string& parte) { return texto.find(parte) != std::string::npos; }

class MovAplQZ : public ::testing::Test {
 protected:
  // PAGOS: D1 and D2 signed by ANA and LUIS (openssl), enabled with D1, D2
  // and a D9 that is no longer there.
  void Habilitada() {
    AplicacionReglas a = r_.Aplicacion("PAGOS");
    a.Relacion("ANA").Relacion("LUIS");
    for (const char* d : {"D1", "D2"}) {
      a.Remesa(d, 80000);
      a.Firma(d, {"ANA", "LUIS"});
    }
    std::string entradas;
    for (const char* d : {"D1", "D2", "D9"})
      entradas += std::string("F;") + d + "\r\nD;" + InstalacionFlujo::DN("ana") + "\r\nP;" + d + ".ANA.p7b\r\n";
    f_.FirmaHabilitacion("PAGOS", entradas);
  }
  std::string Destino(const std::string& nombre = "destino") const {
    const std::string d = f_.Raiz() + "/" + nombre;
    std::filesystem::create_directories(d);
    return d;
  }

  InstalacionFlujo f_;
  ReglasPrueba r_{f_};
};

TEST_F(MovAplQZ, UsoYAplicacionQueNoExiste) {
  Habilitada();
  const struct {
    std::vector<std::string> argumentos;
    int codigo;
    std::string texto;
  } casos[] = {
      {{}, 0, "MovAplQZ.exe. Version: 6.2.7\n\nAplicacion de consola que inicializa una Aplicacion de QUILLEX/QZ\n"},
      {{"-APAGOS", "-X"}, 0, "MovAplQZ.exe. Version: 6.2.7\n\n"},
      {{"-ANOEXISTE", "-F"}, -2, "La aplicacion de QUILLEX/QZ: NOEXISTE no existe."},
      {{"-R"}, -2, "La aplicacion de QUILLEX/QZ:  no existe."},
  };
  for (const auto& c : casos) {
    const SalidaPrograma s = EjecutaConstruido("MovAplQZ", c.argumentos);
    EXPECT_EQ(s.codigo, c.codigo) << s.texto;
    EXPECT_TRUE(s.texto.starts_with(c.texto)) << s.texto;
  }
  const SalidaPrograma s = EjecutaConstruido("MovAplQZ", {});
  EXPECT_TRUE(s.texto.ends_with("\t\tMovAplQZ -ANombreAplicacion -DC:\\Directorio_destino -R -F\n")) << s.texto;
}

TEST_F(MovAplQZ, MueveFirmasYDatosHabilitados) {
  Habilitada();
  const std::string destino = Destino();
  const SalidaPrograma s = EjecutaConstruido("MovAplQZ", {"-APAGOS", "-D" + destino, "-H"});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_TRUE(s.texto.starts_with("Directorio de Datos(F): " + f_.Datos("PAGOS") + "/*.*\nDirectorio de Firmas(F): " +
                                  f_.Firmas("PAGOS") + "\nMoviendo a " + destino + " los ficheros de firmas...\n"))
      << s.texto;
  EXPECT_TRUE(Contiene(s.texto, "Moviendo al directorio " + destino + " los ficheros de datos...\n- D1\n- D2\n"
                                "- D9: ERROR, NO SE HA ENCONTRADO\n"))
      << s.texto;
  EXPECT_EQ(InstalacionFlujo::Nombres(f_.Firmas("PAGOS")), Nombres{});
  EXPECT_EQ(InstalacionFlujo::Nombres(f_.Datos("PAGOS")), Nombres{});
  EXPECT_EQ(InstalacionFlujo::Nombres(destino), (Nombres{"D1", "D1.ANA.p7b", "D1.LUIS.p7b", "D2", "D2.ANA.p7b",
                                                         "D2.LUIS.p7b", "PAGOS.p7b"}));
}

// TMP.XD lies in a data directory the group writes. A member who swaps it
// for a link to another directory (one of root's) loses root nothing there:
// resetting the XAdES application removes no file through the link, and
// does the rest of its work.
TEST_F(MovAplQZ, UnTmpXdCambiadoPorUnEnlaceNoPierdeNada) {
  f_.Aplicacion("XML", {.modo = "XADES_DETACHED_EXTERNA"});
  const std::string datos = f_.Datos("XML"), firmas = f_.Firmas("XML");
  ASSERT_EQ(::chmod(datos.c_str(), 02770), 0);
  f_.Escribe(firmas, "XML.p7b", "la habilitacion");
  const std::string ajeno = f_.Raiz() + "/ajeno";
  f_.Escribe(ajeno, "a.ctrl", "00 \n");
  f_.Escribe(ajeno, "b", "de root");
  ASSERT_EQ(::chmod(ajeno.c_str(), 0700), 0);
  BorraArbol(datos + "/TMP.XD");
  ASSERT_EQ(::symlink(ajeno.c_str(), (datos + "/TMP.XD").c_str()), 0);

  const std::string destino = Destino();
  const SalidaPrograma s = EjecutaConstruido("MovAplQZ", {"-AXML", "-D" + destino});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_EQ(InstalacionFlujo::Nombres(ajeno), (Nombres{"a.ctrl", "b"}));
  EXPECT_EQ(f_.Lee(ajeno + "/b"), "de root");
  EXPECT_TRUE(std::filesystem::is_symlink(datos + "/TMP.XD"));
  EXPECT_EQ(InstalacionFlujo::Nombres(destino), Nombres{"XML.p7b"});
}

TEST_F(MovAplQZ, SubdirectorioConFechaYBorrado) {
  Habilitada();
  f_.Escribe(f_.Datos("PAGOS"), "D3", "sin firmar");
  // -R: a new time-stamped subdirectory of the destination.
  const std::string destino = Destino();
  SalidaPrograma s = EjecutaConstruido("MovAplQZ", {"-APAGOS", "-D" + destino, "-R"});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  const auto sub = qz::ficheros::BuscaFicheros(destino, "*");
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_TRUE(sub[0].esDirectorio);
  EXPECT_EQ(sub[0].nombre.size(), 15u) << sub[0].nombre;
  EXPECT_EQ(InstalacionFlujo::Nombres(destino + "/" + sub[0].nombre).count("PAGOS.p7b"), 1u);
  EXPECT_EQ(InstalacionFlujo::Nombres(f_.Datos("PAGOS")), (Nombres{"D1", "D2", "D3"}));

  // Without a destination everything is deleted, data files with -F.
  s = EjecutaConstruido("MovAplQZ", {"-APAGOS", "-F"});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_TRUE(Contiene(s.texto, "Eliminando los ficheros de firma...\n")) << s.texto;
  EXPECT_TRUE(Contiene(s.texto, "Eliminando los ficheros de datos...\n- D1\n- D2\n- D3\n")) << s.texto;
  EXPECT_EQ(InstalacionFlujo::Nombres(f_.Datos("PAGOS")), Nombres{});

  // A destination that does not exist: the subdirectory cannot be made.
  s = EjecutaConstruido("MovAplQZ", {"-APAGOS", "-D" + f_.Raiz() + "/no-esta", "-R"});
  EXPECT_EQ(s.codigo, ENOENT) << s.texto;
  EXPECT_TRUE(Contiene(s.texto, "MovAplQZ. Imposible crear el directorio: " + f_.Raiz() + "/no-esta/")) << s.texto;
  EXPECT_TRUE(Contiene(s.texto, "\nMovAplQZ. ")) << s.texto;
}

// Without -D, -R makes its directory in the current directory, and the
// directory it prints and moves into is that one. A destination that is
// no directory takes nothing: said, with the system error number, and
// every file stays.
TEST_F(MovAplQZ, SinDestinoElSubdirectorioEstaEnElDirectorioActual) {
  Habilitada();
  const std::string aqui = Destino("aqui");
  SalidaPrograma s = EjecutaConstruido("MovAplQZ", {"-APAGOS", "-R"}, aqui);
  EXPECT_EQ(s.codigo, 0) << s.texto;
  const auto sub = qz::ficheros::BuscaFicheros(aqui, "*");
  ASSERT_EQ(sub.size(), 1u);
  const std::string hecho = aqui + "/" + sub[0].nombre;
  EXPECT_TRUE(Contiene(s.texto, "\nMoviendo a " + hecho + " los ficheros de firmas...\n")) << s.texto;
  EXPECT_EQ(InstalacionFlujo::Nombres(hecho),
            (Nombres{"D1.ANA.p7b", "D1.LUIS.p7b", "D2.ANA.p7b", "D2.LUIS.p7b", "PAGOS.p7b"}));
  EXPECT_EQ(InstalacionFlujo::Nombres(f_.Firmas("PAGOS")), Nombres{});

  Habilitada();
  const std::string noEsta = f_.Raiz() + "/no-esta";
  s = EjecutaConstruido("MovAplQZ", {"-APAGOS", "-D" + noEsta, "-F"});
  EXPECT_EQ(s.codigo, ENOENT) << s.texto;
  EXPECT_TRUE(Contiene(s.texto, "MovAplQZ. No existe el directorio de destino: " + noEsta + "\nMovAplQZ. ")) << s.texto;
  EXPECT_FALSE(Contiene(s.texto, "Moviendo")) << s.texto;
  EXPECT_EQ(InstalacionFlujo::Nombres(f_.Datos("PAGOS")), (Nombres{"D1", "D2"}));
  EXPECT_EQ(InstalacionFlujo::Nombres(f_.Firmas("PAGOS")).count("PAGOS.p7b"), 1u);
}

TEST_F(MovAplQZ, UnFicheroQueNoSePuedeMoverSeQueda) {
  Habilitada();
  const std::string destino = Destino();
  // D2 cannot take the place of a directory of that name.
  std::filesystem::create_directories(destino + "/D2/x");
  const SalidaPrograma s = EjecutaConstruido("MovAplQZ", {"-APAGOS", "-D" + destino, "-F"});
  EXPECT_NE(s.codigo, 0) << s.texto;
  EXPECT_TRUE(Contiene(s.texto, "- D1\nMovAplQZ. ")) << s.texto;
  EXPECT_FALSE(Contiene(s.texto, "\n- D2\n")) << s.texto;
  EXPECT_EQ(InstalacionFlujo::Nombres(f_.Datos("PAGOS")), Nombres{"D2"});
  EXPECT_EQ(f_.Lee(f_.Datos("PAGOS") + "/D2").size(), f_.Lee(destino + "/D1").size());
}

TEST_F(MovAplQZ, NoRecibidaConT) {
  r_.Aplicacion("COBROS", {.sentido = qz::flujo::kSentidoRecepcion}).Relacion("ANA");
  f_.Escribe(f_.Datos("COBROS"), "resto.txt", "x");
  f_.Escribe(f_.Firmas("COBROS"), "otro.bin", "y");
  const std::string destino = Destino();
  // -H is ignored on a reception.
  const SalidaPrograma s = EjecutaConstruido("MovAplQZ", {"-ACOBROS", "-D" + destino, "-T", "-H"});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_TRUE(s.texto.starts_with("Directorio de Datos(V): ")) << s.texto;
  EXPECT_TRUE(Contiene(s.texto, "Moviendo a " + destino + " los ficheros de datos y firmas...\n")) << s.texto;
  EXPECT_EQ(InstalacionFlujo::Nombres(destino), (Nombres{"otro.bin", "resto.txt"}));
}

// A name with a C0 control (a line break, \x01) is in no list a user acts
// on, yet it is a file of the directory a reset clears: -F moves it out of
// an emission's data directory, named escaped on its line, and -T out of
// both directories of a reception not received yet, unreported.
TEST_F(MovAplQZ, UnNombreConControlSeMueveConTyF) {
  const std::string salto = "L\nINEA.TXT", uno = "X\x01.TXT";
  Habilitada();
  r_.Aplicacion("COBROS", {.sentido = qz::flujo::kSentidoRecepcion}).Relacion("ANA");
  for (const std::string& n : {salto, uno}) {
    f_.Escribe(f_.Datos("PAGOS"), n, "datos");
    f_.Escribe(f_.Datos("COBROS"), n, "datos");
  }
  f_.Escribe(f_.Firmas("COBROS"), "F\r.p7b", "firma");
  const struct {
    const char* caso;
    std::vector<std::string> argumentos;
    std::vector<std::string> directorios;  // emptied
    Nombres movidos;
    std::vector<std::string> lineas;
  } casos[] = {
      {"-F, emission", {"-APAGOS", "-F"}, {f_.Datos("PAGOS")},
       {"D1", "D1.ANA.p7b", "D1.LUIS.p7b", "D2", "D2.ANA.p7b", "D2.LUIS.p7b", "PAGOS.p7b", salto, uno},
       {"\n- L\\x0aINEA.TXT\n", "\n- X\\x01.TXT\n"}},
      {"-T, reception not received", {"-ACOBROS", "-T"}, {f_.Datos("COBROS"), f_.Firmas("COBROS")},
       {salto, uno, "F\r.p7b"}, {}},
  };
  int n = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const std::string destino = Destino("destino" + std::to_string(++n));
    std::vector<std::string> argumentos = c.argumentos;
    argumentos.push_back("-D" + destino);
    const SalidaPrograma s = EjecutaConstruido("MovAplQZ", argumentos);
    EXPECT_EQ(s.codigo, 0) << s.texto;
    for (const std::string& d : c.directorios) EXPECT_EQ(InstalacionFlujo::NombresConControl(d), Nombres{}) << d;
    EXPECT_EQ(InstalacionFlujo::NombresConControl(destino), c.movidos);
    for (const std::string& linea : c.lineas) EXPECT_TRUE(Contiene(s.texto, linea)) << linea << "\n---\n" << s.texto;
    for (const char control : {'\x01', '\r'}) EXPECT_EQ(s.texto.find(control), std::string::npos) << s.texto;
  }
}

// A reception whose data and signature locations both hold r.txt: taken
// into one destination, the second finds the name taken and stays.
TEST_F(MovAplQZ, UnNombreOcupadoEnElDestinoNoSePierde) {
  r_.Aplicacion("RECIBOS", {.sentido = qz::flujo::kSentidoRecepcion}).Relacion("REMANA");
  f_.FirmaHabilitacion("RECIBOS", "F;r.txt\r\nD;" + InstalacionFlujo::DN("ana") + "\r\nP;r.txt.REMANA.p7b\r\n");
  f_.Escribe(f_.Datos("RECIBOS"), "r.txt", "los datos");
  f_.Escribe(f_.Firmas("RECIBOS"), "r.txt", "lo recibido");
  const std::string destino = Destino();
  const SalidaPrograma s = EjecutaConstruido("MovAplQZ", {"-ARECIBOS", "-D" + destino});
  EXPECT_TRUE(Contiene(s.texto, "- r.txt\nNo se ha movido " + f_.Firmas("RECIBOS") + "/r.txt: en " + destino +
                                    " ya hay un fichero con ese nombre.\n"))
      << s.texto;
  EXPECT_EQ(f_.Lee(destino + "/r.txt"), "los datos");
  EXPECT_EQ(f_.Lee(f_.Firmas("RECIBOS") + "/r.txt"), "lo recibido");
  EXPECT_EQ(s.codigo, EEXIST) << "a file left behind is no success";
}

// Root resets an application into a time-stamped directory of a directory
// the group writes. The moment that directory is made, a member renames it
// away and then makes a directory of its own (0777) at its name, puts a
// link to the renamed one there, or leaves the name free. No file goes
// into anything the member put there: every file lands in the one MovAplQZ
// made, wherever it now is, and the run says so and does not end as a
// success: EEXIST when the name leads to something else (the link too,
// though it leads to the very directory made), ENOENT when it leads to
// nothing (the directory was only renamed away, not replaced).
//
// MovAplQZ is held between making its directory and the first move by its
// own output: a pipe of one page that the test has filled but for the two
// lines it prints before it makes the directory, so that its next line
// waits until the test reads. The member acts in that wait.
TEST_F(MovAplQZ, UnSubdirectorioCambiadoPorOtroNoRecibeNada) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: a temporary member swaps root's directory";
  CuentaTemporal miembro("qzmvs");
  GrupoTemporal grupo("qzmvsg");
  ASSERT_TRUE(miembro.Creada() && grupo.Creado() && grupo.Anade(miembro));
  ASSERT_EQ(::chmod(f_.Raiz().c_str(), 0755), 0);
  // The two lines before the directory is made, as this run prints them.
  Habilitada();
  const std::string noEsta = f_.Raiz() + "/no-esta";
  std::string cabecera;
  {
    qz::proceso::OpcionesEjecucion op;
    op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
    const auto r = qz::proceso::EjecutaArgv(ArgvConstruido("MovAplQZ", {"-APAGOS", "-D" + noEsta}), op);
    ASSERT_TRUE(r.iniciado) << r.textoError;
    const std::size_t fin = r.salida.find("MovAplQZ. No existe");
    ASSERT_NE(fin, std::string::npos) << r.salida;
    cabecera = r.salida.substr(0, fin);
    ASSERT_EQ(std::count(cabecera.begin(), cabecera.end(), '\n'), 2) << cabecera;
  }

  enum class EnSuLugar { Directorio, Enlace, Nada };
  const struct {
    const char* caso;
    EnSuLugar enSuLugar;
    int codigo;
    std::string dicho;  // what follows "MovAplQZ. El directorio <its path>"
  } casos[] = {
      {"another directory at its name", EnSuLugar::Directorio, EEXIST,
       " ya no es el que se creó: otro usuario ha puesto otra cosa en su lugar."},
      {"a link to the renamed directory at its name", EnSuLugar::Enlace, EEXIST,
       " ya no es el que se creó: otro usuario ha puesto otra cosa en su lugar."},
      {"renamed away, nothing at its name", EnSuLugar::Nada, ENOENT,
       " ya no está: otro usuario lo ha renombrado o movido."},
  };
  int n = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    if (n > 0) Habilitada();
    const std::string compartido = Destino("compartido" + std::to_string(++n));
    ASSERT_EQ(::chown(compartido.c_str(), 0, grupo.Gid()), 0);
    ASSERT_EQ(::chmod(compartido.c_str(), 02770), 0);
    int tubo[2];
    ASSERT_EQ(::pipe2(tubo, O_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(tubo[1], F_SETPIPE_SZ, 4096), 4096);
    const std::string relleno(4096 - cabecera.size(), '#');
    ASSERT_EQ(::write(tubo[1], relleno.data(), relleno.size()), static_cast<ssize_t>(relleno.size()));
    const int avisos = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(avisos, 0);
    ASSERT_GE(::inotify_add_watch(avisos, compartido.c_str(), IN_CREATE), 0);

    std::vector<std::string> argv = ArgvConstruido("MovAplQZ", {"-APAGOS", "-R", "-F"});
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], 1);
    posix_spawn_file_actions_addchdir_np(&acciones, compartido.c_str());
    pid_t pid = -1;
    const int e = ::posix_spawn(&pid, argv[0].c_str(), &acciones, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&acciones);
    ::close(tubo[1]);
    ASSERT_EQ(e, 0);

    // The directory made: its name, from the event (a guard against a hang
    // only, should the run stop before it).
    pollfd p{avisos, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 300000), 1) << "MovAplQZ made no directory";
    alignas(inotify_event) char evento[sizeof(inotify_event) + 256];
    ASSERT_GT(::read(avisos, evento, sizeof evento), 0);
    ::close(avisos);
    const std::string sello = reinterpret_cast<const inotify_event*>(evento)->name;
    const std::string suyo = compartido + "/" + sello, robado = compartido + "/robado";
    std::vector<Operacion> cambio{{"renombra", suyo, robado}};
    if (c.enSuLugar == EnSuLugar::Directorio) cambio.insert(cambio.end(), {{"umask", "0"}, {"directorio", suyo, "777"}});
    if (c.enSuLugar == EnSuLugar::Enlace) cambio.push_back({"enlace", robado, suyo});
    ASSERT_EQ(miembro.Hace(cambio), 0);

    std::string salida;
    char buf[4096];
    for (ssize_t leidos; (leidos = ::read(tubo[0], buf, sizeof buf)) != 0;) {
      if (leidos < 0 && errno == EINTR) continue;
      ASSERT_GT(leidos, 0);
      salida.append(buf, static_cast<std::size_t>(leidos));
    }
    ::close(tubo[0]);
    int estado = 0;
    ASSERT_EQ(::waitpid(pid, &estado, 0), pid);
    ASSERT_TRUE(WIFEXITED(estado));
    salida = qz::texto::ACp1252(salida.substr(relleno.size() + cabecera.size()));
    EXPECT_EQ(WEXITSTATUS(estado), c.codigo) << salida;
    struct stat st {};
    switch (c.enSuLugar) {
      case EnSuLugar::Directorio:
        ASSERT_EQ(::lstat(suyo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, miembro.Uid()) << "the member's directory stands at the name";
        EXPECT_EQ(InstalacionFlujo::NombresConControl(suyo), Nombres{});
        break;
      case EnSuLugar::Enlace:
        ASSERT_EQ(::lstat(suyo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the member's link stands at the name";
        break;
      case EnSuLugar::Nada:
        EXPECT_NE(::lstat(suyo.c_str(), &st), 0);
        EXPECT_EQ(errno, ENOENT);
        break;
    }
    EXPECT_EQ(InstalacionFlujo::Nombres(robado),
              (Nombres{"D1", "D1.ANA.p7b", "D1.LUIS.p7b", "D2", "D2.ANA.p7b", "D2.LUIS.p7b", "PAGOS.p7b"}));
    EXPECT_EQ(InstalacionFlujo::Nombres(f_.Datos("PAGOS")), Nombres{});
    EXPECT_TRUE(Contiene(salida, "MovAplQZ. El directorio " + suyo + c.dicho +
                                     " Los ficheros están en el directorio creado, ahora " + robado + ".\n"))
        << salida;
  }
}

// The data files' lines name each file as a person tells it from any other:
// a byte cp1252 leaves undefined (0x9d, a terminal's OSC) as
// \x9d, never the C1 control it would be on the console; a name in UTF-8
// as its characters, not as "NÃ“MINA"; a trailing blank visible; and so the
// line of a file the enabling names but the directory lacks.
TEST_F(MovAplQZ, LosNombresSeMuestranSinControlesYComoSonEnUtf8) {
  Habilitada();
  const std::string osc = "PAGO\x9d" "0;x.TXT", utf8 = "N\xC3\x93MINA.TXT";
  for (const std::string& n : {osc, utf8, std::string("PAGO.TXT ")}) f_.Escribe(f_.Datos("PAGOS"), n, "datos");
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  auto r = qz::proceso::EjecutaArgv(ArgvConstruido("MovAplQZ", {"-APAGOS", "-F"}), op);
  ASSERT_TRUE(r.iniciado) << r.textoError;
  EXPECT_EQ(r.codigo, 0) << r.salida;
  // The console's bytes: UTF-8, the names as they are shown.
  for (const std::string& linea : {std::string("\n- PAGO\\x9d0;x.TXT\n"), std::string("\n- N\xC3\x93MINA.TXT\n"),
                                   std::string("\n- PAGO.TXT\\x20\n")})
    EXPECT_TRUE(Contiene(r.salida, linea)) << r.salida;
  EXPECT_TRUE(qz::texto::EsUtf8Valido(r.salida)) << r.salida;
  for (std::size_t i = 0; i + 1 < r.salida.size(); ++i)
    EXPECT_FALSE(static_cast<unsigned char>(r.salida[i]) == 0xC2 && static_cast<unsigned char>(r.salida[i + 1]) < 0xA0)
        << r.salida;
  EXPECT_EQ(InstalacionFlujo::Nombres(f_.Datos("PAGOS")), Nombres{});

  // -H: the enabling names files the directory no longer holds.
  const std::string dn = InstalacionFlujo::DN("ana");
  f_.FirmaHabilitacion("PAGOS", "F;" + osc + "\r\nD;" + dn + "\r\nP;" + osc + ".ANA.p7b\r\nF;" + utf8 + "\r\nD;" + dn +
                                    "\r\nP;" + utf8 + ".ANA.p7b\r\n");
  r = qz::proceso::EjecutaArgv(ArgvConstruido("MovAplQZ", {"-APAGOS", "-H"}), op);
  ASSERT_TRUE(r.iniciado) << r.textoError;
  EXPECT_TRUE(Contiene(r.salida, "\n- PAGO\\x9d0;x.TXT: ERROR, NO SE HA ENCONTRADO\n")) << r.salida;
  EXPECT_TRUE(Contiene(r.salida, "\n- N\xC3\x93MINA.TXT: ERROR, NO SE HA ENCONTRADO\n")) << r.salida;
}

}  // namespace
}  // namespace qz::prueba
