// The AEB 63 reader on hand-built files: the report of each phase, each
// field check with its exact line and red cell, the structural errors and
// their texts, the columns of each phase, and the read on a worker thread
// with its progress and its stop.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <vector>

#include "formats/aeb/RegistrosVisorEmbargos.h"
#include "tests/formats/aeb/aeb63_prueba.h"
#include "tests/formats/common/informes_prueba.h"

using namespace qz::prueba;
using qz::lectores::Marca;
using Lector = CRegistrosVisorEmbargos;

namespace {

class Embargos : public PruebaLector {
 protected:
  Embargos() : PruebaLector("embargos.txt") {}

  // Reads the only logical file of `l`, as a dialog does.
  void Lee(Lector& lector, const LogicoAeb63& l) {
    Escribe(l.Escribe());
    // Abre answers the number of logical files, hence 1. Lee is void because a failed ASSERT_
    // macro leaves its function with a plain return; the calling test then goes on to its own
    // checks.
    ASSERT_EQ(lector.Abre(ruta, false), 1);
    // Cleared between opening and reading, so that a later Error() holds what LeeFicheroLogico
    // wrote. Tests call Lee in a loop, and text left by one case would otherwise be compared with
    // the next.
    BorraError();
    ASSERT_TRUE(lector.LeeFicheroLogico(ruta, 0));
  }
};

// A logical file of each phase; the fourth and the sixth with errors.
std::vector<std::string> FicheroDeSeisFases() {
  std::vector<std::vector<std::string>> partes;
  for (int fase = 1; fase <= 6; ++fase) {
    LogicoAeb63 l = LogicoAeb63Correcto(fase);
    // Eight blanks keep the width of the YYYYMMDD field while giving phase 1 no second date. A
    // blank date raises no line in the errors that ReportOfEveryPhase expects.
    l.fecha2 = fase == 1 ? "        " : l.fecha2;
    if (fase == 3) {
      l.con5 = true;
      l.deudores[0].texto = std::array<std::string, 3>{"EMBARGO DE SALDOS", "SEGÚN PROVIDENCIA 12/2024", "PLAZO 10 DÍAS"};
    }
    // Errors in records 2, 3 and 4. The first debtor's accounts add up to 800.00 against a
    // declared 800.01, and the second debtor's IBAN has check digits 00 where 91 would fit. The
    // real total, 3300.51 = 800.01 + 2500.50, shows that the reader adds the amounts declared by
    // the debtors, not those of their accounts.
    if (fase == 4) {
      l.deudores[1].cuentas[0].iban = "ES0021000418450200051332";
      l.deudores[0].retenido = 80001;
      l.total2 = 1;
    }
    // The first debtor has 800.00 retained and 200.00 to release, so the net is 600.00; the 1
    // declared here is in cents and is reported as 0.01. The trailer's name is compared with the
    // header's at record 4.
    if (fase == 6) {
      l.deudores[0].neto = 1;
      l.nombreFinal = "AYUNTAMIENTO DE VILLAMAYOR";
    }
    partes.push_back(l.Escribe());
  }
  std::vector<std::string> r;
  // The logical files follow one another with no separator. The messages number the records of
  // each logical file from 1, which is why the expected text names record 2 for phase 4 and again
  // for phase 6.
  for (const auto& p : partes) r.insert(r.end(), p.begin(), p.end());
  return r;
}

// LeeTodos takes the path itself, with no Abre before it. A wrong amount or IBAN does not end the
// read: it still answers true, and the messages come in file order.
TEST_F(Embargos, ReportOfEveryPhase) {
  Escribe(FicheroDeSeisFases());
  Lector lector;
  ASSERT_TRUE(lector.LeeTodos(ruta));
  CompruebaInforme(lector.Informe(), "aeb/informes/embargos.txt");
  EXPECT_EQ(Error(),
            "Error en el registro 2: la suma real de importes retenidos en todas las cuentas (800.00) no coincide con "
            "el valor informado en el registro (800.01).\n"
            "Error en el registro 3: el número IBAN (ES0021000418450200051332) no es válido.\n"
            "Error en el registro 4: el importe total trabado real (3300.51) no coincide con la que se recoge en este "
            "registro (0.01).\n"
            "Error en el registro 2: el importe neto embargado real (600.00) no coincide con el que se recoge en este "
            "registro (0.01).\n"
            "Error en el registro 4: el nombre del organismo en el [Registro de fin de fichero] (AYUNTAMIENTO DE "
            "VILLAMAYOR) no coincide con el del [Registro de cabecera] (AYUNTAMIENTO DE VILLAMEDIA).\n");
}

TEST_F(Embargos, ColumnsAndCaptionOfEachPhase) {
  // What changes with the phase. Blanks at the ends of a caption count, since it is compared
  // character by character; phases 5 and 6 share one caption but have 48 and 49 debtor columns.
  struct Caso {
    int fase;
    std::size_t deudores;
    const char* fecha2;
    std::vector<const char*> totales;
    const char* titulo;
  } casos[] = {
      {1, 7, "Fecha", {"Nº Registros", "NIF", "INE", "Nombre"}, " Detalle de la solicitud de información "},
      {2, 19, "F. Obtención Soporte Entidad Depósito", {"Nº Registros", "NIF", "INE", "Nombre"},
       "Detalle de la entrega de la información solicitada "},
      {3, 20, "Fecha", {"Nº Registros", "Importe total a embargar (€)", "NIF", "INE", "Nombre"},
       " Detalle de la orden de ejecución de embargo "},
      {4, 34, "F. Obtención Soporte Entidad Depósito",
       {"Nº Registros", "Importe total a embargar (€)", "Importe total trabado (€)", "NIF", "INE", "Nombre"},
       " Detalle de la comunicación del resultado de las retenciones "},
      {5, 48, "Fecha", {"Nº Registros", "Importe total a levantar (€)", "NIF", "INE", "Nombre"},
       " Detalle de la orden del levantamiento de la retención "},
      {6, 49, "F. Abono Organismo",
       {"Nº Registros", "Importe total a levantar (€)", "Nuevo importe total trabado (€)", "NIF", "INE", "Nombre"},
       " Detalle de la orden del levantamiento de la retención "},
  };
  // One reader for all: each logical file finds the columns of its own phase.
  Lector lector;
  // The phases run on the same reader, so columns left over from the one before would show in the
  // counts: phase 5 must give 48, not 34 + 48.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.fase);
    Lee(lector, LogicoAeb63Correcto(c.fase));
    const auto& m = lector.Modelo();
    EXPECT_EQ(m.errores, "");
    EXPECT_FALSE(m.aviso);
    EXPECT_EQ(lector.Fase(), c.fase);
    EXPECT_STREQ(lector.TituloDeudores(), c.titulo);
    EXPECT_STREQ(m.ListaId(Lector::kListaCabecera).Columnas()[3].titulo, c.fecha2);
    EXPECT_EQ(m.ListaId(Lector::kListaDeudores).Columnas().size(), c.deudores);
    std::vector<const char*> totales;
    for (const auto& col : m.ListaId(Lector::kListaTotales).Columnas()) totales.push_back(col.titulo);
    // The sizes have to agree before the loop indexes c.totales with k. ASSERT_ leaves the test
    // here, so a surplus column is not looked up past the end of the expected titles.
    ASSERT_EQ(totales.size(), c.totales.size());
    for (std::size_t k = 0; k < totales.size(); ++k) EXPECT_STREQ(totales[k], c.totales[k]);
  }
}

// A table of chosen columns gives exact widths, then a sweep over the titles with (€) covers the
// amounts left out of it. The sweep alone would not notice a missing amount column.
TEST_F(Embargos, PhaseColumnsHaveTheirWidthsAndAmountsAreRightAligned) {
  using qz::lectores::Alineacion;
  // An entry is looked up by phase, list and full title. Part of a title would not do: phase 5 has
  // both "Cód." and "Cód. 6", and the first is the start of the second.
  struct Esperada {
    int fase;
    int lista;
    const char* titulo;
    int ancho;
    Alineacion alineacion;
  } esperadas[] = {
      {1, Lector::kListaDeudores, "Cód. Deuda", 80, Alineacion::Izquierda},
      {2, Lector::kListaDeudores, "IBAN 1", 75, Alineacion::Izquierda},
      {2, Lector::kListaDeudores, "Clave 6", 75, Alineacion::Izquierda},
      {3, Lector::kListaDeudores, "Total a embargar (€)", 100, Alineacion::Derecha},
      {3, Lector::kListaDeudores, "Cod. Deuda", 70, Alineacion::Izquierda},
      {3, Lector::kListaTotales, "Importe total a embargar (€)", 200, Alineacion::Derecha},
      {4, Lector::kListaDeudores, "Total a embargar (€)", 100, Alineacion::Derecha},
      {4, Lector::kListaDeudores, "Total de las retenciones (€)", 100, Alineacion::Derecha},
      {4, Lector::kListaDeudores, "Fecha ejecución", 80, Alineacion::Izquierda},
      {4, Lector::kListaDeudores, "IBAN 3", 100, Alineacion::Izquierda},
      {4, Lector::kListaDeudores, "Cd. 2", 30, Alineacion::Izquierda},
      {4, Lector::kListaDeudores, "Importe retenido cuenta 2 (€)", 100, Alineacion::Derecha},
      {4, Lector::kListaDeudores, "Importe retenido cuenta 3 (€)", 150, Alineacion::Derecha},
      {4, Lector::kListaDeudores, "Clave 1", 75, Alineacion::Izquierda},
      {4, Lector::kListaTotales, "Importe total a embargar (€)", 200, Alineacion::Derecha},
      {4, Lector::kListaTotales, "Importe total trabado (€)", 200, Alineacion::Derecha},
      {5, Lector::kListaDeudores, "Total a levantar (€)", 100, Alineacion::Derecha},
      {5, Lector::kListaDeudores, "Cód.", 30, Alineacion::Izquierda},
      {5, Lector::kListaDeudores, "Importe a levantar cuenta 1 (€)", 150, Alineacion::Derecha},
      {5, Lector::kListaDeudores, "Cód. 6", 30, Alineacion::Izquierda},
      {5, Lector::kListaTotales, "Importe total a levantar (€)", 200, Alineacion::Derecha},
      {6, Lector::kListaDeudores, "Importe neto embargado cuenta 6 (€)", 150, Alineacion::Derecha},
      {6, Lector::kListaDeudores, "Total neto embargado al deudor (€)", 100, Alineacion::Derecha},
      {6, Lector::kListaTotales, "Nuevo importe total trabado (€)", 200, Alineacion::Derecha},
  };
  Lector lector;
  for (int fase = 1; fase <= 6; ++fase) {
    SCOPED_TRACE(fase);
    LogicoAeb63 l = LogicoAeb63Correcto(fase);
    // A debtor's text brings the Texto column. Without one, phase 3 has 20 debtor columns,
    // numbered 0 to 19, and Columnas()[20] further down would lie outside the list.
    if (fase == 3) l.deudores[0].texto = std::array<std::string, 3>{"EMBARGO", "", ""};
    Lee(lector, l);
    for (const Esperada& e : esperadas) {
      if (e.fase != fase) continue;
      SCOPED_TRACE(e.titulo);
      int encontradas = 0;
      for (const auto& col : lector.Modelo().ListaId(e.lista).Columnas()) {
        if (std::string_view(col.titulo) != e.titulo) continue;
        ++encontradas;
        EXPECT_EQ(col.ancho, e.ancho);
        EXPECT_EQ(col.alineacion, e.alineacion);
      }
      // Zero matches would mean that the width and alignment checks above did not run for this
      // entry.
      EXPECT_EQ(encontradas, 1);
    }
    // Every amount of the phase, the debtors' and the totals', lies right.
    for (int id : {Lector::kListaDeudores, Lector::kListaTotales}) {
      for (const auto& col : lector.Modelo().ListaId(id).Columnas()) {
        if (std::string_view(col.titulo).find("(€)") != std::string_view::npos) {
          EXPECT_EQ(col.alineacion, Alineacion::Derecha) << col.titulo;
        }
      }
    }
    if (fase == 3) {
      const auto& d = lector.Modelo().ListaId(Lector::kListaDeudores);
      EXPECT_STREQ(d.Columnas()[20].titulo, "Texto");
      EXPECT_EQ(d.Columnas()[20].ancho, 75);
    }
  }
}

// The figures tie up across the lists. Releases of 200,00 and 0,50 give the 200,50 of the totals,
// and nets of 600,00 and 2.500,00 give the 3.100,00. The minus sign belongs to the debtor list;
// the totals show their amounts without it.
TEST_F(Embargos, ListsOfAPhaseSixFile) {
  Lector lector;
  Lee(lector, LogicoAeb63Correcto(6));
  const auto& m = lector.Modelo();
  EXPECT_EQ(m.ListaId(Lector::kListaCabecera).Volcado(),
            "2100 | 6 | 01/03/2024 | 05/03/2024 | Q2826000H | 280796 | " + Izq("AYUNTAMIENTO DE VILLAMEDIA", 40) +
                " | 63033\n");
  const auto& d = m.ListaId(Lector::kListaDeudores);
  ASSERT_EQ(d.Filas(), 2);
  // The name whole in the list, amounts with their minus sign in phase 6.
  EXPECT_EQ(d.Celda(0, 1), "GARCÍA PÉREZ, JUAN ANTONIO DE LA SANTÍSI");
  EXPECT_EQ(d.Celda(0, 6), "-1.500,00");
  EXPECT_EQ(d.Celda(0, 8), "-800,00");
  EXPECT_EQ(d.Celda(0, 9), "20/03/2024");
  // An account takes three columns from 10 on, IBAN, code and amount: the second starts at 13 and
  // the third at 16. Six accounts end at 27, so the first key is at 28 and, after six keys, the
  // amount to release is at 34. From 35 the releases take two columns per account.
  EXPECT_EQ(d.Celda(0, 10), "ES9121000418450200051332");
  EXPECT_EQ(d.Celda(0, 11), "01");
  EXPECT_EQ(d.Celda(0, 12), "-400,00");
  EXPECT_EQ(d.Celda(0, 13), "ES7921000813610123456789");
  EXPECT_EQ(d.Celda(0, 16), Izq("", 24));  // the third account is empty
  EXPECT_EQ(d.Celda(0, 28), "CLAVE0000010");
  EXPECT_EQ(d.Celda(0, 34), "-200,00");
  EXPECT_EQ(d.Celda(0, 35), "1");
  EXPECT_EQ(d.Celda(0, 36), "-100,00");
  EXPECT_EQ(d.Celda(0, 48), "-600,00");
  EXPECT_EQ(d.Celda(1, 48), "-2.500,00");
  EXPECT_EQ(m.ListaId(Lector::kListaTotales).Volcado(),
            "4 | 200,50 | 3.100,00 | Q2826000H | 280796 | " + Izq("AYUNTAMIENTO DE VILLAMEDIA", 40) + "\n");
}

TEST_F(Embargos, EachFieldCheckGivesItsLineAndRedCell) {
  // A case starts from a correct logical file and changes it. Totals that a case does not set
  // follow the changed amounts: with 799.99 retained in phase 4 no line about the total is
  // expected. One change can still give two lines: in phase 6, 800.01 retained less 200.00 to
  // release is a real net of 600.01, against the 600.00 that the case declares.
  struct Caso {
    const char* nombre;
    int fase;
    // A date or IBAN that begins with a blank raises no line, and neither does a date of eight
    // zeros; "XX" is checked and shown padded to the 24 characters of its field. In an NIE the X
    // counts as 0, so X1234567T is named as 01234567T: 1234567 mod 23 is 19, which calls for the
    // letter L.
    std::function<void(LogicoAeb63&)> cambia;
    std::string lineas;  // empty: no error
    int lista;
    // Row and column, both from 0. Debtor row n comes from record n + 2, so record 3 is row 1.
    // Columns move with the phase: the trailer's NIF is column 1 in phase 2, while in phase 4 two
    // totals come before it and the INE lands at 4.
    std::vector<Marca> marcas;
  } casos[] = {
      {"NRBE", 1, [](LogicoAeb63& l) { l.nrbe = "21X0"; },
       "Error en en registro 1: Valor \"21X0\" incorrecto, contiene el caracter 'X' que no es numerico.\n",
       Lector::kListaCabecera, {{0, 0}}},
      {"first date", 2, [](LogicoAeb63& l) { l.fecha1 = "20241301"; },
       "Error en en registro 1: '13' no se corresponde con un mes real.\n", Lector::kListaCabecera, {{0, 2}}},
      {"second date", 2, [](LogicoAeb63& l) { l.fecha2 = "2024023A"; },
       "Error en en registro 1: Valor \"2024023A\" incorrecto, contiene el caracter 'A' que no es numerico.\n",
       Lector::kListaCabecera, {{0, 3}}},
      {"no date", 1, [](LogicoAeb63& l) { l.fecha1 = " 0241301"; }, "", Lector::kListaCabecera, {}},
      {"zero date", 1, [](LogicoAeb63& l) { l.fecha1 = "00000000"; }, "", Lector::kListaCabecera, {}},
      {"body NIF", 1, [](LogicoAeb63& l) { l.nif = "Q2826000J"; },
       "Error en en registro 1: el CIF [Q2826000J] no es válido.\n", Lector::kListaCabecera, {{0, 4}}},
      {"INE", 1, [](LogicoAeb63& l) { l.ine = "28 796"; },
       "Error en en registro 1: Valor \"28 796\" incorrecto, contiene el caracter ' ' que no es numerico.\n",
       Lector::kListaCabecera, {{0, 5}}},
      {"version", 1, [](LogicoAeb63& l) { l.version = "63032"; },
       "Error en el registro 1: la versión del cuaderno en el [Registro de cabecera] (63032) es un valor no "
       "permitido.\n",
       Lector::kListaCabecera, {{0, 7}}},
      {"debtor NIF", 1, [](LogicoAeb63& l) { l.deudores[1].nif = "X1234567T"; },
       "Error en en registro 3: el NIE [01234567T] no es válido.\n", Lector::kListaDeudores, {{1, 0}}},
      {"postcode", 1, [](LogicoAeb63& l) { l.deudores[0].cp = "2800A"; },
       "Error en en registro 2: Valor \"2800A\" incorrecto, contiene el caracter 'A' que no es numerico.\n",
       Lector::kListaDeudores, {{0, 4}}},
      {"IBAN, phase 2", 2, [](LogicoAeb63& l) { l.deudores[0].cuentas[1].iban = "ES7921000813610123456780"; },
       "Error en el registro 2: el número de cuenta IBAN (ES7921000813610123456780) no es correcto.\n",
       Lector::kListaDeudores, {{0, 8}}},
      {"IBAN, phase 3", 3, [](LogicoAeb63& l) { l.deudores[1].cuentas[0].iban = "XX"; },
       "Error en el registro 3: el número de cuenta IBAN (XX                      ) no es correcto.\n",
       Lector::kListaDeudores, {{1, 8}}},
      {"blank IBAN", 3, [](LogicoAeb63& l) { l.deudores[1].cuentas[0].iban = " S"; }, "", Lector::kListaDeudores, {}},
      {"IBAN, phase 5", 5, [](LogicoAeb63& l) { l.deudores[0].cuentas[1].iban = "ES7921000813610123456780"; },
       "Error en el registro 2: el número IBAN (ES7921000813610123456780) no es válido.\n", Lector::kListaDeudores,
       {{0, 13}}},
      {"execution date", 4, [](LogicoAeb63& l) { l.deudores[1].fechaEjecucion = "20240230"; },
       "Error en en registro 3: fecha incorrecta, el mes '02' no tiene dia 30.\n", Lector::kListaDeudores, {{1, 9}}},
      // Phase 6 shows the date unchecked.
      {"execution date, phase 6", 6, [](LogicoAeb63& l) { l.deudores[1].fechaEjecucion = "20240230"; }, "",
       Lector::kListaDeudores, {}},
      {"retained, phase 4", 4, [](LogicoAeb63& l) { l.deudores[0].retenido = 79999; },
       "Error en el registro 2: la suma real de importes retenidos en todas las cuentas (800.00) no coincide con el "
       "valor informado en el registro (799.99).\n",
       Lector::kListaDeudores, {{0, 8}}},
      {"retained, phase 5", 5, [](LogicoAeb63& l) { l.deudores[1].retenido = 0; },
       "Error en el registro 3: la suma real de las retenciones efectuadas en todas las cuentas (2500.50) no coincide "
       "con la que se recoge en este registro (0.00).\n",
       Lector::kListaDeudores, {{1, 8}}},
      {"released, phase 5", 5, [](LogicoAeb63& l) { l.deudores[0].levantar = 20001; },
       "Error en el registro 2: la suma real de importes levantados en todas las cuentas (200.00) no coincide con el "
       "valor informado en el registro (200.01).\n",
       Lector::kListaDeudores, {{0, 34}}},
      {"retained, phase 6", 6, [](LogicoAeb63& l) { l.deudores[0].retenido = 80000 + 1; l.deudores[0].neto = 60000; },
       "Error en el registro 2: la suma de importes real de las retenciones efectuadas en todas las cuentas (800.00) no "
       "coincide con la que se recoge en este registro (800.01).\n"
       "Error en el registro 2: el importe neto embargado real (600.01) no coincide con el que se recoge en este "
       "registro (600.00).\n",
       Lector::kListaDeudores, {{0, 8}, {0, 48}}},
      {"net seized, phase 6", 6, [](LogicoAeb63& l) { l.deudores[1].levantar = 0; },
       "Error en el registro 3: la suma de importes real a levantar de todas las cuentas (0.50) no coincide con la que "
       "se recoge en este registro (0.00).\n",
       Lector::kListaDeudores, {{1, 34}}},
      // A wrong record count is its red cell alone, with no line.
      {"record count", 1, [](LogicoAeb63& l) { l.registros = 5; }, "", Lector::kListaTotales, {{0, 0}}},
      {"record count, phase 4", 4, [](LogicoAeb63& l) { l.registros = 3; }, "", Lector::kListaTotales, {{0, 0}}},
      {"total to seize", 3, [](LogicoAeb63& l) { l.total1 = 400051; },
       "Error en el registro 4: el importe total a embargar real (4000.50) no coincide con la que se recoge en este "
       "registro (4000.51).\n",
       Lector::kListaTotales, {{0, 1}}},
      {"total to release", 6, [](LogicoAeb63& l) { l.total1 = 0; },
       "Error en el registro 4: el importe total a levantar real (200.50) no coincide con la que se recoge en este "
       "registro (0.00).\n",
       Lector::kListaTotales, {{0, 1}}},
      {"new total retained", 6, [](LogicoAeb63& l) { l.total2 = 310001; },
       "Error en el registro 4: el nuevo importe total trabado real (3100.00) no coincide con la que se recoge en este "
       "registro (3100.01).\n",
       Lector::kListaTotales, {{0, 2}}},
      {"trailer NIF", 2, [](LogicoAeb63& l) { l.nifFinal = "P2807900B"; },
       "Error en el registro 4: el NIF del organismo en el [Registro de fin de fichero] (P2807900B) no coincide con el "
       "del [Registro de cabecera] (Q2826000H).\n",
       Lector::kListaTotales, {{0, 1}}},
      {"trailer INE", 4, [](LogicoAeb63& l) { l.ineFinal = "280797"; },
       "Error en el registro 4: el código INE del organismo en el [Registro de fin de fichero] (280797) no coincide con "
       "el del [Registro de cabecera] (280796).\n",
       Lector::kListaTotales, {{0, 4}}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    LogicoAeb63 l = LogicoAeb63Correcto(c.fase);
    c.cambia(l);
    Lector lector;
    Lee(lector, l);
    const auto& m = lector.Modelo();
    EXPECT_EQ(m.errores, c.lineas);
    EXPECT_EQ(Error(), c.lineas);
    // The notice follows the red cells, not the text. A wrong record count has no line but marks
    // its cell, so the notice is expected there with m.errores empty.
    EXPECT_EQ(m.aviso, !c.marcas.empty());
    for (int id : {Lector::kListaCabecera, Lector::kListaDeudores, Lector::kListaTotales})
      EXPECT_EQ(m.ListaId(id).Marcas(), id == c.lista ? c.marcas : std::vector<Marca>{}) << id;
  }
}

TEST_F(Embargos, StructuralErrorsEndTheReadWithTheirText) {
  // Indexes 0 to 3 are the header, two debtors and the trailer, with codes 4, 6, 6 and 8; the
  // messages number them 1 to 4.
  const std::vector<std::string> bien = LogicoAeb63Correcto(3).Escribe();  // 4 records
  const std::string cinco = Registro(650, {{0, "5"}});
  const std::string siete = Registro(650, {{0, "7"}});
  // Takes the records by value, so bien stays whole for the next case, and inserts one before
  // index donde: con(bien, 1, cinco) gives codes 4, 5, 6, 6, 8. Nested calls insert two; then the
  // second 5 is record 3, where a 6 was due.
  auto con = [&](std::vector<std::string> r, std::size_t donde, const std::string& registro) {
    r.insert(r.begin() + static_cast<std::ptrdiff_t>(donde), registro);
    return r;
  };
  std::vector<std::string> fase2 = LogicoAeb63Correcto(2).Escribe();
  std::vector<std::string> sinDeudores = {bien[0], bien[3]};
  // With the trailer gone the file ends after record 3. The end is reported like a record with a
  // wrong code, so the error names record 4.
  std::vector<std::string> sinTrailer = bien;
  sinTrailer.pop_back();
  // The two tails depend on the place in the file: 6 is named while the first debtor is still due,
  // and 8 once a debtor has been read.
  const std::string no6 = "codigo de registro no esperado (!=6).\n\n";
  const std::string no8 = "codigo de registro no esperado (!=8).\n\n";
  struct Caso {
    const char* nombre;
    std::vector<std::string> registros;
    std::string texto;
  } casos[] = {
      {"no header", {bien[1], bien[3]}, "Error en el registro 1: codigo de registro no esperado (!=4).\n\n"},
      {"two 5", con(con(bien, 1, cinco), 1, cinco), "Error en el registro 3: " + no6},
      {"5 after a debtor", con(bien, 2, cinco), "Error en el registro 3: " + no8},
      {"no debtor", sinDeudores, "Error en el registro 2: " + no6},
      {"7 in phase 2", con(fase2, 2, siete), "Error en el registro 3: " + no8},
      {"two 7", con(con(bien, 2, siete), 2, siete), "Error en el registro 4: " + no8},
      {"no trailer", sinTrailer, "Error en el registro 4: " + no8},
      // The first logical file is right: the second names itself.
      {"second logical file", Concatena({bien, sinDeudores}), "Error en el registro 2 (fichero lógico 2): " + no6},
  };
  for (const Caso& c : casos) EXPECT_EQ(ErrorEstructural<Lector>(c.registros), c.texto) << c.nombre;
}

TEST_F(Embargos, TextsOfPhaseThreeFillTheirColumn) {
  LogicoAeb63 l = LogicoAeb63Correcto(3);
  l.deudores[0].texto = std::array<std::string, 3>{"PRIMERO", "SEGUNDO", "TERCERO"};
  l.deudores[1].texto = std::array<std::string, 3>{"", "SOLO EL SEGUNDO", ""};
  Lector lector;
  Lee(lector, l);
  const auto& d = lector.Modelo().ListaId(Lector::kListaDeudores);
  ASSERT_EQ(d.Columnas().size(), 21u);
  EXPECT_STREQ(d.Columnas()[20].titulo, "Texto");
  // Three texts of 50 characters with a blank between them, 152 in total. Empty texts are not
  // dropped: the second debtor's words start at index 51, after 50 blanks and the separator.
  EXPECT_EQ(d.Celda(0, 20), Izq("PRIMERO", 50) + " " + Izq("SEGUNDO", 50) + " " + Izq("TERCERO", 50));
  EXPECT_EQ(d.Celda(1, 20), Izq("", 50) + " " + Izq("SOLO EL SEGUNDO", 50) + " " + Izq("", 50));
  EXPECT_EQ(lector.Modelo().errores, "");
  // Records read, "7"s included.
  EXPECT_EQ(lector.Modelo().ListaId(Lector::kListaTotales).Celda(0, 0), "6");
}

TEST_F(Embargos, AReadReportsItsProgressAgainstTheCountPass) {
  LogicoAeb63 primero = LogicoAeb63Correcto(1);
  for (int n = 0; n < 20; ++n) primero.deudores.push_back(primero.deudores[0]);  // 24 records
  Escribe(Concatena({primero.Escribe(), LogicoAeb63Correcto(4).Escribe()}));
  Lector lector;
  ASSERT_EQ(lector.Abre(ruta, true), 2);
  std::vector<long> leidos;
  lector.PonProgreso([&](long n) { leidos.push_back(n); });
  // As the dialog's worker does: the count pass, then the read.
  EXPECT_EQ(lector.BuscaRegistroFinal(ruta), "24");
  ASSERT_TRUE(lector.LeeFicheroLogico(ruta, 0));
  // The count pass ran with the same callback set, yet there are 24 calls and not 48: counting
  // reports no progress.
  ASSERT_EQ(leidos.size(), 24u);
  EXPECT_EQ(leidos.front(), 1);
  EXPECT_EQ(leidos.back(), 24);
  // The total in this text comes from the count pass. At the last record the wording drops the
  // total and the dots.
  EXPECT_EQ(lector.TextoProgreso(9), "Leídos 9 registros de 24...");
  EXPECT_EQ(lector.TextoProgreso(24), "Leídos 24 registros");
  EXPECT_EQ(lector.Modelo().ListaId(Lector::kListaDeudores).Filas(), 22);

  // The count always runs to the data file's first trailer.
  EXPECT_EQ(lector.BuscaRegistroFinal(ruta), "24");
  // The same reader now counts the new content of the path, not the 24 it found before. 1200
  // debtors with header and trailer are 1202 records, shown with a dot for the thousands.
  LogicoAeb63 grande;
  for (int n = 0; n < 1200; ++n) grande.deudores.push_back(primero.deudores[0]);
  Escribe(grande.Escribe());
  EXPECT_EQ(lector.BuscaRegistroFinal(ruta), "1.202");
}

TEST_F(Embargos, AReadStoppedByItsProgressLeavesTheReaderReadyForTheNext) {
  LogicoAeb63 primero = LogicoAeb63Correcto(1);
  for (int n = 0; n < 10; ++n) primero.deudores.push_back(primero.deudores[1]);
  Escribe(Concatena({primero.Escribe(), LogicoAeb63Correcto(5).Escribe()}));
  Lector lector;
  ASSERT_EQ(lector.Abre(ruta, true), 2);

  // Stopped at its third record, as the dialog's worker stops it.
  struct Parada {};
  long ultimo = 0;
  // A type of its own lets EXPECT_THROW tell this stop from other exceptions, FinProceso included.
  // It has to pass through the reader: if it were swallowed there, the read would run on and
  // ultimo would end above 3.
  lector.PonProgreso([&](long n) {
    ultimo = n;
    if (n == 3) throw Parada{};
  });
  EXPECT_THROW(lector.LeeFicheroLogico(ruta, 0), Parada);
  EXPECT_EQ(ultimo, 3);

  // The next read is whole.
  lector.PonProgreso(nullptr);
  ASSERT_TRUE(lector.LeeFicheroLogico(ruta, 1));
  EXPECT_EQ(lector.Fase(), 5);
  EXPECT_EQ(lector.Modelo().ListaId(Lector::kListaDeudores).Filas(), 2);
  EXPECT_EQ(lector.Seccion(1).find("¡El fichero tiene errores!"), std::string::npos);

  // A structural error ends the read with its code and message.
  std::vector<std::string> roto = LogicoAeb63Correcto(2).Escribe();
  roto.pop_back();
  Escribe(roto);
  BorraError();
  Lector otro;
  // Starts at 0 so that a read which throws nothing fails the check against -1.
  int codigo = 0;
  try {
    // No Abre comes first: LeeFicheroLogico takes the path and can be the first call on a reader.
    // Three records are left, so the missing trailer shows at record 4.
    otro.LeeFicheroLogico(ruta, 0);
  } catch (const FinProceso& fin) {
    codigo = fin.Codigo();
  }
  EXPECT_EQ(codigo, -1);
  EXPECT_EQ(Error(), "Error en el registro 4: codigo de registro no esperado (!=8).\n\n");
}

}  // namespace
