// The marked lists as a reviewer reads them: red marks that stay red on the
// selected row, columns as wide as what they show, one-row lists whose row
// is in sight.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QTest>

#include "tests/support/ventanas.h"
#include "ui/common/Colores.h"
#include "ui/common/Fuentes.h"
#include "ui/common/TablaMarcada.h"
#include "ui/common/Texto.h"

using namespace qz::prueba;
using qz::ui::Alineacion;
using qz::ui::AQString;

namespace {

constexpr qz::ui::Columna kColumnas[] = {
    {"Nº", 40, Alineacion::Centro},
    {"Suma de importes del fichero (€)", 40, Alineacion::Derecha},
    {"Cuenta", 300, Alineacion::Izquierda},
};

class TablaContenido : public ::testing::Test {
 protected:
  void SetUp() override {
    modelo.AnadeFila({"1", "1,00", "ES9121000418450200051332"});
    modelo.AnadeFila({"2", "1.234.567.890,12", "ES0000000000000000000000"});
    modelo.Marca(1, 1);
    modelo.Marca(1, 2);
    qz::ui::CCambiaFuente::Aplica(&tabla);
    tabla.PonColumnas(kColumnas);
  }
  int Ancho(const QString& texto) const { return tabla.fontMetrics().horizontalAdvance(texto); }
  // Whether the cell's drawn pixels hold the red of a mark.
  bool PintadaDeRojo(const QImage& imagen, int fila, int columna) const {
    const QRect celda = tabla.visualRect(tabla.model()->index(fila, columna));
    for (int y = celda.top(); y <= celda.bottom(); ++y)
      for (int x = celda.left(); x <= celda.right(); ++x) {
        const QColor c = imagen.pixelColor(x, y);
        if (c.red() > 200 && c.green() < 90 && c.blue() < 90) return true;
      }
    return false;
  }

  qz::ui::TablaSimple modelo;
  qz::ui::TablaMarcada tabla;
};

TEST_F(TablaContenido, ARedCellStaysRedOnTheSelectedRow) {
  tabla.AnchosSegunContenido(true);
  tabla.PonModelo(&modelo);
  tabla.resize(tabla.columnWidth(0) + tabla.columnWidth(1) + tabla.columnWidth(2) + 10, tabla.AltoParaFilas(2));
  tabla.show();
  QZ_ESPERA(tabla.isVisible());
  for (int seleccionada : {-1, 0, 1}) {
    SCOPED_TRACE(seleccionada);
    if (seleccionada < 0) tabla.clearSelection();
    else tabla.selectRow(seleccionada);
    const QImage imagen = tabla.viewport()->grab().toImage();
    const struct {
      int fila, columna;
      bool roja;
    } celdas[] = {{1, 1, true}, {1, 2, true}, {1, 0, false}, {0, 1, false}, {0, 2, false}};
    for (const auto& c : celdas) EXPECT_EQ(PintadaDeRojo(imagen, c.fila, c.columna), c.roja) << c.fila << "," << c.columna;
    if (seleccionada == 1) GuardaCaptura(tabla, "kit-tabla-marcada-seleccion");
  }
}

TEST_F(TablaContenido, ColumnsWidenToTheirTitlesAndWidestCellsNeverBelowTheirTables) {
  tabla.AnchosSegunContenido(true);
  tabla.PonModelo(&modelo);
  const QFontMetrics titulos = tabla.horizontalHeader()->fontMetrics();
  EXPECT_GE(tabla.columnWidth(0), titulos.horizontalAdvance(QStringLiteral("Nº")));
  EXPECT_GT(tabla.columnWidth(1), titulos.horizontalAdvance(AQString(kColumnas[1].titulo)));
  EXPECT_GT(tabla.columnWidth(1), Ancho(QStringLiteral("1.234.567.890,12")));
  EXPECT_EQ(tabla.columnWidth(2), 300);  // wide enough already
  // A cell that shows its whole text needs no tip.
  for (int c = 0; c < 3; ++c)
    EXPECT_FALSE(qz::ui::NecesitaAyuda(Ancho(tabla.model()->index(1, c).data().toString()), tabla.columnWidth(c), c));

  // Rows appended widen the columns too; without the option nothing moves.
  modelo.AnadeFila({"3", "99.999.999.999.999,99"});
  tabla.FilasAnadidas();
  EXPECT_GT(tabla.columnWidth(1), Ancho(QStringLiteral("99.999.999.999.999,99")));

  qz::ui::TablaMarcada fija;
  fija.PonColumnas(kColumnas);
  fija.PonModelo(&modelo);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(fija.columnWidth(c), kColumnas[c].ancho);
}

TEST_F(TablaContenido, AListOneRowHighShowsItsRowAboveTheScrollBar) {
  tabla.AnchosSegunContenido(true);
  tabla.PonModelo(&modelo);
  tabla.resize(200, tabla.AltoParaFilas(1));  // narrower than its columns: a scroll bar
  tabla.show();
  QZ_ESPERA(tabla.isVisible());
  const QRect fila = tabla.visualRect(tabla.model()->index(0, 0));
  EXPECT_GE(tabla.viewport()->height(), fila.bottom());
}

}  // namespace
