// The readers of the earlier versions' layouts, over ".vsant" files built
// byte by byte at the layouts' offsets.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/profiles/PerfilesAntiguos.h"
#include "core/profiles/PerfilesQZ.h"
#include "tests/core/profiles/perfiles_antiguos_prueba.h"
#include "tests/support/instalacion.h"

using namespace qz::prueba;

namespace {

// Members are built in declaration order, so the temporary installation exists before the reader
// object and outlives it; swapping the two would break that.
class PerfilesAntiguos : public ::testing::Test {
 protected:
  // Content travels as a std::string with its own length, so the NUL bytes inside fixed-width
  // records are kept. The last test writes the same name twice and counts on the second write
  // replacing the first.
  void Fichero(const std::string& nombre, const std::string& bytes) {
    instalacion.Escribe(instalacion.Perfiles() + "/" + nombre, bytes);
  }
  InstalacionTemporal instalacion;
  CPerfilesQZ perfiles;
};

// Returns the aliases in the order the reader lists them. The filter starts zeroed, and an empty
// alias puts no restriction on the result, leaving the type selector to decide alone.
std::vector<std::string> AliasAntiguos(CPerfilesQZ& p, int tipo, const std::string& alias = "") {
  t_UsuarioAntiguo f{};
  f.iTipo = tipo;
  PonTexto(f.szAlias, alias);
  t_UsuarioAntiguo* l = nullptr;
  const int n = p.LeerUsuariosAntigua(&f, &l);
  return Nombres(l, n, [](const t_UsuarioAntiguo& u) { return std::string(Texto(u.szAlias)); });
}

TEST_F(PerfilesAntiguos, UsersFollowTheLivenessRulesAndTheTypeSelector) {
  // 993 characters in all, so a reader that shortened long names would fail the comparison further
  // down.
  const std::string dnLargo = "CN=" + std::string(990, 'x');
  // Four of the seven records must be dropped: the one with no alias, the one of type 2, the one
  // marked 'B' and the one cut to 600 bytes. The cut record has to stay last, since anything after
  // it would be shifted off its record boundary.
  Fichero("userqz.cfg.vsant", UsuarioAntiguo("ANA", 0, dnLargo, "ana@empresa.test", 1) +
                                  UsuarioAntiguo("", 0, "CN=Sin alias") + UsuarioAntiguo("BOB", 1, "CN=Bob") +
                                  UsuarioAntiguo("AUTO", 3, "CN=Auto") + UsuarioAntiguo("TIPO2", 2, "CN=Dos") +
                                  UsuarioAntiguo("BORRADO", 0, "CN=B", "", 0, 'B') +
                                  UsuarioAntiguo("CORTADO", 0, "CN=C").substr(0, 600));

  // The selector is not compared directly with the stored type: 2 accepts types 0, 1 and 3, yet
  // leaves out TIPO2, whose stored type is 2.
  EXPECT_EQ(AliasAntiguos(perfiles, 2), (std::vector<std::string>{"ANA", "BOB", "AUTO"}));
  // Selector 4 takes types 0 and 3, so BOB, of type 1, drops out.
  EXPECT_EQ(AliasAntiguos(perfiles, 4), (std::vector<std::string>{"ANA", "AUTO"}));
  EXPECT_EQ(AliasAntiguos(perfiles, 1), (std::vector<std::string>{"BOB"}));
  EXPECT_EQ(AliasAntiguos(perfiles, 2, "AUTO"), (std::vector<std::string>{"AUTO"}));

  t_UsuarioAntiguo ana;
  ASSERT_EQ(perfiles.LeerUsuarioAntigua("ANA", &ana), 1);
  EXPECT_EQ(Texto(ana.szDN), dnLargo);
  EXPECT_EQ(Texto(ana.szEmail), "ana@empresa.test");
  EXPECT_EQ(int{ana.iAdministrador}, 1);
  // Asking by alias does not get round the type rule: the record is in the file, but the single
  // read still finds nothing.
  EXPECT_EQ(perfiles.LeerUsuarioAntigua("TIPO2", &ana), 0);
}

TEST_F(PerfilesAntiguos, OldApplicationsCarryTheTransferCodeOfTheirLink) {
  AplicacionVieja pagos{.nombre = "PAGOS", .sentido = 3};
  AplicacionVieja xades{.nombre = "XFIRMA", .sentido = 8};
  AplicacionVieja rara{.nombre = "RARA", .sentido = 12};
  // RARA sits between the two accepted records, so XFIRMA is third in the file but must be second
  // in the result, with no gap left for the skipped one.
  Fichero("aplicqz.cfg.vsant", AplicacionAntigua(pagos, kAplicacionAntigua) +
                                   AplicacionAntigua(rara, kAplicacionAntigua) +
                                   AplicacionAntigua(xades, kAplicacionAntigua));
  // Codes are joined by application name. XFIRMA's only link is marked 'B', so its code stays
  // empty; PAGOS has two live links and the first one wins.
  Fichero("aplicquillex.cfg", Enlace("XFIRMA", "BORRADO", 'B') + Enlace("PAGOS", "QLX-PAGOS") +
                                  Enlace("PAGOS", "OTRO CODIGO"));

  t_AplicacionAntigua filtro{};
  filtro.iSentido = 11;
  t_AplicacionAntigua* lista = nullptr;
  ASSERT_EQ(perfiles.LeerAplicacionesAntigua(&filtro, &lista), 2);
  // In memory each element is 1428 bytes: the record and its 35-byte code.
  const auto* bytes = reinterpret_cast<const char*>(lista);
  // Reading the second name from raw bytes at offset 1428 checks the distance between elements
  // without relying on the struct declaration.
  EXPECT_EQ(TextoEn(std::string(bytes, 2 * 1428), 1428, 25), "XFIRMA");
  EXPECT_EQ(Texto(lista[0].szCodigoTransferencia), "QLX-PAGOS");
  EXPECT_EQ(Texto(lista[1].szCodigoTransferencia), "");
  EXPECT_EQ(int{lista[1].iSentido}, 8);
  std::free(lista);

  filtro.iSentido = 8;
  // With a null output pointer the call still returns the count, here 1 for XFIRMA, and there is
  // no list to free.
  EXPECT_EQ(perfiles.LeerAplicacionesAntigua(&filtro, nullptr), 1);
  t_AplicacionAntigua una;
  ASSERT_EQ(perfiles.LeerAplicacionAntigua("PAGOS", &una), 1);
  EXPECT_EQ(Texto(una.szCodigoTransferencia), "QLX-PAGOS");
  EXPECT_EQ(perfiles.LeerAplicacionAntigua("RARA", &una), 0);
}

TEST_F(PerfilesAntiguos, Version511SelectorsTakeTheXadesKindsOfEachSide) {
  AplicacionVieja verifica{.nombre = "XVERIF", .sentido = 6, .codigo = "QLX-V", .modoXades = "Enveloped",
                           .plantilla = "/pol/plt-firma-AGE-v1-8.xml"};
  AplicacionVieja firma{.nombre = "XFIRMA", .sentido = 8};
  Fichero("aplicqz.cfg.vsant", AplicacionAntigua(verifica, kAplicacion510) + AplicacionAntigua(firma, kAplicacion510));

  // Runs one selector against the same file and gives back the matching names, so the expectations
  // below differ only in the selector.
  auto nombres = [&](int selector) {
    t_Aplicacion510 f{};
    f.comun.iSentido = selector;
    t_Aplicacion510* l = nullptr;
    const int n = perfiles.LeerAplicaciones510(&f, &l);
    return Nombres(l, n, [](const t_Aplicacion510& a) { return std::string(Texto(a.comun.szNombre)); });
  };
  // XVERIF is stored with 6 and XFIRMA with 8. Selector 11 takes both, 7 takes the 6 but not the
  // 8, and 9 takes the 8 but not the 6.
  EXPECT_EQ(nombres(11), (std::vector<std::string>{"XVERIF", "XFIRMA"}));
  EXPECT_EQ(nombres(7), (std::vector<std::string>{"XVERIF"}));
  EXPECT_EQ(nombres(6), (std::vector<std::string>{"XVERIF"}));
  EXPECT_EQ(nombres(9), (std::vector<std::string>{"XFIRMA"}));

  t_Aplicacion510* l = nullptr;
  // A null filter selects both records. No link file is written in this test, so the transfer code
  // can only come from the application record itself.
  ASSERT_EQ(perfiles.LeerAplicaciones510(nullptr, &l), 2);
  EXPECT_EQ(Texto(l[0].comun.szCodigoTransferencia), "QLX-V");
  EXPECT_EQ(Texto(l[0].szModoXades), "Enveloped");
  EXPECT_EQ(Texto(l[0].szPlantillaXades), "/pol/plt-firma-AGE-v1-8.xml");
  std::free(l);
}

TEST_F(PerfilesAntiguos, Version510IsReadIntoZeroPaddedRecordsWithoutMovingFields) {
  // The template fills every byte the 1683-byte record has of it.
  AplicacionVieja a{.nombre = "A510", .sentido = 8, .codigo = "QLX-A", .modoXades = "Detached externa",
                    .plantilla = std::string(300, 'p')};
  AplicacionVieja b{.nombre = "B510", .sentido = 4};
  Fichero("aplicqz.cfg.vsant", AplicacionAntigua(a, kAplicacionError510) + AplicacionAntigua(b, kAplicacionError510));

  t_Aplicacion510* l = nullptr;
  ASSERT_EQ(perfiles.LeerAplicacionesError510(nullptr, &l), 2);
  const std::string primero(reinterpret_cast<const char*>(l), sizeof(t_Aplicacion510));
  // The structure is 35 bytes longer than the stored record, and that tail must be zero rather
  // than leftovers or the start of the next record.
  EXPECT_EQ(primero.substr(1683), std::string(35, '\0'));
  // The template starts at offset 1458, so 1683 - 1458 = 225 of its 300 characters fit.
  EXPECT_EQ(Texto(l[0].szPlantillaXades), std::string(1683 - 1458, 'p'));
  EXPECT_EQ(Texto(l[0].szModoXades), "Detached externa");
  EXPECT_EQ(Texto(l[0].comun.szCodigoTransferencia), "QLX-A");
  // A correct second record shows that the reader advances by the shorter size in the file and by
  // the full structure size in memory.
  EXPECT_EQ(Texto(l[1].comun.szNombre), "B510");
  EXPECT_EQ(int{l[1].comun.iSentido}, 4);
  std::free(l);
}

TEST_F(PerfilesAntiguos, RelationsOfBothLayoutsFilterByApplicationUserAndGroup) {
  const RelacionVieja r1{.usuario = "ANA", .grupo = "G1", .aplicacion = "PAGOS", .visor = "VisorPagosViejo.exe",
                         .nivel = 2, .habilitacion = 2, .siguiente = "BOB"};
  const RelacionVieja r2{.usuario = "BOB", .aplicacion = "PAGOS"};
  const RelacionVieja r3{.usuario = "ANA", .aplicacion = "COBROS"};
  // The same relations are written and read in both layouts, so one set of expectations covers the
  // two readers.
  for (std::size_t registro : {kRelacionAntigua, kRelacion510}) {
    SCOPED_TRACE(registro);
    // r2 appears first marked 'B' and then live, so four records are stored but three count.
    Fichero("aplicgroupuserqz.cfg.vsant", RelacionAntigua(r1, registro) + RelacionAntigua(r2, registro, 'B') +
                                              RelacionAntigua(r2, registro) + RelacionAntigua(r3, registro));
    // Picks the reader that matches the layout just written. The newer record holds the older one
    // in its comun member, so both branches can return the same type.
    auto lee = [&](const std::string& usuario, const std::string& grupo, const std::string& aplicacion) {
      std::vector<t_RelUsuarioGrupoAplicacionAntigua> r;
      if (registro == kRelacionAntigua) {
        t_RelUsuarioGrupoAplicacionAntigua f{};
        PonTexto(f.szUsuario, usuario);
        PonTexto(f.szGrupo, grupo);
        PonTexto(f.szAplicacion, aplicacion);
        t_RelUsuarioGrupoAplicacionAntigua* l = nullptr;
        r = qz::perfiles::ComoVector(l, perfiles.LeerRelUsuarioGrupoAplicacionAntigua(&f, &l));
      } else {
        t_RelUsuarioGrupoAplicacion510 f{};
        PonTexto(f.comun.szUsuario, usuario);
        PonTexto(f.comun.szGrupo, grupo);
        PonTexto(f.comun.szAplicacion, aplicacion);
        t_RelUsuarioGrupoAplicacion510* l = nullptr;
        for (const auto& x : qz::perfiles::ComoVector(l, perfiles.LeerRelUsuarioGrupoAplicacion510(&f, &l)))
          r.push_back(x.comun);
      }
      return r;
    };
    EXPECT_EQ(lee("", "", "").size(), 3u);
    // r1 and r2 match by application; the next check gets r1 and r3 by user.
    EXPECT_EQ(lee("", "", "PAGOS").size(), 2u);
    EXPECT_EQ(lee("ANA", "", "").size(), 2u);
    // Criteria combine: r1 alone has both this group and this application.
    const auto g1 = lee("", "G1", "PAGOS");
    ASSERT_EQ(g1.size(), 1u);
    EXPECT_EQ(Texto(g1[0].szVisualizador), "VisorPagosViejo.exe");
    // r1 sets no amount, so this text depends on a default kept outside this test.
    EXPECT_EQ(Texto(g1[0].szImporteMaximo), "500.00");
    EXPECT_EQ(int{g1[0].iNivelFirma}, 2);
    EXPECT_EQ(int{g1[0].iHabilitacion}, 2);
    EXPECT_EQ(Texto(g1[0].szSiguienteFirmante), "BOB");
  }
}

}  // namespace
