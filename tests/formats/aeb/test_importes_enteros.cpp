// Amounts as large as their fields hold, shown whole wherever a reader shows
// them: its lists, its report lines and totals, its detail, its error
// lines. Grouped in thousands, 13 whole digits take 17 characters, more than
// a layout that sizes the amount by its digits gives it; cut to that width
// the amount loses digits and reads a thousand times smaller.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "formats/aeb/RegistrosVisorBankia.h"
#include "formats/aeb/RegistrosVisorEuroBbva.h"
#include "formats/aeb/RegistrosVisorSabadell.h"
#include "formats/aeb/RegistrosVisorSantander.h"
#include "tests/formats/aeb/confirming_bancos_prueba.h"
#include "tests/formats/aeb/confirming_prueba.h"
#include "tests/formats/aeb/eurobbva_prueba.h"
#include "tests/formats/aeb/lectura_prueba.h"

using namespace qz::prueba;

namespace {

constexpr auto npos = std::string::npos;

class ImportesEnteros : public PruebaLector {
 protected:
  ImportesEnteros() : PruebaLector("importes.txt") {}

  // Writes `registros` and reads their first logical file, as a viewer
  // does.
  template <typename L>
  void Lee(L& lector, const Registros& registros) {
    Escribe(registros);
    BorraError();
    ASSERT_EQ(lector.Abre(ruta, false), 1);
    ASSERT_TRUE(lector.LeeFicheroLogico(ruta, 0));
  }
};

// One payment and the total that declares it: the payments list, the
// totals list, the report's payment and total lines and the payment's
// detail.
TEST_F(ImportesEnteros, SantanderShowsATotalOfThirteenDigitsWhole) {
  using Santander = CRegistrosVisorSantander;
  const struct {
    std::int64_t centimos;
    std::string texto;
  } casos[] = {
      {1234567890123, "12.345.678.901,23"},
      {999999999999998, "9.999.999.999.999,98"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    LogicoSantander l = LogicoSantanderCorrecto();
    l.pagos.resize(1);
    l.pagos[0].centimos = c.centimos;
    Santander lector;
    Lee(lector, l.Escribe());
    const auto& m = lector.Modelo();
    EXPECT_EQ(m.errores, "");
    EXPECT_EQ(m.ListaId(Santander::kListaPagos).Celda(0, 10), c.texto);
    EXPECT_EQ(m.ListaId(Santander::kListaTotales).Volcado(), "1 | " + c.texto + "\n");
    const std::string seccion = lector.Seccion(0);
    EXPECT_NE(seccion.find(" F " + Der(c.texto, 20) + " 01/03/2024 01/06/2024\n"), npos) << seccion;
    EXPECT_NE(seccion.find("\n" + Izq("1", 20) + "\t " + c.texto + "\n---"), npos) << seccion;
    const qz::lectores::Vista detalle = lector.MuestraDetallePago(ruta, 0, 0);
    EXPECT_EQ(detalle.ListaId(Santander::kDetallePago).Celda(0, 7), c.texto);
  }
}

// Twelve whole digits in the totals record: fifteen characters grouped.
TEST_F(ImportesEnteros, SabadellReportsATotalOfTwelveDigitsWhole) {
  using Sabadell = CRegistrosVisorSabadell;
  // The first order of 123.456.789.012,34 and the three others: a total of
  // 123.456.789.662,34.
  Registros r = SabadellCorrecto();
  Y({Pon(2, 66, Importe(12345678901234, 14)), Pon(11, 17, Importe(12345678966234, 14))})(r);
  Sabadell lector;
  Lee(lector, r);
  EXPECT_EQ(lector.Modelo().errores, "");
  EXPECT_EQ(lector.Modelo().ListaId(Sabadell::kListaTotales).Celda(0, 1), "+ 123.456.789.662,34");
  EXPECT_NE(lector.Seccion(0).find("\n" + std::string(9, ' ') + "4\t 123.456.789.662,34\n"), npos) << lector.Seccion(0);
}

// A payment of thirteen whole digits: its sign, a blank and the amount are
// 22 characters, one more than the report's column.
TEST_F(ImportesEnteros, EuroBbvaReportsAPaymentOfThirteenDigitsWhole) {
  LogicoEuro l = LogicoEuroCorrecto();
  l.ordenantes[0].beneficiarios[0].pagos[0].centimos = 123456789012345;
  CRegistrosVisorEuroBbva lector;
  Lee(lector, l.Escribe());
  EXPECT_EQ(lector.Modelo().errores, "");
  EXPECT_NE(lector.Informe().find(" + 1.234.567.890.123,45 EUR "), npos) << lector.Informe();
}

// The error lines give a declared amount whole too: grouped, as the totals
// list shows it, or to the cent as a number, however large.
TEST_F(ImportesEnteros, ErrorLinesGiveTheDeclaredAmountWhole) {
  const std::string r = "Error en el registro ";
  {
    SCOPED_TRACE("Bankia");
    Registros registros = BankiaCorrecto();
    Pon(8, 46, Importe(123456789012345, 15))(registros);
    CRegistrosVisorBankia lector;
    Lee(lector, registros);
    EXPECT_EQ(lector.Modelo().errores,
              r + "8: la suma de importes real (1834.56) no coincide con la que se recoge en el Registro de totales "
                  "(1.234.567.890.123.45).\n");
    EXPECT_EQ(lector.Modelo().ListaId(CRegistrosVisorBankia::kListaTotales).Celda(0, 1), "1.234.567.890.123,45");
  }
  {
    // Sixteen whole digits, past the cents a double holds.
    SCOPED_TRACE("EuroBbva");
    LogicoEuro l = LogicoEuroCorrecto();
    l.ordenantes[0].positivos = 123456789012345678;
    CRegistrosVisorEuroBbva lector;
    Lee(lector, l.Escribe());
    EXPECT_NE(lector.Modelo().errores.find(
                  r + "27: la suma de importes positivos real del bloque del ordenante (1001734.55) no coincide con la "
                      "que se se recoge en el [Registro de total del ordenante] (1234567890123456.78).\n"),
              npos)
        << lector.Modelo().errores;
  }
}

}  // namespace
