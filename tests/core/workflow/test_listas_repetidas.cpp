// Listings repeated on unchanged files, as the server's worker makes them
// every cycle: the busy test's pause taken once per file within a round,
// and XAdES listings answered by the verification cache.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/core/workflow/reglas_prueba.h"

namespace qz::prueba {
namespace {

int g_pausas = 0;
void CuentaPausa() { ++g_pausas; }

std::vector<std::string> Lista(const std::string& aplicacion) {
  CFicherosAplicacionQZ flujo;
  t_FicheroAplicacion* lista = nullptr;
  const int n = flujo.DameFicherosAplicacionQZ(aplicacion.c_str(), &lista);
  std::vector<std::string> r;
  for (int i = 0; i < n; ++i) r.emplace_back(lista[i].szDatos);
  std::free(lista);
  return r;
}

void Antiguo(const std::string& ruta) {
  const struct timespec hace[2] = {{1600000000, 0}, {1600000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, ruta.c_str(), hace, 0), 0);
}

class ListasRepetidas : public ::testing::Test {
 protected:
  void SetUp() override {
    f_.Aplicacion("NOM");
    d_ = f_.Datos("NOM");
    for (const char* n : {"a.txt", "b.txt"}) {
      f_.Escribe(d_, n, std::string(100, 'a'));
      Antiguo(d_ + "/" + n);
    }
    f_.Escribe(d_, "nuevo.txt", "reciente");  // hashed: changed a moment ago
    anterior_ = qz::flujo::InstalaPausaOcupado(&CuentaPausa);
    g_pausas = 0;
  }
  void TearDown() override { qz::flujo::InstalaPausaOcupado(anterior_); }

  InstalacionFlujo f_;
  std::string d_;
  qz::flujo::FuncionPausaOcupado anterior_ = nullptr;
};

TEST_F(ListasRepetidas, WithinARoundASteadyFileIsPausedForOnce) {
  const std::vector<std::string> todos = {"a.txt", "b.txt", "nuevo.txt"};
  {
    qz::flujo::RondaOcupados ronda;
    EXPECT_EQ(Lista("NOM"), todos);
    EXPECT_EQ(Lista("NOM"), todos);
    {
      qz::flujo::RondaOcupados interior;  // joins the outer round
      EXPECT_EQ(Lista("NOM"), todos);
    }
    EXPECT_EQ(Lista("NOM"), todos);
    EXPECT_EQ(g_pausas, 1);
  }
  // The round over, each listing pauses again.
  EXPECT_EQ(Lista("NOM"), todos);
  EXPECT_EQ(Lista("NOM"), todos);
  EXPECT_EQ(g_pausas, 3);
}

// Whatever happened to a file since the round saw it steady, the next
// listing looks at it afresh: a pause again, or busy at once when locked.
TEST_F(ListasRepetidas, AFileChangedSinceTheRoundSawItIsTestedAgain) {
  int fdBloqueo = -1;
  const struct Caso {
    const char* nombre;
    std::function<void(const std::string&)> cambio;
    int pausas;      // during the second listing
    bool listado;    // in the second listing
  } casos[] = {
      {"nothing", [](const std::string&) {}, 0, true},
      {"appended",
       [](const std::string& r) {
         const int fd = ::open(r.c_str(), O_WRONLY | O_APPEND);
         ASSERT_EQ(::write(fd, "+", 1), 1);
         ::close(fd);
         Antiguo(r);
       },
       1, true},
      {"replaced, same size and dates",
       [](const std::string& r) {
         qz::ficheros::EscribeAtomico(r + ".otro", std::string(100, 'b'));
         Antiguo(r + ".otro");
         ASSERT_EQ(::rename((r + ".otro").c_str(), r.c_str()), 0);
       },
       1, true},
      {"locked by a writer",
       [&fdBloqueo](const std::string& r) {
         fdBloqueo = ::open(r.c_str(), O_RDWR);
         struct flock bloqueo {};
         bloqueo.l_type = F_WRLCK;
         bloqueo.l_whence = SEEK_SET;
         ASSERT_EQ(::fcntl(fdBloqueo, F_OFD_SETLK, &bloqueo), 0);
       },
       0, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    qz::flujo::RondaOcupados ronda;
    EXPECT_EQ(Lista("NOM").size(), 3u);
    g_pausas = 0;
    c.cambio(d_ + "/a.txt");
    const std::vector<std::string> lista = Lista("NOM");
    EXPECT_EQ(g_pausas, c.pausas);
    EXPECT_EQ(std::find(lista.begin(), lista.end(), "a.txt") != lista.end(), c.listado);
    EXPECT_EQ(lista.size(), c.listado ? 3u : 2u);
    if (fdBloqueo >= 0) ::close(fdBloqueo);
    fdBloqueo = -1;
  }
}

// A recent file whose content changed but whose size and times were put
// back: its hash tells, within the round too.
TEST_F(ListasRepetidas, ARecentFileRewrittenWithItsTimesPutBackIsTestedAgain) {
  qz::flujo::RondaOcupados ronda;
  EXPECT_EQ(Lista("NOM").size(), 3u);
  const std::string ruta = d_ + "/nuevo.txt";
  struct stat antes {};
  ASSERT_EQ(::stat(ruta.c_str(), &antes), 0);
  const int fd = ::open(ruta.c_str(), O_WRONLY);
  ASSERT_EQ(::pwrite(fd, "R", 1, 0), 1);
  const struct timespec fechas[2] = {antes.st_atim, antes.st_mtim};
  ASSERT_EQ(::futimens(fd, fechas), 0);
  ::close(fd);
  g_pausas = 0;
  EXPECT_EQ(Lista("NOM").size(), 3u);
  EXPECT_EQ(g_pausas, 1);
}

// XAdES listings with the cache on: the console program runs once while
// the files stay as they were, whatever it would answer now.
TEST(ListaXadesEnCache, TheConsoleRunsOnlyForChangedFiles) {
  InstalacionFlujo f;
  ReglasPrueba r{f};
  AplicacionReglas x = r.Aplicacion("XEMI", {.modo = "XADES_ENVELOPED", .attached = qz::flujo::kAttached});
  x.Relacion("ANA", "", 2, "100").Relacion("LUIS");
  x.Remesa("F.TXT", 10000000);
  f.Escribe(f.Firmas("XEMI"), "F.TXT.xsig", "<firma/>");
  const std::string control = f.Datos("XEMI") + "/TMP.XD";
  const std::string luis = InstalacionFlujo::DN("luis");
  CFicherosAplicacionQZ::QZ_AUF_EliminaCache();

  CFicherosAplicacionQZ flujo;
  flujo.m_iUsaCache = 1;
  const auto lista = [&](std::string& importe) {
    std::vector<std::string> usuarios, sujetos;
    importe.clear();
    const std::uint64_t antes = qz::flujo::VerificacionesDeFirma();
    EXPECT_EQ(flujo.DameFirmantesFichero("F.TXT", "XEMI", usuarios, sujetos, importe), 1);
    EXPECT_EQ(usuarios, std::vector<std::string>{"LUIS"});
    EXPECT_EQ(sujetos, std::vector<std::string>{luis});
    return qz::flujo::VerificacionesDeFirma() - antes;
  };
  std::string importe;
  f.ConsolaFirmasFalsa(0, control, "00 \nS " + luis + "\nI 50.00");
  EXPECT_EQ(lista(importe), 1u);
  EXPECT_EQ(importe, "50.00");
  f.ConsolaFirmasFalsa(0, control, "00 \nS " + luis + "\nI 500.00");
  EXPECT_EQ(lista(importe), 0u);
  EXPECT_EQ(importe, "50.00") << "the cached answer";
  // A co-signature changes the signature file: checked again.
  f.Escribe(f.Firmas("XEMI"), "F.TXT.xsig", "<firma/><firma/>");
  EXPECT_EQ(lista(importe), 1u);
  EXPECT_EQ(importe, "500.00");
  EXPECT_EQ(lista(importe), 0u);
  // A failed check is not kept.
  CFicherosAplicacionQZ::QZ_AUF_EliminaCache();
  f.ConsolaFirmasFalsa(4, control, std::nullopt);
  for (int i = 0; i < 2; ++i) {
    std::vector<std::string> usuarios, sujetos;
    const std::uint64_t antes = qz::flujo::VerificacionesDeFirma();
    EXPECT_LT(flujo.DameFirmantesFichero("F.TXT", "XEMI", usuarios, sujetos, importe), 0);
    EXPECT_EQ(qz::flujo::VerificacionesDeFirma() - antes, 1u);
  }
  // Without the cache, every listing runs the console.
  f.ConsolaFirmasFalsa(0, control, "00 \nS " + luis + "\nI 50.00");
  flujo.m_iUsaCache = 0;
  EXPECT_EQ(lista(importe), 1u);
  EXPECT_EQ(lista(importe), 1u);
}

}  // namespace
}  // namespace qz::prueba
