// RetiraNoFirmados run as the workstation runs it, in a working directory
// of its own where it writes its log: the usage, unknown and enabled
// applications, withdrawing the files that are not wholly signed (signed
// by openssl and by our own signing code) while the signed ones stay, and
// a move that fails: the file stays and the run does not end in 0.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/core/profiles/umask_prueba.h"
#include "tests/core/workflow/reglas_prueba.h"
#include "tests/support/colas_prueba.h"
#include "tests/support/programas.h"

namespace qz::prueba {
namespace {

using Nombres = std::set<std::string>;

bool Contiene(const std::string& texto, const std::string& parte) { return texto.find(parte) != std::string::npos; }

class RetiraNoFirmados : public ::testing::Test {
 protected:
  RetiraNoFirmados() { std::filesystem::create_directories(Trabajo()); }

  std::string Trabajo() const { return f_.Raiz() + "/trabajo"; }
  std::string Log() const { return f_.Lee(Trabajo() + "/RetiraNoFirmados.log"); }
  SalidaPrograma Ejecuta(const std::vector<std::string>& argumentos) const {
    return EjecutaConstruido("RetiraNoFirmados", argumentos, Trabajo());
  }
  std::string NoFirma(const std::string& app) const { return f_.Datos(app) + "/NoFirma"; }

  // PAGOS (detached, ANA and LUIS must both sign): D1 signed by both with
  // openssl, D2 by ANA alone with our signing code, D3 not signed, D4 with
  // a signature that does not verify; a stray file among the signatures
  // and a hidden one among the data.
  AplicacionReglas Pagos() {
    AplicacionReglas a = r_.Aplicacion("PAGOS");
    a.Relacion("ANA").Relacion("LUIS");
    for (const char* d : {"D1", "D2", "D3", "D4"}) a.Remesa(d, 80000);
    a.Firma("D1", {"ANA", "LUIS"});
    {
      CFicherosAplicacionQZ flujo;
      IdentidadUsuario ana("ana");
      EXPECT_GE(flujo.FirmaFicheroQZ(&ana.id, "PAGOS", "ANA", "D2"), 1);
    }
    f_.Escribe(f_.Firmas("PAGOS"), "D4.ANA.p7b", "esto no es una firma");
    f_.Escribe(f_.Firmas("PAGOS"), "suelto.txt", "x");
    f_.Escribe(f_.Datos("PAGOS"), ".oculto", "x");
    return a;
  }

  InstalacionFlujo f_;
  ReglasPrueba r_{f_};
};

TEST_F(RetiraNoFirmados, UsoAplicacionDesconocidaYHabilitada) {
  AplicacionReglas a = r_.Aplicacion("PAGOS");
  a.Relacion("ANA");
  a.Remesa("D1", 1000);
  a.Habilita();
  const std::string buscando = "RetiraNoFirmados. Buscando ficheros de datos no firmados de ";
  const struct {
    std::vector<std::string> argumentos;
    int codigo;
    std::string log;  // empty: no log written
  } casos[] = {
      {{}, -30, ""},
      {{"NOEXISTE"}, -40, buscando + "NOEXISTE...\nLa aplicacion NOEXISTE no existe.\n"},
      // The whole command line is the name.
      {{"MI", "APLICACION"}, -40, buscando + "MI APLICACION...\nLa aplicacion MI APLICACION no existe.\n"},
      {{"PAGOS"}, 0,
       buscando + "PAGOS...\nRetiraNoFirmados.exe no se puede utilizar si la aplicacion ya esta habilitada."},
  };
  for (const auto& c : casos) {
    std::filesystem::remove(Trabajo() + "/RetiraNoFirmados.log");
    const SalidaPrograma s = Ejecuta(c.argumentos);
    EXPECT_EQ(s.codigo, c.codigo) << s.texto;
    if (c.log.empty()) {
      EXPECT_FALSE(qz::ficheros::Existe(Trabajo() + "/RetiraNoFirmados.log"));
      continue;
    }
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(s.texto, "");
  }
  // The usage goes to an information box (on the console, stderr).
  const SalidaPrograma s = Ejecuta({});
  EXPECT_TRUE(Contiene(s.texto, "Aplicación de consola que mueve los ficheros de datos que\n")) << s.texto;
  EXPECT_TRUE(Contiene(s.texto, "RetiraNoFirmados [AplicacionQZ]\n\nDonde:\n")) << s.texto;
  // Enabled: nothing moved.
  EXPECT_EQ(InstalacionFlujo::Nombres(f_.Datos("PAGOS")), Nombres{"D1"});

  // A log that cannot be opened: the lines go to standard output.
  std::filesystem::remove(Trabajo() + "/RetiraNoFirmados.log");
  std::filesystem::create_directories(Trabajo() + "/RetiraNoFirmados.log");
  const SalidaPrograma sinLog = Ejecuta({"NOEXISTE"});
  EXPECT_EQ(sinLog.codigo, -40);
  EXPECT_EQ(sinLog.texto, buscando + "NOEXISTE...\nLa aplicacion NOEXISTE no existe.\n");
}

TEST_F(RetiraNoFirmados, RetiraLosNoFirmadosYDejaLosFirmados) {
  Pagos();
  const std::string datos = f_.Datos("PAGOS"), firmas = f_.Firmas("PAGOS"), no = NoFirma("PAGOS");
  SalidaPrograma s = Ejecuta({"PAGOS"});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_EQ(s.texto, "RetiraNoFirmados: Numero de ficheros tratados 4\n");
  EXPECT_EQ(InstalacionFlujo::Nombres(datos), Nombres{"D1"});
  EXPECT_TRUE(qz::ficheros::Existe(datos + "/.oculto"));
  EXPECT_EQ(InstalacionFlujo::Nombres(firmas), (Nombres{"D1.ANA.p7b", "D1.LUIS.p7b"}));
  EXPECT_EQ(InstalacionFlujo::Nombres(no), (Nombres{"D2", "D2.ANA.p7b", "D3", "D4", "D4.ANA.p7b", "suelto.txt"}));

  const std::string log = Log();
  EXPECT_TRUE(log.starts_with("RetiraNoFirmados. Buscando ficheros de datos no firmados de PAGOS...\n")) << log;
  for (const std::string& linea : {
           "El fichero D2 no tiene el número de firmas necesario.\nMovido el fichero de " + datos + "/D2 a " + no +
               "/D2\nBuscando firmas " + firmas + "/D2.*.p7b\nMovido el fichero de " + firmas + "/D2.ANA.p7b a " +
               no + "/D2.ANA.p7b\n",
           "El fichero D3 no tiene ninguna firma.\nMovido el fichero de " + datos + "/D3 a " + no + "/D3\n",
           std::string("El fichero D4 tiene firmas inválidas.\n"),
           "Movido el fichero de " + firmas + "/suelto.txt a " + no + "/suelto.txt\n",
       })
    EXPECT_TRUE(Contiene(log, linea)) << linea << "\n---\n" << log;
  EXPECT_FALSE(Contiene(log, "El fichero D1")) << log;
  EXPECT_TRUE(log.ends_with("Se han movido 4 ficheros de datos no firmados y sus firmas.\n")) << log;

  // Again: everything left is signed.
  s = Ejecuta({"PAGOS"});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_EQ(s.texto, "RetiraNoFirmados: Numero de ficheros tratados 0\n");
  EXPECT_TRUE(Log().ends_with("...\nTodos los ficheros de datos han sido firmados.")) << Log();
}

// Beside a wholly signed D1, a member puts a copy named d1 (its signature
// files carry D1's name, not d1's) and a file named with a line break,
// which no list shows. Both are unsigned and withdrawn, the second named
// escaped in the log; D1 and its signatures stay.
TEST_F(RetiraNoFirmados, UnaCopiaEnMinusculasYUnNombreConSaltoSeRetiran) {
  AplicacionReglas a = r_.Aplicacion("PAGOS");
  a.Relacion("ANA").Relacion("LUIS");
  a.Remesa("D1", 80000);
  a.Firma("D1", {"ANA", "LUIS"});
  const std::string datos = f_.Datos("PAGOS"), firmas = f_.Firmas("PAGOS"), no = NoFirma("PAGOS");
  f_.Escribe(datos, "d1", f_.Lee(datos + "/D1"));
  f_.Escribe(datos, "D5\r\n", "x");
  const SalidaPrograma s = Ejecuta({"PAGOS"});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_EQ(InstalacionFlujo::NombresConControl(datos), Nombres{"D1"});
  EXPECT_EQ(InstalacionFlujo::Nombres(firmas), (Nombres{"D1.ANA.p7b", "D1.LUIS.p7b"}));
  EXPECT_EQ(InstalacionFlujo::NombresConControl(no), (Nombres{"D5\r\n", "d1"}));
  const std::string log = Log();
  EXPECT_TRUE(Contiene(log, "El fichero d1 no tiene ninguna firma.\nMovido el fichero de " + datos + "/d1 a " + no +
                                "/d1\n"))
      << log;
  EXPECT_TRUE(Contiene(log, "Movido el fichero de " + datos + "/D5\\x0d\\x0a a " + no + "/D5\\x0d\\x0a\n")) << log;
  EXPECT_FALSE(Contiene(log, "D5\r")) << log;
}

TEST_F(RetiraNoFirmados, AdjuntaConUnaFirmaPorFichero) {
  AplicacionReglas a = r_.Aplicacion("COBROS", {.attached = qz::flujo::kAttached});
  a.Relacion("ANA").Relacion("LUIS");
  a.Remesa("C1", 5000);
  a.Remesa("C2", 5000);
  a.Firma("C1", {"ANA", "LUIS"});
  a.Firma("C2", {"ANA"});
  const SalidaPrograma s = Ejecuta({"COBROS"});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_EQ(s.texto, "RetiraNoFirmados: Numero de ficheros tratados 1\n");
  EXPECT_EQ(InstalacionFlujo::Nombres(f_.Firmas("COBROS")), Nombres{"C1.p7b"});
  EXPECT_EQ(InstalacionFlujo::Nombres(NoFirma("COBROS")), (Nombres{"C2", "C2.p7b"}));
  EXPECT_TRUE(Contiene(Log(), "Buscando firmas " + f_.Firmas("COBROS") + "/C2.p7b\n")) << Log();
}

// Attached signatures (X.p7b), ANA and LUIS must both sign. Beside D1, a
// d1 of its own: two files, each with its own signature file, which the
// search for X.p7b, comparing without regard to case, finds both. The
// unsigned d1 goes alone while the wholly signed D1 and its signature
// stay; and when both are unsigned each goes once, with its own signature,
// each name treated and counted once.
TEST_F(RetiraNoFirmados, UnNombreQueSoloDifiereEnMayusculasEsOtroFichero) {
  const struct {
    const char* aplicacion;
    std::vector<std::string> firmanD1, firmand1;
    Nombres quedan, retirados;
    int tratados;
  } casos[] = {
      {"UNOFIRMADO", {"ANA", "LUIS"}, {}, {"D1.p7b"}, {"d1"}, 1},
      {"NINGUNO", {"ANA"}, {"ANA"}, {}, {"D1", "D1.p7b", "d1", "d1.p7b"}, 2},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.aplicacion);
    AplicacionReglas a = r_.Aplicacion(c.aplicacion, {.attached = qz::flujo::kAttached});
    a.Relacion("ANA").Relacion("LUIS");
    a.Remesa("D1", 5000);
    a.Remesa("d1", 7000);
    if (!c.firmanD1.empty()) a.Firma("D1", c.firmanD1);
    if (!c.firmand1.empty()) a.Firma("d1", c.firmand1);
    const std::string datos = f_.Datos(c.aplicacion), firmas = f_.Firmas(c.aplicacion), no = NoFirma(c.aplicacion);
    const SalidaPrograma s = Ejecuta({c.aplicacion});
    EXPECT_EQ(s.codigo, 0) << s.texto;
    EXPECT_EQ(s.texto, "RetiraNoFirmados: Numero de ficheros tratados " + std::to_string(c.tratados) + "\n");
    EXPECT_EQ(InstalacionFlujo::Nombres(firmas), c.quedan);
    EXPECT_EQ(InstalacionFlujo::Nombres(NoFirma(c.aplicacion)), c.retirados);
    const std::string log = Log();
    // Each file moved once, and only those.
    std::set<std::string> movidos, esperados;
    for (std::size_t i = 0; (i = log.find("Movido el fichero de ", i)) != std::string::npos; ++i)
      movidos.insert(log.substr(i, log.find('\n', i) - i));
    for (const std::string& r : c.retirados)
      esperados.insert("Movido el fichero de " + (r.ends_with(".p7b") ? firmas : datos) + "/" + r + " a " + no + "/" +
                       r);
    EXPECT_EQ(movidos, esperados) << log;
    // Each search finds its own file's signature, and no other file's.
    for (const std::string x : {"D1", "d1"}) {
      if (!c.retirados.contains(x)) continue;
      std::string lineas = "Movido el fichero de " + datos + "/" + x + " a " + no + "/" + x + "\nBuscando firmas " +
                           firmas + "/" + x + ".p7b\n";
      if (c.retirados.contains(x + ".p7b"))
        lineas += "Movido el fichero de " + firmas + "/" + x + ".p7b a " + no + "/" + x + ".p7b\n";
      EXPECT_TRUE(Contiene(log, lineas)) << lineas << "\n---\n" << log;
    }
    EXPECT_TRUE(log.ends_with("Se han movido " + std::to_string(c.tratados) +
                              " ficheros de datos no firmados y sus firmas.\n"))
        << log;
  }
}

// A blank at either end of a name would not be seen on its line (at the
// line's end least of all): the log shows each as \x20, in a name and in
// a path, and so does standard output when the log cannot be opened.
TEST_F(RetiraNoFirmados, UnBlancoAlPrincipioOAlFinalDeUnNombreSeVe) {
  const std::string log = Trabajo() + "/RetiraNoFirmados.log";
  for (const bool enLog : {true, false}) {
    SCOPED_TRACE(enLog ? "log" : "standard output");
    const std::string app = enLog ? "BLANCOS" : "SINLOG";
    AplicacionReglas a = r_.Aplicacion(app);
    a.Relacion("ANA");
    a.Remesa("D6 ", 1000);
    a.Remesa("  D7", 1000);
    const std::string datos = f_.Datos(app), no = NoFirma(app);
    std::filesystem::remove_all(log);
    if (!enLog) std::filesystem::create_directories(log);
    const SalidaPrograma s = Ejecuta({app});
    EXPECT_EQ(s.codigo, 0) << s.texto;
    EXPECT_EQ(InstalacionFlujo::Nombres(no), (Nombres{"  D7", "D6 "}));
    const std::string dicho = enLog ? Log() : s.texto;
    for (const std::string& lineas : {
             "El fichero D6\\x20 no tiene ninguna firma.\nMovido el fichero de " + datos + "/D6\\x20 a " + no +
                 "/D6\\x20\nBuscando firmas " + f_.Firmas(app) + "/D6\\x20.*.p7b\n",
             "El fichero \\x20\\x20D7 no tiene ninguna firma.\nMovido el fichero de " + datos + "/\\x20\\x20D7 a " +
                 no + "/\\x20\\x20D7\nBuscando firmas " + f_.Firmas(app) + "/\\x20\\x20D7.*.p7b\n",
         })
      EXPECT_TRUE(Contiene(dicho, lineas)) << lineas << "\n---\n" << dicho;
    EXPECT_FALSE(Contiene(dicho, " \n")) << dicho;
  }
}

TEST_F(RetiraNoFirmados, UnMovimientoQueFallaNoSePierdeNiAcabaEnCero) {
  Pagos();
  const std::string datos = f_.Datos("PAGOS"), no = NoFirma("PAGOS");
  // D3 finds its name taken (by a directory): a move never replaces
  // anything.
  std::filesystem::create_directories(no + "/D3/x");
  const SalidaPrograma s = Ejecuta({"PAGOS"});
  EXPECT_EQ(s.codigo, EEXIST) << s.texto;
  // D3 is tried again by the sweep of the data directory: treated twice,
  // failed twice.
  EXPECT_EQ(s.texto, "RetiraNoFirmados: Numero de ficheros tratados 5\n");
  EXPECT_EQ(InstalacionFlujo::Nombres(datos), (Nombres{"D1", "D3"}));
  EXPECT_EQ(f_.Lee(datos + "/D3"), f_.Lee(datos + "/D1"));
  const std::string log = Log();
  EXPECT_TRUE(Contiene(log, "\nError al mover el fichero de " + datos + "/D3 a " + no + "/D3\n")) << log;
  EXPECT_TRUE(log.ends_with("Se han movido 3 ficheros de datos no firmados y sus firmas.\n")) << log;

  // NoFirma cannot be made: nothing moves, every failure is logged.
  std::filesystem::remove_all(no);
  f_.Escribe(datos, "NoFirma", "un fichero en su sitio");
  f_.Remesa("PAGOS", "D5", 100);
  const SalidaPrograma t = Ejecuta({"PAGOS"});
  EXPECT_NE(t.codigo, 0) << t.texto;
  EXPECT_TRUE(Contiene(Log(), "Error al mover el fichero de " + datos + "/D5 a " + no + "/D5\n")) << Log();
  EXPECT_EQ(InstalacionFlujo::Nombres(datos), (Nombres{"D1", "D3", "D5", "NoFirma"}));
}


// Root runs the command in a shared working directory (the installation's:
// sticky, the group writes it) over data directories the group writes. A
// member puts a link to a file of root's at the log's free name and swaps
// NoFirma for a link to a directory of root's: neither is written through
// nor moved into, and nothing is moved while NoFirma is not a directory of
// the application. Once the member's NoFirma is gone, root's run makes it
// the group's, like the data directory it is in (the umask of a root
// session notwithstanding), and the files go there.
TEST_F(RetiraNoFirmados, ComoRootNiElLogNiNoFirmaSeSiguenYNoFirmaEsDelGrupo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: a temporary member account";
  const UmaskPrueba umask(022);
  CuentaTemporal miembro("qzrnf");
  ASSERT_TRUE(miembro.Creada()) << "useradd";
  const gid_t g = miembro.Gid();
  Pagos();
  const std::string datos = f_.Datos("PAGOS"), firmas = f_.Firmas("PAGOS"), no = NoFirma("PAGOS");
  for (const std::string& d : {datos, firmas}) {
    ASSERT_EQ(::chown(d.c_str(), 0, g), 0) << d;
    ASSERT_EQ(::chmod(d.c_str(), 02770), 0) << d;
  }
  for (const std::string& d : {qz::ficheros::DirectorioDeRuta(datos), qz::ficheros::DirectorioDeRuta(
                                                                           qz::ficheros::DirectorioDeRuta(datos))})
    ASSERT_EQ(::chmod(d.c_str(), 0755), 0) << d;
  const std::string secreto = EnlaceDeMiembro(miembro, Trabajo(), "RetiraNoFirmados.log");
  ASSERT_FALSE(secreto.empty());
  const std::string log = Trabajo() + "/RetiraNoFirmados.log";
  const std::string deRoot = f_.Raiz() + "/dir-root";
  std::filesystem::create_directories(deRoot);
  ASSERT_EQ(::chmod(deRoot.c_str(), 0700), 0);
  ASSERT_EQ(miembro.Hace({{"enlace", deRoot, no}}), 0);

  const SalidaPrograma s = Ejecuta({"PAGOS"});
  EXPECT_NE(s.codigo, 0) << s.texto;
  // The log could not be opened: its lines went to standard output.
  EXPECT_TRUE(Contiene(s.texto, "Error al mover el fichero de " + datos + "/D2 a " + no + "/D2\n")) << s.texto;
  EXPECT_EQ(f_.Lee(secreto), kSoloRoot);
  EXPECT_TRUE(InstalacionFlujo::Nombres(deRoot).empty());
  EXPECT_EQ(InstalacionFlujo::Nombres(datos), (Nombres{"D1", "D2", "D3", "D4"}));
  EXPECT_TRUE(std::filesystem::is_symlink(no));

  ASSERT_EQ(miembro.Hace({{"borra", no}}), 0);
  const SalidaPrograma t = Ejecuta({"PAGOS"});
  EXPECT_EQ(t.codigo, 0) << t.texto;
  EXPECT_EQ(InstalacionFlujo::Nombres(datos), Nombres{"D1"});
  EXPECT_EQ(InstalacionFlujo::Nombres(no), (Nombres{"D2", "D2.ANA.p7b", "D3", "D4", "D4.ANA.p7b", "suelto.txt"}));
  struct stat st {};
  ASSERT_EQ(::lstat(no.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_gid, g);
  EXPECT_EQ(st.st_mode & 07777, 02770u);
  EXPECT_EQ(f_.Lee(secreto), kSoloRoot);
  EXPECT_TRUE(std::filesystem::is_symlink(log));
}

}  // namespace
}  // namespace qz::prueba
