// ClasificaPerfiles run as a program over profiles written through the store.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/profiles/PerfilesQZ.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/texto.h"
#include "tests/core/profiles/perfiles_prueba.h"
#include "tests/support/instalacion.h"
#include "tests/support/programas.h"

using namespace qz::prueba;

namespace {

// Runs the sorting program on a temporary installation and checks what it prints, its exit code
// and the bytes it leaves on disk. The fixture writes profiles out of order, with deleted slots
// and orphaned relations; the program then runs over them, and the files are read back raw as well
// as through the store. The tests cover a full run and its repetition, a copy that cannot be kept,
// and missing or empty files. Text is compared literally, so these constants must match the output
// down to accents and dashes.
const std::string kCabecera =
    "ClasificaPerfiles. Comando de ordenación alfabética de los perfiles de QUILLEXQZ.\n"
    "Fecha de compilacion: 15 de Sep. de 2023. Version: 6.7.2\n\n\n";
const std::string kAplicaciones = "----------------------\nAPLICACIONES\n----------------------\nAntes:\n";
const std::string kUsuarios = "----------------------\nUSUARIOS\n----------------------\nAntes:\n";
const std::string kGrupos = "----------\nRELACION APLICACION-GRUPO\n---------\nAntes:\n";
const std::string kRelaciones = "----------\nRELACION APLICACION-GRUPO-USUARIO\n---------\nAntes:\n";
// The leading newline closes the "Antes" list with a blank line, which is there even when the list
// is empty.
const std::string kDespues = "\n--------\nDespues:\n";

// GoogleTest builds a new fixture for each test, so a test that needs profiles must call
// Perfiles() before Ejecuta().
class ClasificaPerfiles : public ::testing::Test {
 protected:
  struct Resultado {
    int codigo = 0;
    std::string salida;  // cp1252
  };
  Resultado Ejecuta() {
    const qz::prueba::SalidaPrograma r = qz::prueba::EjecutaConstruido("ClasificaPerfiles", {});
    return {r.codigo, r.texto};
  }
  std::string P(const std::string& nombre) const { return instalacion.Perfiles() + "/" + nombre; }
  std::string Lee(const std::string& nombre) const { return instalacion.Lee(P(nombre)); }
  // A record followed by its status byte, as the store would have left it.
  template <class T>
  void AnadeRanura(const std::string& fichero, const T& registro, char estado) {
    // Copies the object's raw bytes, so T has to be a plain record whose memory layout is the
    // file's layout.
    const std::string bytes(reinterpret_cast<const char*>(&registro), sizeof registro);
    // Rewrites the whole file with the slot at its end. Going round the store is what allows a
    // status other than 'A'.
    instalacion.Escribe(P(fichero), Lee(fichero) + bytes + estado);
  }
  // The key texts of the records of a file, in file order, and their status.
  std::vector<std::string> Claves(const std::string& fichero, std::size_t registro,
                                  const std::vector<std::size_t>& campos) const {
    const std::string bytes = Lee(fichero);
    std::vector<std::string> r;
    // A slot is the record plus one status byte. With registro 66, a file of 134 bytes gives slots
    // at 0 and 67 and stops at 134. The condition also guards the status read below: a tail too
    // short to hold its status byte is ignored, and an empty file gives no keys.
    for (std::size_t p = 0; p + registro < bytes.size(); p += registro + 1) {
      std::string clave;
      // An empty field after the first still adds its separator, so application "A", no group and
      // user "luis" give "A||luis".
      for (std::size_t c : campos) clave += (clave.empty() ? "" : "|") + TextoEn(bytes, p + c, 25);
      r.push_back(clave + (bytes[p + registro] == 'A' ? "" : " (borrado)"));
    }
    return r;
  }

  // Returns void because the ASSERT macros need it. A failed one leaves only this helper, and the
  // calling test goes on.
  void Perfiles() {
    for (const char* nombre : {"b", "A", "a"}) {
      const t_Aplicacion a = Aplicacion(nombre, std::string(nombre) == "A" ? 4 : 3);
      ASSERT_EQ(perfiles.InsertarAplicacion(&a, true), 1);
    }
    // A deleted application, which must show up neither in the listings nor in the sorted file.
    AnadeRanura("aplicqz.cfg", Aplicacion("ZZ", 3), 'B');
    for (const char* alias : {"pedro", "Ana", "luis"}) {
      const t_Usuario u = Usuario(alias, 0);
      ASSERT_EQ(perfiles.InsertarUsuario(&u, true), 1);
    }
    // The user exists only as a deleted slot, so the relation that names it below counts as an
    // orphan.
    AnadeRanura("userqz.cfg", Usuario("BORRADO", 0), 'B');
    for (const auto& g : {Grupo("G2", "b"), Grupo("G1", "a"), Grupo("GX", "NOEXISTE")})
      ASSERT_EQ(perfiles.InsertarRelGrupoAplicacion(&g, true), 1);
    // Six relations: two are orphans, one by its user and one by its application, and luis's is
    // there twice to show that duplicates are kept.
    for (const auto& r : {Relacion("pedro", "G1", "a"), Relacion("Ana", "", "b"), Relacion("luis", "", "A"),
                          Relacion("BORRADO", "", "a"), Relacion("Ana", "GX", "NOEXISTE"), Relacion("luis", "", "A")})
      ASSERT_EQ(perfiles.InsertarRelUsuarioGrupoAplicacion(&r, true), 1);
  }

  InstalacionTemporal instalacion;
  CPerfilesQZ perfiles;
};

TEST_F(ClasificaPerfiles, SortsTheFourFilesDropsOrphansAndKeepsTheOldOnes) {
  Perfiles();
  std::map<std::string, std::string> antes;
  for (const char* f : {"aplicqz.cfg", "userqz.cfg", "aplicgroupqz.cfg", "aplicgroupuserqz.cfg", "condicqz.cfg"})
    antes[f] = Lee(f);

  const Resultado r = Ejecuta();
  EXPECT_EQ(r.codigo, 0);
  // "Antes" follows file order and skips deleted slots. In "Despues", "a" goes before "A" and both
  // before "b", which plain byte order would not give. Orphans are reported at their sorted place:
  // "a--BORRADO" comes first because its empty group sorts before "G1". Only the last orphan
  // message writes "aplicación" with its accent.
  EXPECT_EQ(r.salida,
            kCabecera + kAplicaciones + "b\nA\na\n" + kDespues + "a\nA\nb\n" +  //
                kUsuarios + "pedro\nAna\nluis\n" + kDespues + "Ana\nluis\npedro\n" +
                kGrupos + "b-G2\na-G1\nNOEXISTE-GX\n" + kDespues +
                "a-G1\nb-G2\nNOEXISTE-GX: la aplicacion no existe, la relacion no se traslada.\n" +
                kRelaciones + "a-G1-pedro\nb--Ana\nA--luis\na--BORRADO\nNOEXISTE-GX-Ana\nA--luis\n" + kDespues +
                "a--BORRADO: el usuario no existe, la relacion no se traslada.\n"
                "a-G1-pedro\nA--luis\nA--luis\nb--Ana\n"
                "NOEXISTE-GX-Ana: la aplicación no existe, la relacion no se traslada.\n"
                "\nLos perfiles de QUILLEX/QZ se han ordenado correctamente.\n"
                "Los antiguos ficheros de perfiles se han copiado:\n" +
                "de " + P("aplicqz.cfg") + " a " + P("aplicqz.cfg.old") + "\n" +
                "de " + P("userqz.cfg") + " a " + P("userqz.cfg.old") + "\n" +
                "de " + P("aplicgroupqz.cfg") + " a " + P("aplicgroupqz.cfg.old") + "\n" +
                "de " + P("aplicgroupuserqz.cfg") + " a " + P("aplicgroupuserqz.cfg.old") + "\n");

  // Claves would mark a deleted slot with " (borrado)", so this also proves that ZZ is physically
  // gone.
  EXPECT_EQ(Claves("aplicqz.cfg", 2422, {0}), (std::vector<std::string>{"a", "A", "b"}));
  EXPECT_EQ(Claves("userqz.cfg", 2960, {0}), (std::vector<std::string>{"Ana", "luis", "pedro"}));
  EXPECT_EQ(Claves("aplicgroupqz.cfg", 66, {25, 0}), (std::vector<std::string>{"a|G1", "b|G2"}));
  // The offsets are read as application, group, user, which is the sort order and the reverse of
  // their order in the record.
  EXPECT_EQ(Claves("aplicgroupuserqz.cfg", 2254, {50, 25, 0}),
            (std::vector<std::string>{"a|G1|pedro", "A||luis", "A||luis", "b||Ana"}));
  // Whole records move: the fields besides the keys come along.
  t_RelUsuarioGrupoAplicacion* l = nullptr;
  // Six inserted less two orphans leaves 4. The array is released with free below.
  ASSERT_EQ(perfiles.LeerRelUsuarioGrupoAplicacion(nullptr, &l), 4);
  const t_RelUsuarioGrupoAplicacion esperada = Relacion("pedro", "G1", "a");
  // Compares every byte, padding included, so it relies on Relacion building identical records
  // from the same arguments.
  EXPECT_EQ(std::memcmp(&l[0], &esperada, sizeof esperada), 0);
  std::free(l);

  for (const char* f : {"aplicqz.cfg", "userqz.cfg", "aplicgroupqz.cfg", "aplicgroupuserqz.cfg"})
    EXPECT_TRUE(Lee(std::string(f) + ".old") == antes.at(f)) << f;
  EXPECT_TRUE(Lee("condicqz.cfg") == antes.at("condicqz.cfg"));
  EXPECT_FALSE(qz::ficheros::Existe(P("condicqz.cfg.old")));
  EXPECT_FALSE(qz::ficheros::Existe(P("ClasificaPerfiles.tmp")));

  // A second run replaces the copies with the sorted files.
  const std::string ordenadas = Lee("aplicqz.cfg");
  // The first run's copies already exist here, so this also shows that an earlier .old file does
  // not stop the program.
  EXPECT_EQ(Ejecuta().codigo, 0);
  EXPECT_TRUE(Lee("aplicqz.cfg.old") == ordenadas);
}

TEST_F(ClasificaPerfiles, AFileThatCannotBeKeptIsLeftAsItWasAndTheRunFails) {
  Perfiles();
  // A directory where the copy of the applications would go.
  instalacion.Escribe(P("aplicqz.cfg.old/otro"), "ocupado");
  const std::string aplicaciones = Lee("aplicqz.cfg");
  const std::string usuarios = Lee("userqz.cfg");

  const Resultado r = Ejecuta();
  EXPECT_EQ(r.codigo, -1);
  // The search ends at "Causa: " because the reason that follows comes from the system.
  EXPECT_NE(r.salida.find(kDespues + "a\nA\nb\nNo se ha podido guardar \"" + P("aplicqz.cfg") + "\" como \"" +
                          P("aplicqz.cfg.old") + "\". Causa: "),
            std::string::npos)
      << r.salida;
  // Ending with the users heading shows that the next pass starts right after the failure.
  EXPECT_NE(r.salida.find("El fichero \"" + P("aplicqz.cfg") + "\" no se ha ordenado.\n" + kUsuarios),
            std::string::npos)
      << r.salida;
  // The users line directly follows the heading of the list, so the applications file is not
  // claimed as copied.
  const std::string final = "\nNo se han podido ordenar todos los perfiles de QUILLEX/QZ.\n"
                            "Los antiguos ficheros de perfiles se han copiado:\n"
                            "de " + P("userqz.cfg") + " a " + P("userqz.cfg.old") + "\n";
  EXPECT_NE(r.salida.find(final), std::string::npos) << r.salida;
  EXPECT_TRUE(Lee("aplicqz.cfg") == aplicaciones);
  EXPECT_EQ(Lee("aplicqz.cfg.old/otro"), "ocupado");
  // The other passes went on.
  EXPECT_TRUE(Lee("userqz.cfg.old") == usuarios);
  EXPECT_EQ(Claves("userqz.cfg", 2960, {0}), (std::vector<std::string>{"Ana", "luis", "pedro"}));
  EXPECT_FALSE(qz::ficheros::Existe(P("ClasificaPerfiles.tmp")));
}

TEST_F(ClasificaPerfiles, MissingAndEmptyFilesGiveEmptyPasses) {
  // Only this file exists, and it is empty; the other three are missing, so both cases go through
  // one run.
  instalacion.Escribe(P("userqz.cfg"), "");

  const Resultado r = Ejecuta();
  EXPECT_EQ(r.codigo, 0);
  // Only the missing applications file gets an opening error. The missing relation files pass
  // silently, and the exit code is still 0.
  EXPECT_EQ(r.salida, kCabecera + " - No se ha podido abrir \"" + P("aplicqz.cfg") +
                          "\". Causa: No existe el fichero o el directorio\n" + kAplicaciones + kDespues + kUsuarios +
                          kDespues + kGrupos + kDespues + kRelaciones + kDespues +
                          "\nLos perfiles de QUILLEX/QZ se han ordenado correctamente.\n"
                          "Los antiguos ficheros de perfiles se han copiado:\n"
                          "de " + P("userqz.cfg") + " a " + P("userqz.cfg.old") + "\n");
  // The empty file stays (empty); nothing is made up for the missing ones.
  EXPECT_TRUE(qz::ficheros::EsFichero(P("userqz.cfg")));
  EXPECT_EQ(Lee("userqz.cfg"), "");
  for (const char* f : {"aplicqz.cfg", "aplicgroupqz.cfg", "aplicgroupuserqz.cfg", "aplicqz.cfg.old"})
    EXPECT_FALSE(qz::ficheros::Existe(P(f))) << f;
}

}  // namespace
