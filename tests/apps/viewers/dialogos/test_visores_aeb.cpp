// The AEB and confirming viewers' main dialog on hand-built files, headless:
// what each viewer shows of its logical files (title, columns, rows, red
// cells, the note), paging and the exit code of every way out, reads and
// fills stopped by closing or cancelling, VisorEmbargos' progress, the
// linked lists, the beneficiary detail, VisorEuroBbva's pages, the physical
// file's totals, the report of the logical files seen and a broken file.
// Every window is saved as a picture under build/screenshots/.
#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apps/viewers/dialogos/FabricaDialogos.h"
#include "apps/viewers/dialogos/PaginaOrdenante.h"
#include "apps/viewers/dialogos/PlantillasAeb.h"
#include "apps/viewers/dialogos/TrabajoLector.h"
#include "apps/viewers/dialogos/VisorAebDlg.h"
#include "apps/viewers/shell/AplicacionVisor.h"
#include "apps/viewers/shell/Lectores.h"
#include "formats/aeb/RegistrosVisorBanesto.h"
#include "formats/aeb/RegistrosVisorEmbargos.h"
#include "formats/aeb/RegistrosVisorEuroBbva.h"
#include "formats/aeb/RegistrosVisorPagosDomiciliados.h"
#include "formats/aeb/RegistrosVisorSantander.h"
#include "platform/ficheros.h"
#include "platform/texto.h"
#include "tests/apps/viewers/dialogos/dialogos_prueba.h"
#include "tests/formats/aeb/aeb63_prueba.h"
#include "tests/formats/aeb/aeb68_prueba.h"
#include "tests/formats/aeb/confirming_bancos_prueba.h"
#include "tests/formats/aeb/confirming_prueba.h"
#include "tests/formats/aeb/eurobbva_prueba.h"
#include "tests/formats/common/ficheros_prueba.h"
#include "tests/formats/common/informes_prueba.h"
#include "tests/support/instalacion.h"
#include "tests/support/mensajes_prueba.h"
#include "tests/support/programas.h"
#include "tests/support/ventanas.h"
#include "ui/common/Colores.h"
#include "ui/common/Fuentes.h"
#include "ui/common/Dialogos.h"
#include "ui/common/TablaMarcada.h"
#include "ui/common/Texto.h"

using namespace qz::prueba;
using namespace qz::prueba::dialogos;
using qz::ui::AQString;
using qz::ui::TablaMarcada;
using qz::visores::CVisorAebDlg;

namespace {

// The result of the search is dereferenced as it comes, so `programa` must name a viewer that has
// a template.
const qz::visores::PlantillaVisorAeb& Plantilla(const char* programa) {
  return *qz::visores::BuscaPlantillaAeb(programa);
}

// Asks the list's adapter for the rows it marks as related to a selection elsewhere. This is apart
// from the selected row, which the tests read with FilaSeleccionada().
std::set<int> Resaltadas(TablaMarcada* t) {
  std::set<int> r;
  for (int f = 0; f < t->model()->rowCount(); ++f)
    if (t->Adaptador()->Resaltada(f)) r.insert(f);
  return r;
}

// The dialog's own red note (a tab page has a text with the same id).
QLabel* Nota(QWidget& d, int id = 1047) {
  // The id changes with the window: 1047 unless told otherwise, 1040 in VisorEmbargos and 1050 in
  // the detail dialogs, where 1047 is the id of a list.
  return d.findChild<QLabel*>(QStringLiteral("c%1").arg(id), Qt::FindDirectChildrenOnly);
}

// The cast is to a reference, so a dialog of another class throws std::bad_cast here and does not
// go on as a null pointer.
CVisorAebDlg& Dialogo(QDialog& d) { return dynamic_cast<CVisorAebDlg&>(d); }
// Gives the name a dialog script waits for: "VisorBanesto" becomes "CVisorBanestoDlg".
std::string NombreDialogo(const char* programa) { return std::string("C") + programa + "Dlg"; }

// The files of the tests: a correct logical file, and one whose totals
// record declares a wrong count (the cell turns red and the error is told).
std::vector<std::string> Aeb68(bool error) {
  // The declared count goes into the structure before it is written, so the rest of the file stays
  // correct. The file really has 15 records, the number that the error message quotes against this
  // 99.
  LogicoAeb68 l = LogicoAeb68Correcto();
  if (error) l.registros = 99;
  return l.Escribe();
}
std::vector<std::string> Euro(bool error) {
  // The real count is 28, which the first logical file shows in its totals and the error message
  // quotes.
  LogicoEuro l = LogicoEuroCorrecto();
  if (error) l.registros = 99;
  return l.Escribe();
}
// A wrong record count is only its red cell; the wrong total retained
// also has its line.
std::vector<std::string> Aeb63(bool error) {
  // Built for phase 4. With the error two cells of the totals turn red: the count, 99 where there
  // are 4 records, and the total retained, 1 where the real one is 3300.50.
  LogicoAeb63 l = LogicoAeb63Correcto(4);
  if (error) {
    l.registros = 99;
    l.total2 = 1;
  }
  return l.Escribe();
}
std::vector<std::string> Banesto(bool error) {
  // Replaces the whole last record, the nineteenth, so its other values have to be repeated as
  // they were: 163456 is the 1.634,56 of the correct file, and the 99 at the end is the wrong
  // count.
  std::vector<std::string> r = BanestoCorrecto();
  if (error) r.back() = Banesto099("A123456789", 163456, 3, 99);
  return r;
}
std::vector<std::string> Bankia(bool error) {
  // Again a new closing record, the eighth. The 99 at position 31 is the wrong count, while 183456
  // at position 46 keeps the correct total of 1.834,56, so a single cell turns red.
  std::vector<std::string> r = BankiaCorrecto();
  if (error) r.back() = RegistroBankia("CLI0000001", "LOTE000001", "Z", {{31, Importe(99, 15)}, {46, Importe(183456, 15)}});
  return r;
}
std::vector<std::string> Sabadell(bool error) {
  // The closing record, the eleventh, declares 9 payments where the list has 4. The amount,
  // 188456, goes with it as it must stay right for the count to be the sole error.
  std::vector<std::string> r = SabadellCorrecto();
  if (error) r.back() = Registro(300, {{0, "5"}, {10, Importe(9, 7)}, {17, Importe(188456, 14)}, {31, "+"}});
  return r;
}
std::vector<std::string> Consignaciones(bool error) {
  // The closing record, the fourteenth, keeps the total of 1.734,56 and the 2 deposits. The 99 at
  // position 49 is the wrong figure, shown in the third column of the totals.
  std::vector<std::string> r = ConsignacionesCorrecto();
  if (error)
    r.back() =
        Consignacion("99", "020", {{21, Importe(173456, 15)}, {36, "EUR"}, {39, Importe(2, 10)}, {49, Importe(99, 10)}});
  return r;
}
// The six of one layout each: a correct logical file, or one whose totals
// declare a wrong total amount.
std::vector<std::string> Santander(bool error) {
  // The sum of the payments is 1384.56, so a declared total of 1 cannot match. The payments
  // themselves are left correct, and the red stays in the totals list.
  LogicoSantander l = LogicoSantanderCorrecto();
  if (error) l.total = 1;
  return l.Escribe();
}
std::vector<std::string> Unico(bool error) {
  // Declares 1 against a real sum of 1450.00, the amount that the message quotes.
  LogicoUnico l = LogicoUnicoCorrecto();
  if (error) l.total = 1;
  return l.Escribe();
}
std::vector<std::string> CaixaBank(bool error) {
  // Declares 1 against a real sum of 1134.56. The second movement of this file is negative,
  // -100,00, and the sum takes its sign into account.
  LogicoCaixaBank l = LogicoCaixaBankCorrecto();
  if (error) l.total = 1;
  return l.Escribe();
}
std::vector<std::string> Bnp(bool error) {
  // The error message tells this 1 apart from the real sum of 1134.56.
  LogicoBnp l = LogicoBnpCorrecto();
  if (error) l.total = 1;
  return l.Escribe();
}
std::vector<std::string> Norma341(bool error) {
  // As in the builders above, the total is overwritten before Escribe lays out the records. The
  // real sum is 1134.56.
  LogicoNorma341 l = LogicoNorma341Correcto();
  if (error) l.total = 1;
  return l.Escribe();
}
std::vector<std::string> Bankinter(bool error) {
  // The last of the builders with a wrong total: 1 declared and 1134.56 real.
  LogicoBankinter l = LogicoBankinterCorrecto();
  if (error) l.total = 1;
  return l.Escribe();
}
// Takes the builder itself and calls it twice, correct first and wrong second. The order matters:
// the tests check that logical file 1 shows no red before they page to the one that does.
std::vector<std::string> DosFicheros(std::vector<std::string> (*f)(bool)) { return Concatena({f(false), f(true)}); }

// Adds nothing to PruebaDialogos; the class exists to give these tests a suite name of their own.
class VisoresAeb : public PruebaDialogos {};

// ---------------------------------------------------------------------------

// Every column of a reader's list declares how it is shown: a width (the
// least; a column of a list that depends on the file may leave it to its
// fields).
void CadaColumnaTieneAncho(const qz::lectores::Lista& l) {
  // EXPECT and not ASSERT, so one run reports every column without a width, by list id and column
  // number.
  for (std::size_t c = 0; c < l.Columnas().size(); ++c) EXPECT_GT(l.Columnas()[c].ancho, 0) << l.Id() << " " << c;
}

TEST(PlantillasAeb, EachListIsOneItsReaderDeclares) {
  // A dialog's list shows the reader's list with its id, with the columns
  // the reader declares; only a list of the dialog's own has a table.
  // VisorEmbargos' lists take the columns of the file's phase: the ones
  // every phase starts with declare a width.
  InstalacionTemporal instalacion;
  // Covers each template in the table, so a viewer added there is checked here without touching
  // the test.
  for (const auto& p : qz::visores::PlantillasAeb()) {
    SCOPED_TRACE(p.programa);
    auto lector = qz::visores::CreaLector(Visor(p.programa));
    ASSERT_NE(lector, nullptr);
    // The dialog is built but not run: this only shows that the factory knows the viewer.
    EXPECT_NE(qz::visores::CreaDialogo(Visor(p.programa)), nullptr);
    const auto& m = lector->Modelo();
    for (const auto& l : p.listas) {
      // Such a list is filled by the dialog and has no counterpart in the reader, so it must bring
      // its own columns, and asking the reader for its id would make no sense.
      if (l.lugar == qz::visores::LugarLista::AbajoDerecha) {  // the dialog's own
        EXPECT_FALSE(l.columnas.empty()) << l.id;
        continue;
      }
      EXPECT_TRUE(l.columnas.empty()) << l.id;
      ASSERT_NO_THROW(m.ListaId(l.id)) << l.id;
      // A template with progress is that of VisorEmbargos, whose lists depend on the phase of the
      // file. Without a file their widths cannot all be asked for, so that viewer is checked by
      // phases below.
      if (p.progreso == nullptr) CadaColumnaTieneAncho(m.ListaId(l.id));
    }
  }
  // VisorEmbargos: every phase's header and debtors begin with columns of
  // a declared width.
  const std::string ruta = instalacion.Ruta("trabajo/embargos.txt");
  // The six phases reuse one path, each overwriting the file before it. The reader is new in each
  // turn, so no columns are carried over from the previous phase.
  for (int fase = 1; fase <= 6; ++fase) {
    EscribeFichero(ruta, Fichero(LogicoAeb63Correcto(fase).Escribe(), Forma::TextoCrLf));
    CRegistrosVisorEmbargos lector;
    ASSERT_EQ(lector.Abre(ruta, false), 1);
    // The columns of a phase are there once a logical file has been read, so this read has to come
    // before the lists are asked for. Logical files count from 0 here, and from 1 in the dialog's
    // waits.
    ASSERT_TRUE(lector.LeeFicheroLogico(ruta, 0));
    for (int id : {CRegistrosVisorEmbargos::kListaCabecera, CRegistrosVisorEmbargos::kListaDeudores}) {
      const auto& columnas = lector.Modelo().ListaId(id).Columnas();
      // Six is the number of leading columns checked for a width in both lists and in each phase.
      // Those after them may leave the width to their fields.
      for (std::size_t c = 0; c < 6; ++c) EXPECT_GT(columnas[c].ancho, 0) << fase << " " << id << " " << c;
    }
  }
  // VisorEuroBbva's pages, read from a file.
  EscribeFichero(ruta, Fichero(LogicoEuroCorrecto().Escribe(), Forma::TextoCrLf));
  CRegistrosVisorEuroBbva euro;
  ASSERT_EQ(euro.Abre(ruta, false), 1);
  ASSERT_TRUE(euro.LeeFicheroLogico(ruta, 0));
  // One page per ordering party, and the correct file has one. The lists of a page belong to the
  // page's own model, not to the reader's main one.
  ASSERT_EQ(euro.Modelo().paginas.size(), 1u);
  // A page's design mixes lists with other kinds of control, and only the lists have columns to
  // check.
  for (const auto& c : Plantilla("VisorEuroBbva").paginas->diseno) {
    if (c.tipo == qz::visores::TipoControl::Lista) {
      ASSERT_NO_THROW(euro.Modelo().paginas[0].ListaId(c.id)) << c.id;
      CadaColumnaTieneAncho(euro.Modelo().paginas[0].ListaId(c.id));
    }
  }
  // The beneficiary detail of VisorPagosDomiciliados.
  EscribeFichero(ruta, Fichero(LogicoAeb68Correcto().Escribe(), Forma::TextoCrLf));
  CRegistrosVisorPagosDomiciliados aeb68;
  ASSERT_EQ(aeb68.Abre(ruta, false), 1);
  // The detail is asked for right after Abre, without reading the logical file first. The two
  // zeros pick the first logical file and its first beneficiary.
  const qz::lectores::Vista v = aeb68.MuestraRegistrosBeneficiario(ruta, 0, 0);
  for (const auto& c : Plantilla("VisorPagosDomiciliados").detalle->listas) {
    if (c.tipo == qz::visores::TipoControl::Lista) {
      ASSERT_NO_THROW(v.ListaId(c.id)) << c.id;
      CadaColumnaTieneAncho(v.ListaId(c.id));
    }
  }
}

TEST(PlantillasAeb, ColumnsWithoutAWidthAreWideEnoughForTheirFields) {
  using qz::lectores::C;
  using qz::lectores::Col;
  // One column for each way of getting a width: given with Mide, taken from a field of 24
  // characters, and taken from a title that is longer than its field of one character.
  static constexpr qz::lectores::Columna columnas[] = {Col("NIF", "%9.9s", {C(0, 9)}).Mide(78, qz::lectores::Cen),
                                                       Col("IBAN", "%24.24s", {C(9, 24)}),
                                                       Col("Un título muy largo", "%1.1s", {C(33, 1)})};
  const qz::lectores::Lista lista(1, columnas);
  std::vector<std::string> titulos;
  const auto ui = qz::visores::ColumnasDeLista(lista, titulos);
  ASSERT_EQ(ui.size(), 3u);
  // A declared width is used as it is: 78, although nine characters by the rule of the next column
  // would give 9 * 7 + 10 = 73.
  EXPECT_EQ(ui[0].ancho, 78);
  EXPECT_EQ(ui[0].alineacion, qz::ui::Alineacion::Centro);
  EXPECT_EQ(std::string(ui[1].titulo), "IBAN");
  // 24 * 7 + 10 = 178. The title "IBAN" would need 4 * 7 + 16 = 44, so the field decides.
  EXPECT_EQ(ui[1].ancho, 24 * 7 + 10);  // by its field
  // 19 * 7 + 16 = 149 for the title, against 1 * 7 + 10 = 17 for the field: the wider of the two
  // is taken.
  EXPECT_EQ(ui[2].ancho, 19 * 7 + 16);  // by its title
}

// ---------------------------------------------------------------------------

// A cell a list shows.
struct Esperada {
  int lista;
  int filas;  // rows of the list
  int fila;
  int columna;
  QString texto;  // trimmed
};

TEST_F(VisoresAeb, WhatEachViewerShowsOfItsLogicalFiles) {
  // Two logical files (one in VisorImportBbva, which has only one): the
  // first correct, the second with a wrong count or total in its totals,
  // which turns red, shows the note and is told in one box.
  struct Caso {
    // One row of the table describes a whole run: the file, the cells to find in logical file 1,
    // then the list and the cells that turn red in logical file 2, and a piece of the single
    // message it causes.
    const char* programa;
    std::vector<std::string> registros;
    std::vector<Esperada> celdas;  // logical file 1
    int listaRoja;
    Celdas rojas;
    const char* error;
  } casos[] = {
      {"VisorPagosDomiciliados", DosFicheros(Aeb68),
       {{1038, 1, 0, 0, QStringLiteral("A12345678 - 000")},
        {1045, 2, 1, 1, QStringLiteral("TALLERES GARCÍA Y HERMANOS SA")},
        {1045, 2, 0, 6, QStringLiteral("1.234,56")},
        {1019, 1, 0, 0, QStringLiteral("1º de 2")},
        {1019, 1, 0, 3, QStringLiteral("2.969,12")}},
       1019, {{0, 2}}, "el número total real de registros del fichero (15)"},
      {"VisorEuroBbva", DosFicheros(Euro),
       {{1038, 1, 0, 0, QStringLiteral("A12345678")}, {1019, 1, 0, 0, QStringLiteral("28")}},
       1019, {{0, 0}}, "el número real de registros del fichero (28)"},
      {"VisorBanesto", DosFicheros(Banesto),
       {{1038, 1, 0, 1, QStringLiteral("CONSTRUCCIONES DEL NORTE SA")},
        {1036, 2, 0, 0, QStringLiteral("PROV00000001")},
        {1037, 3, 2, 1, QStringLiteral("OP0000000003")},
        {1019, 1, 0, 0, QStringLiteral("1.634,56")}},
       1019, {{0, 2}}, "Error en el registro 19"},
      {"VisorConsignaciones", DosFicheros(Consignaciones),
       {{1038, 1, 0, 4, QStringLiteral("CONSTRUCCIONES DEL NORTE SA")},
        {1001, 2, 1, 1, QStringLiteral("500,00")},
        {1019, 1, 0, 0, QStringLiteral("1.734,56 EUR")},
        {1044, 1, 0, 0, QStringLiteral("2")},
        {1044, 1, 0, 1, QStringLiteral("3.469,12")}},
       1019, {{0, 2}}, "Error en el registro 14"},
      {"VisorBankia", DosFicheros(Bankia),
       {{1038, 1, 0, 4, QStringLiteral("CONSTRUCCIONES DEL NORTE SA")},
        {1036, 2, 1, 0, QStringLiteral("PRV000000000002")},
        {1037, 3, 0, 7, QStringLiteral("1.234,56")},
        {1019, 1, 0, 1, QStringLiteral("1.834,56")}},
       1019, {{0, 0}}, "Error en el registro 8"},
      {"VisorSabadell", DosFicheros(Sabadell),
       {{1038, 1, 0, 0, QStringLiteral("CONSTRUCCIONES DEL NORTE SA")},
        {1045, 4, 3, 15, QStringLiteral("SOCIÉTÉ GÉNÉRALE DE FOURNITURES")},
        {1019, 1, 0, 0, QStringLiteral("4")}},
       1019, {{0, 0}}, "Error en el registro 11"},
      {"VisorEmbargos", DosFicheros(Aeb63),
       {{1002, 1, 0, 6, QStringLiteral("AYUNTAMIENTO DE VILLAMEDIA")},
        {1038, 2, 1, 1, QStringLiteral("TALLERES LÓPEZ SL")},
        {1039, 1, 0, 0, QStringLiteral("4")}},
       1039, {{0, 0}, {0, 2}}, "el importe total trabado real (3300.50)"},
      {"VisorSantander", DosFicheros(Santander),
       {{1038, 1, 0, 5, QStringLiteral("EMPRESA DEMO SA")},
        {1045, 3, 1, 2, QStringLiteral("GARCÍA LÓPEZ")},
        {1045, 3, 0, 10, QStringLiteral("1.234,56")},
        {1019, 1, 0, 1, QStringLiteral("1.384,56")}},
       1019, {{0, 1}}, "la suma de importes del fichero (1384.56)"},
      {"VisorUnico", DosFicheros(Unico),
       {{1038, 1, 0, 0, QStringLiteral("EMPRESA DEMO SA")},
        {1036, 2, 1, 0, QStringLiteral("TALLERES GARCÍA Y HERMANOS SA")},
        {1037, 0, 0, 0, QString()},
        {1019, 1, 0, 1, QStringLiteral("1.450,00")}},
       1019, {{0, 1}}, "la suma de importes real (1450.00)"},
      {"VisorCaixaBank", DosFicheros(CaixaBank),
       {{1038, 1, 0, 7, QStringLiteral("EMPRESA DEMO SA")},
        {1036, 2, 1, 1, QStringLiteral("-100,00")},
        {1019, 1, 0, 0, QStringLiteral("1.134,56")}},
       1019, {{0, 0}}, "el importe total del fichero (1134.56)"},
      {"VisorBnpParibas", DosFicheros(Bnp),
       {{1000, 1, 0, 6, QStringLiteral("EMPRESA DEMO SA")},
        {1002, 2, 1, 0, QStringLiteral("PROV00000002")},
        {1004, 1, 0, 0, QStringLiteral("1.134,56")}},
       1004, {{0, 0}}, "la suma de importes real (1134.56)"},
      {"VisorNorma341", DosFicheros(Norma341),
       {{1038, 1, 0, 8, QStringLiteral("FILIAL DEMO SL")},
        {1036, 2, 1, 0, QStringLiteral("PROV00000002")},
        {1019, 1, 0, 0, QStringLiteral("1.134,56")}},
       1019, {{0, 0}}, "la suma de importes real (1134.56)"},
      {"VisorBankinter", DosFicheros(Bankinter),
       {{1038, 1, 0, 0, QStringLiteral("A12345678")},
        {1036, 2, 1, 0, QStringLiteral("A11111111")},
        {1019, 1, 0, 0, QStringLiteral("1.134,56")}},
       1019, {{0, 0}}, "la suma de importes real (1134.56)"},
  };
  // The file name has a blank and goes to the shell unquoted within its command line, so the title
  // check below also shows that the path arrives whole.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.programa);
    const auto& p = Plantilla(c.programa);
    const std::string ruta = Fichero("marzo 2024.txt", c.registros);
    GuionMensajes mensajes;
    // Registered before the program starts, since the message comes while the dialog is up, when
    // logical file 2 is read. A message that no script expects would fail the test.
    mensajes.Espera(c.error);
    GuionDialogos guion;
    // The body runs once the dialog opens, inside the call to Programa below. That is why it can
    // hold the case, the template and the scripts by reference.
    guion.Espera(NombreDialogo(c.programa), [&](QDialog& d) {
      QZ_ESPERA_FICHERO(d, 1);
      EXPECT_EQ(d.windowTitle(), AQString(p.prefijoTitulo) + QStringLiteral("marzo 2024.txt"));
      EXPECT_EQ(Texto(d, "c1"), QStringLiteral("Siguiente"));
      EXPECT_EQ(Texto(d, "c2"), QStringLiteral("Cancelar"));
      // The id of the PDF button comes from the template because it is not the same everywhere:
      // 1051 in VisorEmbargos and 1050 in others.
      EXPECT_TRUE(Boton(d, std::string("c" + std::to_string(p.idPdf)).c_str())->isEnabled());
      // Every list with its frame and its columns, titles and widths.
      auto lector = qz::visores::CreaLector(Visor(c.programa));
      // `lector` has opened no file: the columns compared here are those it declares by itself,
      // which the dialog has to show whatever the file holds.
      for (const auto& l : p.listas) {
        TablaMarcada* t = Tabla(d, l.id);
        ASSERT_NE(t, nullptr) << l.id;
        // The reader's declared columns, or the dialog's own table.
        std::vector<qz::ui::Columna> declaradas(l.columnas.begin(), l.columnas.end());
        std::vector<std::string> titulos;
        if (l.columnas.empty()) {
          const qz::lectores::Lista& lista = lector->Modelo().ListaId(l.id);
          declaradas = qz::visores::ColumnasDeLista(lista, titulos);
          // VisorEmbargos: the columns every phase starts with.
          if (p.progreso != nullptr) {
            std::size_t comunes = 0;
            while (comunes < lista.Columnas().size() && lista.Columnas()[comunes].ancho > 0) ++comunes;
            // Keeps the leading columns that declare a width and drops the rest, which change with
            // the phase. Stopping at the first column without a width is enough because the common
            // ones come first.
            declaradas.resize(comunes);
          }
        }
        // At least as many, not exactly as many: in VisorEmbargos the phase adds columns after the
        // common ones that were kept above.
        ASSERT_GE(t->model()->columnCount(), static_cast<int>(declaradas.size())) << l.id;
        for (int k = 0; k < static_cast<int>(declaradas.size()); ++k) {
          // The declared width is the least: a column widens to its title and cells.
          EXPECT_GE(t->columnWidth(k), declaradas[static_cast<std::size_t>(k)].ancho) << l.id << " " << k;
          // The reader names the court-deposit document by its type.
          const bool porLector = p.progreso != nullptr || (l.id == 1038 && k == 0 && p.totalFisico == qz::visores::TotalFisico::Lista);
          // Where the reader sets a title from the file's contents, the declared one is no
          // reference. This leaves out VisorEmbargos, and the first header column of the viewer
          // whose physical total has its own list.
          if (!porLector) {
            EXPECT_EQ(Titulo(t, k), AQString(declaradas[static_cast<std::size_t>(k)].titulo));
          }
        }
        EXPECT_TRUE(Rojas(t).empty()) << l.id;
        // An empty list has no first row to look for, and PrimeraFilaALaVista would answer false.
        // The payments of VisorUnico are empty here until a supplier is selected.
        if (Filas(t) > 0) {
          EXPECT_TRUE(PrimeraFilaALaVista(t)) << l.id;
        }
      }
      // An expected list without rows still passes the cell check, as an invalid index gives an
      // empty text. In VisorConsignaciones, list 1044 speaks of the whole physical file: 2 logical
      // files and 3.469,12, twice the 1.734,56 of each.
      for (const Esperada& e : c.celdas) {
        EXPECT_EQ(Filas(Tabla(d, e.lista)), e.filas) << e.lista;
        EXPECT_EQ(Celda(Tabla(d, e.lista), e.fila, e.columna).trimmed(), e.texto) << e.lista;
      }
      // The note must be hidden on a correct logical file, or its appearance on the second one
      // would prove nothing.
      EXPECT_FALSE(Nota(d, p.idNota)->isVisible());
      GuardaCaptura(d, std::string(c.programa) + "-fichero1");

      Pulsa(d, "c1");
      QZ_ESPERA_FICHERO(d, 2);
      // The second is the last logical file, so the same button that paged now signs, and pressing
      // it again ends the dialog.
      EXPECT_EQ(Texto(d, "c1"), QStringLiteral("Firmar"));
      EXPECT_EQ(Rojas(Tabla(d, c.listaRoja)), c.rojas);
      EXPECT_TRUE(Nota(d, p.idNota)->isVisible());
      EXPECT_EQ(Nota(d, p.idNota)->text(), AQString(p.nota));
      GuardaCaptura(d, std::string(c.programa) + "-fichero2");
      Pulsa(d, "c1");
    });
    // The shell's exit code is 0 although the second file had an error: red cells and the message
    // warn the user but do not prevent signing.
    EXPECT_EQ(Programa(c.programa, ruta), 0);
    // With the expected text already matched by the script, this pins the number: one box for the
    // error, not one for each place where it shows.
    EXPECT_EQ(mensajes.Textos().size(), 1u);
  }
}

TEST_F(VisoresAeb, ImportBbvaHasOneLogicalFileAndNoTotals) {
  std::vector<std::string> registros = ImportBbvaCorrecto();
  // Replaces the first record with one whose amount, 14000 at position 23, does not fit the
  // payments. This viewer has no totals list, so the wrong figure is marked in the header list, at
  // cell (0, 3).
  registros[0] = Registro(407, {{0, "CLI001"}, {6, "A12345678"}, {15, "20240315"}, {23, "0000000014000"}, {36, "EUR"}});
  const std::string ruta = Fichero("importacion.txt", registros);
  GuionMensajes mensajes;
  mensajes.Espera("Error en el registro");
  GuionDialogos guion;
  guion.Espera("CVisorImportBbvaDlg", [&](QDialog& d) {
    QZ_ESPERA_FICHERO(d, 1);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Confirming Importación BBVA ----- Fichero: importacion.txt"));
    EXPECT_EQ(Texto(d, "c1"), QStringLiteral("Firmar"));
    EXPECT_EQ(Tabla(d, 1019), nullptr);
    // The three payments are listed in spite of the wrong header: the error does not cut the
    // reading short.
    EXPECT_EQ(Filas(Tabla(d, 1036)), 3);
    EXPECT_EQ(Celda(Tabla(d, 1036), 1, 1).trimmed(), QStringLiteral("TRANSPORTES RÁPIDOS SA"));
    EXPECT_EQ(Rojas(Tabla(d, 1038)), (Celdas{{0, 3}}));
    EXPECT_TRUE(Nota(d)->isVisible());
    GuardaCaptura(d, "VisorImportBbva-fichero1");
    Pulsa(d, "c1");
  });
  EXPECT_EQ(Programa("VisorImportBbva", ruta), 0);
}

TEST_F(VisoresAeb, PagingButtonsAndTheExitCodeOfEveryWayOut) {
  const std::string uno = Fichero("uno.txt", Banesto(false));
  const std::string tres = Fichero("tres.txt", Concatena({Banesto(false), Banesto(false), Banesto(false)}));
  const std::string euro = Fichero("euro.txt", Concatena({Euro(false), Euro(false), Euro(false)}));
  // `oculto` stays a null string. RecorrePasos reports a hidden button 1 as an empty text, so the
  // two compare equal.
  const QString siguiente = QStringLiteral("Siguiente"), firmar = QStringLiteral("Firmar"),
                cancelar = QStringLiteral("Cancelar"), aceptar = QStringLiteral("Aceptar"), oculto;
  // The last step of each case leaves its expected captions at their defaults, because once the
  // dialog has closed RecorrePasos checks that it is gone and does not look at its buttons.
  struct Caso {
    const char* nombre;
    const char* programa;
    std::string linea;
    QString boton1;  // at the start
    QString boton2;
    std::vector<Paso> pasos;  // the last one ends the dialog
    int codigo;
    int vistos;  // logical files read when it ended
  } casos[] = {
      {"uno firmar", "VisorBanesto", uno, firmar, cancelar, {{Accion::Boton1}}, 0, 1},
      {"uno intro", "VisorBanesto", uno, firmar, cancelar, {{Accion::Intro}}, 0, 1},
      {"uno cancelar", "VisorBanesto", uno, firmar, cancelar, {{Accion::Boton2}}, 1, 1},
      {"tres firmar", "VisorBanesto", tres, siguiente, cancelar,
       {{Accion::Boton1, 2, siguiente, cancelar}, {Accion::Boton1, 3, firmar, cancelar}, {Accion::Boton1}}, 0, 3},
      {"tres cancelar", "VisorBanesto", tres, siguiente, cancelar,
       {{Accion::Boton1, 2, siguiente, cancelar}, {Accion::Boton2}}, 1, 2},
      {"tres escape", "VisorBanesto", tres, siguiente, cancelar, {{Accion::Escape}}, 1, 1},
      {"tres cierre", "VisorBanesto", tres, siguiente, cancelar, {{Accion::Cierre}}, 1, 1},
      {"uno solo ver", "VisorBanesto", "-v-1 " + uno, oculto, aceptar, {{Accion::Boton2}}, 0, 1},
      {"tres solo ver", "VisorBanesto", "-v-1 " + tres, oculto, siguiente,
       {{Accion::Boton2, 2, oculto, siguiente}, {Accion::Escape, 3, oculto, aceptar}, {Accion::Boton2}}, 0, 3},
      // Shown only, logical files left: the close box ends it at once...
      {"tres solo ver cierre", "VisorBanesto", "-v-1 " + tres, oculto, siguiente, {{Accion::Cierre}}, 0, 1},
      // ... except in VisorEuroBbva, where it pages as button 2 does.
      {"euro solo ver cierre", "VisorEuroBbva", "-v-1 " + euro, oculto, siguiente,
       {{Accion::Cierre, 2, oculto, siguiente}, {Accion::Cierre, 3, oculto, aceptar}, {Accion::Cierre}}, 0, 3},
      {"euro cierre", "VisorEuroBbva", euro, siguiente, cancelar, {{Accion::Cierre}}, 1, 1},
  };
  // The codes follow two rules. With "-v-1" each way out gives 0, as there is nothing to sign.
  // Without it, signing gives 0 and leaving by button 2, Escape or the close box gives 1, even
  // with logical files still unseen.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    int vistos = 0;
    GuionDialogos guion;
    guion.Espera(NombreDialogo(c.programa),
                 [&](QDialog& d) { RecorrePasos(d, c.boton1, c.boton2, c.pasos, vistos); });
    EXPECT_EQ(Programa(c.programa, c.linea), c.codigo);
    // Tells an exit that pages first from one that does not: in "tres solo ver" Escape moves on to
    // file 3, while in "tres escape" it ends the dialog at file 1.
    EXPECT_EQ(vistos, c.vistos);
  }
}

// A Banesto reader that, from logical file 2 on, stays in its read until
// it is let go.
using BanestoDetenible = Detenible<CRegistrosVisorBanesto>;

TEST_F(VisoresAeb, PagingWaitsForTheReadAndClosingOrCancellingStopsIt) {
  const std::string ruta = Fichero("dos.txt", Concatena({Banesto(false), Banesto(false)}));
  for (Fin fin : {Fin::Cierre, Fin::Cancelar, Fin::Soltar}) {
    SCOPED_TRACE(static_cast<int>(fin));
    // The dialog takes ownership of the reader, so the plain pointer is taken first and is good
    // for as long as `dialogo` lives, which covers the checks after Ejecuta.
    auto propio = std::make_unique<BanestoDetenible>();
    BanestoDetenible* lector = propio.get();
    // Built by hand and not through the factory, which would bring its own reader in place of the
    // one that can be held.
    CVisorAebDlg dialogo(Plantilla("VisorBanesto"), std::move(propio));
    dialogo.ruta = ruta;
    GuionDialogos guion;
    guion.Espera("CVisorBanestoDlg", [&](QDialog& d) {
      // The reader keeps its default `desde` of 1. Counting from 0 that is the second logical
      // file, so the first is read normally and the one paged to is held. Its supplier list must
      // be empty during the read and have 2 rows after it.
      PaginaSobreLecturaRetenida(
          d, *lector, fin, [&] { EXPECT_EQ(Filas(Tabla(d, 1036)), 0); },
          [&] { EXPECT_EQ(Filas(Tabla(d, 1036)), 2); });
    });
    EXPECT_EQ(dialogo.Ejecuta(), fin == Fin::Soltar ? qz::IDOK : qz::IDCANCEL);
    // A stopped read leaves through an exception thrown at its stop point, which the reader counts
    // as it unwinds. A read that was let go ends normally and leaves the count at 0.
    EXPECT_EQ(lector->detenidas.load(), fin == Fin::Soltar ? 0 : 1);
  }
}

// ---------------------------------------------------------------------------
// VisorEmbargos

// An AEB 63 reader whose first read stops after two records until it is
// let go.
struct EmbargosDetenible : Detenible<CRegistrosVisorEmbargos> {
  // Holds from the first logical file, 0, and lets two records pass before it, so that the
  // progress has something to show: 2 of 4.
  EmbargosDetenible() {
    desde = 0;
    registros = 2;
  }
};

TEST_F(VisoresAeb, EmbargosShowsTheProgressOfItsFirstReadWithTheButtonsThatPageLocked) {
  const std::string ruta = Fichero("embargos.txt", Concatena({Aeb63(false), Aeb63(false)}));
  for (Fin fin : {Fin::Cierre, Fin::Cancelar, Fin::Soltar}) {
    SCOPED_TRACE(static_cast<int>(fin));
    auto propio = std::make_unique<EmbargosDetenible>();
    EmbargosDetenible* lector = propio.get();
    CVisorAebDlg dialogo(Plantilla("VisorEmbargos"), std::move(propio));
    dialogo.ruta = ruta;
    GuionDialogos guion;
    guion.Espera("CVisorEmbargosDlg", [&](QDialog& d) {
      // The controls are looked at once the worker is held. Otherwise so short a file could be
      // read to its end before the progress was checked.
      QZ_ESPERA(lector->dentro.load());
      auto* leidos = d.findChild<QLabel*>(QStringLiteral("c1041"));
      auto* barra = d.findChild<QProgressBar*>(QStringLiteral("c1021"));
      // The dialog is up while the worker reads: the count of the records
      // read out of those up to the first trailer.
      QZ_ESPERA(leidos->text() == QStringLiteral("Leídos 2 registros de 4..."));
      EXPECT_TRUE(leidos->isVisible());
      EXPECT_TRUE(barra->isVisible());
      // The bar measures up to the first trailer: 4 records, although the file holds two logical
      // files of 4 records each.
      EXPECT_EQ(barra->maximum(), 4);
      EXPECT_EQ(barra->value(), 2);
      // Records already read are not shown piecemeal: the debtors stay empty until the logical
      // file is complete.
      EXPECT_EQ(Filas(Tabla(d, 1038)), 0);
      // Paging and the PDF button (1051 in this viewer) are locked because the read is not over.
      // Button 2 stays enabled, as it is the user's way to stop it.
      EXPECT_FALSE(Boton(d, "c1")->isEnabled());
      EXPECT_FALSE(Boton(d, "c1051")->isEnabled());
      EXPECT_TRUE(Boton(d, "c2")->isEnabled());
      if (fin == Fin::Soltar) GuardaCaptura(d, "VisorEmbargos-leyendo");
      switch (fin) {
        case Fin::Cierre: d.close(); break;
        case Fin::Cancelar: Pulsa(d, "c2"); break;
        case Fin::Soltar:
          // Once let go, the held reader goes back to the start of the logical file and reads it
          // whole. The label below ends at 4 records, so the two read before the hold are not
          // counted twice.
          lector->suelta = true;
          QZ_ESPERA_FICHERO(d, 1);
          // Read: the progress gone, the lists filled, the caption of the phase.
          EXPECT_FALSE(leidos->isVisible());
          EXPECT_FALSE(barra->isVisible());
          EXPECT_EQ(leidos->text(), QStringLiteral("Leídos 4 registros"));
          EXPECT_EQ(Filas(Tabla(d, 1038)), 2);
          EXPECT_EQ(d.findChild<QGroupBox*>(QStringLiteral("c1045"))->title(),
                    QStringLiteral(" Detalle de la comunicación del resultado de las retenciones "));
          EXPECT_EQ(Titulo(Tabla(d, 1002), 3), QStringLiteral("F. Obtención Soporte Entidad Depósito"));
          EXPECT_TRUE(Boton(d, "c1051")->isEnabled());
          // The second logical file shows no progress.
          Pulsa(d, "c1");
          // `suelta` stays true, so the second logical file is read without stopping.
          QZ_ESPERA_FICHERO(d, 2);
          EXPECT_FALSE(leidos->isVisible());
          Pulsa(d, "c1");
          break;
      }
      EXPECT_FALSE(d.isVisible());
      EXPECT_FALSE(lector->dentro.load());
    });
    // Ejecuta returns once the dialog is closed, and by then the worker has left its read, as the
    // check on `dentro` inside the script shows.
    EXPECT_EQ(dialogo.Ejecuta(), fin == Fin::Soltar ? qz::IDOK : qz::IDCANCEL);
    EXPECT_EQ(lector->detenidas.load(), fin == Fin::Soltar ? 0 : 1);
  }
}

// A phase-4 file as a user opens it (the program's command line): the
// amounts of the debtors and of the trailer lie right in columns at least
// as wide as their widths; a trailer that counts its records wrong has its
// count red and the notice shown, and nobody is told anything else.
TEST_F(VisoresAeb, EmbargosPhaseFourAmountsLieRightAndAWrongCountIsItsRedCellAlone) {
  // The trailer declares 12 where the file has 4 records. The amounts are left right, which keeps
  // the error to the count, unlike the Aeb63 builder, which also spoils a total.
  LogicoAeb63 l = LogicoAeb63Correcto(4);
  l.registros = 12;
  const std::string ruta = Fichero("embargos fase 4.txt", l.Escribe());
  GuionDialogos guion;  // and no message: the strict sink fails on any
  guion.Espera("CVisorEmbargosDlg", [&](QDialog& d) {
    QZ_ESPERA_FICHERO(d, 1);
    TablaMarcada* deudores = Tabla(d, 1038);
    TablaMarcada* totales = Tabla(d, 1039);
    ASSERT_EQ(Filas(deudores), 2);
    // Each amount column, by its title: the least width the file's phase gives.
    const std::map<QString, int> anchos = {
        {QStringLiteral("Total a embargar (€)"), 100},
        {QStringLiteral("Total de las retenciones (€)"), 100},
        {QStringLiteral("Importe retenido cuenta 1 (€)"), 100},
        {QStringLiteral("Importe retenido cuenta 2 (€)"), 100},
        {QStringLiteral("Importe retenido cuenta 3 (€)"), 150},
        {QStringLiteral("Importe retenido cuenta 6 (€)"), 150},
        {QStringLiteral("Importe total a embargar (€)"), 200},
        {QStringLiteral("Importe total trabado (€)"), 200},
    };
    // Counts the columns found in the table of widths. Without it, a title that changed would
    // match nothing and its width check would be skipped unnoticed.
    int vistas = 0;
    for (TablaMarcada* t : {deudores, totales}) {
      for (int c = 0; c < t->model()->columnCount(); ++c) {
        const QString titulo = Titulo(t, c);
        // The titles choose the columns: those in euros must be right-aligned in both the cell and
        // the title. One that is missing from the table of widths still gets the alignment check.
        if (!titulo.contains(QStringLiteral("(€)"))) continue;
        SCOPED_TRACE(titulo.toStdString());
        // An alignment value can carry a vertical part as well, so the mask leaves the horizontal
        // one to compare.
        const auto alineacion = [&](const QVariant& v) { return Qt::Alignment(v.toInt()) & Qt::AlignHorizontal_Mask; };
        EXPECT_EQ(alineacion(t->model()->index(0, c).data(Qt::TextAlignmentRole)), Qt::AlignRight);
        EXPECT_EQ(alineacion(t->model()->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole)), Qt::AlignRight);
        if (auto a = anchos.find(titulo); a != anchos.end()) {
          EXPECT_GE(t->columnWidth(c), a->second);
          ++vistas;
        }
      }
    }
    EXPECT_EQ(vistas, static_cast<int>(anchos.size()));
    // Compared without trimming, unlike most cells in these tests: no padding from the record's
    // fixed-width field may reach an amount column.
    EXPECT_EQ(Celda(deudores, 0, 6), QStringLiteral("1.500,00"));
    EXPECT_EQ(Celda(totales, 0, 2), QStringLiteral("3.300,50"));
    // The wrong count: its cell red, the notice, no line.
    EXPECT_EQ(Celda(totales, 0, 0), QStringLiteral("12"));
    EXPECT_EQ(Rojas(totales), (Celdas{{0, 0}}));
    EXPECT_TRUE(Rojas(deudores).empty());
    EXPECT_TRUE(Nota(d, 1040)->isVisible());
    // The amounts in sight for the picture.
    deudores->scrollTo(deudores->model()->index(0, 12));
    GuardaCaptura(d, "VisorEmbargos-fase4-cuenta-mal");
    Pulsa(d, "c1");
  });
  // A wrong count does not prevent signing: the program ends with 0.
  EXPECT_EQ(Programa("VisorEmbargos", ruta), 0);
}

TEST_F(VisoresAeb, ABrokenFileEndsTheProcessAfterItsMessage) {
  // A broken file asks for the process to end, which would take the test program with it. The
  // replacement notes the code in g_fin, and the previous finalizer is put back at the end of the
  // test.
  const qz::ui::FinalizadorProceso anterior = qz::ui::InstalaFinalizadorProceso(&RegistraFin);
  // The first logical file of an AEB 63 file without its trailer (read on
  // the worker, behind the progress), the second of a Banesto file.
  std::vector<std::string> embargos = Aeb63(false);
  // The closing record gives way to one more record of type 6, so the logical file runs into the
  // next one without its trailer.
  embargos.back() = Registro(650, {{0, "6"}, {1, "12345678Z"}});
  std::vector<std::string> banesto = Concatena({Banesto(false), Banesto(false)});
  // Each Banesto logical file has 19 records, so index 19 + 2 = 21 is the third record of the
  // second one. The first stays whole and can be shown.
  banesto.erase(banesto.begin() + 19 + 2);
  // `fichero` decides the route: with 1 the dialog fails in its first read with nothing pressed,
  // and with 2 the script has to page to reach the damage.
  struct Caso {
    const char* programa;
    std::string ruta;
    int fichero;  // the logical file it fails in (from 1)
    const char* error;
  } casos[] = {
      {"VisorEmbargos", Fichero("embargos.txt", Concatena({embargos, Aeb63(false)})), 1, "Error en el registro"},
      {"VisorBanesto", Fichero("banesto.txt", banesto), 2, "(fichero lógico 2)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.programa);
    // Cleared for each case, so that the -1 checked below comes from this run and not from the one
    // before.
    g_fin = 0;
    GuionMensajes mensajes;
    // Other boxes may appear around the error. They are let through here, and the text that
    // matters is searched for at the end of the case.
    mensajes.PermiteOtros();
    GuionDialogos guion;
    guion.Espera(NombreDialogo(c.programa), [&](QDialog& d) {
      if (c.fichero > 1) {
        QZ_ESPERA_FICHERO(d, 1);
        Pulsa(d, "c1");
      }
      // Nothing is pressed to close it: the dialog has to go away by itself after the failure.
      QZ_ESPERA(!d.isVisible());
    });
    // The dialog returns as if cancelled, so a file that could not be read does not count as
    // signed. The code for the process, -1, is given separately to the finalizer.
    EXPECT_EQ(Ejecuta(c.programa, c.ruta), qz::IDCANCEL);
    EXPECT_EQ(g_fin, -1);
    bool dicho = false;
    for (const std::string& t : mensajes.Textos()) dicho = dicho || t.find(c.error) != std::string::npos;
    EXPECT_TRUE(dicho);
  }
  qz::ui::InstalaFinalizadorProceso(anterior);
}

// ---------------------------------------------------------------------------

TEST_F(VisoresAeb, SelectingASupplierHighlightsItsInvoicesAndTheOtherWayRound) {
  struct Caso {
    const char* programa;
    std::vector<std::string> registros;
    // The invoices are three in both files: rows 0 and 1 are the first supplier's and row 2 is the
    // second's.
    std::set<int> dePrimero;  // rows of 1037 for the first supplier
  } casos[] = {
      {"VisorBanesto", Banesto(false), {0, 1}},
      {"VisorBankia", Bankia(false), {0, 1}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.programa);
    const std::string ruta = Fichero("proveedores.txt", c.registros);
    GuionDialogos guion;
    guion.Espera(NombreDialogo(c.programa), [&](QDialog& d) {
      QZ_ESPERA_FICHERO(d, 1);
      TablaMarcada* proveedores = Tabla(d, 1036);
      TablaMarcada* otra = Tabla(d, 1037);
      EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("c1027"))->text().startsWith(
          QStringLiteral("Seleccione los proveedores de esta lista")));
      proveedores->selectRow(0);
      // Highlighted, not selected: the second selection below must replace these marks, and not
      // add row 2 to them.
      EXPECT_EQ(Resaltadas(otra), c.dePrimero);
      proveedores->selectRow(1);
      EXPECT_EQ(Resaltadas(otra), (std::set<int>{2}));
      GuardaCaptura(d, std::string(c.programa) + "-resaltado");
      // An invoice: its supplier, and the supplier list loses its selection.
      otra->selectRow(1);
      // The link works backwards too: invoice 1 belongs to supplier 0. The supplier list drops its
      // own selection and the invoices lose their marks, so there is one origin at a time and the
      // two lists do not answer each other.
      EXPECT_EQ(Resaltadas(proveedores), (std::set<int>{0}));
      EXPECT_EQ(proveedores->FilaSeleccionada(), -1);
      EXPECT_TRUE(Resaltadas(otra).empty());
      Pulsa(d, "c2");
    });
    EXPECT_EQ(Ejecuta(c.programa, ruta), qz::IDCANCEL);
  }
}

TEST_F(VisoresAeb, BeneficiaryDetailOfAnAeb68File) {
  LogicoAeb68 errores = LogicoAeb68Correcto();
  // Both errors are in the first beneficiary of the second logical file. The sign spoils its
  // second detail, cell (1, 3) of list 1048, and the indicator is cell (0, 3) of list 1047.
  errores.beneficiarios[0].detalles[1].signo = 'X';  // neither credit nor debit
  errores.beneficiarios[0].indicador = "7";
  const std::string ruta = Fichero("pagos.txt", Concatena({Aeb68(false), errores.Escribe()}));
  GuionMensajes mensajes;
  // Expected before the dialog runs because its first action is to press "Ver detalle" with
  // nothing selected.
  mensajes.Espera("Por favor, seleccione un beneficiario de la lista.");
  GuionDialogos guion;
  guion.Espera("CVisorPagosDomiciliadosDlg", [&](QDialog& d) {
    QZ_ESPERA_FICHERO(d, 1);
    QPushButton* detalle = Boton(d, "c1037");
    EXPECT_EQ(detalle->text(), QStringLiteral("Ver detalle"));
    EXPECT_TRUE(detalle->toolTip().startsWith(QStringLiteral("Para ver el detalle de cada pago haga doble click")));
    // Nothing selected: said, and nothing opens.
    Pulsa(d, "c1037");

    // The inner script is queued just before the double click that opens the detail, and not at
    // the start, so the press without a selection above has no detail to find if one opened by
    // mistake.
    guion.Espera("CDlgBeneficiario", [&](QDialog& b) {
      EXPECT_EQ(b.windowTitle(), QStringLiteral("Registros del beneficiario: BEN000000001"));
      EXPECT_EQ(Celda(Tabla(b, 1046), 0, 0).trimmed(), QStringLiteral("PROVEEDORES DEL NORTE SL"));
      EXPECT_EQ(Celda(Tabla(b, 1047), 0, 2).trimmed(), QStringLiteral("1.234,56"));
      ASSERT_EQ(Filas(Tabla(b, 1048)), 2);
      // The sign comes from the record's own sign field: this detail is taken off the payment, so
      // it shows as negative.
      EXPECT_EQ(Celda(Tabla(b, 1048), 1, 3).trimmed(), QStringLiteral("-65,44"));
      EXPECT_EQ(Titulo(Tabla(b, 1047), 3), QStringLiteral("Indicativo Presentación"));
      // Its one-row lists are lists with their titles, as the others.
      for (int lista : {1046, 1047, 1048}) EXPECT_TRUE(Tabla(b, lista)->horizontalHeader()->isVisible()) << lista;
      EXPECT_EQ(Filas(Tabla(b, 1046)), 1);
      EXPECT_FALSE(Nota(b, 1050)->isVisible());
      GuardaCaptura(b, "VisorPagosDomiciliados-CDlgBeneficiario");
      QTest::keyClick(&b, Qt::Key_Escape);
    });
    DobleClic(Tabla(d, 1045), 0);

    // The errors of the second logical file are told when it is read, so the message has to be
    // expected before paging.
    mensajes.Espera("Error en el registro");
    Pulsa(d, "c1");
    QZ_ESPERA_FICHERO(d, 2);
    guion.Espera("CDlgBeneficiario", [&](QDialog& b) {
      // The amount in column 2 turns red along with the indicator in column 3: with one detail
      // neither credit nor debit, the payment no longer agrees with its details.
      EXPECT_EQ(Rojas(Tabla(b, 1047)), (Celdas{{0, 2}, {0, 3}}));
      EXPECT_EQ(Rojas(Tabla(b, 1048)), (Celdas{{1, 3}}));
      EXPECT_TRUE(Nota(b, 1050)->isVisible());
      EXPECT_EQ(Nota(b, 1050)->text(), QStringLiteral("Los datos que se muestran en rojo son incorrectos."));
      EXPECT_EQ(Nota(b, 1050)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
      GuardaCaptura(b, "VisorPagosDomiciliados-CDlgBeneficiario-errores");
      b.close();
    });
    // The other way to the same detail: a selected row and the button, where the first visit used
    // a double click.
    Tabla(d, 1045)->selectRow(0);
    Pulsa(d, "c1037");
    Pulsa(d, "c2");
  });
  EXPECT_EQ(Ejecuta("VisorPagosDomiciliados", ruta), qz::IDCANCEL);
}

TEST_F(VisoresAeb, UnicoFillsThePaymentsListWithThoseOfTheSupplierSelected) {
  LogicoUnico l = LogicoUnicoCorrecto();
  // Spoils the second payment of the first supplier, so the red cell belongs to a list that is
  // still empty when the file is shown.
  l.proveedores[0].pagos[1].iban = "ES0000000000000000000000";
  const std::string ruta = Fichero("unico.txt", l.Escribe());
  GuionMensajes mensajes;
  // Told when the file is read, before a supplier is chosen: the check covers the payments
  // themselves and not the rows on the screen.
  mensajes.Espera("la cuenta IBAN [ES0000000000000000000000");
  GuionDialogos guion;
  guion.Espera("CVisorUnicoDlg", [&](QDialog& d) {
    QZ_ESPERA_FICHERO(d, 1);
    TablaMarcada* pagos = Tabla(d, 1037);
    EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("c1027"))->text().startsWith(
        QStringLiteral("Seleccione los proveedores de esta lista para ver sus pagos")));
    // No supplier selected: no payments, but the wrong IBAN read shows the note.
    EXPECT_EQ(Filas(pagos), 0);
    // The note answers for the whole logical file. It shows although no red cell is in sight yet,
    // because the list that holds it has no rows.
    EXPECT_TRUE(Nota(d)->isVisible());
    Tabla(d, 1036)->selectRow(0);
    ASSERT_EQ(Filas(pagos), 2);
    EXPECT_EQ(Celda(pagos, 1, 8).trimmed(), QStringLiteral("ABONO-0001"));
    // Row 1 is the second payment and column 1 its IBAN, the value changed above.
    EXPECT_EQ(Rojas(pagos), (Celdas{{1, 1}}));
    GuardaCaptura(d, "VisorUnico-pagos");
    Tabla(d, 1036)->selectRow(1);
    // One row, not three: selecting another supplier empties the list before filling it, and the
    // red of the previous payments goes with them.
    ASSERT_EQ(Filas(pagos), 1);
    EXPECT_EQ(Celda(pagos, 0, 8).trimmed(), QStringLiteral("FRA-0077"));
    EXPECT_TRUE(Rojas(pagos).empty());
    Pulsa(d, "c2");
  });
  EXPECT_EQ(Ejecuta("VisorUnico", ruta), qz::IDCANCEL);
}

TEST_F(VisoresAeb, PaymentDetailOfASantanderFile) {
  LogicoSantander l = LogicoSantanderCorrecto();
  // The third payment, which is row 2 of the list and the one opened below by double click.
  l.pagos[2].iban = "ES7620770024003102575767";  // a wrong check
  const std::string ruta = Fichero("santander.txt", l.Escribe());
  GuionMensajes mensajes;
  mensajes.Espera("la cuenta IBAN (ES7620770024003102575767) no es correcta");
  GuionDialogos guion;
  guion.Espera("CVisorSantanderDlg", [&](QDialog& d) {
    QZ_ESPERA_FICHERO(d, 1);
    // The button has the same id and caption as in VisorPagosDomiciliados, but here pressing it
    // with nothing selected is silent: the script expects no message other than the one for the
    // IBAN.
    QPushButton* detalle = Boton(d, "c1037");
    EXPECT_EQ(detalle->text(), QStringLiteral("Ver detalle"));
    EXPECT_TRUE(detalle->toolTip().startsWith(QStringLiteral("Para ver el detalle de cada pago, haga doble click")));
    // Nothing selected: nothing opens and nothing is said.
    Pulsa(d, "c1037");

    guion.Espera("CDlgPago", [&](QDialog& p) {
      EXPECT_EQ(p.windowTitle(), QStringLiteral("Detalle del pago: PROV00000000003"));
      // One payment is spread over four lists of a single row, each a part of its record, and all
      // of them with their titles in view.
      for (int lista : {1046, 1047, 1048, 1049}) {
        EXPECT_EQ(Filas(Tabla(p, lista)), 1) << lista;
        EXPECT_TRUE(Tabla(p, lista)->horizontalHeader()->isVisible()) << lista;
      }
      EXPECT_EQ(Celda(Tabla(p, 1046), 0, 4).trimmed(), QStringLiteral("TRANSPORTES RÁPIDOS"));
      EXPECT_EQ(Celda(Tabla(p, 1048), 0, 3).trimmed(), QStringLiteral("ES7620770024003102575767"));
      EXPECT_EQ(Titulo(Tabla(p, 1049), 6), QStringLiteral("Segmentación"));
      // Column 3 of the third list is the account, so the error is marked beside the value that
      // causes it and the list with the name stays plain.
      EXPECT_EQ(Rojas(Tabla(p, 1048)), (Celdas{{0, 3}}));
      EXPECT_TRUE(Rojas(Tabla(p, 1046)).empty());
      EXPECT_TRUE(Nota(p, 1050)->isVisible());
      // This dialog leaves its note in the text's own colour.
      EXPECT_NE(Nota(p, 1050)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
      GuardaCaptura(p, "VisorSantander-CDlgPago");
      QTest::keyClick(&p, Qt::Key_Escape);
    });
    // Row 2 is the payment of PROV00000000003, whose reference the title of the detail repeats.
    DobleClic(Tabla(d, 1045), 2);
    Pulsa(d, "c2");
  });
  EXPECT_EQ(Ejecuta("VisorSantander", ruta), qz::IDCANCEL);
}

// One payment of 12.345.678.901,23 and its total: whole in the payments
// list, the totals list and the payment's detail, each column as wide as
// the amount.
TEST_F(VisoresAeb, ASantanderTotalOfThirteenDigitsIsWholeInItsListsAndDetail) {
  using Santander = CRegistrosVisorSantander;
  // No message script is set up, so the file must be correct: with a single payment left, the
  // total written has to be that payment's amount.
  LogicoSantander l = LogicoSantanderCorrecto();
  l.pagos.resize(1);
  l.pagos[0].centimos = 1234567890123;
  const std::string ruta = Fichero("santander.txt", l.Escribe());
  const QString importe = QStringLiteral("12.345.678.901,23");
  // Brought into view for the picture.
  auto entero = [&](TablaMarcada* t, int columna) {
    EXPECT_EQ(Celda(t, 0, columna).trimmed(), importe);
    // Strictly wider than the text in the list's own font, so the amount is not cut by the edges
    // of its cell.
    EXPECT_GT(t->columnWidth(columna), t->fontMetrics().horizontalAdvance(importe));
    t->scrollTo(t->model()->index(0, columna));
  };
  GuionDialogos guion;
  guion.Espera("CVisorSantanderDlg", [&](QDialog& d) {
    QZ_ESPERA_FICHERO(d, 1);
    entero(Tabla(d, Santander::kListaPagos), 10);
    entero(Tabla(d, Santander::kListaTotales), 1);
    GuardaCaptura(d, "VisorSantander-importe-grande");
    guion.Espera("CDlgPago", [&](QDialog& p) {
      // The same amount is column 10 of the payments, column 1 of the totals and column 7 of the
      // detail.
      entero(Tabla(p, Santander::kDetallePago), 7);
      GuardaCaptura(p, "VisorSantander-CDlgPago-importe-grande");
      QTest::keyClick(&p, Qt::Key_Escape);
    });
    DobleClic(Tabla(d, Santander::kListaPagos), 0);
    Pulsa(d, "c2");
  });
  EXPECT_EQ(Ejecuta("VisorSantander", ruta), qz::IDCANCEL);
}

TEST_F(VisoresAeb, BnpParibasNamesTheLogicalFileOnDisplayInItsFrameAndReport) {
  const std::string dos = Fichero("dos.txt", Concatena({Bnp(false), Bnp(false)}));
  const std::string uno = Fichero("uno.txt", Bnp(false));
  // Counts the occurrences, starting each search one character after the last one found. The tests
  // use it to see that a heading is not repeated.
  auto veces = [](const std::string& texto, const std::string& parte) {
    int n = 0;
    for (std::size_t p = texto.find(parte); p != std::string::npos; p = texto.find(parte, p + 1)) ++n;
    return n;
  };
  GuionDialogos guion;
  guion.Espera("CVisorBnpParibasDlg", [&](QDialog& d) {
    QZ_ESPERA_FICHERO(d, 1);
    auto* marco = d.findChild<QGroupBox*>(QStringLiteral("c1008"));
    EXPECT_TRUE(marco->isVisible());
    EXPECT_EQ(marco->title(), QStringLiteral(" Fichero lógico 1 de 2 "));
    // Asked for with the dialog open and one file seen: the report covers what has been shown so
    // far, so it has one heading now and two after paging.
    std::string informe = Dialogo(d).InformeVisualizado();
    // rfind with position 0 can match only at the very start, so this checks that the report
    // begins with the heading.
    EXPECT_EQ(informe.rfind("********** FICHERO LÓGICO 1 de 2 **********\n", 0), 0u);
    EXPECT_EQ(veces(informe, "FICHERO LÓGICO"), 1);
    Pulsa(d, "c1");
    QZ_ESPERA_FICHERO(d, 2);
    EXPECT_EQ(marco->title(), QStringLiteral(" Fichero lógico 2 de 2 "));
    informe = Dialogo(d).InformeVisualizado();
    // From the second logical file on, the heading is set apart from the previous text by two line
    // breaks. The first one has nothing before it.
    EXPECT_NE(informe.find("\n\n********** FICHERO LÓGICO 2 de 2 **********\n"), std::string::npos);
    EXPECT_EQ(veces(informe, "FICHERO LÓGICO"), 2);
    Pulsa(d, "c2");
  });
  EXPECT_EQ(Ejecuta("VisorBnpParibas", dos), qz::IDCANCEL);
  // One logical file: neither frame nor heading.
  guion.Espera("CVisorBnpParibasDlg", [&](QDialog& d) {
    QZ_ESPERA_FICHERO(d, 1);
    EXPECT_FALSE(d.findChild<QGroupBox*>(QStringLiteral("c1008"))->isVisible());
    EXPECT_EQ(Dialogo(d).InformeVisualizado().find("FICHERO LÓGICO"), std::string::npos);
    Pulsa(d, "c2");
  });
  // The same script object serves both runs, each with its own expectation, as the first has been
  // used up by then.
  EXPECT_EQ(Ejecuta("VisorBnpParibas", uno), qz::IDCANCEL);
}

TEST_F(VisoresAeb, PhysicalFileTotalAndTheReportOfTheLogicalFilesSeen) {
  // Two equal logical files: the physical total of 2.969,12 is 1.484,56 from each.
  const std::string ruta = Fichero("pagos.txt", Concatena({Aeb68(false), Aeb68(false)}));
  GuionMensajes mensajes;
  GuionDialogos guion;
  guion.Espera("CVisorPagosDomiciliadosDlg", [&](QDialog& d) {
    QZ_ESPERA_FICHERO(d, 1);
    CVisorAebDlg& dlg = Dialogo(d);
    EXPECT_EQ(Celda(Tabla(d, 1019), 0, 3), QStringLiteral("2.969,12"));
    std::string informe = dlg.InformeVisualizado();
    EXPECT_NE(informe.find("************ Fichero 1 ************"), std::string::npos);
    // A logical file that has not been on the screen is left out, even though the physical total
    // beside it already includes its amount.
    EXPECT_EQ(informe.find("Fichero 2"), std::string::npos);
    // Seen to its end through "Siguiente": the physical total closes the report.
    Pulsa(d, "c1");
    QZ_ESPERA_FICHERO(d, 2);
    EXPECT_EQ(Celda(Tabla(d, 1019), 0, 0), QStringLiteral("2º de 2"));
    EXPECT_EQ(Celda(Tabla(d, 1019), 0, 3), QStringLiteral("2.969,12"));
    informe = dlg.InformeVisualizado();
    EXPECT_NE(informe.find("Fichero 2"), std::string::npos);
    const std::string final = "\n\n\nTOTAL FICHERO: 2.969,12";
    // Makes sure that the subtraction below does not go under zero: sizes are unsigned, and a
    // report shorter than the ending would give a huge position.
    ASSERT_GE(informe.size(), final.size());
    EXPECT_EQ(informe.substr(informe.size() - final.size()), final);
    Pulsa(d, "c2");
  });
  EXPECT_EQ(Ejecuta("VisorPagosDomiciliados", ruta), qz::IDCANCEL);

  // Paged only with button 2: the physical total shows with the first
  // logical file alone, and never closes the report.
  guion.Espera("CVisorPagosDomiciliadosDlg", [&](QDialog& d) {
    QZ_ESPERA_FICHERO(d, 1);
    EXPECT_EQ(Celda(Tabla(d, 1019), 0, 3), QStringLiteral("2.969,12"));
    Pulsa(d, "c2");
    QZ_ESPERA_FICHERO(d, 2);
    EXPECT_EQ(Celda(Tabla(d, 1019), 0, 3), QString());
    EXPECT_EQ(Dialogo(d).InformeVisualizado().find("TOTAL FICHERO"), std::string::npos);
    Pulsa(d, "c2");
  });
  // The third argument asks for viewing only, where button 2 pages and, on the last file, closes.
  // The dialog itself still returns IDCANCEL; turning that into an exit code of 0 is done by the
  // shell, which this test does not go through.
  EXPECT_EQ(Ejecuta("VisorPagosDomiciliados", ruta, true), qz::IDCANCEL);
}

TEST_F(VisoresAeb, EuroBbvaReportsTheLogicalFilesSeenOnceEachTimeItIsExported) {
  // The report program is linked into the temporary installation, where the export can reach it.
  // If the link cannot be made the test stops here, since no PDF could be made.
  const std::string enlace = instalacion.Instalacion() + "/VuelcaInforme";
  ASSERT_EQ(::symlink((DirectorioProgramas() + "/VuelcaInforme").c_str(), enlace.c_str()), 0);
  const std::string ruta = Fichero("euro.txt", Concatena({Euro(false), Euro(false)}));
  GuionMensajes mensajes;
  GuionDialogos guion;
  std::vector<std::string> textos;
  // Queues the answer to the file dialog and the closing message before pressing the button,
  // because both come up during the press. The text of the PDF is read afterwards, once the file
  // is finished.
  auto exporta = [&](QDialog& d, const std::string& nombre) {
    guion.Espera("SeleccionaFichero", [&, nombre](QDialog& f) {
      auto& ficheros = dynamic_cast<QFileDialog&>(f);
      ficheros.selectFile(qz::ui::RutaAQString(instalacion.Ruta("trabajo/" + nombre)));
      // QFileDialog declares accept() as protected, and through its base class QDialog it is
      // public. The call is virtual and still runs the file dialog's own version.
      static_cast<QDialog&>(ficheros).accept();
    });
    mensajes.Espera("Fichero " + instalacion.Ruta("trabajo/" + nombre) + " generado correctamente.");
    Pulsa(d, "c1050");
    textos.push_back(TextoPdf(instalacion.Ruta("trabajo/" + nombre)));
  };
  guion.Espera("CVisorEuroBbvaDlg", [&](QDialog& d) {
    QZ_ESPERA_FICHERO(d, 1);
    // Expected for the first export alone, when the second logical file has not been seen. For
    // b.pdf and c.pdf both have, and an unexpected notice would fail the test.
    mensajes.Espera("Se volcarán sólo los ficheros visualizados.");
    exporta(d, "a.pdf");
    Pulsa(d, "c1");
    QZ_ESPERA_FICHERO(d, 2);
    exporta(d, "b.pdf");
    exporta(d, "c.pdf");
    Pulsa(d, "c2");
  });
  EXPECT_EQ(Ejecuta("VisorEuroBbva", ruta), qz::IDCANCEL);
  ASSERT_EQ(textos.size(), 3u);
  EXPECT_EQ(textos[0].find("Fichero 2"), std::string::npos);
  // Exporting twice without paging gives the same text, so one export leaves nothing behind that
  // would add to the next.
  EXPECT_EQ(textos[1], textos[2]);
  // The first and the last occurrence are at the same place: the second export does not repeat the
  // logical file that the first had already written.
  EXPECT_EQ(textos[1].find("Fichero 1"), textos[1].rfind("Fichero 1"));
  EXPECT_NE(textos[1].find("Fichero 2"), std::string::npos);
}

// ---------------------------------------------------------------------------
// VisorEuroBbva's pages

// Two ordering parties; the second has one beneficiary with one payment.
std::vector<std::string> EuroDosOrdenantes() {
  // Starts from the correct file and adds a second block, so the first page keeps the contents
  // that other tests know. The test that uses it expects no message, so the totals written must
  // take the new block in.
  LogicoEuro l = LogicoEuroCorrecto();
  OrdenanteEuro o;
  o.nif = "B22222222";
  o.sufijo = "002";
  BeneficiarioEuro b;
  b.nif = "C33333333";
  b.nombre = "UN PAGO SL";
  b.pagos = {PagoEuroDe("ORDEN0000000000009", "+", 100)};
  o.beneficiarios = {b};
  l.ordenantes.push_back(o);
  return l.Escribe();
}

TEST_F(VisoresAeb, EuroBbvaShowsOneTabPerOrderingPartyAndTheSelectedBeneficiarysPayments) {
  const std::string ruta = Fichero("euro.txt", EuroDosOrdenantes());
  GuionDialogos guion;
  guion.Espera("CVisorEuroBbvaDlg", [&](QDialog& d) {
    QZ_ESPERA_FICHERO(d, 1);
    CVisorAebDlg& dlg = Dialogo(d);
    auto* pestanas = d.findChild<QTabWidget*>(QStringLiteral("c1017"));
    ASSERT_EQ(pestanas->count(), 2);
    // The tab's text joins the NIF and the suffix of the ordering party, "B22222222" and "002" for
    // the one added above.
    EXPECT_EQ(pestanas->tabText(0), QStringLiteral("A12345678-001"));
    EXPECT_EQ(pestanas->tabText(1), QStringLiteral("B22222222-002"));
    // Lists are looked up inside a page and not in the dialog, because the pages share the ids
    // 1001, 1036 and 1023 and a search from the dialog could give another page's list.
    QWidget& primera = *dlg.Pagina(0);
    EXPECT_EQ(Celda(Tabla(primera, 1001), 0, 5).trimmed(), QStringLiteral("EMPRESA ORDENANTE SA"));
    ASSERT_EQ(Filas(Tabla(primera, 1036)), 2);
    auto marcoPagos = [](QWidget& p) { return p.findChild<QGroupBox*>(QStringLiteral("c1046"))->title(); };
    // The first beneficiary's payments without a click.
    QZ_ESPERA(!dlg.LlenandoPagos() && Filas(Tabla(primera, 1023)) == 2);
    // The selection is real, not just a first fill: the row is marked, and the frame's title names
    // the beneficiary it belongs to.
    EXPECT_EQ(Tabla(primera, 1036)->FilaSeleccionada(), 0);
    EXPECT_EQ(marcoPagos(primera), QStringLiteral(" Pagos de B87654321 - 000 "));
    EXPECT_EQ(Celda(Tabla(primera, 1023), 0, 0).trimmed(), QStringLiteral("ORDEN0000000000001"));
    EXPECT_EQ(Celda(Tabla(primera, 1023), 0, 11).simplified(), QStringLiteral("MATERIAL DE OFICINA"));
    GuardaCaptura(d, "VisorEuroBbva-pagina1");
    // Another beneficiary: its payments and caption in place of the first's.
    Tabla(primera, 1036)->selectRow(1);
    // Waits for the new order number as well, because the two beneficiaries have 2 payments each
    // and the number of rows would not tell the new list from the old.
    QZ_ESPERA(!dlg.LlenandoPagos() &&
              Celda(Tabla(primera, 1023), 0, 0).trimmed() == QStringLiteral("ORDEN0000000000003"));
    EXPECT_EQ(Filas(Tabla(primera, 1023)), 2);
    // This beneficiary has no suffix. The separator stays and its place is left blank, which gives
    // the two spaces at the end.
    EXPECT_EQ(marcoPagos(primera), QStringLiteral(" Pagos de X1234567L -  "));
    // The other tab: its first beneficiary selected, with its payment.
    pestanas->setCurrentIndex(1);
    QWidget& segunda = *dlg.Pagina(1);
    // Here the count does tell: this list of the second page goes to the single payment of its
    // only beneficiary.
    QZ_ESPERA(!dlg.LlenandoPagos() && Filas(Tabla(segunda, 1023)) == 1);
    EXPECT_EQ(Tabla(segunda, 1036)->FilaSeleccionada(), 0);
    EXPECT_EQ(Celda(Tabla(segunda, 1023), 0, 0).trimmed(), QStringLiteral("ORDEN0000000000009"));
    EXPECT_EQ(marcoPagos(segunda), QStringLiteral(" Pagos de C33333333 - 000 "));
    GuardaCaptura(d, "VisorEuroBbva-pagina2");
    Pulsa(d, "c2");
  });
  EXPECT_EQ(Ejecuta("VisorEuroBbva", ruta), qz::IDCANCEL);
}

// A wrong block total is red on its page; the main dialog's notice is for
// the main dialog's own lists and stays hidden.
TEST_F(VisoresAeb, EuroBbvaARedCellOfAPageLeavesTheNoticeHidden) {
  LogicoEuro l = LogicoEuroCorrecto();
  // Declares a sum of positive amounts that the block's payments do not reach. The error is in the
  // ordering party's own header, so it is marked on the page, in cell (0, 14) of list 1001.
  l.ordenantes[0].positivos = 100173456;
  const std::string ruta = Fichero("euro.txt", l.Escribe());
  GuionMensajes mensajes;
  mensajes.Espera("la suma de importes positivos real del bloque del ordenante");
  GuionDialogos guion;
  guion.Espera("CVisorEuroBbvaDlg", [&](QDialog& d) {
    QZ_ESPERA_FICHERO(d, 1);
    CVisorAebDlg& dlg = Dialogo(d);
    EXPECT_EQ(Rojas(Tabla(*dlg.Pagina(0), 1001)), (Celdas{{0, 14}}));
    // The totals of the main dialog are right, and it is on them that its note depends.
    EXPECT_TRUE(Rojas(Tabla(d, 1019)).empty());
    EXPECT_FALSE(Nota(d)->isVisible());
    GuardaCaptura(d, "VisorEuroBbva-rojo-en-pagina");
    Pulsa(d, "c2");
  });
  EXPECT_EQ(Ejecuta("VisorEuroBbva", ruta), qz::IDCANCEL);
  EXPECT_EQ(mensajes.Textos().size(), 1u);
}

// The payments fill of a test: it stays in its fill until it is let go or
// stopped.
std::atomic<bool> g_dentroPagos{false};
// These three are shared between the test, which runs with the dialog, and the worker that fills
// the payments, so they are atomic. The test sets this one to let the fill go on.
std::atomic<bool> g_sueltaPagos{false};
std::atomic<int> g_pagosDetenidos{0};
// Has the signature that PaginasOrdenantes::pagos asks for, so it can take the place of the real
// fill in a copy of the template.
qz::lectores::Lista PagosDetenibles(const qz::lectores::CLectorRegistros& lector, int k, int fila,
                                    std::stop_token parada) {
  g_dentroPagos = true;
  while (!g_sueltaPagos && !parada.stop_requested()) std::this_thread::yield();
  // Read after the loop, so it counts the fills that were asked to stop and not those that were
  // let go.
  if (parada.stop_requested()) ++g_pagosDetenidos;
  g_dentroPagos = false;
  // Ends in the reader's own fill with the same stop token, so a fill that is let go gives the
  // real payments. The cast needs the reader of VisorEuroBbva, and the test pairs the two.
  return static_cast<const CRegistrosVisorEuroBbva&>(lector).MuestraPagosBeneficiario(k, fila, parada);
}

TEST_F(VisoresAeb, PagingOrClosingStopsThePaymentsFill) {
  // Works on copies, so the shared template keeps its real fill for the other tests. `plantilla`
  // points to `paginas`, which must therefore live as long as the dialogs built from it.
  qz::visores::PaginasOrdenantes paginas = *Plantilla("VisorEuroBbva").paginas;
  paginas.pagos = PagosDetenibles;
  qz::visores::PlantillaVisorAeb plantilla = Plantilla("VisorEuroBbva");
  plantilla.paginas = &paginas;
  const std::string ruta = Fichero("euro.txt", Concatena({Euro(false), Euro(false)}));
  enum class Fin { Cierre, Pagina };
  for (Fin fin : {Fin::Cierre, Fin::Pagina}) {
    SCOPED_TRACE(static_cast<int>(fin));
    // Put back for each case: with the flag left true the fill would not wait, and a count left
    // over would spoil the checks that expect 1.
    g_sueltaPagos = false;
    g_pagosDetenidos = 0;
    CVisorAebDlg dialogo(plantilla, qz::visores::CreaLector(Visor("VisorEuroBbva")));
    dialogo.ruta = ruta;
    GuionDialogos guion;
    guion.Espera("CVisorEuroBbvaDlg", [&](QDialog& d) {
      QZ_ESPERA_FICHERO(d, 1);
      // The payments are filled on their own after the logical file is shown, so the fill may
      // start later than the wait above ends.
      QZ_ESPERA(g_dentroPagos.load());
      EXPECT_TRUE(Dialogo(d).LlenandoPagos());
      if (fin == Fin::Cierre) {
        // The fill is still held when the dialog closes. Closing has to stop it and not wait for
        // it to finish, since nobody sets g_sueltaPagos in this case.
        Pulsa(d, "c2");
        EXPECT_FALSE(d.isVisible());
        return;
      }
      // The next logical file: the fill stops before it is read, and the
      // new page fills its first beneficiary's payments again.
      Pulsa(d, "c1");
      // Checked straight after the click, with no wait: paging has already stopped the old fill
      // when the click returns, so it cannot use the reader while the next logical file is read.
      EXPECT_EQ(g_pagosDetenidos.load(), 1);
      // Set only now, after the first fill was stopped. The fill of the new page can then run to
      // its end, and the count of stopped fills stays at 1.
      g_sueltaPagos = true;
      QZ_ESPERA_FICHERO(d, 2);
      QZ_ESPERA(!Dialogo(d).LlenandoPagos() && Filas(Tabla(*Dialogo(d).Pagina(0), 1023)) == 2);
      Pulsa(d, "c1");
    });
    EXPECT_EQ(dialogo.Ejecuta(), fin == Fin::Cierre ? qz::IDCANCEL : qz::IDOK);
    // Once Ejecuta is back no fill is running, so the reader can be destroyed along with the
    // dialog at the end of the turn.
    EXPECT_FALSE(g_dentroPagos.load());
    EXPECT_EQ(g_pagosDetenidos.load(), 1);
  }
}

TEST_F(VisoresAeb, AboutBox) {
  const std::string ruta = Fichero("pagos.txt", Aeb68(false));
  GuionDialogos guion;
  guion.Espera("CVisorPagosDomiciliadosDlg", [&](QDialog& d) {
    QZ_ESPERA_FICHERO(d, 1);
    // Queued from inside the viewer's script, just before the action that opens the box is
    // triggered.
    guion.Espera("CAboutDlg", [&](QDialog& a) {
      EXPECT_EQ(a.windowTitle(), QStringLiteral("Acerca de VisorPagosDomiciliados"));
      EXPECT_EQ(a.findChild<QLabel*>(QStringLiteral("c1041"))->text(),
                QStringLiteral("VisorPagosDomiciliados Versión 6.2.7"));
      EXPECT_TRUE(a.findChild<QLabel*>(QStringLiteral("c1043"))->text().contains(QStringLiteral(". / ")));
      EXPECT_EQ(Texto(a, "c1"), QStringLiteral("Cerrar"));
      GuardaCaptura(a, "VisorPagosDomiciliados-acerca");
      Pulsa(a, "c1");
    });
    // The action is found by its object name and triggered directly, so the test does not depend
    // on the menu that offers it.
    d.findChild<QAction*>(QStringLiteral("acercaDe"))->trigger();
    // The file has one logical file, so button 1 signs at once and the result is IDOK.
    Pulsa(d, "c1");
  });
  EXPECT_EQ(Ejecuta("VisorPagosDomiciliados", ruta), qz::IDOK);
}

}  // namespace

TEST_F(VisoresAeb, AWiderAndTallerWindowGivesItsListsTheRoom) {
  using Santander = CRegistrosVisorSantander;
  const std::string ruta = Fichero("santander.txt", LogicoSantanderCorrecto().Escribe());
  GuionDialogos guion;
  guion.Espera("CVisorSantanderDlg", [&](QDialog& d) {
    QZ_ESPERA_FICHERO(d, 1);
    // Opens at its template's size (600 x 350 dialog units), and may change.
    EXPECT_EQ(d.size(), qz::ui::UnidadesDialogo::Estandar().Tamano(600, 350));
    // A minimum below the opening width and a maximum above the opening height: the window can be
    // made both smaller and larger.
    EXPECT_LT(d.minimumWidth(), d.width());
    EXPECT_GT(d.maximumHeight(), d.height());
    TablaMarcada* cabecera = Tabla(d, Santander::kListaCabecera);
    TablaMarcada* pagos = Tabla(d, Santander::kListaPagos);
    TablaMarcada* totales = Tabla(d, Santander::kListaTotales);
    // The sizes are copied before the window grows, as the lists themselves will change.
    const QSize antes[] = {cabecera->size(), pagos->size(), totales->size()};
    // Every payment's amount is whole at the opening size.
    const int importe = pagos->model()->columnCount() - 1;
    // The amount is the last column of the payments. It must have room for the text of each row
    // plus 8 pixels, and this before the window is widened.
    for (int f = 0; f < Filas(pagos); ++f)
      EXPECT_GT(pagos->columnWidth(importe), pagos->fontMetrics().horizontalAdvance(Celda(pagos, f, importe)) + 8);

    d.resize(d.width() + 300, d.height() + 200);
    // The new layout comes with later events, so the test waits until the middle list grows before
    // comparing sizes.
    QZ_ESPERA(pagos->height() > antes[1].height());
    // The 300 added pixels go whole to the width of the list, with none lost to the margins, which
    // stay as they were.
    EXPECT_EQ(pagos->width(), antes[1].width() + 300);
    // The one-row lists widen and keep their height; the middle takes it.
    EXPECT_EQ(cabecera->width(), antes[0].width() + 300);
    EXPECT_EQ(cabecera->height(), antes[0].height());
    EXPECT_EQ(totales->height(), antes[2].height());
    // Of the 200 pixels added to the height, at least 190 must reach the payments. The other two
    // lists are checked to keep theirs, so the margin of 10 is for the rest of the layout.
    EXPECT_GE(pagos->height(), antes[1].height() + 190);
    GuardaCaptura(d, "VisorSantander-ampliado");
    Pulsa(d, "c2");
  });
  EXPECT_EQ(Ejecuta("VisorSantander", ruta), qz::IDCANCEL);
}
