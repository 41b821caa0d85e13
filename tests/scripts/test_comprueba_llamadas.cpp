// scripts/comprueba-llamadas.py, the house check CI runs (ctest
// CompruebaLlamadas): a raw file-system call outside platform/ fails the
// build's tests naming the file, the line and the rule, unless its line is
// on the allow-list with a reason; comments, texts, member functions and
// the remove algorithm are no calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/proceso.h"
#include "tests/support/instalacion.h"

using qz::prueba::InstalacionTemporal;

namespace {

// What one run of the check gave: its exit code, or -1000 when the process could not be started,
// and the output captured from it.
struct Salida {
  int codigo;
  std::string texto;
};

// Runs the check script under Python on the tree at `raiz`. An empty `permitidas` leaves the
// --permitidas option out altogether instead of passing an empty path.
Salida Comprueba(const std::string& raiz, const std::string& permitidas) {
  std::vector<std::string> argv{QZ_PYTHON3, QZ_COMPRUEBA_LLAMADAS, "--raiz", raiz};
  if (!permitidas.empty()) argv.insert(argv.end(), {"--permitidas", permitidas});
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  const auto r = qz::proceso::EjecutaArgv(argv, op);
  // -1000 lies outside the 0 to 255 of a process's exit status, so a check that never started
  // cannot match the 0, 1 or 2 the tests compare with.
  return {r.iniciado ? r.codigo : -1000, r.salida};
}

bool Contiene(const std::string& texto, const std::string& buscado) { return texto.find(buscado) != std::string::npos; }

// The source tree's installed folders and allow-list, copied: a raw open
// planted in core/ is refused by the very list the build uses.
TEST(CompruebaLlamadas, ARawOpenPutIntoCoreFailsTheRealCheck) {
  InstalacionTemporal inst;
  const std::filesystem::path fuentes = qz::prueba::DirectorioFuentes();
  const std::filesystem::path copia = inst.Ruta("arbol");
  // The copies below create their own last folder but not its parents, so the root has to exist
  // first.
  std::filesystem::create_directories(copia);
  for (const char* carpeta : {"apps", "core", "crypto", "formats", "server", "tools", "ui", "scripts"})
    std::filesystem::copy(fuentes / carpeta, copia / carpeta, std::filesystem::copy_options::recursive);
  // This list comes with the copied scripts folder, so that folder must stay among those copied
  // above.
  const std::string permitidas = (copia / "scripts/comprueba-llamadas.permitidas").string();

  // Whether the tree itself passes is the CompruebaLlamadas test's to say.
  const Salida antes = Comprueba(copia.string(), permitidas);
  // Findings in the tree itself (1) are let through here, but 2, which a malformed allow-list
  // gives, would make the second run meaningless. The file to be planted must not be named yet, so
  // that its later mention can only come from the planting.
  ASSERT_NE(antes.codigo, 2) << antes.texto;
  ASSERT_FALSE(Contiene(antes.texto, "Planta.cpp")) << antes.texto;

  inst.Escribe("arbol/core/workflow/Planta.cpp",
               "#include <fcntl.h>\n"
               "// the workflow writing a shared name by path\n"
               "int Planta(const char* ruta) {\n"
               "  return ::open(ruta, O_WRONLY | O_CREAT, 0644);\n"
               "}\n");
  const Salida plantada = Comprueba(copia.string(), permitidas);
  // The exit code could be 1 for the tree's own findings too; the two texts below tie the refusal
  // to the planted call.
  EXPECT_EQ(plantada.codigo, 1) << plantada.texto;
  EXPECT_TRUE(Contiene(plantada.texto, "core/workflow/Planta.cpp:4: [abre]")) << plantada.texto;
  EXPECT_TRUE(Contiene(plantada.texto, "return ::open(ruta, O_WRONLY | O_CREAT, 0644);")) << plantada.texto;
}

// Each case is a tree of one file with one line under test, so the exit code and the reported rule
// speak for that line alone.
TEST(CompruebaLlamadas, EachRawCallIsRefusedAndWhatIsNoCallPasses) {
  struct Caso {
    const char* linea;
    // The name the check prints in brackets after the file and line.
    const char* regla;  // nullptr: no refusal
  };
  // Near twins sit in both groups: std::remove with one path is refused as "borra", while
  // std::remove over a range of iterators passes.
  const Caso casos[] = {
      {"int fd = open(ruta, O_RDONLY);", "abre"},
      {"FILE* f = std::fopen(\"logcmp.txt\", \"w\");", "abre"},
      {"int d = ::openat(dir, nombre, O_RDONLY);", "abre"},
      {"std::ofstream f(ruta);", "flujo"},
      {"std::ifstream f(ruta, std::ios::binary);", "flujo"},
      {"std::remove(ruta.c_str());", "borra"},
      {"::rename(a.c_str(), b.c_str());", "cambia"},
      {"if (::mkdir(d.c_str(), 0777) != 0) return;", "cambia"},
      {"unlink(ruta);", "cambia"},
      {"::unlinkat(dir, nombre, 0);", "cambia"},
      {"QFile f(ruta);", "qt"},
      {"QSaveFile g(ruta);", "qt"},
      {"std::filesystem::remove(ruta, error);", "filesystem"},
      {"for (auto& e : std::filesystem::directory_iterator(d)) {}", "filesystem"},
      // Not calls by path.
      {"v.erase(std::remove(v.begin(), v.end(), x), v.end());", nullptr},
      {"buffer.open(QIODevice::ReadOnly);", nullptr},
      {"texto.remove(0, 3);", nullptr},
      {"p->rename(x);", nullptr},
      {"int fd = qz::ficheros::AbreSinEnlaces(ruta, O_RDONLY);", nullptr},
      {"const char* t = \"open(ruta) and std::remove(x)\";", nullptr},
      {"// ::unlink(ruta) would follow a link", nullptr},
      {"/* std::ofstream f(ruta); */ int x = 0;", nullptr},
      {"QString n = QFile::decodeName(b);", nullptr},
      {"const auto n = std::filesystem::path(r).filename();", nullptr},
  };
  InstalacionTemporal inst;
  // Kept beside the tree, not inside it, so that clearing the tree for each case leaves the list
  // in place.
  inst.Escribe("vacia.txt", "");
  for (const Caso& c : casos) {
    const std::string arbol = inst.Ruta("arbol");
    qz::prueba::BorraArbol(arbol);
    inst.Escribe("arbol/core/x.cpp", std::string("void F() {\n  ") + c.linea + "\n}\n");
    const Salida s = Comprueba(arbol, inst.Ruta("vacia.txt"));
    if (c.regla == nullptr) {
      EXPECT_EQ(s.codigo, 0) << c.linea << "\n" << s.texto;
    } else {
      EXPECT_EQ(s.codigo, 1) << c.linea << "\n" << s.texto;
      // The exit code alone would also accept a refusal under the wrong rule.
      EXPECT_TRUE(Contiene(s.texto, std::string("core/x.cpp:2: [") + c.regla + "]")) << c.linea << "\n" << s.texto;
    }
  }
}

// platform/ makes the calls; tests/ and bench/ are not installed. An
// allowed line passes only in its file; an entry that matches nothing, or
// says no reason, is itself a failure.
TEST(CompruebaLlamadas, TheAllowListIsExactAndSaysWhy) {
  InstalacionTemporal inst;
  const std::string llamada = "void F(const char* r) { ::unlink(r); }\n";
  // The same call goes into all five files, so only the folder and the allow-list can make their
  // results differ.
  for (const char* fuera : {"arbol/platform/a.cpp", "arbol/tests/a.cpp", "arbol/bench/a.cpp"}) inst.Escribe(fuera, llamada);
  inst.Escribe("arbol/apps/dialogo.cpp", llamada);
  inst.Escribe("arbol/server/otro.cpp", llamada);
  const std::string arbol = inst.Ruta("arbol");

  // An entry's fields are file, rule, text of the line and reason, parted by bars; the line
  // starting with # is a comment. Only the dialogo.cpp call is covered, so the identical one in
  // otro.cpp must still be refused.
  inst.Escribe("permitidas", "# why each\napps/dialogo.cpp | cambia | ::unlink(r) | the file the user picked\n");
  const Salida una = Comprueba(arbol, inst.Ruta("permitidas"));
  EXPECT_EQ(una.codigo, 1) << una.texto;
  EXPECT_TRUE(Contiene(una.texto, "server/otro.cpp:1: [cambia]")) << una.texto;
  EXPECT_FALSE(Contiene(una.texto, "apps/dialogo.cpp")) << una.texto;
  EXPECT_FALSE(Contiene(una.texto, "platform/a.cpp")) << una.texto;
  EXPECT_FALSE(Contiene(una.texto, "tests/a.cpp")) << una.texto;
  EXPECT_FALSE(Contiene(una.texto, "bench/a.cpp")) << una.texto;

  inst.Escribe("permitidas", "apps/dialogo.cpp | cambia | ::unlink(r) | the file the user picked\n"
                             "server/otro.cpp | cambia | ::unlink(r) | the server's own temporary file\n");
  // With both calls listed the check passes, though the three files outside its scope have no
  // entry.
  EXPECT_EQ(Comprueba(arbol, inst.Ruta("permitidas")).codigo, 0);

  // Both real calls stay covered, so the failure can only come from the third entry, whose file is
  // not in the tree.
  inst.Escribe("permitidas", "apps/dialogo.cpp | cambia | ::unlink(r) | the file the user picked\n"
                             "server/otro.cpp | cambia | ::unlink(r) | the server's own temporary file\n"
                             "server/ido.cpp | cambia | ::unlink(r) | a file since removed\n");
  const Salida sobra = Comprueba(arbol, inst.Ruta("permitidas"));
  EXPECT_EQ(sobra.codigo, 1) << sobra.texto;
  EXPECT_TRUE(Contiene(sobra.texto, "matches no line (server/ido.cpp")) << sobra.texto;

  // The reason field is missing. otro.cpp is unlisted as well, which would give 1 with a
  // well-formed list, so 2 shows that the malformed entry decides the result.
  inst.Escribe("permitidas", "apps/dialogo.cpp | cambia | ::unlink(r)\n");
  EXPECT_EQ(Comprueba(arbol, inst.Ruta("permitidas")).codigo, 2);
}

}  // namespace
