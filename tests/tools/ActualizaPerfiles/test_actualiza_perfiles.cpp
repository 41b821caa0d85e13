// ActualizaPerfiles run as a program over installations whose profile files
// are built byte by byte in the layouts of the earlier versions.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/profiles/ParametrosConfiguracion.h"
#include "core/profiles/ParametrosConfiguracionComun.h"
#include "core/profiles/ParametrosMail.h"
#include "core/profiles/PerfilesQZ.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/texto.h"
#include "tests/core/profiles/perfiles_antiguos_prueba.h"
#include "tests/support/instalacion.h"
#include "tests/support/programas.h"
#include "tools/ActualizaPerfiles/ConversionPerfiles.h"

using namespace qz::prueba;

namespace {

// What one run gave back. The tests expect code 0 for a finished migration, for profiles that are
// already current and for the help text, and -1 for a run that stopped early.
struct Resultado {
  int codigo = 0;
  std::string salida;  // cp1252, stdout and stderr as the console got them
};

// A live slot of "condicqz.cfg".
std::string CondicionCruda(const std::string& aplicacion, const std::string& usuarios, int firmas, int importe = 0) {
  // The record is 283 bytes: application at 0, list of users at 25 (250 bytes), required
  // signatures at 275 and amount at 279. The status byte that follows at 283 makes each slot 284
  // bytes long, the stride used when the file is read back.
  return RanuraCruda(283).Texto(0, aplicacion).Texto(25, usuarios).Entero(275, firmas).Entero(279, importe).Bytes();
}

// Gives each test its own installation and the means to write its profile files, run the built
// program on them and compare the directory before and after. A test that goes through several
// cases asks for a new installation for each one, because a run leaves `.vsant` copies and
// migrated files that would change the outcome of the next.
class ActualizaPerfiles : public ::testing::Test {
 public:
  ActualizaPerfiles() { Nueva(); }
  // A fresh installation in place of the current one.
  void Nueva() {
    // The old installation is destroyed before the new one is built, so two of them never exist at
    // the same time.
    instalacion_.reset();
    instalacion_.emplace();
  }
  const InstalacionTemporal& Instalacion() const { return *instalacion_; }

  // Runs the real executable as a separate process, so a test sees what an operator would: the
  // exit code, the console text and the files left on disk.
  Resultado Ejecuta(const std::vector<std::string>& argumentos = {}) {
    const qz::prueba::SalidaPrograma r = qz::prueba::EjecutaConstruido("ActualizaPerfiles", argumentos);
    return {r.codigo, r.texto};
  }
  std::string P(const std::string& nombre) const { return Instalacion().Perfiles() + "/" + nombre; }
  // The tests rely on this both to replace a file that is already there and to create the
  // directories in a nested name such as "ActualizaPerfiles.tmp/userqz.cfg".
  void Fichero(const std::string& nombre, const std::string& bytes) const { Instalacion().Escribe(P(nombre), bytes); }
  std::string Lee(const std::string& nombre) const { return Instalacion().Lee(P(nombre)); }
  // Every file of the profiles directory with its bytes, but the secure
  // log, where the store reports a file it could not open.
  std::map<std::string, std::string> Contenido() const {
    // A directory is recorded by the marker "<dir>" alone, so its own entry shows that it appeared
    // or went away, but not that something inside it changed.
    std::map<std::string, std::string> r;
    for (const auto& e : qz::ficheros::BuscaFicheros(Instalacion().Perfiles(), "*"))
      if (e.nombre != "userqz.log") r[e.nombre] = e.esDirectorio ? "<dir>" : Lee(e.nombre);
    return r;
  }
  // The names of the files that differ between two listings.
  static std::vector<std::string> Cambiados(const std::map<std::string, std::string>& antes,
                                            const std::map<std::string, std::string>& despues) {
    // Works in two passes: first the names of `antes` that are gone or have other bytes, then the
    // names that exist in `despues` alone. With {a:1, b:2} before and {b:3, c:4} after the result
    // is a, b, c. An empty result means that the two listings are identical.
    std::vector<std::string> r;
    for (const auto& [nombre, bytes] : antes) {
      const auto it = despues.find(nombre);
      if (it == despues.end() || it->second != bytes) r.push_back(nombre);
    }
    for (const auto& [nombre, bytes] : despues)
      if (!antes.count(nombre)) r.push_back(nombre);
    return r;
  }
  // The n-th slot of a current profile file.
  std::string Ranura(const std::string& nombre, std::size_t registro, std::size_t n) const {
    // `registro` is the record size without its status byte, hence the + 1. Slot 2 of the users
    // file (2960) starts at 5922 and its status is character 2960 of the returned string. A slot
    // that starts past the end of the file makes substr throw, so check the file size before
    // asking for one.
    return Lee(nombre).substr(n * (registro + 1), registro + 1);
  }
  // A fresh installation of the oldest version with the current
  // configuration, changed by `prepara`, and a run over it; `antes`
  // receives the profile files as they were.
  Resultado EjecutaSobreAnteriores(const std::function<void(ActualizaPerfiles&)>& prepara,
                                   std::map<std::string, std::string>& antes);
  // An installation of the oldest version with a few records of each kind.
  void PerfilesAnteriores() const {
    // One user of type 0 and one of type 1, an application with coordination 2 and another without
    // it, and a single relation, link and condition. This set migrates without errors as it
    // stands, so a case built on it fails or warns because of what the case itself changed.
    Fichero("userqz.cfg", UsuarioAntiguo("ANA", 0, "CN=Ana") + UsuarioAntiguo("BOB", 1, "CN=Bob"));
    Fichero("aplicqz.cfg", AplicacionAntigua({.nombre = "PAGOS", .sentido = 3, .coordinacion = 2}, kAplicacionAntigua) +
                               AplicacionAntigua({.nombre = "COBROS", .sentido = 4}, kAplicacionAntigua));
    Fichero("aplicgroupuserqz.cfg", RelacionAntigua({.usuario = "ANA", .aplicacion = "PAGOS"}, kRelacionAntigua));
    Fichero("aplicquillex.cfg", Enlace("PAGOS", "QLX-PAGOS"));
    Fichero("condicqz.cfg", CondicionCruda("PAGOS", "ANA,BOB", 2));
  }

 private:
  // Optional so that it can be destroyed and built again in the middle of a test.
  std::optional<InstalacionTemporal> instalacion_;
};

// The configuration files of the current version, so that only the
// profiles are left to migrate.
void ConfiguracionActual() {
  // Both files are written by the product's own class, so the program finds them current and goes
  // on to the profiles. No path is passed, so the installation under test must exist before this
  // is called. A failed ASSERT here leaves this function but not the test that called it.
  CParametrosConfiguracion c;
  c.m_sPuertoServQZ = "8300";
  c.m_sUsuarioServidorPerfiles = "perfiles";
  ASSERT_EQ(c.GrabaConfiguracionQZ(), 1);
  ASSERT_EQ(c.GrabaConfiguracionConexQZ(), 1);
}

Resultado ActualizaPerfiles::EjecutaSobreAnteriores(const std::function<void(ActualizaPerfiles&)>& prepara,
                                                    std::map<std::string, std::string>& antes) {
  // The order matters. `prepara` runs after the standard files are written, so it can replace or
  // delete them, and the snapshot is taken after `prepara`, so whatever it planted counts as part
  // of the state that a failed run has to leave alone.
  Nueva();
  ConfiguracionActual();
  PerfilesAnteriores();
  prepara(*this);
  antes = Contenido();
  return Ejecuta();
}

// Full migration from the oldest layout: the complete console text, the copies that are kept, each
// new file checked at fixed offsets, and a second run that finds nothing left to do.
TEST_F(ActualizaPerfiles, MigratesTheOldestLayoutsAndThenFindsThemCurrent) {
  ConfiguracionActual();
  // 632 characters, more than the 450 that are expected to reach the new record, so the test also
  // covers a name that fills its old field completely.
  const std::string dnLargo = "CN=Ana Gil, O=Empresa, C=ES, OU=" + std::string(600, 'u');
  // BORRADO carries status 'B' and must be dropped, which leaves three users. AUTO, of type 3, is
  // migrated and counted, but the console lists no line for it because only types 0 and 1 are
  // announced, as Local and Remoto.
  Fichero("userqz.cfg", UsuarioAntiguo("ANA", 0, dnLargo, "ana@empresa.test", 1) +
                            UsuarioAntiguo("BOB", 1, "CN=Bob", "bob@empresa.test") +
                            UsuarioAntiguo("BORRADO", 0, "CN=X", "", 0, 'B') + UsuarioAntiguo("AUTO", 3, "CN=Auto"));
  // The four applications cover the four values of `sentido` that the test follows: 3 and 4 stay
  // as they are, while 8 and 6 become 3 and 4 with a XAdES format. PAGOS sets nearly all the
  // optional fields, so that a field copied to the wrong offset shows up.
  Fichero("aplicqz.cfg",
          AplicacionAntigua({.nombre = "PAGOS", .sentido = 3, .datos = "/datos/pagos", .firmas = "/firmas/pagos",
                             .visor = "VisorPagosViejo.exe", .importe = "2500.00", .email = "avisos@empresa.test",
                             .certificado = "/cert/banco.cer", .proceso = "/bin/tras-habilitar",
                             .coordinacion = 2, .habilitacion = 1, .attached = 1, .comprimir = 1, .cifrar = 1,
                             .verifica = 3},
                            kAplicacionAntigua) +
              AplicacionAntigua({.nombre = "XFIRMA", .sentido = 8, .visor = "VisorNominasViejo.exe"},
                                kAplicacionAntigua) +
              AplicacionAntigua({.nombre = "XVERIF", .sentido = 6}, kAplicacionAntigua) +
              AplicacionAntigua({.nombre = "COBROS", .sentido = 4, .coordinacion = 1}, kAplicacionAntigua));
  // In the oldest layout the transfer codes live in this separate file. The migration moves each
  // one into its application's record, and XFIRMA and XVERIF have none.
  Fichero("aplicquillex.cfg", Enlace("PAGOS", "QLX-PAGOS") + Enlace("COBROS", "QLX-COBROS"));
  Fichero("aplicgroupuserqz.cfg",
          RelacionAntigua({.usuario = "ANA", .grupo = "G1", .aplicacion = "PAGOS", .visor = "VisorPagosViejo.exe",
                           .importe = "900.00", .nivel = 2, .habilitacion = 2, .siguiente = "BOB"},
                          kRelacionAntigua) +
              RelacionAntigua({.usuario = "BOB", .aplicacion = "PAGOS"}, kRelacionAntigua) +
              RelacionAntigua({.usuario = "ANA", .aplicacion = "COBROS"}, kRelacionAntigua));
  // PAGOS has coordination 2, so its conditions are examined one by one. "ANA,BOB" with 2
  // signatures is rewritten as "ANA, BOB", the same pair with 3 signatures is removed as
  // incoherent, and the slot that already reads "ANA, BOB" is not reported. COBROS has
  // coordination 1, so its condition is removed whatever it says.
  Fichero("condicqz.cfg", CondicionCruda("PAGOS", "ANA,BOB", 2) + CondicionCruda("PAGOS", "ANA,BOB", 3) +
                              CondicionCruda("PAGOS", "ANA", 1, 70) + CondicionCruda("PAGOS", "ANA, BOB", 1) +
                              CondicionCruda("COBROS", "ANA", 1));
  Fichero("aplicgroupqz.cfg", RanuraCruda(66).Texto(0, "G1").Texto(25, "PAGOS").Bytes());
  // Taken before the scratch file is planted, so it holds just the profiles that the `.vsant`
  // copies are compared with later.
  const auto antes = Contenido();
  // Left by a run that was interrupted while it built the new files.
  Fichero("ActualizaPerfiles.tmp/userqz.cfg", "a medio escribir");

  const Resultado r = Ejecuta();
  EXPECT_EQ(r.codigo, 0) << r.salida;
  // The text is compared whole, which fixes the order of the steps: configuration, renames, users,
  // detected version, and then each application with its relations and conditions. "condicqz.cfg"
  // is not among the renamed files because it is edited in place.
  EXPECT_EQ(r.salida,
            "El fichero \"" + P("config.cfg") + "\" no requiere actualizacion.\n"
            "El fichero \"" + P("cnx.cfg") + "\" no requiere actualizacion.\n"
            "Renombrando ficheros...\n"
            "El fichero \"userqz.cfg\" se ha renombrado a \"userqz.cfg.vsant\".\n"
            "El fichero \"aplicqz.cfg\" se ha renombrado a \"aplicqz.cfg.vsant\".\n"
            "El fichero \"aplicgroupuserqz.cfg\" se ha renombrado a \"aplicgroupuserqz.cfg.vsant\".\n"
            "El fichero \"aplicquillex.cfg\" se ha renombrado a \"aplicquillex.cfg.vsant\".\n"
            "Se van a migrar 3 usuarios...\n"
            "\tLocal \"ANA\"\n"
            "\tRemoto \"BOB\"\n"
            "Los perfiles encontrados son de la version anterior a 5.1.0.\n"
            "Se van a migrar 4 aplicaciones...\n"
            "\tFirma \"PAGOS\" \n"
            "\tSe van a migrar 2 relaciones aplicacion-grupo-usuario...\n"
            "\t\tPAGOS - G1 - ANA\n"
            "\t\tPAGOS -  - BOB\n"
            "\tSe eliminan 1 condiciones mancomunadas incoherentes:\n"
            "\t\tPAGOS - ANA,BOB - 3 - 0\n"
            "\tSe modifican 2 condiciones mancomunadas:\n"
            "\t\tPAGOS - ANA, BOB - 2 - 0\n"
            "\t\tPAGOS - ANA - 1 - 70\n"
            "\tFirma \"XFIRMA\" \n"
            "\tSe van a migrar 0 relaciones aplicacion-grupo-usuario...\n"
            "\tVerificacion \"XVERIF\" \n"
            "\tSe van a migrar 0 relaciones aplicacion-grupo-usuario...\n"
            "\tVerificacion \"COBROS\" \n"
            "\tSe van a migrar 1 relaciones aplicacion-grupo-usuario...\n"
            "\t\tCOBROS -  - ANA\n"
            "\tEliminando condiciones mancomunadas asociadas a aplicación no mancomunada...\n"
            "\t\tCOBROS - ANA - 1 - 0\n");

  // The replaced files are kept whole; the link file only as its copy; the
  // groups are not touched.
  EXPECT_TRUE(Lee("userqz.cfg.vsant") == antes.at("userqz.cfg"));
  // Comparing with == inside EXPECT_TRUE keeps a mismatch from printing whole binary files to the
  // log, as EXPECT_EQ would do.
  EXPECT_TRUE(Lee("aplicqz.cfg.vsant") == antes.at("aplicqz.cfg"));
  EXPECT_TRUE(Lee("aplicgroupuserqz.cfg.vsant") == antes.at("aplicgroupuserqz.cfg"));
  EXPECT_TRUE(Lee("aplicquillex.cfg.vsant") == antes.at("aplicquillex.cfg"));
  // No new link file is written, since its codes are now part of the application records.
  EXPECT_FALSE(qz::ficheros::Existe(P("aplicquillex.cfg")));
  EXPECT_TRUE(Lee("aplicgroupqz.cfg") == antes.at("aplicgroupqz.cfg"));
  // The scratch directory is gone even though it existed before the run with a half-written file
  // in it.
  EXPECT_FALSE(qz::ficheros::Existe(P("ActualizaPerfiles.tmp")));

  // Users, read at the current record's offsets.
  ASSERT_EQ(Lee("userqz.cfg").size(), 3u * 2961);
  const std::string ana = Ranura("userqz.cfg", 2960, 0);
  EXPECT_EQ(TextoEn(ana, 0, 25), "ANA");
  EXPECT_EQ(EnteroEn(ana, 25), 0);
  EXPECT_EQ(EnteroEn(ana, 29), 1);
  // The first 450 characters of the long name survive, and the space from there to the e-mail at
  // 2856 must be zeros, with no bytes of the next old field spilled into it.
  EXPECT_EQ(ana.substr(33, 450), dnLargo.substr(0, 450));
  EXPECT_EQ(ana.substr(483, 2856 - 483), std::string(2856 - 483, '\0'));
  EXPECT_EQ(TextoEn(ana, 2856, 100), "ana@empresa.test");
  EXPECT_EQ(EnteroEn(ana, 2956), 1);
  EXPECT_EQ(ana[2960], 'A');
  // AUTO was the fourth slot of the old file and is now the third: the new file is written without
  // a gap for the deleted user.
  EXPECT_EQ(TextoEn(Ranura("userqz.cfg", 2960, 2), 0, 25), "AUTO");
  EXPECT_EQ(EnteroEn(Ranura("userqz.cfg", 2960, 2), 25), 3);

  // Applications.
  ASSERT_EQ(Lee("aplicqz.cfg").size(), 4u * 2423);
  const std::string pagos = Ranura("aplicqz.cfg", 2422, 0);
  EXPECT_EQ(TextoEn(pagos, 0, 25), "PAGOS");
  EXPECT_EQ(EnteroEn(pagos, 25), 3);
  // The format is now a text built from the old flags: PAGOS had `attached` set, while COBROS,
  // which did not, gets "PKCS#7_DETACHED" below.
  EXPECT_EQ(TextoEn(pagos, 29, 50), "PKCS#7_ATTACHED");
  EXPECT_EQ(EnteroEn(pagos, 79), 1);
  EXPECT_EQ(EnteroEn(pagos, 83), 1);
  EXPECT_EQ(EnteroEn(pagos, 87), 1);
  EXPECT_EQ(TextoEn(pagos, 91, 260), "/datos/pagos");
  EXPECT_EQ(TextoEn(pagos, 351, 260), "/firmas/pagos");
  EXPECT_EQ(TextoEn(pagos, 611, 260), "");
  EXPECT_EQ(EnteroEn(pagos, 871), 0);
  EXPECT_EQ(TextoEn(pagos, 1135, 260), "/cert/banco.cer");
  EXPECT_EQ(TextoEn(pagos, 1395, 260), "");
  // The old viewer name is replaced by its successor. The same replacement is expected in the
  // relation of ANA and PAGOS, which stores its own viewer.
  EXPECT_EQ(TextoEn(pagos, 1655, 260), "VisorPagosNuevo.exe");
  EXPECT_EQ(TextoEn(pagos, 1915, 100), "2500.00");
  EXPECT_EQ(EnteroEn(pagos, 2015), 3);
  EXPECT_EQ(EnteroEn(pagos, 2019), 1);
  EXPECT_EQ(EnteroEn(pagos, 2023), 2);
  EXPECT_EQ(TextoEn(pagos, 2027, 260), "/bin/tras-habilitar");
  EXPECT_EQ(TextoEn(pagos, 2287, 35), "QLX-PAGOS");
  EXPECT_EQ(TextoEn(pagos, 2322, 100), "avisos@empresa.test");
  const std::string xfirma = Ranura("aplicqz.cfg", 2422, 1);
  // The old value 8 turns into 3, the same as an ordinary signature; what marks it as XAdES from
  // now on is the format text at 29. In the same way 6 turns into 4 for XVERIF.
  EXPECT_EQ(EnteroEn(xfirma, 25), 3);
  EXPECT_EQ(TextoEn(xfirma, 29, 50), "XADES_DETACHED_INTERNA_IMPLICITA");
  // The oldest layout stored no template for this application, so a signing one receives the
  // template installed with the product. The verifying one, XVERIF, is left with an empty field.
  EXPECT_EQ(TextoEn(xfirma, 1395, 260), Instalacion().Instalacion() + "/XAdES/pln-di-i-BES.xml");
  EXPECT_EQ(TextoEn(xfirma, 1655, 260), "VisorNominasNuevo.exe");
  const std::string xverif = Ranura("aplicqz.cfg", 2422, 2);
  EXPECT_EQ(EnteroEn(xverif, 25), 4);
  EXPECT_EQ(TextoEn(xverif, 29, 50), "XADES_DETACHED_INTERNA_IMPLICITA");
  EXPECT_EQ(TextoEn(xverif, 1395, 260), "");
  const std::string cobros = Ranura("aplicqz.cfg", 2422, 3);
  EXPECT_EQ(TextoEn(cobros, 29, 50), "PKCS#7_DETACHED");
  EXPECT_EQ(TextoEn(cobros, 2287, 35), "QLX-COBROS");

  // Relations.
  ASSERT_EQ(Lee("aplicgroupuserqz.cfg").size(), 3u * 2255);
  const std::string rel = Ranura("aplicgroupuserqz.cfg", 2254, 0);
  EXPECT_EQ(TextoEn(rel, 0, 25), "ANA");
  EXPECT_EQ(TextoEn(rel, 25, 25), "G1");
  EXPECT_EQ(TextoEn(rel, 50, 25), "PAGOS");
  EXPECT_EQ(TextoEn(rel, 75, 1000), "VisorPagosNuevo.exe");
  EXPECT_EQ(TextoEn(rel, 1075, 1000), "900.00");
  EXPECT_EQ(EnteroEn(rel, 2075), 2);
  EXPECT_EQ(EnteroEn(rel, 2079), 0);
  EXPECT_EQ(EnteroEn(rel, 2083), 2);
  EXPECT_EQ(TextoEn(rel, 2087, 25), "BOB");
  // The 142 bytes from 2112 to the end of the record at 2254 have no source in the old layout and
  // must be zeros rather than leftovers from memory.
  EXPECT_EQ(rel.substr(2112, 142), std::string(142, '\0'));

  // Conditions, edited where they stand.
  const std::string condiciones = Lee("condicqz.cfg");
  // There are still five slots: a removed condition keeps its place and has its status changed to
  // 'B', unlike the users file, where a deleted record disappears.
  ASSERT_EQ(condiciones.size(), 5u * 284);
  // Users and status expected in each slot, in file order. The second slot keeps its old "ANA,BOB"
  // spelling because it was removed and not rewritten.
  const std::vector<std::pair<std::string, char>> esperadas = {
      {"ANA, BOB", 'A'}, {"ANA,BOB", 'B'}, {"ANA", 'A'}, {"ANA, BOB", 'A'}, {"ANA", 'B'}};
  for (std::size_t i = 0; i < esperadas.size(); ++i) {
    // For the last slot, i = 4, the list of users is read at 1161 and the status at 1419, the
    // final byte of the 1420 in the file.
    EXPECT_EQ(TextoEn(condiciones, i * 284 + 25, 250), esperadas[i].first) << i;
    EXPECT_EQ(condiciones[i * 284 + 283], esperadas[i].second) << i;
  }

  // The migrated profiles read as current from now on.
  const Resultado segunda = Ejecuta();
  // The `.vsant` copies from the first run are still in the directory and do not stop this one:
  // with current profiles the program ends before it reaches the rename step that objects to them.
  EXPECT_EQ(segunda.codigo, 0);
  EXPECT_EQ(segunda.salida, "El fichero \"" + P("config.cfg") + "\" no requiere actualizacion.\n"
                            "El fichero \"" + P("cnx.cfg") + "\" no requiere actualizacion.\n"
                            "Los perfiles encontrados son de la version actual: 6.0.0.\n");
}

// Covers the two 5.1.x application layouts with the same records. They differ in record size,
// which decides the version reported, and unlike the oldest layout they carry the transfer code,
// the XAdES mode and the template inside the application record.
TEST_F(ActualizaPerfiles, Migrates510And511LayoutsWithTheirXadesModesAndTemplates) {
  for (const std::size_t registro : {kAplicacion510, kAplicacionError510}) {
    SCOPED_TRACE(registro);
    // The previous pass left migrated files and `.vsant` copies behind, so the second layout needs
    // an installation of its own.
    Nueva();
    ConfiguracionActual();
    // The users file has the same layout as in the oldest version, so it cannot tell the versions
    // apart.
    Fichero("userqz.cfg", UsuarioAntiguo("ANA", 0, "CN=Ana"));
    // The first transfer code begins with the status byte of the oldest
    // layout: the oldest reader finds a record in it, but not whole records.
    Fichero("aplicqz.cfg",
            AplicacionAntigua({.nombre = "P1", .sentido = 3, .codigo = "ALX-P1"}, registro) +
                AplicacionAntigua({.nombre = "XF1", .sentido = 8, .codigo = "QLX-XF1",
                                   .modoXades = "Detached interna explícita",
                                   .plantilla = "C:\\pol\\detached-EPES-AGE.xml"},
                                  registro) +
                AplicacionAntigua({.nombre = "XF2", .sentido = 8, .modoXades = "Enveloping implícita",
                                   .plantilla = "/pol/otra.xml"},
                                  registro) +
                AplicacionAntigua({.nombre = "XV1", .sentido = 6, .modoXades = "Enveloped",
                                   .plantilla = "/pol/plt-firma-AGE-v1-8.xml"},
                                  registro) +
                AplicacionAntigua({.nombre = "XV2", .sentido = 6, .modoXades = "Desconocido"}, registro));
    Fichero("aplicgroupuserqz.cfg",
            RelacionAntigua({.usuario = "ANA", .aplicacion = "XF1", .visor = "VisorAgenciasViejo.exe", .nivel = 3,
                             .habilitacion = 1, .siguiente = "JEFE"},
                            kRelacion510));
    // P1 is created without coordination, so this condition must be removed and reported.
    Fichero("condicqz.cfg", CondicionCruda("P1", "ANA", 1));

    const Resultado r = Ejecuta();
    EXPECT_EQ(r.codigo, 0) << r.salida;
    const std::string version = registro == kAplicacion510 ? "5.1.1" : "5.1.0";
    // The wording here differs slightly from the oldest migration: there is no space after the
    // application name and no tab before "Eliminando". The search stops at XF2, so the lines after
    // it are not checked by this test.
    EXPECT_NE(r.salida.find("Se van a migrar 1 usuarios...\n\tLocal \"ANA\"\n"
                            "Los perfiles encontrados son de la version " + version + ".\n"
                            "Se van a migrar 5 aplicaciones...\n"
                            "\tFirma \"P1\"\n"
                            "\tSe van a migrar 0 relaciones aplicacion-grupo-usuario...\n"
                            "Eliminando condiciones mancomunadas asociadas a aplicación no mancomunada...\n"
                            "\t\tP1 - ANA - 1 - 0\n"
                            "\tFirma \"XF1\"\n"
                            "\tSe van a migrar 1 relaciones aplicacion-grupo-usuario...\n"
                            "\t\tXF1 -  - ANA\n"
                            "\tFirma \"XF2\"\n"),
              std::string::npos)
        << r.salida;

    struct Esperada {
      std::string nombre, modo, plantilla;
      int sentido;
    };
    // A known template moves to its successor in the same directory, also with backslashes (XF1),
    // and an unknown one is cleared (XF2). An unknown mode leaves the format empty, but the
    // application is still migrated (XV2).
    const std::vector<Esperada> esperadas = {
        {"P1", "PKCS#7_DETACHED", "", 3},
        {"XF1", "XADES_DETACHED_INTERNA_EXPLICITA", "C:\\pol\\pln-di-i-EPES-AGE-v1.9.xml", 3},
        {"XF2", "XADES_ENVELOPING_IMPLICITA", "", 3},
        {"XV1", "XADES_ENVELOPED", "/pol/plt-firma-AGE-v1-9.xml", 4},
        {"XV2", "", "", 4},
    };
    ASSERT_EQ(Lee("aplicqz.cfg").size(), esperadas.size() * 2423);
    for (std::size_t i = 0; i < esperadas.size(); ++i) {
      const std::string a = Ranura("aplicqz.cfg", 2422, i);
      EXPECT_EQ(TextoEn(a, 0, 25), esperadas[i].nombre);
      EXPECT_EQ(EnteroEn(a, 25), esperadas[i].sentido) << i;
      EXPECT_EQ(TextoEn(a, 29, 50), esperadas[i].modo) << i;
      EXPECT_EQ(TextoEn(a, 1395, 260), esperadas[i].plantilla) << i;
    }
    // No link file was written for this installation, so these codes can come only from the old
    // application record itself.
    EXPECT_EQ(TextoEn(Ranura("aplicqz.cfg", 2422, 0), 2287, 35), "ALX-P1");
    EXPECT_EQ(TextoEn(Ranura("aplicqz.cfg", 2422, 1), 2287, 35), "QLX-XF1");
    const std::string rel = Ranura("aplicgroupuserqz.cfg", 2254, 0);
    EXPECT_EQ(TextoEn(rel, 75, 1000), "VisorAgenciasNuevo.exe");
    EXPECT_EQ(EnteroEn(rel, 2075), 3);
    EXPECT_EQ(EnteroEn(rel, 2083), 1);
    EXPECT_EQ(TextoEn(rel, 2087, 25), "JEFE");
    // Zeros in the fields that the old layout lacks, followed by the status byte of a live
    // relation.
    EXPECT_EQ(rel.substr(2112), std::string(142, '\0') + "A");
  }
}

// A run that has to rewrite the configuration does so and then stops before touching the profiles;
// a second run, once the copies are out of the way, completes the work.
TEST_F(ActualizaPerfiles, OldConfigurationIsRewrittenUnderTheCurrentKeyAndThenTheProfilesFollow) {
  const std::string anterior = qz::configuracion::ClaveAnterior();
  // Only the password is protected, with the previous key, and there is no "ctrl" line. In
  // "cnx.cfg" both the address and the password are protected.
  const std::string config =
      "primeraFirmaAutomatica=si\npuertoServQZ=8300\ndirEnvioQuillex=/envio\nnotificarFicherosDisponibles=si\n"
      "puestosFirmantes(SMTP/Outlook)=SMTP\nservidorSMTP=smtp.empresa.test\nemailFrom=qz@empresa.test\n"
      "usuarioAutenticacion=qz\npasswordAutenticacion=" + qz::configuracion::Protege("secreto", anterior) + "\n";
  const std::string cnx = "ipDNSServidorPerfiles=" + qz::configuracion::Protege("10.0.0.1", anterior) +
                          "\npasswordUsuarioServidorPerfiles=" + qz::configuracion::Protege("clave", anterior) + "\n";
  Fichero("config.cfg", config);
  Fichero("cnx.cfg", cnx);
  PerfilesAnteriores();
  const auto perfiles = Contenido();

  const Resultado r = Ejecuta();
  // The copies of the configuration files stop the profile step; profiles
  // are left for the next run.
  EXPECT_EQ(r.codigo, -1);
  // The last line comes from the check made before any profile is renamed: it finds the two
  // configuration copies just created in the same directory. It ends without a line break, and the
  // comparison is exact.
  EXPECT_EQ(r.salida, "El fichero \"" + P("config.cfg") + "\" se ha renombrado a \"" + P("config.cfg.vsant") + "\".\n"
                      "Se ha actualizado el fichero \"" + P("config.cfg") + "\".\n"
                      "El fichero \"" + P("cnx.cfg") + "\" se ha renombrado a \"" + P("cnx.cfg.vsant") + "\".\n"
                      "Se ha actualizado el fichero \"" + P("cnx.cfg") + "\".\n"
                      "Renombrando ficheros...\n"
                      "En el directorio de los perfiles, \"" + Instalacion().Perfiles() +
                      "\", hay ficheros con extension '.vsant', por favor, quitelos y vuelva a ejecutar el prorama.");
  // The copies must be the original text to the last byte, since they are the only place where the
  // old contents remain.
  EXPECT_EQ(Lee("config.cfg.vsant"), config);
  EXPECT_EQ(Lee("cnx.cfg.vsant"), cnx);
  for (const char* f : {"userqz.cfg", "aplicqz.cfg", "aplicgroupuserqz.cfg", "aplicquillex.cfg", "condicqz.cfg"})
    EXPECT_TRUE(Lee(f) == perfiles.at(f)) << f;

  CParametrosConfiguracion leida;
  // Reading the files back with the product's class shows that the secrets were decrypted with the
  // previous key and protected again with the current one. Text carried over unchanged would not
  // come back as "secreto".
  ASSERT_EQ(leida.LeeConfiguracionQZ(false), 1) << leida.m_sMensaje;
  EXPECT_TRUE(leida.m_bCtrlValido);
  EXPECT_EQ(leida.m_sPasswordAutenticacion, "secreto");
  EXPECT_EQ(leida.m_sDirEnvioQuillex, "/envio");
  EXPECT_EQ(leida.m_sServidorSMTP, "smtp.empresa.test");
  ASSERT_EQ(leida.LeeConfiguracionConexQZ(false), 1) << leida.m_sMensaje;
  EXPECT_EQ(leida.m_sIpServidorPerfiles, "10.0.0.1");
  EXPECT_EQ(leida.m_sPasswordServidorPerfiles, "clave");
  // The leading line break requires "ctrl" to start a line of its own. The old file had no such
  // line, so the rewrite must have added it.
  EXPECT_NE(Lee("config.cfg").find("\nctrl="), std::string::npos);

  // Once the copies are taken away, the configuration reads as current and
  // the profiles migrate.
  std::remove(P("config.cfg.vsant").c_str());
  // Both copies have to go, because a single `.vsant` file in the directory is enough to stop the
  // profile step.
  std::remove(P("cnx.cfg.vsant").c_str());
  const Resultado segunda = Ejecuta();
  EXPECT_EQ(segunda.codigo, 0) << segunda.salida;
  // rfind with position 0 can match only at the very start, so this checks a prefix: the result is
  // 0 when the output begins with the text and npos otherwise.
  EXPECT_EQ(segunda.salida.rfind("El fichero \"" + P("config.cfg") + "\" no requiere actualizacion.\n"
                                 "El fichero \"" + P("cnx.cfg") + "\" no requiere actualizacion.\n"
                                 "Renombrando ficheros...\n", 0),
            0u)
      << segunda.salida;
  EXPECT_NE(segunda.salida.find("version anterior a 5.1.0"), std::string::npos);
}

// Mail settings kept in "email.cfg" become a "config.cfg". The profiles are already current, so
// this run has nothing else to migrate.
TEST_F(ActualizaPerfiles, AnInstallationWithOnlyEmailCfgGetsItsConfigCfg) {
  {
    CParametrosMail correo;
    correo.m_iPrimeraFirmaAutomatica = 1;
    correo.m_iPuestosFirmantesCorreo = 1;
    correo.m_iCorreoSmtp = 1;
    correo.m_sServidorSMTP = "smtp.empresa.test";
    correo.m_sEmailFrom = "qz@empresa.test";
    correo.m_sUsuarioAutenticacion = "qz";
    correo.m_sPasswordAutenticacion = "secreto";
    ASSERT_EQ(correo.GrabaConfiguracionMailQZ(), 1);
  }
  const std::string email = Lee("email.cfg");
  CPerfilesQZ perfiles;
  // Inserted through the product's own store, so the files come out in the current layout.
  const t_Usuario u = Usuario("ANA", 0);
  const t_Aplicacion a = Aplicacion("PAGOS", 3);
  ASSERT_EQ(perfiles.InsertarUsuario(&u, true), 1);
  ASSERT_EQ(perfiles.InsertarAplicacion(&a, true), 1);

  const Resultado r = Ejecuta();
  EXPECT_EQ(r.codigo, 0) << r.salida;
  // The copy takes the name of the file that replaces it, "config.cfg.vsant" and not
  // "email.cfg.vsant". That copy does not stop the run as it does when old profiles wait to be
  // migrated, because current profiles need no renaming.
  EXPECT_NE(r.salida.find("El fichero \"" + P("email.cfg") + "\" se ha renombrado a \"" + P("config.cfg.vsant") +
                          "\".\nSe ha actualizado el fichero \"" + P("config.cfg") + "\".\n"),
            std::string::npos)
      << r.salida;
  // No cnx.cfg at all: nothing to keep, and the run goes on.
  EXPECT_NE(r.salida.find("No se ha podido renombrar el fichero \"" + P("cnx.cfg") + "\". Causa: "), std::string::npos);
  EXPECT_NE(r.salida.find("Los perfiles encontrados son de la version actual: 6.0.0.\n"), std::string::npos);
  EXPECT_EQ(Lee("config.cfg.vsant"), email);
  EXPECT_FALSE(qz::ficheros::Existe(P("email.cfg")));
  CParametrosConfiguracion leida;
  ASSERT_EQ(leida.LeeConfiguracionQZ(false), 1) << leida.m_sMensaje;
  // The password must survive the move from one file to the other, readable through the class that
  // now owns it.
  EXPECT_EQ(leida.m_sPasswordAutenticacion, "secreto");
  EXPECT_EQ(leida.m_iCorreoSmtp, 1);
}

// Each case takes profiles that would migrate and adds one obstacle. The program must return -1,
// say why, and leave the directory as it found it.
TEST_F(ActualizaPerfiles, AFailedRunLeavesEveryFileAsItWas) {
  struct Caso {
    const char* nombre;
    std::function<void(ActualizaPerfiles&)> prepara;
    std::string mensaje;
  };
  // The cases stop the run at different points. Without the relations file, the users and
  // applications have already been renamed, going by the order of the steps, and those renames
  // must be undone. A scratch directory that contains another directory is refused, although one
  // with a loose file left by an interrupted run is accepted and cleared.
  const std::vector<Caso> casos = {
      {"unknown layout", [](ActualizaPerfiles& t) { t.Fichero("aplicqz.cfg", std::string(5000, 'x')); },
       "Los perfiles encontrados no son de ninguna version conocida.\nNo se ha modificado ningún fichero de "
       "perfiles.\n"},
      {"scratch directory taken by a file",
       [](ActualizaPerfiles& t) { t.Fichero("ActualizaPerfiles.tmp", "de otro"); },
       "No se ha podido crear el directorio temporal \""},
      {"scratch directory holding a directory",
       [](ActualizaPerfiles& t) { t.Fichero("ActualizaPerfiles.tmp/dentro/fichero", "de otro"); },
       "No se ha podido crear el directorio temporal \""},
      {"copies already present", [](ActualizaPerfiles& t) { t.Fichero("aplicqz.cfg.vsant", "anterior"); },
       "hay ficheros con extension '.vsant', por favor, quitelos y vuelva a ejecutar el prorama."},
      {"no relations file", [](ActualizaPerfiles& t) { std::remove(t.P("aplicgroupuserqz.cfg").c_str()); },
       "No se ha podido renombrar el fichero \"" },
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    std::map<std::string, std::string> antes;
    const Resultado r = EjecutaSobreAnteriores(c.prepara, antes);
    EXPECT_EQ(r.codigo, -1);
    EXPECT_NE(r.salida.find(c.mensaje), std::string::npos) << r.salida;
    // The snapshot includes the obstacle itself, so an empty list means that the planted file is
    // intact, the renames are undone, and no new copy or scratch directory is left behind.
    EXPECT_EQ(Cambiados(antes, Contenido()), std::vector<std::string>{});
  }
}

// A file whose length is not a whole number of slots is still recognised and migrated: the tail is
// ignored with a warning and the exit code remains 0.
TEST_F(ActualizaPerfiles, AFileEndingInAPartialSlotMigratesItsWholeSlots) {
  struct Caso {
    const char* nombre;
    std::function<void(ActualizaPerfiles&)> prepara;
    const char* fichero;  // the one that ends in a partial slot
    int resto;            // its bytes that are no whole slot
    const char* version;
    // Whole slots expected in each new file; the partial one is not counted.
    std::size_t usuarios, aplicaciones, relaciones;
  };
  // Applications of a 5.1.x layout whose transfer codes do not begin with
  // the oldest layout's status byte.
  auto aplicaciones = [](std::size_t registro, int n) {
    std::string r;
    for (int i = 0; i < n; ++i)
      r += AplicacionAntigua({.nombre = "AP" + std::to_string(i), .sentido = 3, .codigo = "QLX-" + std::to_string(i)},
                             registro);
    return r;
  };
  // Each `resto` follows from the cut. The oldest applications file is reduced to 2 * 1394 - 100 =
  // 2688 bytes, which is one slot of 1394 and 1294 bytes over, so PAGOS is migrated and COBROS is
  // lost.
  const std::vector<Caso> casos = {
      {"5.1.1 applications: seven slots and 900 bytes",
       [&](ActualizaPerfiles& t) {
         // Eight applications are built and the text is cut at 7 * 1719 + 900 = 12933 bytes,
         // inside the eighth. The relations file is replaced as well, because 5.1.x has its own
         // relation layout.
         t.Fichero("aplicqz.cfg", aplicaciones(kAplicacion510, 8).substr(0, 7 * 1719 + 900));
         t.Fichero("aplicgroupuserqz.cfg", RelacionAntigua({.usuario = "ANA", .aplicacion = "AP0"}, kRelacion510));
       },
       "aplicqz.cfg", 900, "5.1.1", 2, 7, 1},
      {"5.1.0 users: two slots and 500 bytes",
       [&](ActualizaPerfiles& t) {
         // EVA is appended after the two whole users and cut at 500 bytes, so she must not appear
         // among the migrated ones.
         t.Fichero("userqz.cfg", t.Lee("userqz.cfg") + UsuarioAntiguo("EVA", 0, "CN=Eva").substr(0, 500));
         t.Fichero("aplicqz.cfg", aplicaciones(kAplicacionError510, 2));
         t.Fichero("aplicgroupuserqz.cfg", RelacionAntigua({.usuario = "ANA", .aplicacion = "AP1"}, kRelacion510));
       },
       "userqz.cfg", 500, "5.1.0", 2, 2, 1},
      {"oldest applications cut short",
       [](ActualizaPerfiles& t) { t.Fichero("aplicqz.cfg", t.Lee("aplicqz.cfg").substr(0, 2 * 1394 - 100)); },
       "aplicqz.cfg", 1294, "anterior a 5.1.0", 2, 1, 1},
      {"oldest relations cut short",
       [](ActualizaPerfiles& t) {
         // The relation of ANA and PAGOS stays whole, and 2000 bytes of a second one follow it.
         t.Fichero("aplicgroupuserqz.cfg", t.Lee("aplicgroupuserqz.cfg") +
                                               RelacionAntigua({.usuario = "BOB", .aplicacion = "PAGOS"},
                                                               kRelacionAntigua)
                                                   .substr(0, 2000));
       },
       "aplicgroupuserqz.cfg", 2000, "anterior a 5.1.0", 2, 2, 1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    std::map<std::string, std::string> antes;
    const Resultado r = EjecutaSobreAnteriores(c.prepara, antes);
    EXPECT_EQ(r.codigo, 0) << r.salida;
    // The warning names the `.vsant` copy because the file has already been renamed by the time it
    // is read.
    const std::string copia = P(std::string(c.fichero) + ".vsant");
    const std::string aviso = "El fichero \"" + copia + "\" termina con un registro incompleto: se ignoran sus " +
                              "últimos " + std::to_string(c.resto) + " bytes.\n";
    EXPECT_NE(r.salida.find(aviso), std::string::npos) << r.salida;
    // The first and the last occurrence coincide, so the warning was printed once, even if the
    // file is read more than once while the version is being worked out.
    EXPECT_EQ(r.salida.find("termina con un registro incompleto"), r.salida.rfind("termina con un registro incompleto"))
        << "one line only";
    EXPECT_NE(r.salida.find("Los perfiles encontrados son de la version " + std::string(c.version) + ".\n"),
              std::string::npos)
        << r.salida;
    // The whole slots are migrated; the copy keeps the partial one too.
    EXPECT_EQ(Lee("userqz.cfg").size(), c.usuarios * 2961);
    EXPECT_EQ(Lee("aplicqz.cfg").size(), c.aplicaciones * 2423);
    EXPECT_EQ(Lee("aplicgroupuserqz.cfg").size(), c.relaciones * 2255);
    // The ignored bytes are not lost: the copy still equals the original, tail included.
    EXPECT_TRUE(Lee(std::string(c.fichero) + ".vsant") == antes.at(c.fichero));
  }
}

// Profiles that could be migrated are in place, so a run that ignored its arguments would change
// them and be noticed.
TEST_F(ActualizaPerfiles, HelpAndWrongArgumentsChangeNothing) {
  const std::string ayuda =
      "Migra los perfiles de Quillex/QZ desde cualquier version a la actual.\nModo de uso:\n\tActualizaPerfiles";
  PerfilesAnteriores();
  const auto antes = Contenido();
  // "-h" is accepted only as the single argument; given twice it counts as an error. Wrong
  // arguments also end with code 0, so a caller can recognise them only by the text.
  const struct {
    std::vector<std::string> argumentos;
    std::string salida;
  } casos[] = {
      {{"-h"}, ayuda},
      {{"-x"}, "Parametros incorrectos!\n" + ayuda},
      {{"-h", "-h"}, "Parametros incorrectos!\n" + ayuda},
  };
  for (const auto& c : casos) {
    const Resultado r = Ejecuta(c.argumentos);
    EXPECT_EQ(r.codigo, 0);
    EXPECT_EQ(r.salida, c.salida);
  }
  EXPECT_EQ(Cambiados(antes, Contenido()), std::vector<std::string>{});
}

// Calls the conversion functions directly, without an installation or a run of the program.
TEST(ConversionPerfiles, XadesTemplatesOf51xMoveToTheirSuccessorsInTheSameDirectory) {
  // Each template has a successor for one value of `sentido` only: the detached one for 8 and the
  // "plt-firma" one for 6. Crossed pairs and unknown names give an empty text. The directory ends
  // at the last separator of either kind, so "C:\QZ\XAdES/sub\" is kept whole, and a bare file
  // name stays bare.
  const struct {
    int sentido;
    const char* antes;
    const char* despues;
  } casos[] = {
      {8, "/opt/qz/XAdES/detached-EPES-AGE.xml", "/opt/qz/XAdES/pln-di-i-EPES-AGE-v1.9.xml"},
      {8, "C:\\QZ\\XAdES/sub\\detached-EPES-AGE.xml", "C:\\QZ\\XAdES/sub\\pln-di-i-EPES-AGE-v1.9.xml"},
      {8, "detached-EPES-AGE.xml", "pln-di-i-EPES-AGE-v1.9.xml"},
      {8, "/pol/plt-firma-AGE-v1-8.xml", ""},
      {6, "/pol/plt-firma-AGE-v1-8.xml", "/pol/plt-firma-AGE-v1-9.xml"},
      {6, "/pol/detached-EPES-AGE.xml", ""},
      {6, "/pol/otra.xml", ""},
  };
  for (const auto& c : casos)
    EXPECT_EQ(qz::actualiza::PlantillaXades510(c.sentido, c.antes), c.despues) << c.sentido << " " << c.antes;

  EXPECT_EQ(qz::actualiza::ModoXades("Detached interna implícita"), "XADES_DETACHED_INTERNA_IMPLICITA");
  EXPECT_EQ(qz::actualiza::ModoXades("Detached externa"), "XADES_DETACHED_EXTERNA");
  EXPECT_EQ(qz::actualiza::ModoXades("Enveloping explícita"), "XADES_ENVELOPING_EXPLICITA");
  // The match is case-sensitive: "Enveloped" is converted in the 5.1.x test above, while the
  // lower-case spelling counts as unknown and gives an empty format.
  EXPECT_EQ(qz::actualiza::ModoXades("enveloped"), "");
}

}  // namespace
