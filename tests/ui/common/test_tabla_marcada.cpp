// The marked lists: what the view shows of a Qt-free model.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPalette>
#include <QTest>
#include <QToolTip>

#include "tests/support/ventanas.h"
#include "ui/common/Colores.h"
#include "ui/common/Fuentes.h"
#include "ui/common/ListaInforme.h"
#include "ui/common/TablaMarcada.h"
#include "ui/common/Texto.h"

using namespace qz::prueba;
using qz::ui::Alineacion;
using qz::ui::AQString;

namespace {

// Title, width in pixels and alignment. The 80 of the last column is kept too narrow for the long
// name in the fixture's first row, which the tip test relies on.
constexpr qz::ui::Columna kColumnas[] = {
    {"Nº Fichero", 90, Alineacion::Centro},
    {"Suma de importes (€)", 130, Alineacion::Derecha},
    {"Ordenante", 80, Alineacion::Izquierda},
};

// The fixture has the same name as the widget it tests, so the widget is always written
// qz::ui::TablaMarcada here.
class TablaMarcada : public ::testing::Test {
 protected:
  void SetUp() override {
    modelo.AnadeFila({"1", "1.244,50", "EMPRESA DEMO SOCIEDAD ANONIMA"});
    modelo.AnadeFila({"2", "300,75", "OTRA"});
    modelo.AnadeFila({"3", "12,00"});  // a short row
    // Marks are given as row and column from 0: the amount of the second row and the number of the
    // third. Row 0 stays unmarked, so the colour test can highlight it without mixing both
    // colours.
    modelo.Marca(1, 1);
    modelo.Marca(2, 0);
    tabla.PonColumnas(kColumnas);
    tabla.PonModelo(&modelo);
    tabla.resize(330, 140);
    qz::ui::CCambiaFuente::Aplica(&tabla);
  }
  // Reads a cell through the Qt model the view itself uses, so the tests see what the list would
  // paint.
  QVariant Dato(int fila, int columna, int rol) const { return tabla.model()->index(fila, columna).data(rol); }

  // Declared before tabla, and so destroyed after it, because the view is handed this object's
  // address.
  qz::ui::TablaSimple modelo;
  qz::ui::TablaMarcada tabla;
};

TEST_F(TablaMarcada, ShowsTheRowsTitlesWidthsAndAlignmentOfItsTables) {
  ASSERT_EQ(tabla.model()->rowCount(), 3);
  ASSERT_EQ(tabla.model()->columnCount(), 3);
  const Qt::Alignment alineaciones[] = {Qt::AlignHCenter, Qt::AlignRight, Qt::AlignLeft};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(tabla.model()->headerData(c, Qt::Horizontal), AQString(kColumnas[c].titulo));
    EXPECT_EQ(tabla.columnWidth(c), kColumnas[c].ancho);
    EXPECT_EQ(Dato(0, c, Qt::TextAlignmentRole).value<Qt::Alignment>(), alineaciones[c] | Qt::AlignVCenter);
  }
  EXPECT_EQ(Dato(0, 1, Qt::DisplayRole), QStringLiteral("1.244,50"));
  // The third row was given two cells; the missing one reads as empty text.
  EXPECT_EQ(Dato(2, 2, Qt::DisplayRole), QString());
  // The whole text is the tip.
  EXPECT_EQ(Dato(0, 2, Qt::ToolTipRole), QStringLiteral("EMPRESA DEMO SOCIEDAD ANONIMA"));
  EXPECT_TRUE(tabla.showGrid());
  EXPECT_EQ(tabla.selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(tabla.selectionMode(), QAbstractItemView::SingleSelection);
}

TEST_F(TablaMarcada, MarkedCellsAreRedAndHighlightedRowsTakeTheSelectionColours) {
  tabla.Adaptador()->Resalta(0, true);
  for (int f = 0; f < 3; ++f) {
    for (int c = 0; c < 3; ++c) {
      SCOPED_TRACE(std::to_string(f) + "," + std::to_string(c));
      const bool roja = (f == 1 && c == 1) || (f == 2 && c == 0);
      const QVariant color = Dato(f, c, Qt::ForegroundRole);
      const QVariant fondo = Dato(f, c, Qt::BackgroundRole);
      // Red for a mark, the palette's highlighted text for row 0, and otherwise an invalid value,
      // which leaves the colour to the view.
      const QVariant colorEsperado = roja     ? QVariant(QColor(qz::ui::kRojo))
                                     : f == 0 ? QVariant(QApplication::palette().color(QPalette::HighlightedText))
                                              : QVariant();
      const QVariant fondoEsperado = f == 0 ? QVariant(QApplication::palette().color(QPalette::Highlight)) : QVariant();
      EXPECT_EQ(color, colorEsperado);
      EXPECT_EQ(fondo, fondoEsperado);
    }
  }
  tabla.show();
  QZ_ESPERA(tabla.isVisible());
  GuardaCaptura(tabla, "kit-tabla-marcada");
  tabla.Adaptador()->QuitaResaltes();
  EXPECT_FALSE(Dato(0, 0, Qt::BackgroundRole).isValid());
}

TEST_F(TablaMarcada, FollowsTheModelWhenToldItChanged) {
  modelo.AnadeFila({"4", "1,00", "NUEVA     "});
  EXPECT_EQ(tabla.model()->rowCount(), 3);  // not told yet
  // The view keeps its old row count until this call, so whoever appends to the model has to make
  // it afterwards.
  tabla.FilasAnadidas();
  EXPECT_EQ(tabla.model()->rowCount(), 4);
  // A blank-padded field shows without its padding; its tip and its text
  // stay whole.
  EXPECT_EQ(Dato(3, 2, Qt::DisplayRole), QStringLiteral("NUEVA"));
  EXPECT_EQ(Dato(3, 2, Qt::ToolTipRole), QStringLiteral("NUEVA     "));

  tabla.selectRow(3);
  EXPECT_EQ(tabla.FilaSeleccionada(), 3);
  // The selected text comes from the model with its blanks, though the cell shows "NUEVA".
  EXPECT_EQ(tabla.TextoSeleccionado(2), "NUEVA     ");

  modelo.Vacia();
  tabla.FilasAnadidas();  // fewer rows: everything again
  EXPECT_EQ(tabla.model()->rowCount(), 0);
  EXPECT_EQ(tabla.FilaSeleccionada(), -1);
  EXPECT_EQ(tabla.TextoSeleccionado(0), "");
  // A null model is accepted and leaves the list with no rows.
  tabla.PonModelo(nullptr);
  EXPECT_EQ(tabla.model()->rowCount(), 0);
}

// A list of the kind a record reader fills: cells made when asked for.
struct ListaLeida {
  // ListaComoModelo is a template over the list's type, so no base class is needed, just these
  // three const members.
  int Filas() const { return 2; }
  std::string Celda(int fila, int columna) const { return std::to_string(fila) + "-" + std::to_string(columna); }
  bool Marcada(int fila, int columna) const { return fila == 1 && columna == 0; }
};

TEST(ListaComoModelo, AReadersListIsShownAsItIs) {
  const ListaLeida lista;
  const qz::ui::ListaComoModelo<ListaLeida> modelo(lista);
  qz::ui::TablaMarcada tabla;
  tabla.PonColumnas(kColumnas);
  tabla.PonModelo(&modelo);
  ASSERT_EQ(tabla.model()->rowCount(), 2);
  EXPECT_EQ(tabla.model()->index(1, 2).data(), QStringLiteral("1-2"));
  EXPECT_EQ(tabla.model()->index(1, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(qz::ui::kRojo));
  EXPECT_FALSE(tabla.model()->index(0, 0).data(Qt::ForegroundRole).isValid());
}

// A tip is due once the text's width plus the margin reaches the column's width. In column 0 the
// margin is 5: 95 + 5 = 100 gives a tip, 94 + 5 = 99 does not. Elsewhere it is 10: 90 + 10 = 100
// does, 89 + 10 = 99 does not.
TEST(AyudaCeldas, ATipOnlyForTextThatReachesTheColumnsMargin) {
  struct Caso {
    int texto, columna, indice;
    bool ayuda;
  } casos[] = {
      {95, 100, 0, true},  // exactly 5 pixels narrower in the first column
      {94, 100, 0, false},
      {90, 100, 1, true},  // 10 in the others
      {89, 100, 2, false},
      {150, 100, 1, true},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(qz::ui::NecesitaAyuda(c.texto, c.columna, c.indice), c.ayuda) << c.texto << " " << c.indice;
}

TEST_F(TablaMarcada, TheTipAppearsOverACellTooNarrowForItsText) {
  tabla.show();
  QZ_ESPERA(tabla.isVisible());
  // Sends the tooltip event by hand to the viewport, where item views handle it, at the cell's
  // centre; no mouse or hover delay is involved. Returns empty text when no tip is showing.
  const auto tip = [&](int fila, int columna) {
    const QPoint punto = tabla.visualRect(tabla.model()->index(fila, columna)).center();
    QHelpEvent evento(QEvent::ToolTip, punto, tabla.viewport()->mapToGlobal(punto));
    QApplication::sendEvent(tabla.viewport(), &evento);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_EQ(tip(0, 2), QStringLiteral("EMPRESA DEMO SOCIEDAD ANONIMA"));
  QToolTip::hideText();
  // Qt hides a tip after a short delay; without this wait the next call could read the first
  // cell's tip and take it for its own.
  QZ_ESPERA(!QToolTip::isVisible());
  EXPECT_EQ(tip(1, 2), QString());
}

// A column of names read from disk shows each name so that no two look
// alike (a trailing blank, a control, a C1 byte escaped; UTF-8 as its
// characters), in its cell, its tip and the width it asks for; the model,
// and so what a command acts on, keeps the bytes.
TEST(ColumnaDeNombres, NamesAreShownApartAndKeptAsTheyAre) {
  qz::ui::TablaSimple modelo;
  modelo.AnadeFila({"PAGO.TXT", "PAGO.TXT ", "x"});
  // A hex escape runs on while hex digits follow: \x93 ends here because M is not one. A name with
  // a letter from A to F in that place would need the literal split.
  modelo.AnadeFila({"PAGO.TXT ", "N\xC3\x93MINA.TXT", "y"});
  modelo.AnadeFila({"N\xC3\x93MINA.TXT", "EXTRA\x9d.TXT", "z"});
  // Only column 0 holds names for now; column 1 has the same kind of values, so the checks below
  // compare both rules side by side.
  modelo.PonColumnasDeNombres({0});
  qz::ui::TablaMarcada tabla;
  tabla.PonColumnas(kColumnas);
  tabla.PonModelo(&modelo);
  const auto dato = [&](int fila, int columna, int rol = Qt::DisplayRole) {
    return tabla.model()->index(fila, columna).data(rol).toString();
  };
  EXPECT_EQ(dato(0, 0), QStringLiteral("PAGO.TXT"));
  EXPECT_EQ(dato(1, 0), QStringLiteral("PAGO.TXT\\x20"));
  EXPECT_EQ(dato(1, 0, Qt::ToolTipRole), QStringLiteral("PAGO.TXT\\x20"));
  EXPECT_EQ(dato(2, 0), QString::fromUtf8("N\xC3\x93MINA.TXT"));
  // Another column keeps the list's rule: its padding blanks are not shown.
  EXPECT_EQ(dato(0, 1), QStringLiteral("PAGO.TXT"));
  EXPECT_EQ(dato(2, 1), AQString("EXTRA\x9d.TXT"));
  // TextoMostrado returns bytes, so the lone 0x9d of an ordinary column comes through unescaped.
  EXPECT_EQ(qz::ui::TextoMostrado(modelo, 2, 1), "EXTRA\x9d.TXT");
  modelo.PonColumnasDeNombres({0, 1});
  // The change touches how existing rows are shown and adds none, so the view is refreshed instead
  // of told of new rows.
  tabla.Refresca();
  EXPECT_EQ(dato(0, 1), QStringLiteral("PAGO.TXT\\x20"));
  EXPECT_EQ(dato(1, 1), QString::fromUtf8("N\xC3\x93MINA.TXT"));
  // 0x9d alone is not valid UTF-8 and is escaped, while the pair C3 93 above is a whole character
  // and stays as it is.
  EXPECT_EQ(dato(2, 1), QStringLiteral("EXTRA\\x9d.TXT"));
  // The selected row's text is the name's bytes.
  tabla.selectRow(1);
  EXPECT_EQ(tabla.TextoSeleccionado(0), "PAGO.TXT ");
  EXPECT_EQ(tabla.TextoSeleccionado(1), "N\xC3\x93MINA.TXT");
}

// The report lists too: a column of names shows them apart and gives back
// their bytes.
TEST(ColumnaDeNombres, AReportListKeepsTheNamesBytes) {
  // Created without a parent, so the test owns it and deletes it at the end; the checks are all
  // EXPECT, which do not return early and skip that.
  QTableWidget* lista = qz::ui::CreaListaInforme(nullptr, "c1");
  qz::ui::PreparaColumnas(lista, {"Fichero", "Otro"});
  // The last argument lists the columns of names. Both cells get the same text, so the checks show
  // the blank escaped in column 0 and plain in column 1.
  qz::ui::AnadeFilaInforme(lista, {"PAGO.TXT ", "PAGO.TXT "}, QColor(), {0});
  qz::ui::AnadeFilaInforme(lista, {"N\xC3\x93MINA.TXT", "B"}, QColor(), {0});
  EXPECT_EQ(lista->item(0, 0)->text(), QStringLiteral("PAGO.TXT\\x20"));
  EXPECT_EQ(lista->item(0, 0)->toolTip(), QStringLiteral("PAGO.TXT\\x20"));
  EXPECT_EQ(lista->item(0, 1)->text(), QStringLiteral("PAGO.TXT "));
  EXPECT_EQ(lista->item(1, 0)->text(), QString::fromUtf8("N\xC3\x93MINA.TXT"));
  // The item's text is the escaped form; TextoCelda is the way back to the real name, for instance
  // "PAGO.TXT " from a cell showing PAGO.TXT\x20.
  EXPECT_EQ(qz::ui::TextoCelda(lista, 0, 0), "PAGO.TXT ");
  EXPECT_EQ(qz::ui::TextoCelda(lista, 1, 0), "N\xC3\x93MINA.TXT");
  EXPECT_EQ(qz::ui::TextoCelda(lista, 1, 1), "B");
  delete lista;
}

}  // namespace
