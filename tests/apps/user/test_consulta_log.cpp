// The secure-log query and its integrity check, in the user program's form
// and the administrator program's.
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/apps/user/usuario_prueba.h"
#include "ui/common/ConsultaLog.h"
#include "ui/common/Dialogos.h"
#include "ui/common/TablaMarcada.h"
#include "ui/common/Texto.h"

namespace qz::prueba {
namespace {

using qz::ui::CDlgConsultaLog;

// AyudaEntrada takes the text as typed, whether it is a time, and the cursor; it returns the text
// with its separators and moves the cursor to match. Digits not typed yet are held by blanks, and
// what exceeds a full date or time is dropped.
TEST(AyudaEntrada, FechaYHora) {
  struct Caso {
    const char* texto;
    bool hora;
    int cursor;
    const char* resultado;
    int cursorFinal;
  };
  // For example, "20230915" with the cursor at 8 gains two slashes before the cursor, which ends
  // at 10. "123" as a time becomes "12:3 :" and the cursor goes from 3 to 4. In "12:34:567" the
  // ninth character is cut and the cursor falls back to 8.
  const Caso casos[] = {
      {"2", false, 1, "2   /  /", 1},           {"2023/4  /", false, 6, "2023/4 /", 6},
      {"20230915", false, 8, "2023/09/15", 10},  {"2023/09/15x", false, 11, "2023/09/15", 10},
      {"123", true, 3, "12:3 :", 4},             {"12:34:567", true, 9, "12:34:56", 8},
  };
  for (const Caso& c : casos) {
    // The cursor is changed in place, so each row works on a copy of its starting value.
    int cursor = c.cursor;
    EXPECT_EQ(qz::ui::AyudaEntrada(c.texto, c.hora, cursor), c.resultado) << c.texto;
    EXPECT_EQ(cursor, c.cursorFinal) << c.texto;
  }
}

// Prepares a log with the signing and enabling of NOMINAS followed by two records of its own, and
// drives the real query dialog over it. The tests compare what the dialog lists with what
// CSecureLogQZ reports for the same file.
class ConsultaLog : public ::testing::Test {
 protected:
  void SetUp() override {
    e.FirmaYHabilita();
    CSecureLogQZ log;
    log.slEscribeLog("Error al mover el fichero de prueba.", "OTRA");
    // Written last, so it is the final row when the list is filtered by NOMINAS. The file it names
    // does not exist, which the detail test relies on.
    log.slEscribeLog("Aceptada la Recepción. Fichero Validación: /no/existe/RECIBOS.Rec.Acept.p7b", "NOMINAS");
    ruta = e.f.Instalacion().Perfiles() + "/userqz.log";
  }
  // Runs the query dialog; `paso` drives it and it is closed afterwards.
  void Ejecuta(const qz::ui::FormaConsultaLog& forma, const std::function<void(CDlgConsultaLog&)>& paso) {
    // The script must be in place before the modal loop starts, because paso runs inside that
    // loop. If paso leaves the dialog open it is accepted here, otherwise EjecutaModal would not
    // return.
    GuionDialogos guion;
    CDlgConsultaLog d(forma);
    guion.Espera("CDlgConsultaLog", [&](QDialog&) {
      paso(d);
      if (d.isVisible()) d.accept();
    });
    qz::ui::EjecutaModal(d);
  }
  // Sets the date in one go; FechasDelFiltro also types one key by key to see the separators
  // appear.
  static void Fecha(QDialog& d, const char* fecha) {
    d.findChild<QLineEdit*>(QStringLiteral("c1011"))->setText(QString::fromLatin1(fecha));
  }
  // Picks the first row whose text, in column 3, begins with prefijo. If there is none the test is
  // marked as failed and the selection stays as it was.
  static void Selecciona(CDlgConsultaLog& d, const std::string& prefijo) {
    auto* lista = d.findChild<qz::ui::TablaMarcada*>(QStringLiteral("c1082"));
    for (int i = 0; i < d.Registros().Filas(); ++i)
      if (d.Registros().Celda(i, 3).starts_with(prefijo)) return lista->selectRow(i);
    ADD_FAILURE() << "no record " << prefijo;
  }
  // Flips one bit, so the byte is sure to change, and a second call on the same position would
  // restore it. The seek between reading and writing is required when a file stream changes
  // direction.
  void Altera(long long posicion) {
    std::fstream f(ruta, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(posicion);
    const char c = static_cast<char>(f.get());
    f.seekp(posicion);
    f.put(static_cast<char>(c ^ 0x20));
  }
  // For a sound log the integrity check returns the number of records, so it doubles as a count.
  int Registros() const {
    CSecureLogQZ log;
    return log.slCompruebaIntegridad();
  }

  EscenaNominas e;
  std::string ruta;
};

TEST_F(ConsultaLog, FechasDelFiltro) {
  Ejecuta(qz::ui::kConsultaLogUsuario, [](CDlgConsultaLog& d) {
    auto* fecha = d.findChild<QLineEdit*>(QStringLiteral("c1011"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Consulta de log Usuario Quillex/QZ"));
    EXPECT_EQ(fecha->text().size(), 10);
    fecha->clear();
    QTest::keyClicks(fecha, QStringLiteral("20230915"));
    EXPECT_EQ(fecha->text(), QStringLiteral("2023/09/15"));
    // Two dates that are not in the calendar and one that is, 1999/12/31, which is refused with
    // the same message.
    for (const char* mala : {"2023/02/30", "2023/04/31", "1999/12/31"}) {
      GuionMensajes m;
      m.Espera("La fecha es inválida.");
      Fecha(d, mala);
      Pulsa(d, "c1015");
    }
    Fecha(d, "2023/02/29");
    Pulsa(d, "c1015");
    EXPECT_GE(d.Registros().Filas(), 7);
  });
}

// The records of one application, the detail of its enabling record, of an
// answer whose file is gone, of an error; and the detail without a row.
TEST_F(ConsultaLog, FiltroYDetalle) {
  Ejecuta(qz::ui::kConsultaLogUsuario, [&](CDlgConsultaLog& d) {
    {
      GuionMensajes m;
      m.Espera("Por favor, seleccione un registro de la lista.");
      Pulsa(d, "c1031");
    }
    Fecha(d, "2020/01/01");
    auto* combo = d.findChild<QComboBox*>(QStringLiteral("c1004"));
    EXPECT_EQ(combo->itemText(0), QStringLiteral("<Todas>"));
    combo->setCurrentIndex(combo->findText(QStringLiteral("NOMINAS")));
    Pulsa(d, "c1015");
    const int n = d.Registros().Filas();
    ASSERT_GE(n, 6);
    for (int i = 0; i < n; ++i) EXPECT_EQ(d.Registros().Celda(i, 2), "NOMINAS") << i;
    EXPECT_TRUE(d.Registros().Celda(n - 1, 3).starts_with("Aceptada"));
    // The label counts the whole log, not the filtered rows: n leaves out at least the record of
    // OTRA.
    EXPECT_EQ(qz::ui::DeQString(d.findChild<QLabel*>(QStringLiteral("c1030"))->text()),
              "Número total de registros: " + std::to_string(Registros()));
    GuardaCaptura(d, "UserQZ-consulta-log");

    Selecciona(d, "Habilitado el envío");
    GuionDialogos info;
    info.Espera("CDlgInfoHabilitacion", [](QDialog& h) {
      const auto filas = Filas(*Lista(h, "c1014"));
      ASSERT_EQ(filas.size(), 4u);
      EXPECT_EQ(filas[2][0], "NOMINA2.TXT");
      h.accept();
    });
    Pulsa(d, "c1031");

    Selecciona(d, "Aceptada");
    {
      GuionMensajes m;
      m.Espera("Atención, el fichero /no/existe/RECIBOS.Rec.Acept.p7b ha sido modificado o eliminado.");
      Pulsa(d, "c1031");
      EXPECT_EQ(m.Recibidos().at(0).tipo, qz::TipoMensaje::Stop);
    }
    // The error belongs to OTRA, so the filter goes back to "<Todas>", and the query has to run
    // again before that row can be selected.
    combo->setCurrentIndex(0);
    Pulsa(d, "c1015");
    Selecciona(d, "Error al mover");
    GuionMensajes m;
    m.Espera("Error al mover el fichero de prueba.");
    Pulsa(d, "c1031");
    EXPECT_EQ(m.Recibidos().at(0).tipo, qz::TipoMensaje::Stop);
  });
}

// A click on a column title sorts the records as the other lists sort
// theirs: the first click on a column already in ascending order (the
// times, in file order) reverses it; a column of texts sorts without regard
// to case, and a second click reverses it.
TEST_F(ConsultaLog, AClickOnAColumnTitleSortsAsTheOtherLists) {
  {
    CSecureLogQZ log;
    // The mixed case tells the two orders apart: by character code NOMINAS and OTRA would come
    // before beta, without regard to case beta comes before both.
    for (const char* nombre : {"beta", "Alfa", "zeta"}) log.slEscribeLog("Aplicación de prueba", nombre);
  }
  Ejecuta(qz::ui::kConsultaLogUsuario, [&](CDlgConsultaLog& d) {
    Fecha(d, "2020/01/01");
    Pulsa(d, "c1015");
    auto* lista = d.findChild<qz::ui::TablaMarcada*>(QStringLiteral("c1082"));
    ASSERT_NE(lista, nullptr);
    const auto columna = [&](int c) {
      std::vector<std::string> textos;
      for (int i = 0; i < d.Registros().Filas(); ++i) textos.push_back(d.Registros().Celda(i, c));
      return textos;
    };
    const auto pulsaTitulo = [&](int c) {
      QTest::mouseClick(lista->horizontalHeader()->viewport(), Qt::LeftButton, {},
                        QPoint(lista->horizontalHeader()->sectionViewportPosition(c) + 5, 5));
    };
    // The rows are followed by their texts in column 3, since records written so close together
    // may carry equal times.
    const std::vector<std::string> enOrden = columna(3);
    ASSERT_GE(enOrden.size(), 10u);
    std::vector<std::string> alReves(enOrden.rbegin(), enOrden.rend());
    pulsaTitulo(1);
    EXPECT_EQ(columna(3), alReves) << "the times were ascending: the first click reverses them";

    pulsaTitulo(2);
    const std::vector<std::string> nombres = columna(2);
    EXPECT_TRUE(std::is_sorted(nombres.begin(), nombres.end(), [](const std::string& a, const std::string& b) {
      return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
    })) << "by name without regard to case";
    lista->scrollToTop();
    GuardaCaptura(d, "UserQZ-consulta-log-ordenada");
    pulsaTitulo(2);
    EXPECT_EQ(columna(2), std::vector<std::string>(nombres.rbegin(), nombres.rend()));
  });
}

// The integrity check, before and after one byte of record 2 is changed;
// the administrator's form with a changed header shows the log's error and
// an empty list.
TEST_F(ConsultaLog, Integridad) {
  // Counted before any byte is changed, because the first expected message contains the number.
  const int n = Registros();
  ASSERT_GE(n, 7);
  Ejecuta(qz::ui::kConsultaLogUsuario, [&](CDlgConsultaLog& d) {
    GuionMensajes m;
    m.Espera("Comprobado el Registro de Cabecera y " + std::to_string(n) +
             " Registros de Log.\nEl fichero de Log es correcto y no ha sido manipulado externamente.");
    Pulsa(d, "c1028");
  });
  // Byte 40 + 340 + 60 = 440 falls in record 2, the one the message below names.
  Altera(40 + 340 + 60);
  Ejecuta(qz::ui::kConsultaLogUsuario, [&](CDlgConsultaLog& d) {
    GuionMensajes m;
    m.Espera("Atención, el log ha sido modificado externamente.\nEl registro 2 de Log ha sido modificado.");
    EXPECT_LE(d.CompruebaIntegridad(), 0);
  });
  // Record 2 is still altered, yet the message names the header, so the header is checked first.
  Altera(0);
  Ejecuta(qz::ui::kConsultaLogAdministrador, [&](CDlgConsultaLog& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Consulta de log "));
    ASSERT_NE(d.findChild<QComboBox*>(QStringLiteral("c1025")), nullptr);
    GuionMensajes m;
    m.Espera("Atención, el log ha sido modificado externamente.\nEl registro de cabecera ha sido modificado.");
    Fecha(d, "2020/01/01");
    // Here the plain query meets the error, without the integrity button being pressed.
    Pulsa(d, "c1015");
    EXPECT_EQ(d.Registros().Filas(), 0);
    GuardaCaptura(d, "AdminQZ-log");
  });
}

}  // namespace
}  // namespace qz::prueba
