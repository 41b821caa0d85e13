// Application file lists on real directories: masks, hidden entries,
// letter case and order, signature and auxiliary files, busy files, hash-list
// and received applications, and the server's list of every path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/support/mensajes_prueba.h"

namespace qz::prueba {
namespace {

using Pares = std::vector<std::pair<std::string, std::string>>;

// The list as (data, signature) pairs; the array is freed.
Pares Lista(const std::string& aplicacion, int* resultado = nullptr) {
  CFicherosAplicacionQZ flujo;
  t_FicheroAplicacion* lista = nullptr;
  const int n = flujo.DameFicherosAplicacionQZ(aplicacion.c_str(), &lista);
  if (resultado) *resultado = n;
  Pares r;
  for (int i = 0; i < n; ++i) r.emplace_back(lista[i].szDatos, lista[i].szFirma);
  std::free(lista);
  return r;
}

Pares Dobles(const std::vector<std::string>& nombres) {
  Pares r;
  for (const auto& n : nombres) r.emplace_back(n, n);
  return r;
}

TEST(ListaFicheros, EmisionDejaFueraFirmasAuxiliaresOcultosYDirectorios) {
  InstalacionFlujo f;
  f.Aplicacion("NOM");
  f.Aplicacion("TXT", {.mascara = "*.TXT"});
  for (const std::string app : {"NOM", "TXT"}) {
    const std::string d = f.Datos(app);
    for (const std::string& n : std::vector<std::string>{"b.txt", "A.txt", "c.TXT", "a2.txt", "z.dat", ".oculto.txt", "f.txt.ANA.p7b",
                                "f.txt.p7b", app + ".txt", app, app + ".quillex", app + ".Rec.Acept.p7b"})
      f.Escribe(d, n, "contenido de " + n);
    qz::ficheros::CreaDirectorios(d + "/sub.txt");
  }
  // Sorted without regard to case; a mask matches any case.
  EXPECT_EQ(Lista("NOM"), Dobles({"A.txt", "a2.txt", "b.txt", "c.TXT", "z.dat"}));
  EXPECT_EQ(Lista("TXT"), Dobles({"A.txt", "a2.txt", "b.txt", "c.TXT"}));
  EXPECT_EQ(Lista("NO EXISTE"), Pares{});
}

TEST(ListaFicheros, MascaraTodoYModoXades) {
  InstalacionFlujo f;
  f.Aplicacion("NOM", {.modo = "XADES_BES"});
  for (const char* n : {"f1.txt", "f1.txt.xsig", "f1.txt.p7b", "NOM.p7b"}) f.Escribe(f.Datos("NOM"), n, "x");
  // In XAdES mode only ".xsig" names signature files.
  EXPECT_EQ(Lista("NOM"), Dobles({"f1.txt", "f1.txt.p7b"}));
}

TEST(ListaFicheros, DirectorioDeDatosQueNoSeLeeSeAnotaEnElLog) {
  InstalacionFlujo f;
  const t_Aplicacion a = f.Aplicacion("NOM");
  qz::prueba::BorraArbol(f.Datos("NOM"));
  int n = -5;
  EXPECT_EQ(Lista("NOM", &n), Pares{});
  EXPECT_EQ(n, 0);
  const auto log = f.Log("NOM");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "Error accediendo a " + std::string(a.szDirDatos) +
                        ": El sistema no puede encontrar el archivo especificado.");
}

TEST(ListaFicheros, AplicacionDeHuellasListaSoloSuLista) {
  InstalacionFlujo f;
  f.Aplicacion("NOM", {.visor = "VisorHuellas.exe -x"});
  EXPECT_EQ(Lista("NOM"), Pares{});  // no files: nothing to sign
  for (const char* n : {"f1.txt", "f2.txt", "f3.txt"}) f.Escribe(f.Datos("NOM"), n, n);
  EXPECT_EQ(Lista("NOM"), Dobles({"NOM.hash"}));
}

// The pause of the busy test changes a file, as a program still writing it
// would.
std::string g_cambiaDurantePausa;
int g_pausas = 0;
void PausaQueCambia() {
  ++g_pausas;
  if (!g_cambiaDurantePausa.empty()) qz::ficheros::EscribeAtomico(g_cambiaDurantePausa, "más datos");
}

TEST(ListaFicheros, FicherosOcupadosQuedanFueraConUnaSolaPausa) {
  InstalacionFlujo f;
  f.Aplicacion("NOM");
  const std::string d = f.Datos("NOM");
  for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt"}) f.Escribe(d, n, n);
  // b.txt is held by another program with a write lock; c.txt grows during
  // the pause.
  const int fd = ::open((d + "/b.txt").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock bloqueo {};
  bloqueo.l_type = F_WRLCK;
  bloqueo.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &bloqueo), 0);
  g_cambiaDurantePausa = d + "/c.txt";
  g_pausas = 0;
  const auto anterior = qz::flujo::InstalaPausaOcupado(&PausaQueCambia);
  EXPECT_EQ(Lista("NOM"), Dobles({"a.txt", "d.txt"}));
  EXPECT_EQ(g_pausas, 1);
  EXPECT_EQ(f.Log("NOM"),
            (std::vector<std::string>{
                "El proceso no tiene acceso al archivo porque está siendo utilizado por otro proceso.. b.txt ocupado...",
                "c.txt ocupado..."}));

  // Once it is stable and free, it is listed again.
  ::close(fd);
  g_cambiaDurantePausa.clear();
  EXPECT_EQ(Lista("NOM"), Dobles({"a.txt", "b.txt", "c.txt", "d.txt"}));
  EXPECT_EQ(g_pausas, 2);

  // The single-file test, and a file that cannot be read.
  CFicherosAplicacionQZ flujo;
  EXPECT_FALSE(flujo.FicheroOcupado("a.txt", d, "NOM"));
  EXPECT_TRUE(flujo.FicheroOcupado("no.txt", d, "NOM"));
  EXPECT_EQ(f.Log("NOM").back(), "El sistema no puede encontrar el archivo especificado.. no.txt ocupado...");
  qz::flujo::InstalaPausaOcupado(anterior);
}

// Writers the busy test must see during its pause, each on a file last
// changed long ago (so its content is not hashed), but for the memory map,
// written a moment before the listing. g_fichero is the file they write.
std::string g_fichero;
char* g_mapa = nullptr;

void Antiguo(const std::string& ruta) {
  const struct timespec hace[2] = {{1600000000, 0}, {1600000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, ruta.c_str(), hace, 0), 0);
}

void PausaQueAnade() {
  const int fd = ::open(g_fichero.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "+", 1), 1);
  ::close(fd);
}

// Rewritten in place, same size, its modification time put back.
void PausaQueDevuelveLaFecha() {
  struct stat antes {};
  ASSERT_EQ(::stat(g_fichero.c_str(), &antes), 0);
  const int fd = ::open(g_fichero.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "X", 1, 0), 1);
  const struct timespec fechas[2] = {antes.st_atim, antes.st_mtim};
  ASSERT_EQ(::futimens(fd, fechas), 0);
  ::close(fd);
}

// Another file of the same size and dates renamed over it.
void PausaQueRenombra() {
  struct stat antes {};
  ASSERT_EQ(::stat(g_fichero.c_str(), &antes), 0);
  const std::string nuevo = g_fichero + ".nuevo";
  qz::ficheros::EscribeAtomico(nuevo, std::string(static_cast<std::size_t>(antes.st_size), 'N'));
  const struct timespec fechas[2] = {antes.st_atim, antes.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, nuevo.c_str(), fechas, 0), 0);
  ASSERT_EQ(::rename(nuevo.c_str(), g_fichero.c_str()), 0);
}

// A writer that mapped the file and wrote a page before the listing looked
// writes the same page again: the page is already dirty, so no time moves.
void PausaQueEscribeEnElMapa() { g_mapa[1] = 'M'; }

TEST(ListaFicheros, CadaEscrituraDuranteLaPausaDejaElFicheroOcupado) {
  struct Caso {
    const char* nombre;
    void (*pausa)();
    bool mapa;
  } casos[] = {
      {"anade.txt", &PausaQueAnade, false},
      {"fecha.txt", &PausaQueDevuelveLaFecha, false},
      {"renombra.txt", &PausaQueRenombra, false},
      {"mapa.txt", &PausaQueEscribeEnElMapa, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    InstalacionFlujo f;
    f.Aplicacion("NOM");
    const std::string d = f.Datos("NOM");
    for (const char* n : {"quieto.txt", c.nombre}) {
      f.Escribe(d, n, std::string(8192, 'a'));
      Antiguo(d + "/" + n);
    }
    g_fichero = d + "/" + c.nombre;
    int fd = -1;
    if (c.mapa) {
      fd = ::open(g_fichero.c_str(), O_RDWR);
      ASSERT_GE(fd, 0);
      g_mapa = static_cast<char*>(::mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
      ASSERT_NE(g_mapa, MAP_FAILED);
      g_mapa[0] = 'M';
    }
    const auto anterior = qz::flujo::InstalaPausaOcupado(c.pausa);
    EXPECT_EQ(Lista("NOM"), Dobles({"quieto.txt"}));
    qz::flujo::InstalaPausaOcupado(anterior);
    EXPECT_EQ(f.Log("NOM"), std::vector<std::string>{std::string(c.nombre) + " ocupado..."});
    if (c.mapa) {
      ::munmap(g_mapa, 8192);
      ::close(fd);
    }
    // Left alone, it is listed.
    const auto sinPausa = qz::flujo::InstalaPausaOcupado(&PausaQueCambia);
    g_cambiaDurantePausa.clear();
    EXPECT_EQ(Lista("NOM").size(), 2u);
    qz::flujo::InstalaPausaOcupado(sinPausa);
  }
}

TEST(ListaFicheros, RecepcionAttached2ListaSusFirmas) {
  InstalacionFlujo f;
  f.Aplicacion("COBROS", {.sentido = qz::flujo::kSentidoRecepcion,
                          .modo = "PKCS#7_ATTACHED",
                          .attached = qz::flujo::kAttachedSinHabilitacion});
  for (const char* n : {"b.txt.p7b", "a.txt.p7m", "c.txt", "COBROS.Rec.Acept.p7b"}) f.Escribe(f.Firmas("COBROS"), n, n);
  EXPECT_EQ(Lista("COBROS"), Dobles({"a.txt.p7m", "b.txt.p7b"}));
}

class ListaRecepcion : public ::testing::Test {
 protected:
  void Prepara(int attached, const std::string& modo, const std::string& entradas) {
    f.Aplicacion("COBROS", {.sentido = qz::flujo::kSentidoRecepcion, .modo = modo, .attached = attached});
    f.FirmaHabilitacion("COBROS", entradas);
  }
  InstalacionFlujo f;
};

TEST_F(ListaRecepcion, DetachedDaElPatronDeLasFirmasDeCadaFichero) {
  Prepara(0, "PKCS#7_DETACHED",
          "F;b.txt\r\nD;CN=Ana\r\nP;b.txt.ANA.p7b\r\nD;CN=Luis\r\nP;b.txt.LUIS.p7b\r\n"
          "F;a.txt\r\nP;suelta.p7b\r\nD;CN=Luis\r\nP;a.txt.LUIS.p7b\r\n"
          "F;c.txt\r\nC;---- FALTAN FIRMAS ----\r\n");
  // In the enabling file's order; a signature line before any signer is
  // not the first signer's.
  EXPECT_EQ(Lista("COBROS"), (Pares{{"b.txt", "b.txt.*.p7b"}, {"a.txt", "a.txt.*.p7b"}, {"c.txt", ""}}));
}

TEST_F(ListaRecepcion, AttachedDaElFicheroDeFirma) {
  Prepara(1, "PKCS#7_ATTACHED", "F;a.txt\r\nD;CN=Ana\r\nD;CN=Luis\r\nP;a.txt.p7b\r\nF;b.txt\r\nP;b.txt.p7b\r\n");
  EXPECT_EQ(Lista("COBROS"), (Pares{{"a.txt", "a.txt.p7b"}, {"b.txt", "b.txt.p7b"}}));
}

TEST_F(ListaRecepcion, FicheroDeHabilitacionInvalido) {
  const struct {
    const char* que;
    std::string entradas;
  } casos[] = {
      {"formato anterior", "CN=Ana\r\na.txt\r\na.txt.p7b\r\n"},
      {"nombre fuera del directorio", "F;../a.txt\r\nD;CN=Ana\r\nP;a.txt.p7b\r\n"},
      {"firma fuera del directorio", "F;a.txt\r\nD;CN=Ana\r\nP;/tmp/a.txt.p7b\r\n"},
  };
  for (const auto& c : casos) {
    Prepara(1, "PKCS#7_ATTACHED", c.entradas);
    int n = 0;
    EXPECT_EQ(Lista("COBROS", &n), Pares{}) << c.que;
    EXPECT_EQ(n, -1) << c.que;
    EXPECT_EQ(f.Log("COBROS").back(), "El fichero de habilitación tiene un formato inválido.") << c.que;
  }
  qz::ficheros::EscribeAtomico(f.Firmas("COBROS") + "/COBROS.p7b", "no firmado");
  int n = 0;
  Lista("COBROS", &n);
  EXPECT_EQ(n, -1);
  // Nothing received yet: no file is said to be malformed.
  qz::ficheros::BorraFichero(f.Firmas("COBROS") + "/COBROS.p7b");
  n = 0;
  EXPECT_EQ(Lista("COBROS", &n), Pares{});
  EXPECT_EQ(n, -1);
  EXPECT_EQ(f.Log("COBROS").back(),
            "No se ha recibido el fichero de habilitación " + f.Firmas("COBROS") + "/COBROS.p7b.");
}

TEST(TodosLosFicheros, RutasDeDatosYFirmasExistentes) {
  InstalacionFlujo f;
  f.Aplicacion("NOM");
  f.Usuario(Usuario("ANA", 0));
  f.Usuario(Usuario("AUTO", 3));
  f.Usuario(Usuario("REMOTO", 1));
  f.Relacion(Relacion("ANA", "G1", "NOM"));
  f.Relacion(Relacion("ANA", "G2", "NOM"));  // one user in two groups: her files once
  f.Relacion(Relacion("AUTO", "", "NOM"));
  f.Relacion(Relacion("REMOTO", "", "NOM"));
  for (const char* n : {"a.txt", "b.txt", "a.txt.ANA.p7b", "a.txt.AUTO.p7b", "a.txt.REMOTO.p7b", "b.txt.AUTO.p7b"})
    f.Escribe(n[5] == '\0' ? f.Datos("NOM") : f.Firmas("NOM"), n, n);
  // (the data files are the 5-character names)

  CFicherosAplicacionQZ flujo;
  std::vector<std::string> datos, firmas;
  std::string habilitacion = "previo";
  EXPECT_EQ(flujo.DameTodosLosFicherosAplicacionQZ("NOM", datos, firmas, habilitacion), 2 + 3 + 1);
  EXPECT_EQ(datos, (std::vector<std::string>{f.Datos("NOM") + "/a.txt", f.Datos("NOM") + "/b.txt"}));
  EXPECT_EQ(firmas, (std::vector<std::string>{f.Firmas("NOM") + "/a.txt.ANA.p7b", f.Firmas("NOM") + "/a.txt.AUTO.p7b",
                                              f.Firmas("NOM") + "/b.txt.AUTO.p7b"}));
  EXPECT_EQ(habilitacion, "previo");  // not enabled
}

TEST(TodosLosFicheros, AttachedUnaFirmaPorFichero) {
  InstalacionFlujo f;
  f.Aplicacion("NOM", {.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttached});
  f.Usuario(Usuario("ANA", 0));
  f.Relacion(Relacion("ANA", "", "NOM"));
  f.Escribe(f.Datos("NOM"), "a.txt", "a");
  f.Escribe(f.Datos("NOM"), "b.txt", "b");
  f.Escribe(f.Firmas("NOM"), "a.txt.p7b", "firma");
  CFicherosAplicacionQZ flujo;
  std::vector<std::string> datos, firmas;
  std::string habilitacion;
  EXPECT_EQ(flujo.DameTodosLosFicherosAplicacionQZ("NOM", datos, firmas, habilitacion), 4);
  EXPECT_EQ(firmas, std::vector<std::string>{f.Firmas("NOM") + "/a.txt.p7b"});
}

TEST(TodosLosFicheros, AplicacionDesconocidaOSinUsuarios) {
  InstalacionFlujo f;
  f.Aplicacion("NOM");
  CFicherosAplicacionQZ flujo;
  std::vector<std::string> datos{"x"}, firmas{"y"};
  std::string habilitacion;
  GuionMensajes guion;
  guion.Espera("La aplicación OTRA no existe.").Espera("¡No tiene Usuarios!");
  EXPECT_EQ(flujo.DameTodosLosFicherosAplicacionQZ("OTRA", datos, firmas, habilitacion), -1);
  EXPECT_EQ(flujo.DameTodosLosFicherosAplicacionQZ("NOM", datos, firmas, habilitacion), -1);
  EXPECT_TRUE(datos.empty() && firmas.empty());
}

}  // namespace
}  // namespace qz::prueba
