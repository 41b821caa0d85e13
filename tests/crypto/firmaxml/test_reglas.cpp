// The checks of a signer list against an application's groups and users, and
// against its joint-signature conditions, over profiles written with the
// profile store. Each case checks the result, the caller's text and the
// whole control file.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/profiles/PerfilesQZ.h"
#include "crypto/firmaxml/FirmaXml.h"
#include "platform/ficheros.h"
#include "tests/core/profiles/perfiles_prueba.h"
#include "tests/support/instalacion.h"

using namespace qz::prueba;

namespace {

// Puts users, groups and joint conditions in a profile store, reads them back into the plain
// records the rule checks take, and runs the checks on made-up signer lists. Perfiles owns the
// installation, the store and the control directory; VistaGrupos and VistaMancomunada turn one
// application into a record whose pointers lead into their own vectors. Lista supplies the
// signers. The view must stay alive during the call, and the control file is read back through
// Perfiles afterwards.
const std::string kAna = "CN=Ana Gil, O=Empresa, C=ES";
const std::string kLuis = "CN=Luis Pardo, O=Empresa, C=ES";
const std::string kEva = "CN=Eva Ruiz, O=Empresa, C=ES";
const std::string kPepe = "CN=Pepe Sanz, O=Empresa, C=ES";
const std::string kRaul = "CN=Raul Vela, O=Empresa, C=ES";
const std::string kIntruso = "CN=Intruso, O=Otra, C=ES";

// A profile user as the checks see it (an unknown alias keeps its name only).
t_UsuarioXades UsuarioXades(CPerfilesQZ& p, const std::string& alias) {
  // Starts at zero, so an alias that is not in the store ends up with no certificates and no
  // signer can match it.
  t_UsuarioXades u{};
  PonTexto(u.szNombre, alias);
  t_Usuario r{};
  if (p.LeerUsuario(alias.c_str(), &r) == 1) {
    u.iNumCertificados = r.iNumCertificados;
    // Copies as many bytes as the destination holds, so both records must declare the certificate
    // array alike.
    std::memcpy(u.Certificados, r.Certificados, sizeof u.Certificados);
  }
  return u;
}

std::vector<t_UsuarioXades> Relacionados(CPerfilesQZ& p, const std::string& app, const std::string& grupo) {
  std::vector<t_UsuarioXades> r;
  // The empty user asks for the relations of the whole application; the group is compared here
  // instead. An empty grupo therefore picks the users without group, not those of every group.
  for (const auto& rel : Relaciones(p, "", app))
    if (Texto(rel.szGrupo) == grupo) r.push_back(UsuarioXades(p, std::string(Texto(rel.szUsuario))));
  return r;
}

// The group view of an application, built from the store.
struct VistaGrupos {
  // Its pointers lead into the vectors below. A copy of the whole view would still point at the
  // vectors of the original.
  t_VerificacionGrupos v{};
  std::vector<t_GrupoXades> grupos;
  std::vector<std::vector<t_UsuarioXades>> miembros;
  std::vector<t_UsuarioXades> sueltos;

  VistaGrupos(CPerfilesQZ& p, const std::string& app) {
    PonTexto(v.szAplicacion, app);
    PonTexto(v.szFichero, "/apl/firmas/NOMINAS.TXT.xsig");
    t_RelGrupoAplicacion filtro{};
    PonTexto(filtro.szAplicacion, app);
    t_RelGrupoAplicacion* lista = nullptr;
    const int n = p.LeerRelGrupoAplicacion(&filtro, &lista);
    // pUsuarios keeps the address of the elements of an inner vector, so these vectors must not
    // grow once stored. Reserving also keeps the outer one from moving them.
    miembros.reserve(n);
    for (int i = 0; i < n; ++i) {
      miembros.push_back(Relacionados(p, app, std::string(Texto(lista[i].szGrupo))));
      t_GrupoXades g{};
      PonTexto(g.szNombre, Texto(lista[i].szGrupo));
      g.iMinimo = lista[i].iMinimo;
      g.iMaximo = lista[i].iMaximo;
      g.iNumUsuarios = static_cast<int>(miembros.back().size());
      g.pUsuarios = miembros.back().data();
      grupos.push_back(g);
    }
    // The store hands over a block that the caller must free. By now the names and limits have
    // been copied into the records.
    std::free(lista);
    sueltos = Relacionados(p, app, "");
    v.iNumGrupos = static_cast<int>(grupos.size());
    // Taken after the last push_back, because a growing vector moves its elements and would leave
    // an earlier address dangling.
    v.pGrupos = grupos.data();
    v.iNumUsuarios = static_cast<int>(sueltos.size());
    v.pUsuarios = sueltos.data();
  }
};

// The joint-signature view of an application, built from the store.
struct VistaMancomunada {
  t_VerificacionMancomunada v{};
  std::vector<t_CondicionXades> condiciones;
  std::vector<std::vector<t_UsuarioXades>> miembros;
  std::vector<t_UsuarioXades> usuarios;

  VistaMancomunada(CPerfilesQZ& p, const std::string& app) {
    PonTexto(v.szAplicacion, app);
    PonTexto(v.szFichero, "/apl/firmas/NOMINAS.TXT.xsig");
    t_Condicion* lista = nullptr;
    const int n = p.LeerCondicionesAplicacion(app.c_str(), &lista);
    miembros.reserve(n);
    for (int i = 0; i < n; ++i) {
      std::vector<std::string> alias;
      // Splits the condition's user list, such as "ANA, LUIS", into aliases, which are then looked
      // up one by one.
      CPerfilesQZ::DameListaUsuariosCondicion(&lista[i], alias);
      miembros.emplace_back();
      for (const std::string& a : alias) miembros.back().push_back(UsuarioXades(p, a));
      // In order: number of users, their address, signatures needed and highest amount. The values
      // are copied, so the list can be freed after the loop.
      condiciones.push_back({static_cast<int>(miembros.back().size()), miembros.back().data(), lista[i].iFirmas,
                             lista[i].iImporteMaximo});
    }
    std::free(lista);
    usuarios = Relacionados(p, app, "");
    v.iNumCondiciones = static_cast<int>(condiciones.size());
    v.pCondiciones = condiciones.data();
    v.iNumUsuarios = static_cast<int>(usuarios.size());
    v.pUsuarios = usuarios.data();
  }
};

// Users with one certificate each; applications:
//   MAX: group G1 {ANA, LUIS} with at most 1 signature.
//   MIN: group G1 {ANA, LUIS} with at least 2.
//   IND: group G1 {ANA, LUIS}; PEPE and RAUL without group.
//   DOS: groups G1 and G2, both {LUIS}; EVA without group.
//   MAN1: joint, ANA and LUIS without group; "ANA, LUIS" need 2 up to 1000.
//   MAN2: joint, ANA, LUIS, EVA; "ANA, LUIS" need 2 up to 500; "EVA" 1.
struct Perfiles {
  // Members are built in this order and destroyed in reverse: the store opens and closes while the
  // installation exists, and control needs inst to work out its path.
  InstalacionTemporal inst;
  CPerfilesQZ p;
  std::string control = inst.Ruta("TMP.XD");

  Perfiles() {
    // A constructor cannot use the ASSERT macros, which return from the function, so the checks
    // here are EXPECT ones.
    EXPECT_TRUE(qz::ficheros::CreaDirectorios(control));
    for (const auto& [alias, dn] : std::vector<std::pair<std::string, std::string>>{
             {"ANA", kAna}, {"LUIS", kLuis}, {"EVA", kEva}, {"PEPE", kPepe}, {"RAUL", kRaul}}) {
      const t_Usuario u = Usuario(alias, 0, dn);
      EXPECT_EQ(p.InsertarUsuario(&u, true), 1);
    }
    for (const char* app : {"MAX", "MIN", "IND", "DOS"}) Inserta(Aplicacion(app, 3, "XADES_ENVELOPED"));
    for (const char* app : {"MAN1", "MAN2"})
      Inserta(Aplicacion(app, 3, "XADES_ENVELOPED", "VisorEmbargos.exe", 2));
    // The last two numbers are the minimum and maximum of signatures: 0 and 1 for MAX, 2 and 0 for
    // MIN. A 0 sets no limit.
    Grupo_(Grupo("G1", "MAX", 0, 1, 0, 1), {"ANA", "LUIS"});
    Grupo_(Grupo("G1", "MIN", 1, 0, 2, 0), {"ANA", "LUIS"});
    Grupo_(Grupo("G1", "IND"), {"ANA", "LUIS"});
    Grupo_(Grupo("G1", "DOS"), {"LUIS"});
    Grupo_(Grupo("G2", "DOS"), {"LUIS"});
    Sueltos("IND", {"PEPE", "RAUL"});
    Sueltos("DOS", {"EVA"});
    Sueltos("MAN1", {"ANA", "LUIS"});
    Sueltos("MAN2", {"ANA", "LUIS", "EVA"});
    // The condition for EVA gives no highest amount, so it holds at 800, beyond the 500 of the
    // other condition in MAN2.
    for (const t_Condicion& c : {Condicion("MAN1", "ANA, LUIS", 2, 1000), Condicion("MAN2", "ANA, LUIS", 2, 500),
                                 Condicion("MAN2", "EVA", 1)})
      EXPECT_EQ(p.InsertarCondicion(&c), 1);
  }

  void Inserta(const t_Aplicacion& a) { EXPECT_EQ(p.InsertarAplicacion(&a, true), 1); }
  void Grupo_(const t_RelGrupoAplicacion& g, std::initializer_list<const char*> usuarios) {
    EXPECT_EQ(p.InsertarRelGrupoAplicacion(&g, true), 1);
    for (const char* u : usuarios) Relacion_(u, std::string(Texto(g.szGrupo)), std::string(Texto(g.szAplicacion)));
  }
  void Sueltos(const std::string& app, std::initializer_list<const char*> usuarios) {
    // The empty group is what Relacionados looks for when a view collects its users without group.
    for (const char* u : usuarios) Relacion_(u, "", app);
  }
  void Relacion_(const std::string& u, const std::string& g, const std::string& app) {
    const t_RelUsuarioGrupoAplicacion r = Relacion(u, g, app);
    EXPECT_EQ(p.InsertarRelUsuarioGrupoAplicacion(&r, true), 1);
  }

  // Fits the views' szFichero when no qualifier is given; the test with a qualifier reads its file
  // by its own name.
  std::string Control() const { return inst.Lee(control + "/NOMINAS.TXT.xsig.ctrl"); }
};

std::unique_ptr<SignerList> Lista(const std::vector<std::string>& dns) {
  auto l = std::make_unique<SignerList>();
  // Clears the entries that are not filled. The caller must not pass more names than szDN has room
  // for, as the loop does not check it.
  std::memset(l.get(), 0, sizeof *l);
  l->iNumFirmantes = static_cast<int>(dns.size());
  for (std::size_t i = 0; i < dns.size(); ++i) PonTexto(l->szDN[i], dns[i]);
  return l;
}

// The texts end in a space because several can be joined in one message; the space stays at the
// end of the last one.
const std::string kMax = "Se ha superado el número de firmas permitidas en el grupo. ";
const std::string kMin = "No se cumple el número de firmas obligatorias en el grupo. ";
const std::string kFaltan = "Hay usuarios que no han firmado. ";
const std::string kDesconocido = "Algún firmante no está en perfiles. ";
const std::string kNinguna = "No se cumple ninguna de las reglas mancomunadas. ";

}  // namespace

TEST(ReglasGrupos, SignersAgainstGroupsAndUsersWithoutGroup) {
  struct Caso {
    const char* nombre;
    std::string app;
    std::vector<std::string> firmantes;
    int valor;
    std::string texto;
    std::string control;
  };
  // A failure writes 16, the application and the reasons; a success writes "00 " and nothing else
  // on that line. Then comes a line per signer, in the order of the list: S if the DN belongs to a
  // known user, N if not. In the first case two signatures exceed the limit of 1 and the third
  // signer is unknown, so both reasons appear, the group's first.
  const Caso casos[] = {
      {"two of a group with at most one, and a stranger", "MAX", {kAna, kLuis, kIntruso}, 0,
       "\"G1\": " + kMax + kDesconocido,
       "16 MAX: \"G1\": " + kMax + kDesconocido + "\nS " + kAna + "\nS " + kLuis + "\nN " + kIntruso + "\n"},
      {"one of a group with at most one", "MAX", {kLuis}, 1, "", "00 \nS " + kLuis + "\n"},
      {"the same DN written with attribute numbers", "MAX", {"2.5.4.3=Ana Gil, 2.5.4.10=Empresa, 2.5.4.6=ES"}, 1, "",
       "00 \nS 2.5.4.3=Ana Gil, 2.5.4.10=Empresa, 2.5.4.6=ES\n"},
      {"fewer than the group's minimum", "MIN", {kAna}, 0, "\"G1\": " + kMin,
       "16 MIN: \"G1\": " + kMin + "\nS " + kAna + "\n"},
      {"nobody signed", "MIN", {}, 0, "\"G1\": " + kMin, "16 MIN: \"G1\": " + kMin + "\n"},
      {"group and every user without group", "IND", {kAna, kPepe, kRaul}, 1, "",
       "00 \nS " + kAna + "\nS " + kPepe + "\nS " + kRaul + "\n"},
      // Group signers must not make up for a user without group who did not sign.
      {"group signers and one of two users without group", "IND", {kAna, kLuis, kPepe}, 0, kFaltan,
       "16 IND: " + kFaltan + "\nS " + kAna + "\nS " + kLuis + "\nS " + kPepe + "\n"},
      {"only group signers", "IND", {kAna, kLuis}, 0, kFaltan,
       "16 IND: " + kFaltan + "\nS " + kAna + "\nS " + kLuis + "\n"},
      // A signer in two groups is one signer: the stranger is still reported.
      {"a signer in two groups and a stranger", "DOS", {kLuis, kIntruso}, 0, kFaltan + kDesconocido,
       "16 DOS: " + kFaltan + kDesconocido + "\nS " + kLuis + "\nN " + kIntruso + "\n"},
      {"a signer in two groups and the user without group", "DOS", {kLuis, kEva}, 1, "",
       "00 \nS " + kLuis + "\nS " + kEva + "\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Built again for each case, so a control file left by the previous one cannot be read by
    // mistake.
    Perfiles perfiles;
    VistaGrupos vista(perfiles.p, c.app);
    char mensaje[kTamMensajeXades] = {};
    // The temporary list lives until the end of the whole expression, so the pointer from get() is
    // valid throughout the call.
    EXPECT_EQ(VerificaFirmantesXades(&vista.v, Lista(c.firmantes).get(), perfiles.control.c_str(), "", mensaje),
              c.valor);
    EXPECT_EQ(std::string(mensaje), c.texto);
    EXPECT_EQ(perfiles.Control(), c.control);
  }
}

TEST(ReglasGrupos, QualifierNamesTheControlFileAndLongTextsAreCut) {
  Perfiles perfiles;
  for (const char* g : {"GRUPO_DE_FIRMA_NUMERO_1", "GRUPO_DE_FIRMA_NUMERO_2", "GRUPO_DE_FIRMA_NUMERO_3",
                        "GRUPO_DE_FIRMA_NUMERO_4"})
    perfiles.Grupo_(Grupo(g, "MIN", 1, 0, 1, 0), {"EVA"});
  VistaGrupos vista(perfiles.p, "MIN");
  // The group G1 that MIN already had, plus the four just added.
  ASSERT_EQ(vista.grupos.size(), 5u);
  char mensaje[kTamMensajeXades + 8];
  std::memset(mensaje, 0, kTamMensajeXades);
  // Eight marks behind the usable part of the buffer: a text written past the limit would
  // overwrite them, and the check below would notice.
  std::memset(mensaje + kTamMensajeXades, '#', 8);
  // With no signers the five groups miss their minimum, 2 for G1 and 1 for the others, and their
  // reasons add up to some 400 characters.
  EXPECT_EQ(VerificaFirmantesXades(&vista.v, Lista({}).get(), perfiles.control.c_str(), "20240131", mensaje), 0);
  std::string completo;
  // Follows the order in which the view got the groups, so the test does not presume how the store
  // sorts them.
  for (const t_GrupoXades& g : vista.grupos) completo += "\"" + std::string(Texto(g.szNombre)) + "\": " + kMin;
  // The caller's buffer gets what fits; the control file gets everything.
  EXPECT_EQ(std::string(mensaje), completo.substr(0, kTamMensajeXades - 1));
  EXPECT_EQ(std::string(mensaje + kTamMensajeXades, 8), std::string(8, '#'));
  EXPECT_EQ(perfiles.inst.Lee(perfiles.control + "/NOMINAS.TXT.xsig.20240131.ctrl"), "16 MIN: " + completo + "\n");
}

TEST(ReglasMancomunadas, SignersAndAmountAgainstConditions) {
  struct Caso {
    const char* nombre;
    std::string app;
    std::vector<std::string> firmantes;
    double importe;
    int valor;
    std::string texto;
    std::string control;
  };
  // Here the application's name is part of the text itself, so the caller sees it too and the
  // control file adds just the code in front.
  const std::string ninguna1 = "\"MAN1\": " + kNinguna;
  const std::string ninguna2 = "\"MAN2\": " + kNinguna;
  // The limit is inclusive: 1000 passes and 1000.01 does not. The amount closes the file as an "I"
  // line with two decimals and no line break, and 0 leaves it out. ANA signing twice is one user,
  // short of the 2 needed. An unknown signer is reported ahead of the failed conditions, and alone
  // makes the result 0 when ANA and LUIS already meet theirs.
  const Caso casos[] = {
      {"both sign up to the limit", "MAN1", {kAna, kLuis}, 1000, 1, "",
       "00 \nS " + kAna + "\nS " + kLuis + "\nI 1000.00"},
      {"over the limit the condition is not tried", "MAN1", {kAna, kLuis}, 1000.01, 0, ninguna1,
       "16 " + ninguna1 + "\nS " + kAna + "\nS " + kLuis + "\nI 1000.01"},
      {"no amount, no amount line", "MAN1", {kLuis, kAna}, 0, 1, "", "00 \nS " + kLuis + "\nS " + kAna + "\n"},
      {"too few signers", "MAN1", {kAna}, 10, 0, ninguna1, "16 " + ninguna1 + "\nS " + kAna + "\nI 10.00"},
      {"one user signing twice counts once", "MAN1", {kAna, kAna}, 10, 0, ninguna1,
       "16 " + ninguna1 + "\nS " + kAna + "\nS " + kAna + "\nI 10.00"},
      {"a stranger does not make up the count", "MAN1", {kAna, kIntruso}, 10, 0, kDesconocido + ninguna1,
       "16 " + kDesconocido + ninguna1 + "\nS " + kAna + "\nN " + kIntruso + "\nI 10.00"},
      {"the second condition holds", "MAN2", {kEva}, 800, 1, "", "00 \nS " + kEva + "\nI 800.00"},
      // A condition that holds does not hide a signer who is not in the profiles.
      {"a condition holds but a stranger signed", "MAN2", {kIntruso, kAna, kLuis}, 100, 0, kDesconocido,
       "16 " + kDesconocido + "\nN " + kIntruso + "\nS " + kAna + "\nS " + kLuis + "\nI 100.00"},
      {"nobody signed", "MAN2", {}, 100, 0, ninguna2, "16 " + ninguna2 + "\nI 100.00"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Perfiles perfiles;
    VistaMancomunada vista(perfiles.p, c.app);
    char mensaje[kTamMensajeXades] = {};
    // The null qualifier gives the same control file name as the empty one in the group tests,
    // which is why Control() serves both.
    EXPECT_EQ(VerificaFirmantesMancomunadaXades(&vista.v, c.importe, Lista(c.firmantes).get(),
                                                perfiles.control.c_str(), nullptr, mensaje),
              c.valor);
    EXPECT_EQ(std::string(mensaje), c.texto);
    EXPECT_EQ(perfiles.Control(), c.control);
  }
}
