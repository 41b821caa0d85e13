// Profile-store operations: result codes, cascades, matching helpers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/profiles/PerfilesQZ.h"
#include "core/profiles/ValoresDN.h"
#include "platform/ficheros.h"
#include "tests/core/profiles/perfiles_prueba.h"
#include "tests/support/instalacion.h"
#include "tests/support/mensajes_prueba.h"

using namespace qz::prueba;

namespace {

using V = std::vector<std::string>;

// A small profile set: a joint-signature application NOM with a group, two
// users in it and a condition; a plain application PAG where ANA also signs.
struct Perfiles {
  // Members are built in the order they are declared, so the installation is in place before the
  // store object and outlives it. Keep this one first.
  InstalacionTemporal inst;
  CPerfilesQZ p;

  // The checks here are EXPECT, not ASSERT: a fatal assertion returns from the function it is in,
  // which a constructor does not allow. A failed insert is recorded and the test carries on with
  // an incomplete profile set.
  Perfiles() {
    // ANA and ANAB share their first letters so that a match by prefix would show up in the rename
    // and delete tests. EVA has the other user type and gets no relation below, which is what lets
    // her type change later.
    for (const t_Usuario& u : {Usuario("ANA", 0, "CN=Ana Gil, O=Empresa, C=ES", "11"), Usuario("ANAB", 0),
                               Usuario("LUIS", 0), Usuario("EVA", 1)}) {
      EXPECT_EQ(p.InsertarUsuario(&u, true), 1);
    }
    const t_Aplicacion nom = Aplicacion("NOM", 3, "XADES_ENVELOPED", "VisorTransferenciasSepa.exe", 2);
    const t_Aplicacion pag = Aplicacion("PAG", 3, "PKCS#7_DETACHED", "VisorPagosDomiciliados.exe", 1);
    EXPECT_EQ(p.InsertarAplicacion(&nom, true), 1);
    EXPECT_EQ(p.InsertarAplicacion(&pag, true), 1);
    const t_RelGrupoAplicacion g = Grupo("G1", "NOM");
    EXPECT_EQ(p.InsertarRelGrupoAplicacion(&g, true), 1);
    // Tests compare whole lists of relations in file order, so the order of these inserts is part
    // of what they expect. ANAB and ANA/PAG have no group, which gives each test relations of both
    // kinds.
    for (const t_RelUsuarioGrupoAplicacion& r :
         {Relacion("ANA", "G1", "NOM", "VisorTransferenciasSepaNominas.exe"), Relacion("LUIS", "G1", "NOM"),
          Relacion("ANAB", "", "NOM", "<Ninguno>"), Relacion("ANA", "", "PAG")}) {
      EXPECT_EQ(p.InsertarRelUsuarioGrupoAplicacion(&r, true), 1);
    }
    // The second condition names ANA alone, so taking her out leaves it empty, while the first
    // still has signers. PAG's condition names her too, but in an application that is not joint.
    for (const t_Condicion& c : {Condicion("NOM", "ANA, ANAB, LUIS", 2), Condicion("NOM", "ANA", 1, 500),
                                 Condicion("PAG", "ANA, LUIS", 1)}) {
      EXPECT_EQ(p.InsertarCondicion(&c), 1);
    }
  }

  // Meant for a user and application joined by exactly one relation. If none is found the test
  // fails here, and an empty record is returned so that the caller's next checks do not read past
  // the end of an empty vector.
  t_RelUsuarioGrupoAplicacion Rel(const std::string& usuario, const std::string& aplicacion) {
    const auto r = Relaciones(p, usuario, aplicacion);
    EXPECT_EQ(r.size(), 1u) << usuario << "/" << aplicacion;
    return r.empty() ? t_RelUsuarioGrupoAplicacion{} : r[0];
  }
};

// Turns relations into "user/group/application" in the order given, neither sorted nor merged. A
// relation without group keeps both slashes: "ANAB//NOM".
std::vector<std::string> Claves(const std::vector<t_RelUsuarioGrupoAplicacion>& rels) {
  V r;
  for (const auto& x : rels)
    r.push_back(std::string(Texto(x.szUsuario)) + "/" + std::string(Texto(x.szGrupo)) + "/" +
                std::string(Texto(x.szAplicacion)));
  return r;
}

}  // namespace

TEST(OperacionesPerfiles, InsertResultCodes) {
  InstalacionTemporal inst;
  CPerfilesQZ p;
  const t_Usuario ana = Usuario("ANA", 0);
  const t_Aplicacion app = Aplicacion("APP", 3);
  ASSERT_EQ(p.InsertarUsuario(&ana, false), 1);
  ASSERT_EQ(p.InsertarAplicacion(&app, false), 1);
  const t_RelGrupoAplicacion g = Grupo("G", "APP");
  ASSERT_EQ(p.InsertarRelGrupoAplicacion(&g, false), 1);

  {
    GuionMensajes guion;
    guion.Espera("Ya existe otro usuario con el nombre \"ANA\", el usuario no se ha creado. Por favor, introduzca "
                 "otro nombre.");
    // Same alias but type 1 instead of 0: the alias alone makes the insert a duplicate.
    const t_Usuario otraAna = Usuario("ANA", 1);
    EXPECT_EQ(p.InsertarUsuario(&otraAna, true), -4);
    EXPECT_EQ(guion.Recibidos()[0].tipo, qz::TipoMensaje::Aviso);
  }
  EXPECT_EQ(p.InsertarAplicacion(&app, true), -5) << "no message: the caller shows its own";
  {
    GuionMensajes guion;
    guion.Espera("Ya existe otro grupo con el nombre \"G\" en la aplicacion \"APP\", el grupo no se ha creado.");
    EXPECT_EQ(p.InsertarRelGrupoAplicacion(&g, true), -7);
  }
  // The group limits: -8 only when both apply and the minimum exceeds the
  // maximum, and the group is written all the same.
  const struct {
    const char* grupo;
    // The first two say whether the minimum and the maximum apply. L1 has both with 3 over 2 and
    // gives -8; L2 and L3 hold the same 3 and 2 with one of them switched off and give 1; L4 shows
    // that equal limits are accepted.
    int usarMin, usarMax, minimo, maximo, resultado;
  } kLimites[] = {
      {"L1", 1, 1, 3, 2, -8}, {"L2", 1, 0, 3, 2, 1}, {"L3", 0, 1, 3, 2, 1}, {"L4", 1, 1, 2, 2, 1}, {"L5", 1, 1, 1, 2, 1},
  };
  for (const auto& c : kLimites) {
    const t_RelGrupoAplicacion l = Grupo(c.grupo, "APP", c.usarMin, c.usarMax, c.minimo, c.maximo);
    EXPECT_EQ(p.InsertarRelGrupoAplicacion(&l, true), c.resultado) << c.grupo;
    t_RelGrupoAplicacion leido;
    EXPECT_EQ(p.LeerGrupo(c.grupo, "APP", &leido), 1) << c.grupo;
  }
  // No duplicate check for relations and conditions.
  const t_RelUsuarioGrupoAplicacion r = Relacion("ANA", "", "APP");
  EXPECT_EQ(p.InsertarRelUsuarioGrupoAplicacion(&r, true), 1);
  EXPECT_EQ(p.InsertarRelUsuarioGrupoAplicacion(&r, true), 1);
  EXPECT_EQ(Relaciones(p, "ANA").size(), 2u);
}

TEST(OperacionesPerfiles, FilesThatCannotBeOpened) {
  InstalacionTemporal inst;
  // Every profile file is a directory: nothing can be opened or created.
  for (const char* f : {"userqz.cfg", "aplicqz.cfg", "aplicgroupqz.cfg", "aplicgroupuserqz.cfg", "condicqz.cfg",
                        "aplicquillex.cfg"})
    ASSERT_TRUE(qz::ficheros::CreaDirectorios(inst.Perfiles() + "/" + f));
  CPerfilesQZ p;
  t_Usuario filtro{};
  filtro.iTipo = 2;
  // Starts as a non-null pointer on purpose: a reader that failed without touching its output
  // would leave this address behind, and the check for null below would catch it. It points at a
  // local, so it must not reach free().
  t_Usuario* lista = reinterpret_cast<t_Usuario*>(&filtro);
  EXPECT_EQ(p.LeerUsuarios(&filtro, &lista), 0);
  EXPECT_EQ(lista, nullptr) << "no array is handed out";
  t_RelGrupoAplicacion* grupos = nullptr;
  EXPECT_EQ(p.LeerRelGrupoAplicacion(nullptr, &grupos), 0);
  t_Condicion* condiciones = nullptr;
  EXPECT_EQ(p.LeerCondicionesAplicacion("APP", &condiciones), 0);
  t_RelQuillexAplicacion q;
  EXPECT_EQ(p.LeerRelQuillexAplicacion("APP", &q), 0);

  {
    GuionMensajes guion;
    // The expected text stops at "Causa ", before the cause itself, so the test does not depend on
    // how the system words the error.
    guion.Espera("¡No se ha podido abrir/crear el fichero de perfiles! Causa ");
    const t_Usuario u = Usuario("ANA", 0);
    EXPECT_EQ(p.InsertarUsuario(&u, false), -3);
    EXPECT_EQ(guion.Recibidos()[0].tipo, qz::TipoMensaje::Stop);
  }
  const t_Aplicacion a = Aplicacion("APP", 3);
  EXPECT_EQ(p.InsertarAplicacion(&a, false), -3);
  const t_RelGrupoAplicacion g = Grupo("G", "APP");
  EXPECT_EQ(p.InsertarRelGrupoAplicacion(&g, false), -3);
  // Relations have no duplicate check, yet their insert reports the file that cannot be opened
  // with the same -3.
  const t_RelUsuarioGrupoAplicacion r = Relacion("ANA", "", "APP");
  EXPECT_EQ(p.InsertarRelUsuarioGrupoAplicacion(&r, false), -3);
  const t_Condicion c = Condicion("APP", "ANA", 1);
  EXPECT_EQ(p.InsertarCondicion(&c), -3);
  // Changes and deletes do nothing, and show nothing.
  t_Aplicacion b = a;
  p.ModificarAplicacion(&a, &b);
  p.EliminarAplicacion(&a);
  t_Usuario v = Usuario("ANA", 0);
  p.ModificarUsuario(&v, &v);
  p.EliminarUsuario(&v);
  p.EliminarRelUsuarioGrupoAplicacion(&r);
}

TEST(OperacionesPerfiles, DeletingAUserDeletesItsRelationsAndTrimsJointConditions) {
  Perfiles f;
  GuionMensajes guion;
  guion.Espera("Eliminando la relación usuario-grupo-aplicación:\n \"ANA-G1-NOM\"...")
      .Espera("Eliminando la relación usuario-aplicación:\n \"ANA-PAG\"...");
  // ANA is stored with type 0 and the key says 2, yet she is found. Type 2 stands for either type,
  // as in the listing below, which returns LUIS (0) and EVA (1) together.
  const t_Usuario clave = Usuario("ANA", 2);
  f.p.EliminarUsuario(&clave);

  EXPECT_EQ(Alias(f.p, 2), (V{"ANAB", "LUIS", "EVA"}));
  EXPECT_EQ(Claves(Relaciones(f.p)), (V{"LUIS/G1/NOM", "ANAB//NOM"}));
  // NOM is a joint-signature application: ANA leaves its conditions, and the
  // condition that named only her goes. PAG (signers in order) is untouched.
  EXPECT_EQ(ListasCondiciones(f.p, "NOM"), (V{"ANAB, LUIS"}));
  EXPECT_EQ(ListasCondiciones(f.p, "PAG"), (V{"ANA, LUIS"}));
}

TEST(OperacionesPerfiles, RenamingAUserFollowsItIntoRelationsAndConditions) {
  Perfiles f;
  // The key is read from the store instead of built by hand, so it carries ANA's certificate as
  // stored. A key with another certificate would change nothing, as UserChangeKeyedByCertificate
  // shows.
  t_Usuario antes;
  ASSERT_EQ(f.p.LeerUsuario("ANA", &antes), 1);
  t_Usuario despues = antes;
  PonTexto(despues.szAlias, "ANA2");
  PonTexto(despues.szEmail, "ana2@empresa.test");
  f.p.ModificarUsuario(&antes, &despues);

  t_Usuario leido;
  ASSERT_EQ(f.p.LeerUsuario("ANA2", &leido), 1);
  EXPECT_EQ(Texto(leido.szEmail), "ana2@empresa.test");
  // The old alias must be gone: the change rewrites the record and does not add a second one
  // beside it.
  EXPECT_EQ(f.p.LeerUsuario("ANA", &leido), 0);
  // Same order as the fixture's inserts, with both of ANA's relations renamed, the one with a
  // group and the one without.
  EXPECT_EQ(Claves(Relaciones(f.p)), (V{"ANA2/G1/NOM", "LUIS/G1/NOM", "ANAB//NOM", "ANA2//PAG"}));
  EXPECT_EQ(Texto(f.Rel("ANA2", "NOM").szVisualizador), "VisorTransferenciasSepaNominas.exe");
  // Exact matches only: ANAB stays.
  EXPECT_EQ(ListasCondiciones(f.p, "NOM"), (V{"ANA2, ANAB, LUIS", "ANA2"}));
  // A rename reaches PAG's condition as well, unlike a deletion, which leaves the conditions of an
  // application that is not joint as they are.
  EXPECT_EQ(ListasCondiciones(f.p, "PAG"), (V{"ANA2, LUIS"}));
}

TEST(OperacionesPerfiles, TypeChangeOfARelatedUserIsRefusedTheRestIsWritten) {
  Perfiles f;
  t_Usuario antes;
  ASSERT_EQ(f.p.LeerUsuario("LUIS", &antes), 1);
  t_Usuario despues = antes;
  // Two changes in one call: the type, which LUIS's relation to NOM blocks, and the administrator
  // mark, which nothing blocks. The checks below tell one from the other.
  despues.iTipo = 1;
  despues.iAdministrador = 1;
  {
    GuionMensajes guion;
    guion.Espera("No se puede modificar el tipo de usuario mientras\nse encuentre relacionado con alguna aplicación.");
    f.p.ModificarUsuario(&antes, &despues);
  }
  // The unary plus makes a plain number out of the field. EXPECT_EQ then takes a temporary and not
  // a reference into the record, and a small integer type is printed as a number, not as a
  // character.
  EXPECT_EQ(+despues.iTipo, 0) << "the caller's record gets the old type back";
  t_Usuario leido;
  ASSERT_EQ(f.p.LeerUsuario("LUIS", &leido), 1);
  EXPECT_EQ(+leido.iTipo, 0);
  EXPECT_EQ(+leido.iAdministrador, 1);

  // EVA has no relations: her type changes.
  ASSERT_EQ(f.p.LeerUsuario("EVA", &antes), 1);
  despues = antes;
  despues.iTipo = 0;
  f.p.ModificarUsuario(&antes, &despues);
  ASSERT_EQ(f.p.LeerUsuario("EVA", &leido), 1);
  EXPECT_EQ(+leido.iTipo, 0);
}

// The key of a user change may name a certificate: then only the record
// holding that same certificate at the same position is changed.
TEST(OperacionesPerfiles, UserChangeKeyedByCertificate) {
  Perfiles f;
  t_Usuario antes;
  ASSERT_EQ(f.p.LeerUsuario("ANA", &antes), 1);
  t_Usuario despues = antes;
  PonTexto(despues.szEmail, "nuevo@empresa.test");
  t_Usuario otraClave = antes;
  // The stored serial is "11", so this key agrees with the record in everything but the
  // certificate. The call finds nothing to change and the old address stays.
  PonTexto(otraClave.Certificados[0].szNumeroSerie, "99");
  f.p.ModificarUsuario(&otraClave, &despues);
  t_Usuario leido;
  ASSERT_EQ(f.p.LeerUsuario("ANA", &leido), 1);
  EXPECT_EQ(Texto(leido.szEmail), "ANA@empresa.test");
  // The same new record with the true key goes through, which proves that the key, and not the new
  // contents, stopped the first call.
  f.p.ModificarUsuario(&antes, &despues);
  ASSERT_EQ(f.p.LeerUsuario("ANA", &leido), 1);
  EXPECT_EQ(Texto(leido.szEmail), "nuevo@empresa.test");
}

TEST(OperacionesPerfiles, RenamingAnApplicationCarriesGroupsRelationsAndConditions) {
  Perfiles f;
  t_Aplicacion antes;
  ASSERT_EQ(f.p.LeerAplicacion("NOM", &antes), 1);
  t_Aplicacion despues = antes;
  PonTexto(despues.szNombre, "NOMINA");
  f.p.ModificarAplicacion(&antes, &despues);

  t_Aplicacion leida;
  EXPECT_EQ(f.p.LeerAplicacion("NOM", &leida), 0);
  ASSERT_EQ(f.p.LeerAplicacion("NOMINA", &leida), 1);
  t_RelGrupoAplicacion g;
  EXPECT_EQ(f.p.LeerGrupo("G1", "NOMINA", &g), 1);
  // The application name changes in relations with and without a group, while ANA's relation to
  // PAG, which does not refer to NOM, is left alone.
  EXPECT_EQ(Claves(Relaciones(f.p)), (V{"ANA/G1/NOMINA", "LUIS/G1/NOMINA", "ANAB//NOMINA", "ANA//PAG"}));
  // Still a XAdES signing application: the XAdES fields stay.
  const t_RelUsuarioGrupoAplicacion luis = f.Rel("LUIS", "NOMINA");
  EXPECT_EQ(Texto(luis.szCiudadXades), "Madrid");
  EXPECT_EQ(Texto(luis.szImporteMaximo), "1500.00");
  EXPECT_EQ(+luis.iNivelFirma, 2);
  EXPECT_EQ(Texto(luis.szSiguienteFirmante), "JEFE");
  EXPECT_EQ(ListasCondiciones(f.p, "NOMINA"), (V{"ANA, ANAB, LUIS", "ANA"}));
  EXPECT_TRUE(ListasCondiciones(f.p, "NOM").empty());

  // Away from XAdES: the relations lose their XAdES fields.
  antes = leida;
  despues = leida;
  PonTexto(despues.szModoFirma, "PKCS#7_ATTACHED");
  PonTexto(despues.szVisualizador, "VisorEmbargos.exe");
  f.p.ModificarAplicacion(&antes, &despues);
  const t_RelUsuarioGrupoAplicacion sinXades = f.Rel("LUIS", "NOMINA");
  EXPECT_EQ(Texto(sinXades.szCiudadXades), "");
  EXPECT_EQ(Texto(sinXades.szCompromisoXades), "");
  // The maximum amount is not one of the XAdES fields, so it outlives the move to PKCS#7.
  EXPECT_EQ(Texto(sinXades.szImporteMaximo), "1500.00");
}

// Which viewer each user keeps when the application's viewer changes.
TEST(OperacionesPerfiles, UserViewersFollowTheApplicationsViewer) {
  const struct {
    // The application's new viewer, the viewer the user had before the change, and the one the
    // user must have after it.
    const char* deAplicacion;
    const char* delUsuario;
    const char* resultado;
  } kCasos[] = {
      {"VisorTransferenciasSepa.exe", "VisorTransferenciasSepaNominas.exe", "VisorTransferenciasSepaNominas.exe"},
      {"VisorTransferenciasSepa.exe", "VisorEmbargos.exe", "VisorTransferenciasSepa.exe"},
      {"VisorTransferenciasSepaNominas.exe", "VisorTransferenciasSepa.exe", "VisorTransferenciasSepa.exe"},
      {"java -jar XmlAbonos.jar", "java -jar XmlAbonosNominas.jar", "java -jar XmlAbonosNominas.jar"},
      {"java -jar XmlAbonos.jar", "VisorEmbargos.exe", "java -jar XmlAbonos.jar"},
      {"VisorEmbargos.exe", "<Ninguno>", "<Ninguno>"},
      {"VisorTransferenciasSepa.exe", "<Ninguno>", "<Ninguno>"},
      {"VisorSantander.exe", "VisorTransferenciasSepaNominas.exe", "VisorSantander.exe"},
  };
  // A user keeps a viewer that is the plain or "Nominas" partner of the application's new one, and
  // "<Ninguno>" stays in both rows that have it. Otherwise the new viewer is taken over: with
  // VisorTransferenciasSepa.exe in the application, SepaNominas stays but VisorEmbargos.exe is
  // replaced.
  for (const auto& c : kCasos) {
    InstalacionTemporal inst;
    CPerfilesQZ p;
    // This first viewer differs from the new one in every row, so each case is a real change of
    // viewer.
    const t_Aplicacion antes = Aplicacion("APP", 3, "PKCS#7_DETACHED", "VisorPagosDomiciliados.exe");
    ASSERT_EQ(p.InsertarAplicacion(&antes, true), 1);
    const t_RelUsuarioGrupoAplicacion r = Relacion("ANA", "", "APP", c.delUsuario);
    ASSERT_EQ(p.InsertarRelUsuarioGrupoAplicacion(&r, true), 1);
    t_Aplicacion despues = antes;
    PonTexto(despues.szVisualizador, c.deAplicacion);
    p.ModificarAplicacion(&antes, &despues);
    const auto rels = Relaciones(p, "ANA");
    ASSERT_EQ(rels.size(), 1u);
    EXPECT_EQ(Texto(rels[0].szVisualizador), c.resultado) << c.deAplicacion << " / " << c.delUsuario;
  }
}

TEST(OperacionesPerfiles, DirectionChangeOfAnApplicationWithUsersIsRefused) {
  Perfiles f;
  t_Aplicacion antes;
  ASSERT_EQ(f.p.LeerAplicacion("PAG", &antes), 1);
  t_Aplicacion despues = antes;
  // PAG has ANA as a user, so moving the direction from 3 to 4 is refused. The sending directory
  // and mode, the rejected directory, the XAdES template and the signers' coordination go back
  // with it; the data directory set last does not.
  despues.iSentido = 4;
  PonTexto(despues.szDirEnvio, "/otro/envio");
  despues.iModoEnvio = 3;
  PonTexto(despues.szDirRechazados, "/otro/rechazados");
  PonTexto(despues.szPlantillaXades, "/otra/plantilla");
  despues.iCoordinacionFirmantes = 2;
  PonTexto(despues.szDirDatos, "/otros/datos");
  {
    GuionMensajes guion;
    guion.Espera("No se puede modificar el sentido de la aplicación porque tiene usuarios asociados.");
    f.p.ModificarAplicacion(&antes, &despues);
  }
  t_Aplicacion leida;
  ASSERT_EQ(f.p.LeerAplicacion("PAG", &leida), 1);
  EXPECT_EQ(+leida.iSentido, 3);
  EXPECT_EQ(Texto(leida.szDirEnvio), "/envio/PAG");
  EXPECT_EQ(+leida.iModoEnvio, 0);
  EXPECT_EQ(Texto(leida.szDirRechazados), "");
  EXPECT_EQ(Texto(leida.szPlantillaXades), "");
  EXPECT_EQ(+leida.iCoordinacionFirmantes, 1);
  EXPECT_EQ(Texto(leida.szDirDatos), "/otros/datos") << "the rest of the change is written";
}

// The editors hand the transfer code back empty; it must survive every save.
TEST(OperacionesPerfiles, TheTransferCodeSurvivesAnApplicationChange) {
  InstalacionTemporal inst;
  CPerfilesQZ p;
  t_Aplicacion a = Aplicacion("APP", 3);
  PonTexto(a.szCodigoTransferencia, "PRES-APP");
  ASSERT_EQ(p.InsertarAplicacion(&a, true), 1);

  t_Aplicacion antes;
  ASSERT_EQ(p.LeerAplicacion("APP", &antes), 1);
  t_Aplicacion despues = antes;
  // Clears the whole field, as a record coming back from an editor would have it. The store has to
  // tell this empty code from a new one and keep what the file holds.
  std::memset(despues.szCodigoTransferencia, 0, sizeof despues.szCodigoTransferencia);
  PonTexto(despues.szDirDatos, "/datos/nuevos");
  p.ModificarAplicacion(&antes, &despues);
  std::string b = inst.Lee(inst.Perfiles() + "/aplicqz.cfg");
  // Read from the raw file, not through the store, so that a reader cannot hide a wrong write. The
  // file holds a single application, so the offsets count from the start of its record.
  EXPECT_EQ(TextoEn(b, 91, 260), "/datos/nuevos");
  // The field is 35 bytes wide: 8 for "PRES-APP" and 27 zeros. Comparing the full width also
  // catches stray bytes after the text.
  EXPECT_EQ(b.substr(2287, 35), std::string("PRES-APP") + std::string(27, '\0'));

  // A code of the caller's own is written.
  ASSERT_EQ(p.LeerAplicacion("APP", &antes), 1);
  despues = antes;
  PonTexto(despues.szCodigoTransferencia, "PRES-NUEVA");
  p.ModificarAplicacion(&antes, &despues);
  b = inst.Lee(inst.Perfiles() + "/aplicqz.cfg");
  EXPECT_EQ(TextoEn(b, 2287, 35), "PRES-NUEVA");
}

TEST(OperacionesPerfiles, DeletingAnApplicationDeletesEverythingThatRefersToIt) {
  Perfiles f;
  GuionMensajes guion;
  // One notice for each of NOM's three relations, then one for its group. Its two conditions are
  // deleted as well, but the script has no notice for them.
  guion.Espera("Eliminando la relación usuario-grupo-aplicación:\n \"ANA-G1-NOM\"...")
      .Espera("Eliminando la relación usuario-grupo-aplicación:\n \"LUIS-G1-NOM\"...")
      .Espera("Eliminando la relación usuario-aplicación:\n \"ANAB-NOM\"...")
      .Espera("Eliminando la relación grupo-aplicación:\n \"G1-NOM\"...");
  t_Aplicacion clave{};
  PonTexto(clave.szNombre, "NOM");
  // NOM is stored with direction 3, so a key with 11 finds it by name whatever its direction.
  clave.iSentido = 11;
  f.p.EliminarAplicacion(&clave);
  for (const auto& m : guion.Recibidos()) EXPECT_EQ(m.tipo, qz::TipoMensaje::Informacion);

  t_Aplicacion a;
  EXPECT_EQ(f.p.LeerAplicacion("NOM", &a), 0);
  EXPECT_EQ(Claves(Relaciones(f.p)), (V{"ANA//PAG"}));
  t_RelGrupoAplicacion* grupos = nullptr;
  EXPECT_EQ(f.p.LeerRelGrupoAplicacion(nullptr, &grupos), 0);
  // The count is 0 here, and free() accepts a null pointer, so this holds whether or not the
  // reader handed out an array.
  std::free(grupos);
  EXPECT_TRUE(ListasCondiciones(f.p, "NOM").empty());
  EXPECT_EQ(ListasCondiciones(f.p, "PAG"), (V{"ANA, LUIS"}));
}

TEST(OperacionesPerfiles, GroupChangesMoveTheirMembers) {
  Perfiles f;
  // Renaming the group renames it in its members' relations.
  const t_RelGrupoAplicacion antes = Grupo("G1", "NOM");
  // Changes the limits together with the name; the maximum of 2 read back below shows that the
  // whole group record was written, not just its name.
  const t_RelGrupoAplicacion despues = Grupo("G9", "NOM", 1, 1, 1, 2);
  f.p.ModificarRelGrupoAplicacion(&antes, &despues);
  t_RelGrupoAplicacion g;
  ASSERT_EQ(f.p.LeerGrupo("G9", "NOM", &g), 1);
  EXPECT_EQ(+g.iMaximo, 2);
  EXPECT_EQ(Claves(Relaciones(f.p)), (V{"ANA/G9/NOM", "LUIS/G9/NOM", "ANAB//NOM", "ANA//PAG"}));

  // Deleting it leaves its members in the application without group, every
  // other field as it was.
  const t_RelUsuarioGrupoAplicacion luisAntes = f.Rel("LUIS", "NOM");
  f.p.EliminarRelGrupoAplicacion(&despues);
  EXPECT_EQ(f.p.LeerGrupo("G9", "NOM", &g), 0);
  EXPECT_EQ(Claves(Relaciones(f.p)), (V{"ANA//NOM", "LUIS//NOM", "ANAB//NOM", "ANA//PAG"}));
  t_RelUsuarioGrupoAplicacion luisDespues = f.Rel("LUIS", "NOM");
  PonTexto(luisDespues.szGrupo, "G9");
  // Compares raw bytes, including whatever lies after the end of each text. The store must
  // therefore empty the group and leave the rest of the record exactly as it was.
  EXPECT_EQ(std::memcmp(&luisAntes, &luisDespues, sizeof luisAntes), 0);
}

TEST(OperacionesPerfiles, CopyingAnApplication) {
  Perfiles f;
  t_Aplicacion nom;
  ASSERT_EQ(f.p.LeerAplicacion("NOM", &nom), 1);
  t_Aplicacion cambiada = nom;
  // The name appears twice in the path and twice in the command below, so the copy shows that each
  // occurrence is replaced and not just the first.
  PonTexto(cambiada.szDirEnvio, "/envio/NOM/NOM-salida");
  PonTexto(cambiada.szProcesoPosterior, "tras NOM --app NOM");
  PonTexto(cambiada.szCertificadoCifrado, "/certs/nom.cer");
  f.p.ModificarAplicacion(&nom, &cambiada);

  // The new name comes first and the source second. The result is 1 when the copy was made, and 0
  // when the source does not exist, the new name is taken or a renamed path would not fit.
  EXPECT_EQ(f.p.AltaCopiaAplicacion("NUEVA", "NOM"), 1);
  t_Aplicacion copia;
  ASSERT_EQ(f.p.LeerAplicacion("NUEVA", &copia), 1);
  EXPECT_EQ(Texto(copia.szDirEnvio), "/envio/NUEVA/NUEVA-salida");
  EXPECT_EQ(Texto(copia.szProcesoPosterior), "tras NUEVA --app NUEVA");
  EXPECT_EQ(Texto(copia.szDirDatos), "/datos/NOM") << "only the sending directory and the command are renamed";
  EXPECT_EQ(Texto(copia.szCertificadoCifrado), "/certs/nom.cer");
  EXPECT_EQ(Claves(Relaciones(f.p, "", "NUEVA")), (V{"ANA/G1/NUEVA", "LUIS/G1/NUEVA", "ANAB//NUEVA"}));
  EXPECT_EQ(Texto(f.Rel("LUIS", "NUEVA").szCiudadXades), "Madrid") << "a XAdES source keeps them";
  t_RelGrupoAplicacion g;
  EXPECT_EQ(f.p.LeerGrupo("G1", "NUEVA", &g), 1);
  // Conditions are copied in their order and keep their user lists; the application name is what
  // changes.
  EXPECT_EQ(ListasCondiciones(f.p, "NUEVA"), (V{"ANA, ANAB, LUIS", "ANA"}));
  EXPECT_EQ(ListasCondiciones(f.p, "NOM").size(), 2u) << "the source keeps its own";

  // A PKCS#7 source: the copies of its relations lose the XAdES fields.
  EXPECT_EQ(f.p.AltaCopiaAplicacion("PAG2", "PAG"), 1);
  EXPECT_EQ(Texto(f.Rel("ANA", "PAG2").szCiudadXades), "");

  EXPECT_EQ(f.p.AltaCopiaAplicacion("OTRA", "NOEXISTE"), 0);
  {
    GuionMensajes guion;
    guion.Espera("La aplicación PAG ya existe.");
    EXPECT_EQ(f.p.AltaCopiaAplicacion("PAG", "NOM"), 0);
  }
  // A renamed path that would not fit its field is not cut: no copy.
  t_Aplicacion larga = nom;
  PonTexto(larga.szNombre, "NOM");
  // The stored path has 212 characters. With the 23-character name in place of each NOM, it would
  // grow to 200 + 3 x 24 = 272.
  PonTexto(larga.szDirEnvio, std::string(200, 'x') + "/NOM/NOM/NOM");
  t_Aplicacion actual;
  // The stored record is no longer the one in nom, because the first change of this test replaced
  // it, so the key is read again.
  ASSERT_EQ(f.p.LeerAplicacion("NOM", &actual), 1);
  f.p.ModificarAplicacion(&actual, &larga);
  EXPECT_EQ(f.p.AltaCopiaAplicacion("NOMBRE_MUY_LARGO_XXXXXX", "NOM"), 0);
  // A refused copy leaves no application record behind.
  EXPECT_EQ(f.p.LeerAplicacion("NOMBRE_MUY_LARGO_XXXXXX", &copia), 0);
}

TEST(OperacionesPerfiles, ConditionUserLists) {
  const struct {
    const char* usuarios;
    V lista;
  } kCasos[] = {
      {"ANA, LUIS", V{"ANA", "LUIS"}},
      {"ANA,LUIS", V{"ANA,LUIS"}},
      {"ANA, LUIS, ", V{"ANA", "LUIS"}},
      {"ANA, , LUIS", V{"ANA", "", "LUIS"}},
      {"", V{}},
      {"ANA ,  LUIS", V{"ANA ", " LUIS"}},
  };
  // The separator is exactly a comma and one space. "ANA,LUIS" is therefore one name, and "ANA ,
  // LUIS" splits into "ANA " and " LUIS" with the spare spaces kept. An empty name in the middle
  // is kept, while a separator at the end adds none.
  for (const auto& c : kCasos) {
    const t_Condicion cond = Condicion("APP", c.usuarios, 1);
    // Starts with a leftover entry to show that the call empties the list before filling it, even
    // when the condition has no users.
    std::vector<std::string> lista{"basura"};
    EXPECT_EQ(CPerfilesQZ::DameListaUsuariosCondicion(&cond, lista), static_cast<int>(c.lista.size()));
    EXPECT_EQ(lista, c.lista) << c.usuarios;
  }

  InstalacionTemporal inst;
  CPerfilesQZ p;
  const t_Condicion c = Condicion("APP", "ANA", 1, 100);
  ASSERT_EQ(p.InsertarCondicion(&c), 1);
  p.PonListaUsuariosCondicion(V{"ANA", "LUIS", "EVA"}, &c);
  EXPECT_EQ(ListasCondiciones(p, "APP"), (V{"ANA, LUIS, EVA"}));
  // The condition is looked up by its contents, so the key must hold the list that the previous
  // call wrote.
  const t_Condicion c2 = Condicion("APP", "ANA, LUIS, EVA", 1, 100);
  {
    // The field holds 249 characters: a longer list is refused, not cut.
    GuionMensajes guion;
    guion.Espera("no cabe en 249 caracteres");
    // Thirty names of 9 characters and 29 separators of 2 make 270 + 58 = 328 characters, well
    // over the limit.
    p.PonListaUsuariosCondicion(V(30, "USUARIO07"), &c2);
  }
  EXPECT_EQ(ListasCondiciones(p, "APP"), (V{"ANA, LUIS, EVA"}));
  p.PonListaUsuariosCondicion(V{}, &c2);
  EXPECT_TRUE(ListasCondiciones(p, "APP").empty()) << "an empty list deletes the condition";
}

TEST(OperacionesPerfiles, ValoresDNAndDNMatching) {
  // ValoresDN adds no terminator, so the zeros set here are what ends the string for the check
  // below.
  char out[450] = {};
  EXPECT_EQ(ValoresDN("CN=Ana Gil, O=Empresa, C=ES", out), 0);
  EXPECT_STREQ(out, "Ana Gil*Empresa*ES*");
  const struct {
    const char* dn;
    const char* valores;
  } kValores[] = {
      {"CN=Ana Gil,O=Empresa,C=ES", "Ana Gil*Empresa*ES*"},
      {"E=ana@empresa.test, CN=Ana", "ana@empresa.test*Ana*"},
      {"sin igual", ""},
      {"==CN=Ana", "Ana*"},
      {"CN=Ana,,O=X", "Ana*X*"},
      {"", ""},
  };
  // The attribute names are dropped and each value is followed by an asterisk, in the order of the
  // DN. Parts without an equals sign, or with nothing in them, add nothing to the result.
  for (const auto& c : kValores) {
    char o[451] = {};
    ValoresDN(c.dn, o);
    EXPECT_STREQ(o, c.valores) << c.dn;
  }
  // No terminating NUL is written: the caller's buffer keeps its bytes.
  char marcado[450];
  std::memset(marcado, '#', sizeof marcado);
  ValoresDN("CN=A", marcado);
  EXPECT_EQ(std::string(marcado, 3), "A*#");
  // A DN longer than the field is read up to 450 bytes.
  char largo[451] = {};
  ValoresDN(("CN=" + std::string(600, 'x')).c_str(), largo);
  // Of the 450 bytes read, 3 are "CN=" and 447 are the value. With the asterisk, 448 bytes are
  // written, so the 451-byte buffer still ends in zeros.
  EXPECT_EQ(std::string(largo), std::string(447, 'x') + "*");

  t_Usuario u = Usuario("ANA", 0, "CN=Ana Gil, O=Empresa, C=ES", "11");
  u.iNumCertificados = 2;
  PonTexto(u.Certificados[1].szDN, "CN=Ana Tarjeta, O=Empresa, C=ES");
  PonTexto(u.Certificados[1].szNumeroSerie, "22");
  const struct {
    const char* dn;
    bool coincide;
  } kDN[] = {
      {"CN=Ana Gil, O=Empresa, C=ES", true},
      {"CN=Ana Gil,O=Empresa,C=ES", true},
      {"NOMBRE=Ana Gil, ORG=Empresa, PAIS=ES", true},
      {"O=Empresa, CN=Ana Gil, C=ES", false},
      {"CN=Ana Tarjeta,O=Empresa,C=ES", true},
      {"CN=Ana Gil, O=Empresa", false},
      {"CN=ana gil, O=Empresa, C=ES", false},
  };
  // Values are compared in order and by exact case. Attribute names and the space after a comma
  // make no difference, but a swapped order or a missing value does. The second certificate counts
  // as much as the first.
  for (const auto& c : kDN) {
    EXPECT_EQ(CPerfilesQZ::ComparaValoresDNArrBisBis(c.dn, 2, u.Certificados), c.coincide) << c.dn;
    // Takes no count from the caller: the match on Ana Tarjeta depends on the user having two
    // certificates.
    EXPECT_EQ(CPerfilesQZ::DNEsDeUsuario(c.dn, u), c.coincide ? 1 : 0) << c.dn;
  }
  EXPECT_FALSE(CPerfilesQZ::ComparaValoresDNArrBisBis("CN=Ana Tarjeta,O=Empresa,C=ES", 1, u.Certificados))
      << "only the first n entries count";
  EXPECT_FALSE(CPerfilesQZ::ComparaValoresDNArrBisBis(nullptr, 2, u.Certificados));
  EXPECT_FALSE(CPerfilesQZ::ComparaValoresDNArrBisBis("CN=Ana Gil, O=Empresa, C=ES", 0, u.Certificados));
  EXPECT_TRUE(CPerfilesQZ::ComparaValoresSerialNumberArr("22", 2, u.Certificados));
  EXPECT_FALSE(CPerfilesQZ::ComparaValoresSerialNumberArr("22", 1, u.Certificados));
  // An empty serial matches neither entry, so a certificate without one cannot be taken for this
  // user's.
  EXPECT_FALSE(CPerfilesQZ::ComparaValoresSerialNumberArr("", 2, u.Certificados));
}

TEST(OperacionesPerfiles, FindingUsersByCertificate) {
  Perfiles f;
  // Has the same DN values as ANA, written without spaces, but another type and serial. Searches
  // by DN find both users, and the serial is what separates them.
  const t_Usuario gemela = Usuario("GEMELA", 1, "CN=Ana Gil,O=Empresa,C=ES", "33");
  ASSERT_EQ(f.p.InsertarUsuario(&gemela, true), 1);

  t_Usuario u;
  ASSERT_EQ(f.p.LeerDN("NOMBRE=Ana Gil, ORG=Empresa, PAIS=ES", &u), 1);
  EXPECT_EQ(Texto(u.szAlias), "ANA") << "the first user in the file";
  EXPECT_EQ(f.p.LeerDN("CN=Nadie, O=Empresa, C=ES", &u), 0);
  t_Usuario* l = nullptr;
  const int n = f.p.LeerUsuariosDN("CN=Ana Gil, O=Empresa, C=ES", nullptr, &l);
  EXPECT_EQ(Nombres(l, n, [](const t_Usuario& x) { return std::string(Texto(x.szAlias)); }), (V{"ANA", "GEMELA"}));

  // With a serial number in the filter, the serial must match too.
  t_Usuario filtro{};
  // GEMELA has type 1 and ANA type 0; with type 2 neither is left out by type, so the result
  // depends on the certificate alone.
  filtro.iTipo = 2;
  filtro.iNumCertificados = 1;
  PonTexto(filtro.Certificados[0].szDN, "CN=Ana Gil, O=Empresa, C=ES");
  PonTexto(filtro.Certificados[0].szNumeroSerie, "33");
  const int m = f.p.LeerUsuarios(&filtro, &l);
  EXPECT_EQ(Nombres(l, m, [](const t_Usuario& x) { return std::string(Texto(x.szAlias)); }), (V{"GEMELA"}));
}

TEST(OperacionesPerfiles, CertificateCheckBits) {
  const struct {
    int valor, activar;
    int crl, ca;  // after PonVerificarCRL, after PonVerificarCA
  } kCasos[] = {
      {0, 1, 1, 2}, {1, 1, 1, 3}, {2, 1, 3, 2}, {3, 1, 3, 3}, {0, 0, 0, 0},
      {1, 0, 0, 1}, {2, 0, 2, 0}, {3, 0, 2, 1}, {7, 1, 7, 7}, {-1, 0, -1, -1},
  };
  // The value 1 means the CRL check, 2 the CA check and 3 both. Switching CRL off turns 3 into 2,
  // and switching CA off turns 3 into 1. Values outside 0 to 3 are left as they are and read as no
  // check at all: 7 stays 7 and both getters give 0, although its two low bits are set.
  for (const auto& c : kCasos) {
    t_Aplicacion a{};
    a.iVerificaCertificados = c.valor;
    CPerfilesQZ::PonVerificarCRL(&a, c.activar);
    EXPECT_EQ(+a.iVerificaCertificados, c.crl) << c.valor << " " << c.activar;
    // Back to the starting value, so that the CA call is not tested on what the CRL call left.
    a.iVerificaCertificados = c.valor;
    CPerfilesQZ::PonVerificarCA(&a, c.activar);
    EXPECT_EQ(+a.iVerificaCertificados, c.ca) << c.valor << " " << c.activar;
    a.iVerificaCertificados = c.valor;
    EXPECT_EQ(CPerfilesQZ::DameVerificarCRL(&a), c.valor == 1 || c.valor == 3 ? 1 : 0);
    EXPECT_EQ(CPerfilesQZ::DameVerificarCA(&a), c.valor == 2 || c.valor == 3 ? 1 : 0);
  }
  t_Aplicacion a{};
  for (int v : {0, 1, 2, 3}) {
    a.iCoordinacionFirmantes = v;
    a.iAttached = v;
    // Joint signature holds from 2 upwards, while the two attached checks each accept a single
    // value: 1 for the first, 2 for the one-file form. With 3 the application is joint but neither
    // attached check holds.
    EXPECT_EQ(CPerfilesQZ::AplicacionMancomunada(&a), v >= 2 ? 1 : 0);
    EXPECT_EQ(CPerfilesQZ::DameAplicacionAttached(&a), v == 1 ? 1 : 0);
    EXPECT_EQ(CPerfilesQZ::DameAplicacionAttachedUnFichero(&a), v == 2 ? 1 : 0);
  }
}
