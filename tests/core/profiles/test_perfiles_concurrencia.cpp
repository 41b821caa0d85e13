// The profile store used by several processes at once: readers never see a
// record half rewritten, and a key that must be unique gets exactly one
// winner however many inserts race for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "core/profiles/PerfilesQZ.h"
#include "tests/core/profiles/perfiles_prueba.h"
#include "tests/core/profiles/procesos_prueba.h"
#include "tests/support/instalacion.h"
#include "tests/support/mensajes_prueba.h"

using namespace qz::prueba;

namespace {

bool DeUnaVersion(const t_Usuario& u) {
  const char marca = u.szEmail[0];
  auto lleno = [marca](std::string_view campo, std::size_t ancho) {
    return campo == std::string(ancho - 1, marca);
  };
  if (!lleno(Texto(u.szEmail), sizeof u.szEmail)) return false;
  for (const t_Certificado& c : u.Certificados) {
    if (!lleno(Texto(c.szDN), sizeof c.szDN) || !lleno(Texto(c.szEmisor), sizeof c.szEmisor) ||
        !lleno(Texto(c.szNumeroSerie), sizeof c.szNumeroSerie))
      return false;
  }
  return true;
}

}  // namespace

// Four processes rewrite users in place while two read the file over and
// over. A record is 2960 bytes, so most of them straddle a page boundary:
// a read that is not kept apart from the rewrite sees half of each version.
TEST(ConcurrenciaPerfiles, ReadersNeverSeeAHalfRewrittenRecord) {
  InstalacionTemporal inst;
  constexpr int kUsuarios = 6;
  constexpr int kEscritores = 4;
  constexpr int kLectores = 2;
  constexpr int kVueltas = 150;
  {
    CPerfilesQZ p;
    for (int i = 0; i < kUsuarios; ++i) {
      const t_Usuario u = Marcado("U" + std::to_string(i), 'a');
      ASSERT_EQ(p.InsertarUsuario(&u, true), 1);
    }
  }
  const std::vector<int> codigos = EnProcesos(kEscritores + kLectores, [&](int k) {
    CPerfilesQZ p;
    if (k < kEscritores) {
      for (int i = 0; i < kVueltas; ++i) {
        const std::string alias = "U" + std::to_string((i + k) % kUsuarios);
        const t_Usuario antes = Usuario(alias, 0);
        t_Usuario despues = Marcado(alias, static_cast<char>('a' + (k * 7 + i) % 26));
        p.ModificarUsuario(&antes, &despues);
      }
      return 0;
    }
    // A reader ends with the number of bad reads it made (at most 250).
    int malas = 0;
    for (int i = 0; i < kVueltas && malas < 250; ++i) {
      t_Usuario filtro{};
      filtro.iTipo = 2;
      t_Usuario* lista = nullptr;
      const int n = p.LeerUsuarios(&filtro, &lista);
      bool buena = n == kUsuarios;
      for (int j = 0; j < n; ++j) buena = buena && DeUnaVersion(lista[j]);
      std::free(lista);
      if (!buena) ++malas;
    }
    return malas;
  });
  ASSERT_EQ(codigos.size(), static_cast<std::size_t>(kEscritores + kLectores));
  for (int k = 0; k < kEscritores + kLectores; ++k)
    EXPECT_EQ(codigos[k], 0) << (k < kEscritores ? "writer " : "reader ") << k << (k < kEscritores ? "" : ": bad reads");

  CPerfilesQZ p;
  t_Usuario filtro{};
  filtro.iTipo = 2;
  t_Usuario* lista = nullptr;
  const int n = p.LeerUsuarios(&filtro, &lista);
  EXPECT_EQ(n, kUsuarios);
  for (int j = 0; j < n; ++j) EXPECT_TRUE(DeUnaVersion(lista[j])) << j;
  std::free(lista);
}

// Eight processes released together insert the same keys, one after the
// other. Each key is written once: one insert wins, the others get their
// code and (users, groups) their message box.
TEST(ConcurrenciaPerfiles, EachKeyHasExactlyOneWinner) {
  struct Caso {
    const char* que;
    int codigoPerdedor;
    bool conCuadro;
    std::function<int(CPerfilesQZ&, const std::string&)> inserta;
    std::function<std::vector<std::string>(CPerfilesQZ&)> claves;
  };
  const Caso casos[] = {
      {"users", -4, true,
       [](CPerfilesQZ& p, const std::string& k) {
         const t_Usuario u = Usuario(k, 0);
         return p.InsertarUsuario(&u, false);
       },
       [](CPerfilesQZ& p) { return Alias(p, 2); }},
      {"applications", -5, false,
       [](CPerfilesQZ& p, const std::string& k) {
         const t_Aplicacion a = Aplicacion(k, 3);
         return p.InsertarAplicacion(&a, false);
       },
       [](CPerfilesQZ& p) {
         t_Aplicacion* l = nullptr;
         const int n = p.LeerAplicaciones(nullptr, &l);
         return Nombres(l, n, [](const t_Aplicacion& a) { return std::string(Texto(a.szNombre)); });
       }},
      {"groups", -7, true,
       [](CPerfilesQZ& p, const std::string& k) {
         const t_RelGrupoAplicacion g = Grupo(k, "APP");
         return p.InsertarRelGrupoAplicacion(&g, false);
       },
       [](CPerfilesQZ& p) {
         t_RelGrupoAplicacion* l = nullptr;
         const int n = p.LeerRelGrupoAplicacion(nullptr, &l);
         return Nombres(l, n, [](const t_RelGrupoAplicacion& g) { return std::string(Texto(g.szGrupo)); });
       }},
  };
  constexpr int kProcesos = 8;
  constexpr int kClaves = 25;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.que);
    InstalacionTemporal inst;
    // Each child ends with the number of keys it won, or 200 and above when
    // an insert gave an unexpected code or the boxes did not match.
    const std::vector<int> ganadas = EnProcesos(kProcesos, [&](int) {
      CPerfilesQZ p;
      GuionMensajes guion;
      guion.PermiteOtros();
      int gano = 0;
      for (int i = 0; i < kClaves; ++i) {
        const int r = caso.inserta(p, "K" + std::to_string(i));
        if (r == 1) ++gano;
        else if (r != caso.codigoPerdedor) return 200;
      }
      const std::size_t cuadros = caso.conCuadro ? static_cast<std::size_t>(kClaves - gano) : 0u;
      return guion.Recibidos().size() == cuadros ? gano : 201;
    });
    ASSERT_EQ(ganadas.size(), static_cast<std::size_t>(kProcesos));
    for (int g : ganadas) EXPECT_TRUE(g >= 0 && g <= kClaves) << g;
    EXPECT_EQ(std::accumulate(ganadas.begin(), ganadas.end(), 0), kClaves) << "one winner per key";

    CPerfilesQZ p;
    std::vector<std::string> esperadas;
    for (int i = 0; i < kClaves; ++i) esperadas.push_back("K" + std::to_string(i));
    std::vector<std::string> escritas = caso.claves(p);
    std::sort(escritas.begin(), escritas.end());
    std::sort(esperadas.begin(), esperadas.end());
    EXPECT_EQ(escritas, esperadas) << "every key in the file exactly once";
  }
}
