/*
 * Checks how a CPerfilesQZ object gets from the registry to the profile files: InstallPath gives
 * the installation directory, the "path" file there names the profiles directory, and file names
 * are joined to that. The Visualizadores tests cover the viewer list, visualizadores.txt, which is
 * searched by display name or by program. Each test sets up an InstalacionTemporal before it
 * creates the CPerfilesQZ, because the object keeps what it has resolved. Expected messages are
 * announced to a GuionMensajes before the call, console reports are captured from stdout, and
 * reports made once per process are checked in a child.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/profiles/PerfilesQZ.h"
#include "platform/ficheros.h"
#include "tests/support/instalacion.h"
#include "tests/support/mensajes_prueba.h"

using qz::prueba::GuionMensajes;
using qz::prueba::InstalacionTemporal;

// The result and the string answer different questions, so a caller has to look at both: 1 with a
// path, 1 with an empty string when the value is absent, and 0 when there is no registry to read.
TEST(Rutas, InstallPathFromTheRegistry) {
  {
    InstalacionTemporal inst;
    CPerfilesQZ p;
    char* ruta = nullptr;
    EXPECT_EQ(p.BuscaInstallPath(&ruta), 1);
    EXPECT_STREQ(ruta, inst.Instalacion().c_str());
  }
  {
    InstalacionTemporal::Opciones op;
    op.valorInstallPath = false;
    InstalacionTemporal inst(op);
    CPerfilesQZ p;
    char* ruta = nullptr;
    EXPECT_EQ(p.BuscaInstallPath(&ruta), 1);
    EXPECT_STREQ(ruta, "");
  }
  {
    InstalacionTemporal::Opciones op;
    op.registro = false;
    InstalacionTemporal inst(op);
    CPerfilesQZ p;
    char* ruta = nullptr;
    EXPECT_EQ(p.BuscaInstallPath(&ruta), 0);
  }
}

// ConstruyePath needs no LeePath before it: the first call resolves the installation directory,
// the "path" file and the profiles directory, and leaves all of them in the members along with the
// joined m_szPath.
TEST(Rutas, ProfilesDirectoryAndBuiltPaths) {
  InstalacionTemporal inst;
  CPerfilesQZ p;
  ASSERT_EQ(p.ConstruyePath("userqz.cfg"), 1);
  EXPECT_EQ(std::string(p.m_szPath), inst.Perfiles() + "/userqz.cfg");
  EXPECT_EQ(std::string(p.m_szInstallPath), inst.Instalacion());
  EXPECT_EQ(std::string(p.m_szFicheroPath), inst.Instalacion() + "/path");

  // Cached: a changed "path" file is not read again by the same object.
  inst.Escribe(inst.Instalacion() + "/path", "/otro/");
  ASSERT_EQ(p.ConstruyePath("aplicqz.cfg"), 1);
  EXPECT_EQ(std::string(p.m_szPath), inst.Perfiles() + "/aplicqz.cfg");

  // A new object reads the file afresh. Its directory already ends in a separator, so "/otro/" and
  // "aplicqz.cfg" are joined as they are.
  CPerfilesQZ q;
  ASSERT_EQ(q.ConstruyePath("aplicqz.cfg"), 1);
  EXPECT_EQ(std::string(q.m_szPath), "/otro/aplicqz.cfg") << "no separator doubled";
  inst.Escribe(inst.Instalacion() + "/path", "C:\\perfiles\\");
  CPerfilesQZ r;
  ASSERT_EQ(r.ConstruyePath("x"), 1);
  EXPECT_EQ(std::string(r.m_szPath), "C:\\perfiles\\x");
}

TEST(Rutas, LineEndLeftByAnEditorIsNotPartOfTheDirectory) {
  InstalacionTemporal inst;
  // Were the CR and LF kept, they would end up in the middle of each path built from this
  // directory, and no profile would be found.
  inst.Escribe(inst.Instalacion() + "/path", inst.Perfiles() + "\r\n");
  CPerfilesQZ p;
  ASSERT_EQ(p.LeePath(), 1);
  EXPECT_EQ(std::string(p.m_szDirPerfiles), inst.Perfiles());
}

TEST(Rutas, FallbacksWhenNothingIsInstalled) {
  {
    // With neither a registry nor a "path" file in the current directory, both directories fall
    // back to "./". This still counts as success, and the empty m_szFicheroPath records that no
    // file was found.
    InstalacionTemporal::Opciones op;
    op.registro = false;
    InstalacionTemporal inst(op);
    CPerfilesQZ p;
    ASSERT_EQ(p.ConstruyePath("userqz.cfg"), 1);
    EXPECT_EQ(std::string(p.m_szPath), "./userqz.cfg");
    EXPECT_EQ(std::string(p.m_szInstallPath), "./");
    EXPECT_STREQ(p.m_szFicheroPath, "");

    // The file now lies in the current directory. A new object is needed because p has already
    // settled on its fallback. m_szFicheroPath is then the bare name, without "./" before it.
    inst.Escribe("trabajo/path", "/perfiles/aqui");
    CPerfilesQZ q;
    ASSERT_EQ(q.LeePath(), 1);
    EXPECT_STREQ(q.m_szDirPerfiles, "/perfiles/aqui");
    EXPECT_STREQ(q.m_szFicheroPath, "path");
    EXPECT_STREQ(q.m_szInstallPath, "./");
  }
  {
    // Here the installation is known but has no "path" file. A missing file is no error and gives
    // "./", whereas an empty one gives -1.
    InstalacionTemporal::Opciones op;
    op.ficheroPath = false;
    InstalacionTemporal inst(op);
    CPerfilesQZ p;
    ASSERT_EQ(p.LeePath(), 1);
    EXPECT_STREQ(p.m_szDirPerfiles, "./");
    EXPECT_STREQ(p.m_szFicheroPath, "");
  }
}

TEST(Rutas, EmptyPathFileIsReportedAndRetried) {
  InstalacionTemporal inst;
  inst.Escribe(inst.Instalacion() + "/path", "");
  CPerfilesQZ p;
  testing::internal::CaptureStdout();
  EXPECT_EQ(p.LeePath(), -1);
  const std::string consola = testing::internal::GetCapturedStdout();
  EXPECT_NE(consola.find("No se ha podido leer \"" + inst.Instalacion() + "/path\". Causa:"), std::string::npos)
      << consola;
  // The failure carries through: ConstruyePath gives 0 and an empty m_szPath, and does not fall
  // back to "./" as it does for a missing file.
  EXPECT_EQ(p.ConstruyePath("userqz.cfg"), 0);
  EXPECT_STREQ(p.m_szPath, "");
  inst.Escribe(inst.Instalacion() + "/path", inst.Perfiles());
  // The second capture keeps the output of this call off the test's console; its text is not
  // checked.
  testing::internal::CaptureStdout();
  EXPECT_EQ(p.LeePath(), 1) << "the next call tries again";
  testing::internal::GetCapturedStdout();
}

// "path" is read in the installation directory, where the members may
// write, or in the current directory: a FIFO there never blocks the
// program, and a FIFO or a link is reported, not taken for a missing file.
TEST(Rutas, APathThatIsNoFileIsReportedWithoutBlocking) {
  struct Caso {
    const char* nombre;
    bool registro;  // "path" of the installation; else of the current directory
    bool enlace;    // a link to a "path" elsewhere; else a FIFO
  } casos[] = {
      {"FIFO in the installation", true, false},
      {"FIFO in the current directory", false, false},
      {"link in the installation", true, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    InstalacionTemporal::Opciones op;
    op.registro = c.registro;
    // The setup must not write a "path" of its own, since the FIFO or the link is about to take
    // that name.
    op.ficheroPath = false;
    InstalacionTemporal inst(op);
    const std::string dir = c.registro ? inst.Instalacion() : inst.Trabajo();
    ASSERT_EQ(::chmod(dir.c_str(), 01775), 0);  // as installed: the members write it
    if (c.enlace) {
      // The link leads to a readable file with a well-formed directory, so following it would
      // succeed. The last check of the loop shows that this directory was not taken.
      inst.Escribe("otro/path", "/perfiles/del/miembro");
      ASSERT_EQ(::symlink(inst.Ruta("otro/path").c_str(), (dir + "/path").c_str()), 0);
    } else {
      // Nothing opens the other end of this FIFO, so an ordinary blocking open for reading would
      // hang LeePath and the test with it.
      ASSERT_EQ(::mkfifo((dir + "/path").c_str(), 0666), 0);
    }
    CPerfilesQZ p;
    testing::internal::CaptureStdout();
    EXPECT_EQ(p.LeePath(), -1);
    const std::string consola = testing::internal::GetCapturedStdout();
    EXPECT_NE(consola.find("No se ha podido leer \""), std::string::npos) << consola;
    EXPECT_STRNE(p.m_szDirPerfiles, "/perfiles/del/miembro");
  }
}

TEST(Rutas, ModificaPathRewritesAndCreates) {
  InstalacionTemporal inst;
  CPerfilesQZ p;
  // LeePath comes first because it sets m_szFicheroPath, the file that ModificaPath rewrites.
  ASSERT_EQ(p.LeePath(), 1);
  const std::string nuevo = inst.Raiz() + "/nuevos perfiles";
  {
    GuionMensajes guion;
    guion.Espera("Se ha creado el directorio " + nuevo);
    EXPECT_EQ(p.ModificaPath(nuevo.c_str()), 1);
  }
  EXPECT_EQ(inst.Lee(inst.Instalacion() + "/path"), nuevo) << "written without a line end";
  EXPECT_EQ(std::string(p.m_szDirPerfiles), nuevo);
  EXPECT_TRUE(qz::ficheros::EsDirectorio(nuevo));
  EXPECT_EQ(p.ModificaPath(nuevo.c_str()), 1) << "an existing directory is no message";
  {
    // The parent "falta" does not exist and is not made on the way, so creating the directory
    // fails with a message. The result is 1 all the same: it does not tell whether the directory
    // could be made.
    GuionMensajes guion;
    guion.Espera("No se ha podido crear el directorio: " + inst.Raiz() + "/falta/x\n\nCausa: No existe el fichero");
    EXPECT_EQ(p.ModificaPath((inst.Raiz() + "/falta/x").c_str()), 1);
  }
  // Made in a directory the administrators share, it is the group's, and a
  // link put at the name there is not taken for the directory.
  ASSERT_EQ(::mkdir(inst.Ruta("compartido").c_str(), 0700), 0);
  // The mode is set with chmod because the umask cuts the one given to mkdir, and the setgid bit
  // has to be there for the group to be inherited.
  ASSERT_EQ(::chmod(inst.Ruta("compartido").c_str(), 02770), 0);
  // Under this umask a plain mkdir with 0777 would give 0755, without the group's write
  // permission. The 02770 expected below therefore shows that the umask does not decide the final
  // mode.
  const mode_t anterior = ::umask(022);
  {
    GuionMensajes guion;
    // The name is given with a final slash, and the message repeats it unchanged.
    guion.Espera("Se ha creado el directorio " + inst.Ruta("compartido/perfiles/"));
    EXPECT_EQ(p.ModificaPath(inst.Ruta("compartido/perfiles/").c_str()), 1);
  }
  ::umask(anterior);
  struct stat st {};
  ASSERT_EQ(::stat(inst.Ruta("compartido/perfiles").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 02770u);
  // Writing ajeno/x creates a real directory for the link to lead to. A check that followed links
  // would find a directory and stay silent, so the expected message shows that the link itself is
  // looked at.
  inst.Escribe("ajeno/x", "X");
  ASSERT_EQ(::symlink(inst.Ruta("ajeno").c_str(), inst.Ruta("compartido/enlace").c_str()), 0);
  {
    GuionMensajes guion;
    guion.Espera("No se ha podido crear el directorio: " + inst.Ruta("compartido/enlace") + "\n\nCausa: ");
    EXPECT_EQ(p.ModificaPath(inst.Ruta("compartido/enlace").c_str()), 1);
  }
}

TEST(Rutas, ModificaPathWithoutPathFile) {
  InstalacionTemporal::Opciones op;
  op.ficheroPath = false;
  InstalacionTemporal inst(op);
  CPerfilesQZ p;
  // LeePath succeeds here through its fallback and has no file to remember, which leaves
  // ModificaPath nothing to rewrite: it gives 0 and a Stop message.
  ASSERT_EQ(p.LeePath(), 1);
  GuionMensajes guion;
  guion.Espera("¡No se ha encontrado el fichero \"path\" de la instalación!");
  EXPECT_EQ(p.ModificaPath("/x"), 0);
  EXPECT_EQ(guion.Recibidos().at(0).tipo, qz::TipoMensaje::Stop);
}

TEST(Rutas, ModificaPathCannotOpen) {
  InstalacionTemporal inst;
  CPerfilesQZ p;
  ASSERT_EQ(p.LeePath(), 1);
  // The remembered file is replaced after LeePath by one whose directory does not exist, so
  // opening it for writing fails. That gives -3, distinct from the 0 for having no file at all.
  std::snprintf(p.m_szFicheroPath, sizeof p.m_szFicheroPath, "%s/no-existe/path", inst.Raiz().c_str());
  EXPECT_EQ(p.ModificaPath("/x"), -3);
}

TEST(Visualizadores, ListsDisplayNames) {
  InstalacionTemporal::Opciones op;
  // The display name is the text before the comma. The line without a comma is skipped, and both
  // CR LF and a lone LF end a line, so three lines give two names.
  op.visualizadores = "SEPA 34-14,VisorTransferenciasSepa\r\nsin coma\nAEB 63,VisorEmbargos -x\n";
  InstalacionTemporal inst(op);
  CPerfilesQZ p;
  std::vector<std::string> lista = {"<Ninguno>"};
  // The result counts the names added, not the size of the list: the entry already there stays
  // first and is not counted.
  EXPECT_EQ(p.LeerVisualizadores("", lista), 2);
  EXPECT_EQ(lista, (std::vector<std::string>{"<Ninguno>", "SEPA 34-14", "AEB 63"}));
  std::vector<std::string> otra;
  // One display name begins with "SEPA" and still nothing is added, so the first argument is not a
  // prefix filter on those names. This call also uses the overload that takes a pointer.
  EXPECT_EQ(p.LeerVisualizadores("SEPA", &otra), 0);
  EXPECT_TRUE(otra.empty());
}

TEST(Visualizadores, EmptyListIsReported) {
  InstalacionTemporal::Opciones op;
  // An empty string writes an empty file. That case has its own result, -2, and a message, while a
  // missing file gives 0 and a line on the console.
  op.visualizadores = "";
  InstalacionTemporal inst(op);
  CPerfilesQZ p;
  std::vector<std::string> lista;
  GuionMensajes guion;
  guion.Espera("Error: fichero \"visualizadores.txt\" vacio.");
  EXPECT_EQ(p.LeerVisualizadores("", lista), -2);
}

// The open-failure report happens once per process: checked in a child
// process so that other tests cannot have used it up.
TEST(Visualizadores, MissingListIsReportedOncePerProcess) {
  // The report is once per process and other tests of this program may have
  // made it already: the child starts afresh instead of forking this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child's installation is removed before it exits (exit runs no
  // destructor of the block).
  EXPECT_EXIT(std::exit([] {
                InstalacionTemporal::Opciones op;
                // Without a value in the optional no visualizadores.txt is written at all, unlike
                // the empty string of the previous test.
                op.visualizadores.reset();
                InstalacionTemporal inst(op);
                CPerfilesQZ p;
                std::vector<std::string> lista;
                testing::internal::CaptureStdout();
                const int uno = p.LeerVisualizadores("", lista);
                std::string nombre;
                // With an empty nombre the search goes by program, so this second method has to
                // open the list as well. Both calls lie within one capture, and comparing it with
                // a single line proves that the second failure is silent.
                std::vector<std::string> programas = {"x"};
                const int dos = p.BuscaVisualizador(nombre, &programas);
                const std::string consola = testing::internal::GetCapturedStdout();
                const std::string esperado = " - No se ha podido abrir \"" + inst.Instalacion() +
                                             "/visualizadores.txt\". Causa: No existe el fichero o el directorio\n";
                // Checks made in the child do not reach the parent's results, so everything is
                // condensed into the exit code.
                return uno == 0 && dos == 0 && consola == esperado ? 0 : 1;
              }()),
              ::testing::ExitedWithCode(0), "");
}

// Without InstallPath the profiles are looked for in the current directory;
// the open failure names the registry file that was read: it has the key
// without the value, or (said first) it does not exist or is not a
// registry file. Once per process: in a child.
TEST(Rutas, ProfilesNotFoundWithoutInstallPathNameTheRegistryFile) {
  // In this style the child runs the test program anew up to its own EXPECT_EXIT, so each case of
  // the loop starts with the report still unused.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  enum class Registro { SinValor, Falta, Basura };
  for (const Registro caso : {Registro::SinValor, Registro::Falta, Registro::Basura}) {
    EXPECT_EXIT(std::exit([caso] {
                  InstalacionTemporal::Opciones op;
                  op.valorInstallPath = false;
                  op.registro = caso != Registro::Falta;
                  InstalacionTemporal inst(op);
                  // A picture in its place.
                  if (caso == Registro::Basura)
                    inst.Escribe(inst.Registro(), std::string("\x89PNG\r\n\x1A\n\0\0", 10));
                  testing::internal::CaptureStdout();
                  t_Aplicacion* lista = nullptr;
                  // The call is made for its report alone. lista starts as null, so freeing it is
                  // harmless if nothing was allocated.
                  CPerfilesQZ().LeerAplicaciones(nullptr, &lista);
                  std::free(lista);
                  const std::string consola = testing::internal::GetCapturedStdout();
                  const std::string abrir = "No se ha podido abrir \"./aplicqz.cfg\"";
                  const std::string fichero = " - El fichero de registro \"" + inst.Registro() + "\" ";
                  // Said as the secure log says it: without accents.
                  const std::string noEsRegistro =
                      "no es un fichero de registro: su linea 1 no es una clave, un valor ni un comentario.\n";
                  // For a missing or unreadable registry the output must begin with the registry
                  // line, followed directly by the open failure. The InstallPath text must be
                  // absent, since nothing was read that could show the value is lacking.
                  if (caso != Registro::SinValor)
                    return consola.starts_with(fichero + (caso == Registro::Falta ? "no existe.\n" : noEsRegistro) +
                                               abrir) &&
                                   consola.find("No hay InstallPath") == std::string::npos
                               ? 0
                               : 1;
                  // Here the registry was read and lacks the value. The two texts are looked for
                  // separately, so their order is left open.
                  const std::string esperado =
                      "No hay InstallPath en [HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ] del fichero de registro \"" +
                      inst.Registro() + "\".";
                  return consola.find(abrir) != std::string::npos && consola.find(esperado) != std::string::npos ? 0
                                                                                                                : 1;
                }()),
                ::testing::ExitedWithCode(0), "")
        << static_cast<int>(caso);
  }
}

// The list is searched in file order, and the first display name that begins with the wanted one
// wins. "SEPA 34-14" therefore finds Largo when the "(RRHH)" line comes first. The reverse does
// not hold: looking for the longer name passes over the shorter one. "<Ninguno>" is answered with
// itself although the list lacks it.
TEST(Visualizadores, LookupByNameTakesTheFirstPrefixMatch) {
  struct Caso {
    // lista is the content of the file and programa what a hit must return: everything after the
    // first comma, further commas included.
    std::string lista, nombre, programa;
    int resultado;
  } casos[] = {
      {"SEPA 34-14,Corto\nSEPA 34-14 (RRHH),Largo\n", "SEPA 34-14", "Corto", 1},
      {"SEPA 34-14,Corto\nSEPA 34-14 (RRHH),Largo\n", "SEPA 34-14 (RRHH)", "Largo", 1},
      {"SEPA 34-14 (RRHH),Largo\nSEPA 34-14,Corto\n", "SEPA 34-14", "Largo", 1},
      {"SEPA 34-14 (RRHH),Largo\nSEPA 34-14,Corto\n", "SEPA 34-14 (RRHH)", "Largo", 1},
      {"A,uno\n", "<Ninguno>", "<Ninguno>", 1},
      {"A,uno\n", "B", "", 0},
      {"A,java -jar XmlAbonos.jar, con coma\n", "A", "java -jar XmlAbonos.jar, con coma", 1},
  };
  for (const Caso& c : casos) {
    InstalacionTemporal::Opciones op;
    op.visualizadores = c.lista;
    InstalacionTemporal inst(op);
    CPerfilesQZ p;
    std::string nombre = c.nombre;
    // The earlier entry tells replacing from appending: a hit leaves the found program alone in
    // the vector, and a miss leaves the vector untouched.
    std::vector<std::string> programas = {"previo"};
    EXPECT_EQ(p.BuscaVisualizador(nombre, &programas), c.resultado) << c.nombre;
    if (c.resultado == 1) EXPECT_EQ(programas, std::vector<std::string>{c.programa}) << c.nombre;
    else EXPECT_EQ(programas, std::vector<std::string>{"previo"});
  }
}

TEST(Visualizadores, LookupByProgramAndOldNames) {
  InstalacionTemporal::Opciones op;
  op.visualizadores =
      "Nominas,VisorNominasNuevo.exe -n\nPagos,VisorPagosNuevo.exe\nBBVA,SelectorBbva\nISO,java -jar XmlAbonos.jar\n";
  InstalacionTemporal inst(op);
  CPerfilesQZ p;
  // A program need not match its line exactly. Former names find their successors, as
  // VisorPagosViejo.exe finds the line with VisorPagosNuevo.exe, the ".jar" may be missing, and
  // options such as "-n" in the list do not hinder the match.
  struct Caso {
    std::string programa, nombre;
    int resultado;
  } casos[] = {
      {"VisorPagosViejo.exe", "Pagos", 1},
      {"VisorNominasViejo.exe", "Nominas", 1},
      {"VisorBbva", "BBVA", 1},
      {"java -jar XmlAbonos", "ISO", 1},
      {"Desconocido", "", 0},
  };
  for (const Caso& c : casos) {
    // The empty name is what selects the search by program. The display name comes back in it, and
    // it stays empty on a miss.
    std::string nombre;
    std::vector<std::string> programas = {c.programa};
    EXPECT_EQ(p.BuscaVisualizador(nombre, &programas), c.resultado) << c.programa;
    EXPECT_EQ(nombre, c.nombre) << c.programa;
  }
}
