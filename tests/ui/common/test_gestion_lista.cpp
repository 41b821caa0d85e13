// The lists the programs fill, sort and query row by row.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>

#include "tests/support/ventanas.h"
#include "ui/common/Fuentes.h"
#include "ui/common/GestionLista.h"
#include "ui/common/Texto.h"

using qz::ui::FilaLista;
using qz::ui::FilasLista;

namespace {

using Textos = std::vector<std::string>;

// Rows of two columns: the sorted one and a tag that shows the order of
// rows with equal keys.
std::vector<FilaLista> Filas(const Textos& claves) {
  // The second text and the image both hold the row's original position. After a sort the text
  // tells where a row came from, and comparing it with the image shows whether the two moved
  // together.
  std::vector<FilaLista> filas;
  for (std::size_t i = 0; i < claves.size(); ++i)
    filas.push_back({.textos = {claves[i], std::to_string(i)}, .imagen = static_cast<int>(i), .imagenUltima = -1, .colores = {}});
  return filas;
}

Textos Columna(const std::vector<FilaLista>& filas, int c) {
  Textos r;
  // The index is not checked, so the column must exist in the rows; the tests ask for 0 and 1
  // only.
  for (const FilaLista& f : filas) r.push_back(f.textos[static_cast<std::size_t>(c)]);
  return r;
}

TEST(OrdenaColumna, NumbersDatesAndTextsEachByTheirKey) {
  // An empty etiquetas means that the tags are not compared. Where they are, they give the
  // original positions: equal numbers 5, 1, 5 end as 1, 0, 2, keeping their order, but equal dates
  // around an older one end as 1, 2, 0, with the later row first.
  const struct {
    const char* caso;
    Textos antes;
    Textos despues;
    Textos etiquetas;  // the tags afterwards, where equal keys matter
  } casos[] = {
      {"numbers, the empty cell as 0", {"10", "9", ""}, {"", "9", "10"}, {}},
      {"numbers beyond 64 bits", {"123456789012345678901", "99", "0007"}, {"0007", "99", "123456789012345678901"}, {}},
      {"equal numbers keep their order", {"5", "1", "5"}, {"1", "5", "5"}, {"1", "0", "2"}},
      {"dd/mm/yy by year, month, day", {"01/02/25", "31/12/24", "15/01/25"}, {"31/12/24", "15/01/25", "01/02/25"}, {}},
      {"dd/mm/yyyy", {"01/01/2025", "02/01/1999", "28/02/2024"}, {"02/01/1999", "28/02/2024", "01/01/2025"}, {}},
      {"equal dates come out reversed", {"01/01/25", "02/01/24", "01/01/25"}, {"02/01/24", "01/01/25", "01/01/25"},
       {"1", "2", "0"}},
      {"one date makes a date column", {"texto", "02/01/24", "01/01/24"}, {"texto", "01/01/24", "02/01/24"}, {}},
      {"texts without regard to case", {"beta", "Alfa", "Gamma", "alfa2"}, {"Alfa", "alfa2", "beta", "Gamma"}, {}},
      {"accented capitals fold too", {"Ñu", "ñandú", "Zeta"}, {"Zeta", "ñandú", "Ñu"}, {}},
      {"already ascending is reversed", {"a", "B", "c"}, {"c", "B", "a"}, {"2", "1", "0"}},
  };
  for (const auto& c : casos) {
    // Rows are built anew for each case, since the outcome depends on the order found: a column
    // already ascending is turned round.
    auto filas = Filas(c.antes);
    qz::ui::OrdenaFilas(filas, 0);
    EXPECT_EQ(Columna(filas, 0), c.despues) << c.caso;
    if (!c.etiquetas.empty()) {
      EXPECT_EQ(Columna(filas, 1), c.etiquetas) << c.caso;
    }
    // Images travel with their rows.
    for (const FilaLista& f : filas) EXPECT_EQ(std::to_string(f.imagen), f.textos[1]) << c.caso;
  }
}

TEST(OrdenaColumna, ASecondClickReversesAndEmptyListsOrColumnsAreHarmless) {
  auto filas = Filas({"10", "9", ""});
  qz::ui::OrdenaFilas(filas, 0);
  // The first call gives empty, 9, 10; this one finds them ascending and reverses them.
  qz::ui::OrdenaFilas(filas, 0);
  EXPECT_EQ(Columna(filas, 0), (Textos{"10", "9", ""}));
  std::vector<FilaLista> vacias;
  qz::ui::OrdenaFilas(vacias, 0);
  qz::ui::OrdenaFilas(filas, 7);  // a column the rows lack: all empty, ascending, reversed
  EXPECT_EQ(Columna(filas, 0), (Textos{"", "9", "10"}));
}

TEST(OrdenaColumna, KeyTests) {
  // An empty text counts as digits, which fits the number column with an empty cell sorted as 0.
  EXPECT_TRUE(qz::ui::SoloDigitos(""));
  EXPECT_TRUE(qz::ui::SoloDigitos("0123"));
  EXPECT_FALSE(qz::ui::SoloDigitos("1,5"));
  EXPECT_TRUE(qz::ui::PareceFecha("01/02/25"));
  EXPECT_FALSE(qz::ui::PareceFecha("1/02/2025"));
  // True means that the first date is strictly later: equal dates give false, and the year
  // outweighs month and day, so 01/01/2025 comes after 31/12/2024.
  EXPECT_TRUE(qz::ui::ComparaFechas("02/01/25", "01/01/25"));
  EXPECT_FALSE(qz::ui::ComparaFechas("01/01/25", "01/01/25"));
  EXPECT_TRUE(qz::ui::ComparaFechas("01/01/2025", "31/12/2024"));
}

TEST(GestionLista, FillsSortsByTitleClickAndQueriesTheList) {
  qz::ui::CListaGestionada lista;
  // Text widths depend on the font, so it is set before the columns are sized from their titles.
  qz::ui::CCambiaFuente::Aplica(&lista);
  qz::ui::CGestionLista g;
  g.PreparaColumnas({"Fichero          ", "Importe       ", "Firmantes"}, lista);
  g.CreaListaImagenes({147, 150, 254}, lista);
  ASSERT_EQ(lista.model()->columnCount(), 3);
  // Widths from the padded titles; "Importe..." right-aligned.
  EXPECT_EQ(lista.columnWidth(0), qz::ui::AnchoColumnaTitulo(lista, "Fichero          "));
  EXPECT_GT(lista.columnWidth(0), lista.columnWidth(2));
  EXPECT_EQ(lista.model()->index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::Alignment());
  // The last two arguments are positions in the image list, for the first and the last column; -1
  // means no image.
  g.AnadeFila({"B.TXT", "10,00", "ANA"}, lista, 0, 2);
  g.AnadeFila({"a.txt", "5,00", "LUIS"}, lista, 1, -1);
  // Inserted at position 0, it pushes the others down: C.TXT, B.TXT, a.txt. The row numbers below,
  // and the colour given to row 1, refer to this order.
  g.InsertaFila({"C.TXT", "1,00", ""}, lista, 0, -1, -1);
  lista.Filas().PonColor(1, 2, 0x228B22);
  lista.Refresca();
  ASSERT_EQ(lista.model()->rowCount(), 3);
  EXPECT_EQ(lista.model()->index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
            Qt::AlignRight | Qt::AlignVCenter);
  EXPECT_EQ(lista.model()->index(0, 0).data(), QStringLiteral("C.TXT"));
  EXPECT_FALSE(lista.model()->index(1, 0).data(Qt::DecorationRole).isNull());
  EXPECT_FALSE(lista.model()->index(1, 2).data(Qt::DecorationRole).isNull());  // last-column image
  EXPECT_TRUE(lista.model()->index(1, 1).data(Qt::DecorationRole).isNull());
  EXPECT_EQ(lista.model()->index(1, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(34, 139, 34));
  EXPECT_EQ(g.BuscaFila("a.txt", lista), 2);
  EXPECT_EQ(g.BuscaFila("A.TXT", lista), -1);  // the whole text, as it is
  // With nothing selected the row is -1 and the text is empty.
  EXPECT_EQ(g.DameFilaSeleccionada(lista), -1);
  EXPECT_EQ(g.DameTextoSeleccionado(lista, 0), "");

  // A click on a title sorts by that column; Qt's own sort stays off.
  EXPECT_FALSE(lista.isSortingEnabled());
  lista.resize(400, 150);
  lista.show();
  // The click goes to the header's viewport, five pixels inside the first section, after the list
  // has been shown.
  QTest::mouseClick(lista.horizontalHeader()->viewport(), Qt::LeftButton, {},
                    QPoint(lista.horizontalHeader()->sectionViewportPosition(0) + 5, 5));
  // C, B, a is not ascending, so the click sorts upwards without regard to case: a.txt, B.TXT,
  // C.TXT.
  EXPECT_EQ(lista.model()->index(0, 0).data(), QStringLiteral("a.txt"));
  EXPECT_EQ(lista.model()->index(1, 0).data(), QStringLiteral("B.TXT"));
  EXPECT_EQ(lista.model()->index(1, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(34, 139, 34));
  lista.selectRow(2);
  EXPECT_EQ(g.DameFilaSeleccionada(lista), 2);
  // Row 2 is now C.TXT, so its amount shows that the query follows the sorted order.
  EXPECT_EQ(g.DameTextoSeleccionado(lista, 1), "1,00");
  qz::prueba::GuardaCaptura(lista, "ui-CGestionLista");
}

}  // namespace
