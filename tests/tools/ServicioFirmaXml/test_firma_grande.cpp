// A signature that carries a data file well over any size a parser's
// default limits let through (20 MB, whose base64 text is one node of
// 27 MB): ConsolaFirmas signs it through our service in each kind that
// carries the data, and ConsolaFirmas -V -F and xmlsec1 both verify it; the
// data taken back out of the signature is the file itself.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "core/profiles/PerfilesQZ.h"
#include "platform/ficheros.h"
#include "tests/core/profiles/perfiles_prueba.h"
#include "tests/support/programas.h"
#include "tests/tools/ServicioFirmaXml/entorno_xades.h"

using namespace qz::prueba;

namespace {

constexpr std::size_t kTamano = 20u << 20;

// Bank-like records of 600 bytes and CR LF, with NUL and bytes above 0x7F.
std::string Registros(std::size_t n) {
  std::string r;
  r.reserve(n);
  unsigned x = 7;
  while (r.size() < n) {
    for (int i = 0; i < 600 && r.size() < n; ++i) {
      x = x * 1103515245u + 12345u;
      const unsigned v = (x >> 16) % 100;
      r += v < 2 ? '\0' : v < 6 ? static_cast<char>(0xC0 + v) : static_cast<char>('0' + v % 43);
    }
    r += "\r\n";
  }
  r.resize(n);
  return r;
}

class FirmaGrande : public ::testing::TestWithParam<const char*> {};

TEST_P(FirmaGrande, SeFirmaConConsolaFirmasYVerificanConsolaFirmasYXmlsec1) {
  EntornoXades e;
  const std::string modo = GetParam();
  const std::string t = e.Instalacion().Trabajo();
  t_Aplicacion a = Aplicacion("GRANDE", 3, modo, "VisorTransferenciasSepa.exe");
  PonTexto(a.szDirDatos, t + "/datos");
  PonTexto(a.szDirFirmas, t + "/firmas");
  CPerfilesQZ perfiles;
  ASSERT_EQ(perfiles.InsertarAplicacion(&a, true), 1);
  t_Usuario u = Usuario("ANA", 0, EntornoXades::DN("ana"));
  ASSERT_EQ(perfiles.InsertarUsuario(&u, true), 1);
  t_RelUsuarioGrupoAplicacion r = Relacion("ANA", "", "GRANDE");
  ASSERT_EQ(perfiles.InsertarRelUsuarioGrupoAplicacion(&r, true), 1);
  const std::string datos = Registros(kTamano);
  e.Instalacion().Escribe(t + "/datos/REMESA.TXT", datos);
  qz::ficheros::CreaDirectorios(t + "/firmas");

  SalidaPrograma s = EjecutaConstruido("ConsolaFirmas", {"-QZGRANDE", "-CREMESA.TXT", "-AANA", "-DN" + EntornoXades::DN("ana")});
  ASSERT_EQ(s.codigo, 0) << s.texto;
  const std::string firma = t + "/firmas/REMESA.TXT.xsig";
  struct stat st;
  ASSERT_EQ(::stat(firma.c_str(), &st), 0);
  EXPECT_GT(static_cast<std::size_t>(st.st_size), kTamano / 3 * 4);
  EXPECT_EQ(EntornoXades::VerificaConXmlsec1(firma, t + "/datos"), 0);

  s = EjecutaConstruido("ConsolaFirmas", {"-QZGRANDE", "-V", "-FREMESA.TXT.xsig", "-MG1"});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_EQ(e.Instalacion().Lee(t + "/datos/TMP.XD/REMESA.TXT.xsig.G1.ctrl"), "00 \nS " + EntornoXades::DN("ana") + "\n");
  EXPECT_TRUE(e.Instalacion().Lee(t + "/datos/TMP.XD/REMESA.TXT.G1") == datos) << "the data taken out differ";
}

INSTANTIATE_TEST_SUITE_P(Modos, FirmaGrande,
                         ::testing::Values("XADES_ENVELOPED", "XADES_ENVELOPING_IMPLICITA",
                                           "XADES_DETACHED_INTERNA_IMPLICITA"));

}  // namespace
