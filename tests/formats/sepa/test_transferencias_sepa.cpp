// The SEPA 34-14 readers (transfers and payroll) on hand-built files: the
// report of every logical file, each check with its exact line and red
// cell, the structural errors and their texts, the pages and the payroll
// viewer's beneficiary lists and detail.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "formats/sepa/RegistrosVisorTransferenciasSepa.h"
#include "tests/formats/common/informes_prueba.h"
#include "tests/formats/sepa/sepa3414_prueba.h"
#include "tests/support/instalacion.h"
#include "tests/support/mensajes_prueba.h"

using namespace qz::prueba;
using qz::lectores::Marca;
using Transferencias = CRegistrosVisorTransferenciasSepa;
using Nominas = CRegistrosVisorTransferenciasSepaNominas;

namespace {

// Each test builds a file in memory from logical files, blocks and payments, spoils a chosen field
// or record, writes it to the fixture's path with Escribe and reads it back with a fresh reader.
// Abre returns how many logical files there are, LeeFicheroLogico fills the model with one of
// them, and LeeTodos makes the report of them all. The expectations then compare error lines, list
// dumps and red cells, which are given as row and column from 0. Most cases start from
// LogicoSepaCorrecto, whose block order (OTR, SCT, CHQ) differs from the page order (SCT, OTR,
// CHQ), so block and page indexes must not be mixed.
class TransferenciasSepa : public PruebaLector {
 protected:
  TransferenciasSepa() : PruebaLector("transferencias.txt") {}
};

// Logical file 2 of the golden files: wrong totals, a wrong header account
// and a wrong beneficiary account.
LogicoSepa LogicoSepaConErrores() {
  // Written out, this logical file has nine records: 1 header, 2 to 5 the SCT block, 6 to 8 the
  // OTR block and 9 the general total. The record numbers in the expected errors rest on this
  // layout, so adding a payment here shifts them.
  LogicoSepa l;
  l.nif = "B98765432";
  l.cuenta = "ES9121000418450200051333";
  BloqueSepa sct = Bloque("SCT");
  sct.pagos.push_back(Pago(10000, "ANTICIPO-001", "LUIS MARTIN"));
  // Only the payroll reader reports this account, as record 3; the transfers reader is expected to
  // pass over it.
  sct.pagos[0].cuenta = "ES0000000000000000000000";
  sct.pagos.push_back(Pago(20000, "ANTICIPO-002", "ROSA DIAZ"));
  // The block really holds 100.00 + 200.00 = 300.00 in 2 transfers and 4 records (header, two
  // payments, total). Each declared figure is one too high, so all three checks of the block fail.
  sct.suma = 30001;
  sct.numero = 3;
  sct.registros = 5;
  BloqueSepa otr = Bloque("OTR");
  otr.pagos.push_back(Pago(5000, "ULTIMO", "EXTRANJERO LTD"));
  otr.pagos[0].idCuenta = " ";
  // Only the amount is wrong here, 51.00 declared against 50.00. The count and the record number
  // are left unset and come out right, so record 8 gives a single error line.
  otr.suma = 5100;
  l.bloques = {sct, otr};
  // These are the file's own totals. They are compared with what was read, not with the blocks'
  // wrong totals: 0.01 against 350.00, 1 payment against 3 and 1 record against 9.
  l.suma = 1;
  l.numero = 1;
  l.registros = 1;
  return l;
}

// The lines follow the order of the records, and within a total the order amount, payments,
// records. The IBAN is quoted with the blanks of its 34-character field, while amounts here have a
// decimal point and no thousands separator, unlike those in the lists.
const std::string kErroresTotales =
    "Error en el registro 1: la cuenta IBAN (ES9121000418450200051333          ) no es válida.\n"
    "Error en el registro 5: la suma de importes del bloque (300.00) no coincide con la recogida en el [Registro de "
    "totales] (300.01).\n"
    "Error en el registro 5: el número de transferencias del bloque (2) no coincide con el recogido en el [Registro de "
    "totales] (3).\n"
    "Error en el registro 5: el número de registros del bloque (4) no coincide con el recogido en el [Registro de "
    "totales] (5).\n"
    "Error en el registro 8: el importe total del bloque (50.00) no coincide con el recogido en el [Registro total del "
    "bloque] (51.00).\n"
    "Error en el registro 9: el importe total del fichero (350.00) no coincide con el recogido en el [Registro total] "
    "(0.01).\n"
    "Error en el registro 9: el número de pagos del fichero (3) no coincide con el recogido en el [Registro total] "
    "(1).\n"
    "Error en el registro 9: el número de registros del fichero (9) no coincide con el recogido en el [Registro "
    "total] (1).\n";

// The same two logical files go through both readers. The payroll's expected text is built from
// the shared one: its part from record 5 on is kept, and the lines for records 1 and 3 are put in
// front of it.
TEST_F(TransferenciasSepa, ReportsOfBothViewers) {
  Escribe(Concatena({LogicoSepaCorrecto().Escribe(), LogicoSepaConErrores().Escribe()}));
  Transferencias transferencias;
  ASSERT_TRUE(transferencias.LeeTodos(ruta));
  CompruebaInforme(transferencias.Informe(), "sepa/informes/transferencias.txt");
  EXPECT_EQ(Error(), kErroresTotales);

  // Without this the transfers reader's messages would still be there when the payroll reader's
  // are compared.
  BorraError();
  Nominas nominas;
  ASSERT_TRUE(nominas.LeeTodos(ruta));
  CompruebaInforme(nominas.Informe(), "sepa/informes/nominas.txt");
  // The payroll reader also checks the beneficiaries' accounts.
  const std::string errores =
      "Error en el registro 1: la cuenta IBAN (ES9121000418450200051333          ) no es válida.\n"
      "Error en el registro 3: la cuenta IBAN (ES0000000000000000000000          ) no es válida.\n" +
      kErroresTotales.substr(kErroresTotales.find("Error en el registro 5"));
  EXPECT_EQ(Error(), errores);
  EXPECT_EQ(nominas.Modelo().errores, errores);
}

// "-pdf" reads the file once: the report written as it is read is the one
// the usual reading gives, for both viewers, also where the payroll's lines
// run past the chunks they are handed on in. A file with an error line is
// left to the usual reading, and the single pass says nothing.
TEST_F(TransferenciasSepa, TheReportReadOnceIsTheUsualOne) {
  // The second logical file gets 600 more SCT payments, of 1.00 to 6.99, so that the payroll
  // report grows by many beneficiaries. The totals are not set by hand, so they need no change to
  // match.
  LogicoSepa grande = LogicoSepaCorrecto();
  for (int i = 0; i < 600; ++i)
    grande.bloques[1].pagos.push_back(Pago(100 + i, "NOMINA-" + std::to_string(i), "EMPLEADO " + std::to_string(i)));
  const std::vector<std::string> correcto = Concatena({LogicoSepaCorrecto().Escribe(), grande.Escribe()});
  const std::vector<std::string> conErrores = Concatena({LogicoSepaCorrecto().Escribe(), LogicoSepaConErrores().Escribe()});
  for (bool nominas : {false, true}) {
    SCOPED_TRACE(nominas);
    // Each call makes a new reader, so nothing kept by the single pass can help the usual reading
    // it is compared with. The return type is written out because the two branches make different
    // types.
    auto lector = [nominas]() -> std::unique_ptr<Transferencias> {
      if (nominas) return std::make_unique<Nominas>();
      return std::make_unique<Transferencias>();
    };
    Escribe(correcto);
    std::string leido;
    std::size_t trozos = 0;
    // The pieces are joined in the order they arrive and counted. The joined text must equal
    // Informe() to the byte, wherever the cuts fall.
    ASSERT_TRUE(lector()->LeeTodosEnFlujo(ruta, [&](std::string_view t) {
      leido += t;
      ++trozos;
    }));
    const auto usual = lector();
    ASSERT_TRUE(usual->LeeTodos(ruta));
    EXPECT_EQ(leido, usual->Informe());
    // Only the payroll report is required to come in several pieces; more than four shows that the
    // large file really crossed chunk borders.
    if (nominas) {
      EXPECT_GT(trozos, 4u);
    }

    Escribe(conErrores);
    BorraError();
    leido.clear();
    // The second logical file has errors, so the single pass returns false. Error() must stay
    // empty, since the usual reading that follows is the one that reports them.
    EXPECT_FALSE(lector()->LeeTodosEnFlujo(ruta, [&](std::string_view t) { leido += t; }));
    EXPECT_EQ(Error(), "");
  }
}

TEST_F(TransferenciasSepa, ListsPagesAndRedCells) {
  Escribe(Concatena({LogicoSepaCorrecto().Escribe(), LogicoSepaConErrores().Escribe()}));
  Transferencias lector;
  ASSERT_EQ(lector.Abre(ruta, false), 2);

  ASSERT_TRUE(lector.LeeFicheroLogico(ruta, 0));
  // This reference is kept across both reads: after LeeFicheroLogico(ruta, 1) the same m shows the
  // second logical file. The later expectations depend on that.
  const auto& m = lector.Modelo();
  EXPECT_EQ(m.errores, "");
  EXPECT_FALSE(m.aviso);
  EXPECT_EQ(m.ListaId(Transferencias::kListaOrdenante).Volcado(),
            "34145 | A12345678 | 000 | 15/03/2024 | 18/03/2024 | A | " + Izq("ES9121000418450200051332", 34) +
                " | D | " + Izq("EMPRESA DE PRUEBA SA", 70) + " | " + Izq("CALLE ALCALA 10", 50) + " " +
                Izq("28014 MADRID", 50) + " " + Izq("MADRID", 40) + " | ES\n");
  // The file's totals add up over the blocks: 2.222,21 + 750,00 + 519,99 = 3.492,20, 2 + 1 + 2 = 5
  // payments, and 7 + 4 + 6 records plus the file's header and total = 19.
  EXPECT_EQ(m.ListaId(Transferencias::kListaTotales).Volcado(), "1 | 3.492,20 | 5 | 19\n");
  // The SEPA transfers page comes first although its block is the second.
  EXPECT_EQ(m.paginaInicial, Transferencias::kPaginaSepa);
  ASSERT_EQ(m.paginas.size(), 3u);
  EXPECT_EQ(m.paginas[0].titulo, "Transferencias SEPA");
  EXPECT_EQ(m.paginas[0].ListaId(Transferencias::kListaCabeceraBloque).Volcado(), "A12345678 | 000\n");
  EXPECT_EQ(m.paginas[0].ListaId(Transferencias::kListaTotalBloque).Volcado(), "2.222,21 | 2 | 7\n");
  EXPECT_EQ(m.paginas[1].ListaId(Transferencias::kListaTotalBloque).Volcado(), "750,00 | 1 | 4\n");
  EXPECT_EQ(m.paginas[2].ListaId(Transferencias::kListaTotalBloque).Volcado(), "519,99 | 2 | 6\n");

  ASSERT_TRUE(lector.LeeFicheroLogico(ruta, 1));
  EXPECT_EQ(m.errores, kErroresTotales);
  EXPECT_TRUE(m.aviso);
  // Column 6 of the ordering party's list is the account, the one wrong field of that header.
  EXPECT_EQ(m.ListaId(Transferencias::kListaOrdenante).Marcas(), (std::vector<Marca>{{0, 6}}));
  // Columns 1, 2 and 3 are the amount, the payments and the records; column 0 has no check that
  // marks it.
  EXPECT_EQ(m.ListaId(Transferencias::kListaTotales).Marcas(), (std::vector<Marca>{{0, 1}, {0, 2}, {0, 3}}));
  // The cell shows what the file declares, 0,01, not the 350,00 that was added up; the computed
  // value appears only in the error text.
  EXPECT_EQ(m.ListaId(Transferencias::kListaTotales).Celda(0, 1), "0,01");
  // In a block's total the columns start at the amount: 0 amount, 1 payments, 2 records, one less
  // than in the file's totals.
  EXPECT_EQ(m.paginas[0].ListaId(Transferencias::kListaTotalBloque).Marcas(),
            (std::vector<Marca>{{0, 0}, {0, 1}, {0, 2}}));
  EXPECT_EQ(m.paginas[1].ListaId(Transferencias::kListaTotalBloque).Marcas(), (std::vector<Marca>{{0, 0}}));
  // The lists of the previous logical file are gone.
  EXPECT_EQ(m.paginas[2].ListaId(Transferencias::kListaTotalBloque).Filas(), 0);
  EXPECT_EQ(m.paginaInicial, Transferencias::kPaginaSepa);
}

TEST_F(TransferenciasSepa, EachTotalCheckOfABlockKind) {
  // Each case spoils one total of one block and expects exactly one error line. It also shows that
  // a wrong block total does not spread to the file's total, since no line for record 19 is
  // expected.
  struct Caso {
    int bloque;  // in LogicoSepaCorrecto: 0 OTR, 1 SCT, 2 CHQ
    std::function<void(BloqueSepa&)> cambia;
    int columna;
    std::string linea;
  } casos[] = {
      {1, [](BloqueSepa& b) { b.suma = 1; }, 0,
       "Error en el registro 12: la suma de importes del bloque (2222.21) no coincide con la recogida en el [Registro "
       "de totales] (0.01).\n"},
      {1, [](BloqueSepa& b) { b.numero = 0; }, 1,
       "Error en el registro 12: el número de transferencias del bloque (2) no coincide con el recogido en el "
       "[Registro de totales] (0).\n"},
      {1, [](BloqueSepa& b) { b.registros = 6; }, 2,
       "Error en el registro 12: el número de registros del bloque (7) no coincide con el recogido en el [Registro de "
       "totales] (6).\n"},
      {0, [](BloqueSepa& b) { b.suma = 75001; }, 0,
       "Error en el registro 5: el importe total del bloque (750.00) no coincide con el recogido en el [Registro total "
       "del bloque] (750.01).\n"},
      {2, [](BloqueSepa& b) { b.numero = 3; }, 1,
       "Error en el registro 18: el número de pagos del bloque (2) no coincide con el recogido en el [Registro total "
       "del bloque] (3).\n"},
      {2, [](BloqueSepa& b) { b.registros = 5; }, 2,
       "Error en el registro 18: el número de registros del bloque (6) no coincide con el recogido en el [Registro "
       "total del bloque] (5).\n"},
  };
  // Indexed by the block's place in the file, it gives the page where that block is shown: block 0
  // is OTR, which is not on the first page.
  const int paginas[] = {Transferencias::kPaginaOtras, Transferencias::kPaginaSepa, Transferencias::kPaginaCheques};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.linea);
    LogicoSepa l = LogicoSepaCorrecto();
    c.cambia(l.bloques[static_cast<std::size_t>(c.bloque)]);
    Escribe(l.Escribe());
    Transferencias lector;
    ASSERT_EQ(lector.Abre(ruta, false), 1);
    lector.LeeFicheroLogico(ruta, 0);
    const auto& m = lector.Modelo();
    EXPECT_EQ(m.errores, c.linea);
    // All three pages are looked at, so a red cell on the wrong page fails as much as a missing
    // one.
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(m.paginas[static_cast<std::size_t>(k)].ListaId(Transferencias::kListaTotalBloque).Marcas(),
                (k == paginas[c.bloque] ? std::vector<Marca>{{0, c.columna}} : std::vector<Marca>{}))
          << k;
    EXPECT_TRUE(m.aviso);
  }
}

TEST_F(TransferenciasSepa, StructuralErrorsEndTheReadWithTheirText) {
  // The cases use indexes from 0, the messages record numbers from 1. Records 2 to 5 are the OTR
  // block, 6 to 12 SCT, 13 to 18 CHQ, and 1 and 19 the file's header and total.
  const std::vector<std::string> bien = LogicoSepaCorrecto().Escribe();  // 19 records
  const std::string e = "Error en el registro ";
  // Sin removes a half-open range: Sin(bien, 1, 18) leaves only the header and the general total,
  // so the error falls on record 2. Cambiado overwrites text at an offset within one record: 2 is
  // the operation, 5 the version and 10 the data code. An error carries the number of the record
  // where the expected one should stand, even when the file has already ended there.
  struct Caso {
    const char* nombre;
    std::vector<std::string> registros;
    std::string texto;
  } casos[] = {
      // No second logical file: nothing where its header should be.
      {"no header", bien,
       "Error en el registro 1: código de registro, de operación o versión de cuaderno no esperados.\n"},
      {"no block", Sin(bien, 1, 18),
       e + "2: el fichero debe contener al menos un bloque de transferencias SEPA, de otras transferencias o de "
           "cheques.\n"},
      {"unknown block", Cambiado(bien, 1, 2, "XYZ"),
       e + "2: el fichero debe contener al menos un bloque de transferencias SEPA, de otras transferencias o de "
           "cheques.\n"},
      {"SCT without 002", Cambiado(bien, 6, 10, "003"),
       e + "7: no se ha encontrado el primer registro individual obligatorio en el bloque de transferencias SEPA.\n"},
      // A second "007": it stands where a transfer starts.
      {"two 007", Con(bien, 4, OtroRegistroSepa("OTR", "007")),
       e + "5: no se ha encontrado el primer registro individual obligatorio en el bloque de otras transferencias.\n\n"},
      {"CHQ without 008", Cambiado(bien, 13, 10, "009"),
       e + "14: no se ha encontrado el primer registro individual obligatorio en el bloque de cheques.\n\n"},
      {"SCT without 04", Sin(bien, 11, 12), e + "12: no se ha encontrado el registro de total del bloque.\n"},
      {"OTR without 04", Sin(bien, 4, 5), e + "5: no se ha encontrado el registro de total del bloque.\n\n"},
      // A record of another kind ends the block's individual records.
      {"another kind inside", Cambiado(bien, 10, 2, "CHQ"),
       e + "11: no se ha encontrado el registro de total del bloque.\n"},
      {"another version inside", Cambiado(bien, 10, 5, "34146"),
       e + "11: no se ha encontrado el registro de total del bloque.\n"},
      {"end after a block", Sin(bien, 18, 19),
       e + "19: no se ha encontrado el registro de total general del fichero.\n"},
      {"end inside a block", Sin(bien, 10, 19), e + "11: no se ha encontrado el registro de total del bloque.\n"},
      {"99 of another operation", Cambiado(bien, 18, 2, "XXX"),
       e + "19: no se ha encontrado el registro de total general del fichero.\n"},
  };
  for (const Caso& c : casos) EXPECT_EQ(ErrorEstructural<Nominas>(c.registros), c.texto) << c.nombre;
  // A header with another data code opens no logical file: there is none to read.
  Escribe(Cambiado(bien, 0, 10, "002"));
  // The cases above leave their texts behind; only the message of the next read is to be compared.
  BorraError();
  Transferencias lector;
  // The fatal error ends the process, which in the tests arrives as this exception.
  EXPECT_THROW(lector.LeeFicheroLogico(ruta, 0), FinProceso);
  EXPECT_EQ(Error(), "Error en el registro 1: código de registro, de operación o versión de cuaderno no esperados.\n");
}

// The first block takes records 2 to 5 and the second 6 to 9, its "005" being one of them. The
// true sums are 300,00 + 400,00 = 700,00, 2 + 1 transfers and 4 + 4 + 2 = 10 records.
TEST_F(TransferenciasSepa, TwoBlocksOfOneKindAreEachCountedOnce) {
  LogicoSepa l;
  BloqueSepa primero = Bloque("SCT");
  primero.pagos = {Pago(10000, "A-1", "PRIMERO UNO"), Pago(20000, "A-2", "PRIMERO DOS")};
  BloqueSepa segundo = Bloque("SCT");
  segundo.nif = "B11111111";
  segundo.pagos = {Pago(40000, "B-1", "SEGUNDO UNO", {OtroRegistroSepa("SCT", "005")})};
  segundo.numero = 2;  // wrong: the block has one transfer
  l.bloques = {primero, segundo};
  // The real number of transfers, 2 + 1. The reader must compare it with those it found, not with
  // the 2 that the second block declares.
  l.numero = 3;
  Escribe(l.Escribe());

  Nominas lector;
  ASSERT_EQ(lector.Abre(ruta, false), 1);
  lector.LeeFicheroLogico(ruta, 0);
  const auto& m = lector.Modelo();
  // Only the second block's own count is wrong; the file's sum takes each block once.
  EXPECT_EQ(m.errores,
            "Error en el registro 9: el número de transferencias del bloque (1) no coincide con el recogido en el "
            "[Registro de totales] (2).\n");
  const auto& pagina = m.paginas[Nominas::kPaginaSepa];
  // The newer block above, its red cell with it.
  EXPECT_EQ(pagina.ListaId(Nominas::kListaCabeceraBloque).Volcado(), "B11111111 | 000\nA12345678 | 000\n");
  EXPECT_EQ(pagina.ListaId(Nominas::kListaTotalBloque).Volcado(), "400,00 | 2 | 4\n300,00 | 2 | 4\n");
  // The red cell is in row 0 because the second block's total stands above the first's. A mark
  // left at the row where its block was read would be wrong.
  EXPECT_EQ(pagina.ListaId(Nominas::kListaTotalBloque).Marcas(), (std::vector<Marca>{{0, 1}}));
  EXPECT_EQ(m.ListaId(Nominas::kListaTotales).Volcado(), "1 | 700,00 | 3 | 10\n");
  // The beneficiaries of both blocks form one list, numbered on.
  const auto& beneficiarios = pagina.ListaId(Nominas::kListaBeneficiarios);
  // Unlike the block lists, beneficiaries are added at the end, so the second block's only
  // transfer is row 2. Its "+" comes from the "005" record that follows it.
  ASSERT_EQ(beneficiarios.Filas(), 3);
  EXPECT_EQ(beneficiarios.Celda(2, 0), Izq("B-1", 35));
  EXPECT_EQ(beneficiarios.Celda(2, 13), "+");
  // The beneficiaries heading once per kind.
  const std::string& informe = lector.Informe();
  // The first and the last place found are the same, so the heading is not repeated for the second
  // block.
  EXPECT_EQ(informe.find("--- Beneficiarios"), informe.rfind("--- Beneficiarios"));
  // The detail finds the third transfer in the second block.
  const qz::lectores::Vista v = lector.MuestraDetalleBeneficiario(ruta, 0, Nominas::kPaginaSepa, 2);
  EXPECT_EQ(v.ListaId(Nominas::kDetalleRegistro).Celda(0, 5), Izq("SEGUNDO UNO", 70));
}

TEST_F(TransferenciasSepa, EmptyBlocksAndThePageShownFirst) {
  LogicoSepa l;
  // With no SCT block, the page shown first is that of the file's first block, cheques, although
  // the other transfers' page comes earlier in the page order.
  l.bloques = {Bloque("CHQ"), Bloque("OTR")};
  Escribe(l.Escribe());
  Transferencias lector;
  ASSERT_EQ(lector.Abre(ruta, false), 1);
  lector.LeeFicheroLogico(ruta, 0);
  const auto& m = lector.Modelo();
  EXPECT_EQ(m.errores, "");
  EXPECT_EQ(m.paginaInicial, Transferencias::kPaginaCheques);
  // A total right after the block's header is accepted: no payments, and the two records are the
  // header and the total themselves.
  EXPECT_EQ(m.paginas[2].ListaId(Transferencias::kListaTotalBloque).Volcado(), "0,00 | 0 | 2\n");
}

TEST_F(TransferenciasSepa, LargeAmountsAreShownWhole) {
  LogicoSepa l;
  BloqueSepa b = Bloque("SCT");
  // Each amount is 99999999999 cents, eleven digits. Two of them make 199999999998 cents, far
  // beyond 32 bits, so a sum or a format held in an int would show here.
  b.pagos = {Pago(99999999999, "GRANDE", "GRANDE SA"), Pago(99999999999, "GRANDE", "GRANDE SA")};
  l.bloques = {b};
  Escribe(l.Escribe());
  Nominas lector;
  ASSERT_EQ(lector.Abre(ruta, false), 1);
  lector.LeeFicheroLogico(ruta, 0);
  const auto& m = lector.Modelo();
  EXPECT_EQ(m.errores, "");
  EXPECT_EQ(m.ListaId(Nominas::kListaTotales).Celda(0, 1), "1.999.999.999,98");
  EXPECT_EQ(m.paginas[0].ListaId(Nominas::kListaBeneficiarios).Celda(0, 3), "999.999.999,99");
  EXPECT_NE(lector.Informe().find("   1.999.999.999,98"), std::string::npos);
}

TEST_F(TransferenciasSepa, PayrollBeneficiaryListsAndMarkers) {
  LogicoSepa l = LogicoSepaCorrecto();
  // "A" marks the account as an IBAN, which is what has it checked; the SCT payment with "B"
  // further down goes unchecked.
  l.bloques[0].pagos[0].idCuenta = "A";
  // Only the last digit differs from the valid account that the detail test shows, 189, so it is
  // the check digits that fail and not the form.
  l.bloques[0].pagos[0].cuenta = "FR7630006000011234567890188";  // wrong
  Escribe(l.Escribe());
  Nominas lector;
  ASSERT_EQ(lector.Abre(ruta, false), 1);
  lector.LeeFicheroLogico(ruta, 0);
  const auto& m = lector.Modelo();
  EXPECT_EQ(m.errores, "Error en el registro 3: la cuenta IBAN (FR7630006000011234567890188       ) no es válida.\n");
  const auto& sepa = m.paginas[Nominas::kPaginaSepa].ListaId(Nominas::kListaBeneficiarios);
  const auto& otras = m.paginas[Nominas::kPaginaOtras].ListaId(Nominas::kListaBeneficiarios);
  const auto& cheques = m.paginas[Nominas::kPaginaCheques].ListaId(Nominas::kListaBeneficiarios);
  // "+" where further records follow: SEPA transfers and cheques only.
  EXPECT_EQ(sepa.Celda(0, 13), "+");
  EXPECT_EQ(sepa.Celda(1, 13), "");
  // This transfer does have a further record, as its block counts 4 with one payment, yet the
  // other transfers' list shows no "+" for it.
  EXPECT_EQ(otras.Celda(0, 11), "");
  EXPECT_EQ(cheques.Celda(0, 7), "+");
  EXPECT_EQ(cheques.Celda(1, 7), "");
  EXPECT_EQ(otras.Marcas(), (std::vector<Marca>{{0, 2}}));
  // The cell has the account without the padding that the error line keeps.
  EXPECT_EQ(otras.Celda(0, 2), "FR7630006000011234567890188");
  // An account that is no IBAN is not checked.
  EXPECT_EQ(sepa.Celda(1, 1), "B");
  EXPECT_EQ(sepa.Marcas(), (std::vector<Marca>{}));
  EXPECT_EQ(sepa.Celda(0, 3), "1.234,56");
  EXPECT_EQ(cheques.Celda(1, 2), "19,99");
}

TEST_F(TransferenciasSepa, BeneficiaryDetail) {
  LogicoSepa l = LogicoSepaCorrecto();
  // A reference into l, so every change must be made before l.Escribe() writes the file.
  BloqueSepa& sct = l.bloques[1];
  // Beneficiary identification before the ordering party's: only the first shows.
  sct.pagos[1].siguientes = {IdentificacionSepa("004", "1", "B22222222", "REG"), IdentificacionSepa("003", "2", "X", "Y")};
  // The first "003" has a blank kind and gives no row, and the second is not taken in its place:
  // the expected ordering party list is empty.
  sct.pagos.push_back(Pago(100, "TERCERA", "TERCERO", {IdentificacionSepa("003", " ", "NADA", "NADA"),
                                                        IdentificacionSepa("003", "1", "SEGUNDA", "NO")}));
  sct.pagos[2].cuenta = "ES0000000000000000000000";
  l.bloques[2].pagos[0].siguientes.push_back(OtroRegistroSepa("CHQ", "011", "TERCERA LINEA"));
  Escribe(l.Escribe());
  // The detail is asked for straight after Abre, without LeeFicheroLogico: it reads the file again
  // by logical file, page and row.
  Nominas lector;
  ASSERT_EQ(lector.Abre(ruta, false), 1);

  // Pages are 0 SCT, 1 OTR and 2 CHQ, and fila counts the payments of that kind from 0. An empty
  // string stands for a list without rows, not for a row of empty cells.
  struct Caso {
    int pagina;
    int fila;
    std::string registro;  // the first cells of 1034
    std::string ordenante, beneficiario, conceptos;
    std::vector<Marca> marcas;
  } casos[] = {
      {0, 0, Izq("A", 1) + " | " + Izq(IbanEspanol("00491500051234567892"), 34) + " | 1.234,56 | S | BSCHESMMXXX",
       Izq("A12345678", 36) + " | " + Izq("AEAT", 35) + " |  |  | " + Izq("EMPRESA MATRIZ SA", 70) + " | " +
           Izq("B99999999", 36) + " | " + Izq("AEAT", 35) + " |  | \n",
       " |  | " + Izq("12345678Z", 36) + " | " + Izq("DNI", 35) + " | " + std::string(70, ' ') + " |  |  |  | \n", "",
       {}},
      {0, 1, "B | " + Izq("CUENTA LOCAL 0001", 34) + " | 987,65 | S | BSCHESMMXXX", "",
       Izq("B22222222", 36) + " | " + Izq("REG", 35) + " |  |  | " + std::string(70, ' ') + " |  |  |  | \n", "", {}},
      // A "003" with no kind of identifier gives no row; the wrong account is red.
      {0, 2, "A | " + Izq("ES0000000000000000000000", 34) + " | 1,00 | S | BSCHESMMXXX", "", "", "", {{0, 1}}},
      {1, 0, Izq("ULTIMO ORDENANTE SL", 35) + " | A | " + Izq("FR7630006000011234567890189", 34) + " | 750,00 | S", "",
       "", "", {}},
      {2, 0, Izq("EMPRESA MATRIZ SA", 70) + " | 500,00 | " + Izq("FERRETERIA EL CLAVO", 70), "", "",
       Izq("PAGO FACTURA 2024/117", 36) + "\n" + Izq("Y FACTURA 2024/118", 36) + "\n" + Izq("TERCERA LINEA", 36) + "\n",
       {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.pagina) + "/" + std::to_string(c.fila));
    const qz::lectores::Vista v = lector.MuestraDetalleBeneficiario(ruta, 0, c.pagina, c.fila);
    const auto& registro = v.ListaId(Nominas::kDetalleRegistro);
    // Only the first cells are compared, by cutting the dump to the expected length; a dump
    // shorter than that still fails.
    EXPECT_EQ(registro.Volcado().substr(0, c.registro.size()), c.registro);
    EXPECT_EQ(v.ListaId(Nominas::kDetalleOrdenante).Volcado(), c.ordenante);
    EXPECT_EQ(v.ListaId(Nominas::kDetalleBeneficiario).Volcado(), c.beneficiario);
    EXPECT_EQ(v.ListaId(Nominas::kDetalleConceptos).Volcado(), c.conceptos);
    EXPECT_EQ(registro.Marcas(), c.marcas);
    // The warning must go with the red cells: set for the wrong account of row 2, and not for the
    // others.
    EXPECT_EQ(v.aviso, !c.marcas.empty());
  }
  // A number past the last start record of the kind fills nothing.
  EXPECT_EQ(lector.MuestraDetalleBeneficiario(ruta, 0, 1, 1).ListaId(Nominas::kDetalleRegistro).Filas(), 0);

  // The file gone when the detail is asked for: a plain box, with no icon,
  // says why and where, and the process ends.
  Nominas interactivo;
  // Opened while the file is still there, so that the failure comes from the detail's own reading
  // and not from Abre.
  ASSERT_EQ(interactivo.Abre(ruta, true), 1);
  GuionMensajes guion;
  // The expected box is set before the call that shows it.
  guion.Espera("No existe el fichero o el directorio: \n\n\"" + ruta + "\"");
  std::rename(ruta.c_str(), (ruta + ".otro").c_str());
  // This check does not stop the test when it fails, so the file gets its name back in the next
  // line either way.
  EXPECT_THROW(interactivo.MuestraDetalleBeneficiario(ruta, 0, 0, 0), FinProceso);
  std::rename((ruta + ".otro").c_str(), ruta.c_str());
  ASSERT_EQ(guion.Recibidos().size(), 1u);
  EXPECT_EQ(guion.Recibidos()[0].tipo, qz::TipoMensaje::Sencillo);
}

}  // namespace
