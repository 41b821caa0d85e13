// The page-at-a-time PDF writer against libharu, which made the converter's
// PDFs before it: the same layout drawn on both must give the same bytes,
// for every kind of report and every font size the layout can choose.
#include <hpdf.h>
#include <hpdf_utils.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ficheros.h"
#include "platform/texto.h"
#include "tests/support/instalacion.h"
#include "tools/VuelcaInforme/Maquetacion.h"
#include "tools/VuelcaInforme/PdfContinuo.h"

using namespace qz::prueba;

namespace {

// The layout drawn through libharu, as the converter used to call it.
class LienzoHaru : public qz::pdf::Lienzo {
 public:
  LienzoHaru() : pdf_(HPDF_New(nullptr, nullptr)) {
    HPDF_SetCompressionMode(pdf_, HPDF_COMP_ALL);
    HPDF_SetInfoAttr(pdf_, HPDF_INFO_CREATOR, "VuelcaInforme");
    courier_ = HPDF_GetFont(pdf_, "Courier", "WinAnsiEncoding");
    negrita_ = HPDF_GetFont(pdf_, "Courier-Bold", "WinAnsiEncoding");
  }
  ~LienzoHaru() override { HPDF_Free(pdf_); }
  LienzoHaru(const LienzoHaru&) = delete;
  LienzoHaru& operator=(const LienzoHaru&) = delete;

  void Pagina(float ancho, float alto) override {
    pagina_ = HPDF_AddPage(pdf_);
    HPDF_Page_SetWidth(pagina_, ancho);
    HPDF_Page_SetHeight(pagina_, alto);
    HPDF_Page_BeginText(pagina_);
  }
  void Fuente(bool negrita, float cuerpo) override {
    HPDF_Page_SetFontAndSize(pagina_, negrita ? negrita_ : courier_, cuerpo);
  }
  void Texto(float x, float y, std::string_view texto) override {
    HPDF_Page_TextOut(pagina_, x, y, std::string(texto).c_str());
  }
  void FinPagina() override { HPDF_Page_EndText(pagina_); }

  std::string Bytes() {
    std::string bytes;
    if (HPDF_SaveToStream(pdf_) != HPDF_OK) return bytes;
    bytes.resize(HPDF_GetStreamSize(pdf_));
    auto leidos = static_cast<HPDF_UINT32>(bytes.size());
    HPDF_ResetStream(pdf_);
    HPDF_ReadFromStream(pdf_, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &leidos);
    bytes.resize(leidos);
    return bytes;
  }

 private:
  HPDF_Doc pdf_;
  HPDF_Font courier_ = nullptr, negrita_ = nullptr;
  HPDF_Page pagina_ = nullptr;
};

class DestinoCadena : public qz::pdf::DestinoPdf {
 public:
  bool Escribe(std::string_view bytes) override {
    if (fallaTras_ >= 0 && bytes_.size() + bytes.size() > static_cast<std::size_t>(fallaTras_)) return false;
    bytes_.append(bytes);
    return true;
  }
  std::string bytes_;
  long fallaTras_ = -1;  // fail a write that would pass this many bytes
};

// Where two PDFs part, with some bytes of each around it.
std::string Diferencia(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  if (i == a.size() && i == b.size()) return "iguales";
  const std::size_t desde = i < 40 ? 0 : i - 40;
  return qz::texto::FormatoC("difieren en el byte %zu de %zu/%zu:\n[%s]\n[%s]", i, a.size(), b.size(),
                             a.substr(desde, 80).c_str(), b.substr(desde, 80).c_str());
}

struct Pdfs {
  std::string nuestro, haru;
  qz::informe::Plan plan;
};

Pdfs Convierte(const std::string& informe, const std::string& titulo, bool horizontal, unsigned hilos) {
  Pdfs r;
  EXPECT_TRUE(qz::ficheros::EscribeAtomico("informe.txt", informe));
  EXPECT_EQ(qz::informe::PlanInforme("informe.txt", horizontal, r.plan), 0);
  DestinoCadena destino;
  qz::pdf::PdfContinuo pdf(destino, r.plan.paginas, "VuelcaInforme", hilos);
  EXPECT_EQ(qz::informe::DibujaInforme("informe.txt", titulo, r.plan, pdf), 0);
  EXPECT_TRUE(pdf.Termina());
  r.nuestro = destino.bytes_;
  LienzoHaru haru;
  EXPECT_EQ(qz::informe::DibujaInforme("informe.txt", titulo, r.plan, haru), 0);
  r.haru = haru.Bytes();
  return r;
}

std::string Lineas(std::size_t n, std::size_t ancho, char relleno = 'x') {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    std::string l = std::to_string(i) + ' ';
    l.resize(ancho, relleno);
    s += l + "\r\n";
  }
  return s;
}

class PdfContinuo : public ::testing::Test {
 protected:
  InstalacionTemporal instalacion;
};

TEST_F(PdfContinuo, WritesTheBytesLibharuWrote) {
  // Lines per page of a report as wide as the ones below, upright and in
  // landscape, for the page boundary cases.
  std::size_t porPagina[2];
  for (const bool h : {false, true}) {
    qz::ficheros::EscribeAtomico("sonda.txt", Lineas(1, 100));
    qz::informe::Plan plan;
    ASSERT_EQ(qz::informe::PlanInforme("sonda.txt", h, plan), 0);
    porPagina[h] = plan.porPagina;
  }
  std::string todos;
  for (int b = 0; b < 256; ++b) todos += static_cast<char>(b);
  std::string cp1252;
  for (int i = 0; i < 80; ++i) cp1252 += qz::texto::FormatoC("%03d Peñíscola Núñez ¡Atención! nº %d «€» ÿ\n", i, i);
  struct Caso {
    const char* nombre;
    std::string informe;
    std::size_t paginas = 0;  // when not 0, the report is this many pages of lines of 100
    int delta = 0;            // characters, and delta lines more
    std::string titulo = "Prueba: informe.txt";
  } casos[] = {
      {"vacio", ""},
      {"una linea", "una linea\n"},
      {"una linea sin fin", "una linea"},
      {"pagina justa", "", 1, 0},
      {"pagina menos una", "", 1, -1},
      {"pagina mas una", "", 1, 1},
      {"dos paginas mas una", "", 2, 1},
      {"lineas largas", std::string(700, 'X') + "\n" + std::string(2000, 'Y') + "\r\nfin\n" + std::string(300, '(')},
      {"cp1252", cp1252},
      {"todos los bytes", todos + "\n" + todos},
      {"tabuladores", "a\tb\tcc\td\n\t\tx\n12345678\ty\n"},
      {"saltos de pagina", "antes\fdespues\n\f\funa\r\fdos\f"},
      {"lineas en blanco", "\n\n\nuno\n\n\n\n\ndos\n\n"},
      {"muchas paginas", Lineas(9000, 120)},
      {"linea mayor que lo que se lee de una vez", "antes\n" + std::string(600000, 'L') + "\t\xe1\r\nfin"},
      {"titulo vacio", "texto\n", 0, 0, ""},
      {"titulo especial", "texto\n", 0, 0, "(a) \\b% <c> [d] {e} #/ \x80\xff"},
  };
  for (const Caso& c : casos) {
    for (const auto& [h, hilos] : {std::pair{false, 0u}, {true, 0u}, {false, 3u}, {true, 1u}}) {
      std::string informe = c.informe;
      if (c.paginas > 0)
        informe = Lineas(static_cast<std::size_t>(static_cast<long>(porPagina[h] * c.paginas) + c.delta), 100);
      SCOPED_TRACE(std::string(c.nombre) + (h ? " -h" : "") + qz::texto::FormatoC(", %u hilos", hilos));
      const Pdfs p = Convierte(informe, c.titulo, h, hilos);
      ASSERT_FALSE(p.haru.empty());
      EXPECT_TRUE(p.nuestro == p.haru) << Diferencia(p.nuestro, p.haru);
    }
  }
}

// Every font size the layout can choose (from 9 points down to 4, by tenths)
// moves the lines by different amounts: each width of the widest line from
// the one that takes the largest size to the one that takes the smallest,
// with lines of every shorter width and blank lines between them.
TEST_F(PdfContinuo, WritesTheBytesLibharuWroteAtEveryFontSize) {
  for (const bool h : {false, true}) {
    double ultimo = 0;
    int tamanos = 0;
    for (std::size_t ancho = 50; ancho <= 330; ++ancho) {
      std::string informe;
      for (std::size_t w = 1; w <= ancho; w += 7) informe += std::string(w, 'a' + static_cast<char>(w % 26)) + "\n\n";
      informe += std::string(ancho, 'Z') + "\n";
      SCOPED_TRACE(qz::texto::FormatoC("ancho %zu%s", ancho, h ? " -h" : ""));
      const Pdfs p = Convierte(informe, "Tamaños", h, 0);
      if (p.plan.cuerpo != ultimo) ++tamanos;
      ultimo = p.plan.cuerpo;
      ASSERT_TRUE(p.nuestro == p.haru) << Diferencia(p.nuestro, p.haru);
    }
    EXPECT_EQ(tamanos, 51);
  }
}

// The plan made of a report while it arrives in pieces is the plan made of
// the whole report: every kind of line, cut anywhere (a tab, a CR before
// its line end, a form feed on either side of a cut), at every font size.
TEST_F(PdfContinuo, PlansAReportThatArrivesInPiecesAsAWholeOne) {
  std::vector<std::string> informes = {
      "",
      "\n",
      "una linea",
      "una linea\n",
      "a\tb\tcc\td\n\t\tx\n12345678\ty\r\n\t\r",
      "antes\fdespues\n\f\funa\r\fdos\f",
      "\n\n\nuno\n\n\r\n\r\r\ndos\n\n",
      std::string(700, 'X') + "\n" + std::string(2000, 'Y') + "\r\nfin\n" + std::string(300, '(') + "\f" +
          std::string(1000, 'Z'),
      "antes\n" + std::string(60000, 'L') + "\t\xe1\r\nfin",
      Lineas(9000, 120),
      Lineas(300, 143) + "\f" + Lineas(500, 90) + "\f\f" + Lineas(20, 400),
  };
  for (std::size_t ancho = 50; ancho <= 330; ancho += 3) informes.push_back(Lineas(200, ancho) + std::string(ancho, 'Z'));
  for (const std::string& informe : informes) {
    ASSERT_TRUE(qz::ficheros::EscribeAtomico("informe.txt", informe));
    for (const bool h : {false, true}) {
      qz::informe::Plan entero;
      ASSERT_EQ(qz::informe::PlanInforme("informe.txt", h, entero), 0);
      for (const std::size_t trozo : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, informe.size() + 1}) {
        SCOPED_TRACE(qz::texto::FormatoC("%zu bytes%s, trozos de %zu", informe.size(), h ? " -h" : "", trozo));
        qz::informe::PlanEnFlujo flujo(h);
        for (std::size_t i = 0; i < informe.size(); i += trozo) flujo.Anade(std::string_view(informe).substr(i, trozo));
        qz::informe::Plan plan;
        ASSERT_TRUE(flujo.Termina(plan));
        EXPECT_EQ(plan.cuerpo, entero.cuerpo);
        EXPECT_EQ(plan.caben, entero.caben);
        EXPECT_EQ(plan.porPagina, entero.porPagina);
        EXPECT_EQ(plan.partidas, entero.partidas);
        EXPECT_EQ(plan.paginas, entero.paginas);
        EXPECT_EQ(plan.ancho, entero.ancho);
        EXPECT_EQ(plan.cuerpoCabecera, entero.cuerpoCabecera);
      }
    }
  }
}

// Real numbers are written as libharu wrote them: compared over a sweep of
// every magnitude the pages use and the values where rounding turns.
TEST(EscribeReal, WritesRealsAsLibharu) {
  std::vector<float> valores = {0.0f, -0.0f, 0.000004f, 0.000005f, 0.000006f, -0.000004f, -0.000006f, 0.999995f,
                                0.9999949f, 9.999995f, 1.0f, 10.0f, 100.5f, 32766.99f, 32767.0f, 32768.0f,
                                -32768.0f, 1e9f, -1e9f, 841.89f, 595.276f, 28.35f};
  for (std::uint32_t bits = 0x30000000; bits < 0x47100000; bits += 2731) {  // 1e-9 .. past 32767
    float v;
    std::memcpy(&v, &bits, sizeof v);
    valores.push_back(v);
    valores.push_back(-v);
  }
  for (const float v : valores) {
    char nuestro[32] = {}, haru[32] = {};
    qz::pdf::EscribeReal(nuestro, v);
    HPDF_FToA(haru, v, haru + sizeof haru - 1);
    ASSERT_STREQ(nuestro, haru) << "valor " << v;
  }
}

// A writer whose destination fails, or whose pages are not the pages it
// announced, says the PDF is unusable.
TEST(PdfContinuoFallos, ReportsAnUnusablePdf) {
  struct Caso {
    const char* nombre;
    std::size_t anunciadas, dibujadas;
    long fallaTras;
    unsigned hilos = 0;
  } casos[] = {
      {"completo", 3, 3, -1},
      {"destino lleno a mitad", 3000, 3000, 300000},
      {"destino lleno al principio", 3, 3, 10},
      {"una pagina de menos", 3, 2, -1},
      {"una pagina de mas", 3, 4, -1},
      {"completo, comprimiendo en hilos", 3000, 3000, -1, 2},
      {"destino lleno a mitad, comprimiendo en hilos", 3000, 3000, 300000, 2},
      {"una pagina de menos, comprimiendo en hilos", 30, 29, -1, 2},
      {"una pagina de mas, comprimiendo en hilos", 30, 31, -1, 2},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    DestinoCadena destino;
    destino.fallaTras_ = c.fallaTras;
    qz::pdf::PdfContinuo pdf(destino, c.anunciadas, "VuelcaInforme", c.hilos);
    for (std::size_t i = 0; i < c.dibujadas; ++i) {
      pdf.Pagina(595.276f, 841.89f);
      pdf.Fuente(false, 9);
      pdf.Texto(28.35f, 800, "texto");
      pdf.FinPagina();
    }
    EXPECT_EQ(pdf.Termina(), c.fallaTras < 0 && c.anunciadas == c.dibujadas);
  }
}

}  // namespace

namespace {

// Pages are counted before they are drawn: a report that changes in between
// is told, not drawn with lines left out or with pages it no longer fills.
TEST_F(PdfContinuo, TellsAReportThatChangedSinceItsPagesWereCounted) {
  struct Caso {
    const char* nombre;
    std::string despues;
    int resultado;
  } casos[] = {
      {"igual", Lineas(150, 80), 0},
      {"una linea mas, que cabe en la ultima pagina", Lineas(151, 80), 0},
      {"una pagina mas", Lineas(230, 80), qz::informe::kInformeCambiado},
      {"una pagina menos", Lineas(60, 80), qz::informe::kInformeCambiado},
      {"un salto de pagina mas", Lineas(75, 80) + "\f" + Lineas(75, 80), qz::informe::kInformeCambiado},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    ASSERT_TRUE(qz::ficheros::EscribeAtomico("informe.txt", Lineas(150, 80)));
    qz::informe::Plan plan;
    ASSERT_EQ(qz::informe::PlanInforme("informe.txt", false, plan), 0);
    ASSERT_TRUE(qz::ficheros::EscribeAtomico("informe.txt", c.despues));
    DestinoCadena destino;
    qz::pdf::PdfContinuo pdf(destino, plan.paginas, "VuelcaInforme");
    EXPECT_EQ(qz::informe::DibujaInforme("informe.txt", "T", plan, pdf), c.resultado);
  }
}

}  // namespace
