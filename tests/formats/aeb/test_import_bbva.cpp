// The BBVA import confirming reader on hand-built files: its report, the
// signed amounts and their one check, and the structural error.
#include <gtest/gtest.h>

#include "formats/aeb/RegistrosVisorImportBbva.h"
#include "tests/formats/aeb/confirming_prueba.h"
#include "tests/formats/aeb/lectura_prueba.h"

using namespace qz::prueba;
using Lector = CRegistrosVisorImportBbva;

namespace {

class ImportBbva : public PruebaConfirming<Lector> {
 protected:
  ImportBbva() : PruebaConfirming("importacion.txt") {}
};

const std::string kSuma =
    "Error en el registro 1: la suma de importes real sin tener el cuenta el signo (%s) no coincide con la que se "
    "recoge en el Registro de cabecera (%s).\n";
std::string Suma(const std::string& real, const std::string& cabecera) {
  return qz::lectores::FormateaTextos(kSuma, {real, cabecera});
}

TEST_F(ImportBbva, Report) {
  // A header 0.01 away from the sum.
  Registros r = ImportBbvaCorrecto();
  Pon(1, 23, "0000000013001")(r);
  Escribe(r);
  Lector lector;
  ASSERT_TRUE(lector.LeeTodos(ruta));
  CompruebaInforme(lector.Informe(), "aeb/informes/import_bbva.txt");
  EXPECT_EQ(Error(), Suma("130.00", "130.01"));
}

TEST_F(ImportBbva, ListsOfTheGoodFile) {
  Escribe(ImportBbvaCorrecto());
  const auto lector = Lee();
  const auto& m = lector->Modelo();
  EXPECT_EQ(m.errores, "");
  EXPECT_FALSE(m.aviso);
  EXPECT_EQ(m.ListaId(Lector::kListaCabecera).Volcado(), "CLI001 | A12345678 | 15/03/2024 | 130,00 | EUR\n");
  // Every line up to the closing one, and none after it.
  const auto& facturas = m.ListaId(Lector::kListaFacturas);
  ASSERT_EQ(facturas.Filas(), 3);
  EXPECT_EQ(facturas.Celda(0, 16) + " " + facturas.Celda(1, 16) + " " + facturas.Celda(2, 16), "100,00 50,00 -20,00");
  EXPECT_EQ(facturas.Celda(2, 14), "ABO-0000001");
  EXPECT_EQ(facturas.Celda(0, 15) + " " + facturas.Celda(0, 17), "01/03/2024 30/04/2024");
  EXPECT_EQ(facturas.Celda(1, 1), Izq("TRANSPORTES RÁPIDOS SA", 30));
  EXPECT_EQ(facturas.Celda(0, 21), "123456");
}

TEST_F(ImportBbva, TheSumOfTheSignedAmountsAgainstTheHeader) {
  const CasoCampo casos[] = {
      {"header 0.01 off", Pon(1, 23, "0000000013001"), Suma("130.00", "130.01"),
       {{Lector::kListaCabecera, {{0, 3}}}}},
      // Without its minus the credit note adds 20,00.
      {"a credit note without its sign", Pon(4, 349, "0000000002000"), Suma("170.00", "130.00"),
       {{Lector::kListaCabecera, {{0, 3}}}}},
      {"blanks on the left", Y({Pon(2, 349, "        10000"), Pon(4, 349, "        -2000")}), ""},
      {"a negative header", Pon(1, 23, "-000000013000"), Suma("130.00", "-130.00"),
       {{Lector::kListaCabecera, {{0, 3}}}}},
      // The header's whole part is all but its last two characters, also
      // when blanks stand on its left.
      {"a header with blanks on the left", Pon(1, 23, "      1300000"), Suma("130.00", "13.000.00"),
       {{Lector::kListaCabecera, {{0, 3}}}}},
  };
  CompruebaCampos(ImportBbvaCorrecto(), casos);

  // The amounts with blanks on the left show as the others do.
  Registros r = ImportBbvaCorrecto();
  Y({Pon(2, 349, "        10000"), Pon(4, 349, "        -2000")})(r);
  Escribe(r);
  const auto lector = Lee();
  const auto& facturas = lector->Modelo().ListaId(Lector::kListaFacturas);
  EXPECT_EQ(facturas.Celda(0, 16) + " " + facturas.Celda(2, 16), "100,00 -20,00");
  EXPECT_NE(lector->Seccion(0).find("\n  01/03/2024 -           20,00 30/04/2024 "), std::string::npos);
}

TEST_F(ImportBbva, LinesUpToTheClosingOneOrTheEnd) {
  const Registros bien = ImportBbvaCorrecto();
  const std::string sinFacturas =
      "Error en el registro 2: se esperaba al menos un registro de Factura de Proveedor\n";
  const CasoEstructura casos[] = {
      {"closing line right after the header", {bien[0], bien[4]}, sinFacturas},
      {"the header alone", {bien[0]}, sinFacturas},
  };
  CompruebaEstructura(casos);

  // With no closing line every line after the header is an invoice.
  Escribe({bien[0], bien[1], bien[2], bien[3]});
  const auto lector = Lee();
  EXPECT_EQ(lector->Modelo().errores, "");
  EXPECT_EQ(lector->Modelo().ListaId(Lector::kListaFacturas).Filas(), 3);
}

}  // namespace
