// The workflow object: the verification-cache switch and the lookups of
// users by certificate identity.
#include <gtest/gtest.h>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "tests/core/workflow/flujo_prueba.h"

namespace qz::prueba {
namespace {

// The switch is checked straight after construction, with no call in between, so the registry text
// has to be in place before the object exists.
TEST(ObjetoFlujo, InterruptorDeLaCacheSeLeeDelRegistro) {
  struct Caso {
    const char* ini;  // added to the registry INI
    int esperado;
  };
  // Expected values are 0 or 1, not the stored number: dword:00000010 is 16 and still gives 1.
  // That row also spells the key and the value name in another case, so the lookup must ignore
  // case.
  const Caso casos[] = {
      {"", 0},                                                          // no key
      {"[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ.600]\n", 0},                // key without value
      {"[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ.600]\nUsaCache=0\n", 0},
      {"[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ.600]\nUsaCache=\n", 0},     // empty value
      {"[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ.600]\nUsaCache=1\n", 1},
      {"[HKLM\\SOFTWARE\\Corvana\\QuillexQZ.600]\nusacache=dword:00000010\n", 1},
      {"[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ.600]\nUsaCache=0x100000000\n", 0},  // wider than 4 bytes
      {"[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]\nUsaCache=1\n", 0},        // the product key itself
  };
  for (const Caso& c : casos) {
    // A new installation for each case, so that a key appended for one row cannot be seen by the
    // next.
    InstalacionFlujo f;
    const std::string ini = f.Lee(f.Instalacion().Registro());
    // The existing registry text is kept in front. Each non-empty addition opens its own section,
    // so its value cannot fall into whichever section came last.
    f.Instalacion().Escribe(f.Instalacion().Registro(), ini + c.ini);
    CFicherosAplicacionQZ flujo;
    EXPECT_EQ(flujo.m_iUsaCache, c.esperado) << c.ini;
    EXPECT_TRUE(flujo.m_sUltimoMensajeFirma.empty());
    EXPECT_TRUE(flujo.m_sUltimoMensajeHabilitacion.empty());
  }
}

class UsuariosPorDN : public ::testing::Test {
 protected:
  void SetUp() override {
    f.Aplicacion("NOMINAS");
    // A second application gives the lookup by application something to exclude: ANA has no
    // relation with PAGOS, so asking for her DN there finds nobody.
    f.Aplicacion("PAGOS");
    f.Usuario(Usuario("ANA", 0, kDnAna, "0A"));
    // Same DN as ANA but serial 0B instead of 0A, so only the serial can tell the two apart.
    f.Usuario(Usuario("REMOTA", 1, kDnAna, "0B"));  // another certificate of the same subject
    f.Usuario(Usuario("LUIS", 0, kDnLuis, "0C"));
    f.Relacion(Relacion("ANA", "", "NOMINAS"));
    f.Relacion(Relacion("REMOTA", "G1", "NOMINAS"));
    f.Relacion(Relacion("REMOTA", "G2", "NOMINAS"));  // two groups: two relations
    f.Relacion(Relacion("LUIS", "", "PAGOS"));
  }
  static constexpr const char* kDnAna = "CN=Ana Gil, O=Empresa, C=ES";
  static constexpr const char* kDnLuis = "CN=Luis Pérez, O=Empresa, C=ES";
  InstalacionFlujo f;
};

TEST_F(UsuariosPorDN, DameUsuariosDNFiltraPorSerieYRelacionUnica) {
  struct Caso {
    const char* dn;
    const char* serie;
    const char* aplicacion;
    std::vector<std::string> esperados;
  };
  // A null serial or application leaves that filter out. With an application, a user counts only
  // with exactly one relation to it: for NOMINAS, ANA has one and stays, REMOTA has two and drops
  // out.
  const Caso casos[] = {
      {kDnAna, nullptr, nullptr, {"ANA", "REMOTA"}},
      {kDnAna, "0B", nullptr, {"REMOTA"}},
      {kDnAna, nullptr, "NOMINAS", {"ANA"}},  // REMOTA has two relations
      {kDnAna, nullptr, "PAGOS", {}},
      {kDnLuis, nullptr, "PAGOS", {"LUIS"}},
      {"CN=Nadie", nullptr, nullptr, {}},
  };
  for (const Caso& c : casos) {
    CFicherosAplicacionQZ flujo;
    // The entry already present must survive: matches are appended after it, and the return value
    // counts only those added.
    std::vector<std::string> usuarios = {"PREVIO"};
    const int n = flujo.DameUsuariosDN(c.dn, c.serie, usuarios, c.aplicacion);
    std::vector<std::string> esperados = {"PREVIO"};
    esperados.insert(esperados.end(), c.esperados.begin(), c.esperados.end());
    // The application may be null, and streaming a null char pointer is undefined behaviour, hence
    // the dash.
    EXPECT_EQ(n, static_cast<int>(c.esperados.size())) << c.dn << " " << (c.aplicacion ? c.aplicacion : "-");
    // Vector equality also fixes the order, ANA before REMOTA.
    EXPECT_EQ(usuarios, esperados) << c.dn;
  }
}

TEST_F(UsuariosPorDN, DameUsuarioDNDejaLaSalidaSiNadieTieneElDN) {
  CFicherosAplicacionQZ flujo;
  std::string usuario = "SIN CAMBIO";
  EXPECT_EQ(flujo.DameUsuarioDN("CN=Nadie, O=Empresa, C=ES", usuario), 0);
  EXPECT_EQ(usuario, "SIN CAMBIO");
  EXPECT_EQ(flujo.DameUsuarioDN(kDnLuis, usuario), 1);
  EXPECT_EQ(usuario, "LUIS");
}

}  // namespace
}  // namespace qz::prueba
