// The SEPA 19 reports of larger generated files, kept byte for byte: the
// reader writes its report from the file when it is asked for, and must give
// exactly the text it gave when it formatted every debit while reading. Each
// case is a physical file of three logical files (one correct, one with a
// wrong value of every kind checked, one of many debits with the records
// after a presentation's debit in every combination and creditors left
// open) of one kind, in each form a file comes in; its report is compared
// by length and digest with the one the reader gave before.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "formats/sepa/RegistrosVisorAdeudosSepa.h"
#include "tests/formats/common/informes_prueba.h"
#include "tests/formats/sepa/sepa19_prueba.h"
#include "tests/support/huella.h"

using namespace qz::prueba;

namespace {

// The golden files' logical file with errors, both mandate dates wrong in
// every kind.
RemesaSepa19 RemesaConErrores(char tipo) {
  RemesaSepa19 r = RemesaSepa19ConErrores(tipo);
  r.acreedores[0].bloques[0].adeudos[1].firma = "15/01/23";
  r.acreedores[1].bloques[0].adeudos[0].firma = "2023-1-5";
  return r;
}

// Many debits: four creditors (the third left open, so its blocks run into
// the fourth's), three blocks each, amounts, names and accounts that vary,
// a presentation's "004", "005" and "006" in every combination.
RemesaSepa19 RemesaGrande(char tipo) {
  RemesaSepa19 r;
  r.tipo = tipo;
  r.identificacion = "PRE20240315000003";
  int n = 0;
  for (int a = 0; a < 4; ++a) {
    std::vector<BloqueSepa19> bloques;
    for (int b = 0; b < 3; ++b) {
      std::vector<AdeudoSepa19> adeudos;
      for (int d = 0; d < 25 + 7 * b + a; ++d, ++n) {
        std::vector<std::string> siguientes;
        if (tipo == '0') {
          if (n % 2 == 0) siguientes.push_back(Ultimos19("ÚLTIMO ACREEDOR " + std::to_string(n), "TITULAR Ñ"));
          if (n % 3 == 0) siguientes.push_back(Registro005());
          if (n % 5 == 0) siguientes.push_back(Original19("MDT-ANT-" + std::to_string(n), IbanEspanol("00491500051234567892")));
        }
        AdeudoSepa19 x = Adeudo19(1 + (static_cast<std::int64_t>(n) * 7919) % 99999999999LL * (n % 4 + 1),
                                  "REF-" + std::to_string(a) + "-" + std::to_string(b) + "-" + std::to_string(d),
                                  "DEUDOR Nº " + std::to_string(n) + " CAÑETE", siguientes);
        if (n % 11 == 0) x.cuenta = "ES00" + std::to_string(1000000 + n);
        if (n % 13 == 0) {
          x.tipoCuenta = "B";
          x.cuenta = "CUENTA " + std::to_string(n);
        }
        if (n % 17 == 0) x.firma = "2023/1/" + std::to_string(n % 9);
        if (n % 19 == 0) x.cobroOriginal = "2024-3-1";
        x.motivo = n % 2 ? "AC01" : "MD06";
        adeudos.push_back(x);
      }
      bloques.push_back(Bloque19("2024" + std::to_string(10 + a) + std::to_string(10 + b), adeudos));
    }
    AcreedorSepa19 acreedor =
        Acreedor19("ES" + std::to_string(10 + a) + "000A1234567" + std::to_string(a), "ACREEDOR " + std::to_string(a), bloques);
    acreedor.cierre = a != 2;
    r.acreedores.push_back(acreedor);
  }
  return r;
}

class InformeAdeudosSepa : public PruebaLector {
 protected:
  InformeAdeudosSepa() : PruebaLector("grande.txt") {}
};

TEST_F(InformeAdeudosSepa, ReportsOfGeneratedFilesAreUnchanged) {
  // The reports as the reader gave them, the same in every form.
  struct Caso {
    char tipo;
    std::size_t longitud;
    std::uint64_t huella;
  } casos[] = {
      {'0', 84728, 0x5d0dd4be8a4d7f22ULL},
      {'1', 86518, 0xdf8690ab7d5654b7ULL},
      {'2', 88363, 0x7559638af9f95bb5ULL},
      {'3', 84498, 0xb0ce9e9583347892ULL},
  };
  for (const Caso& c : casos) {
    for (Forma forma : {Forma::TextoCrLf, Forma::TextoCortoLf, Forma::TextoFijo}) {
      SCOPED_TRACE(std::string(1, c.tipo) + " " + std::to_string(static_cast<int>(forma)));
      Escribe(Concatena({RemesaSepa19Correcta(c.tipo).Escribe(), RemesaConErrores(c.tipo).Escribe(),
                         RemesaGrande(c.tipo).Escribe()}),
              forma);
      auto lector = LectorSepa19(c.tipo);
      ASSERT_TRUE(lector->LeeTodos(ruta));
      const std::string informe = lector->Informe();
      EXPECT_EQ(informe.size(), c.longitud);
      EXPECT_EQ(Huella(informe), c.huella) << std::hex << "0x" << Huella(informe) << "ULL";
      // Any set of sections is the same text as the whole.
      EXPECT_EQ(informe, lector->Seccion(0) + lector->Seccion(1) + lector->Seccion(2));
      EXPECT_EQ(lector->Informe(2), lector->Seccion(0) + lector->Seccion(1));
    }
  }
}

// "-pdf": the report of a presentation, read whole, handed in chunks
// to our converter's input; the PDF is compared with the one made before
// from the report held whole.
TEST_F(InformeAdeudosSepa, UnattendedPdfIsUnchanged) {
  const std::string enlace = instalacion.Instalacion() + "/VuelcaInforme";
  ASSERT_EQ(::symlink((DirectorioProgramas() + "/VuelcaInforme").c_str(), enlace.c_str()), 0);
  Escribe(Concatena({RemesaSepa19Correcta('0').Escribe(), RemesaConErrores('0').Escribe(), RemesaGrande('0').Escribe()}));
  CRegistrosVisorAdeudosSepaPres lector;
  ASSERT_TRUE(lector.LeeTodos(ruta));
  lector.GeneraPDFDesatendido(
      &ruta, [&lector](const std::function<void(std::string_view)>& escribe) { lector.EscribeInforme(escribe); }, 1,
      nullptr);
  const std::string pdf = LeeTodo(instalacion.Ruta("trabajo/TMP.MV/grande.txt.pdf"));
  EXPECT_EQ(pdf.size(), 22455u);
  EXPECT_EQ(Huella(pdf), 0x5b1271643f2c3dc1ULL) << std::hex << "0x" << Huella(pdf) << "ULL";
}

}  // namespace
