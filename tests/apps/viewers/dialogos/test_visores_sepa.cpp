// The SEPA viewers' main dialog on hand-built files, headless: what each
// viewer shows of each logical file (title, lists, red cells, totals of the
// physical file, pages), the paging buttons and the exit code of every way
// out, a read stopped by paging or closing, the beneficiary detail, the PDF
// report of the logical files seen, and a broken file. Every window is
// saved as a picture under build/screenshots/.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QListView>
#include <QMessageBox>
#include <QTabBar>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QScrollBar>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apps/viewers/dialogos/DlgTabCtrl.h"
#include "apps/viewers/dialogos/FabricaDialogos.h"
#include "apps/viewers/dialogos/PlantillasSepa.h"
#include "apps/viewers/dialogos/TrabajoLector.h"
#include "apps/viewers/dialogos/VisorSepaDlg.h"
#include "apps/viewers/shell/AplicacionVisor.h"
#include "apps/viewers/shell/Lectores.h"
#include "formats/sepa/RegistrosVisorAdeudosSepa.h"
#include "formats/sepa/RegistrosVisorTransferenciasSepa.h"
#include "platform/ficheros.h"
#include "platform/texto.h"
#include "tests/apps/viewers/dialogos/dialogos_prueba.h"
#include "tests/formats/common/ficheros_prueba.h"
#include "tests/formats/common/informes_prueba.h"
#include "tests/formats/sepa/sepa19_prueba.h"
#include "tests/formats/sepa/sepa3414_prueba.h"
#include "tests/support/instalacion.h"
#include "tests/support/mensajes_prueba.h"
#include "tests/support/programas.h"
#include "tests/support/ventanas.h"
#include "ui/common/Colores.h"
#include "ui/common/DialogoEspera.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Mensajes.h"
#include "ui/common/TablaMarcada.h"
#include "ui/common/Texto.h"

using namespace qz::prueba;
using namespace qz::prueba::dialogos;
using qz::ui::AQString;
using qz::ui::TablaMarcada;
using qz::visores::CVisorSepaDlg;

namespace {

CVisorSepaDlg& Dialogo(QDialog& d) { return dynamic_cast<CVisorSepaDlg&>(d); }

// A second logical file with a wrong value of each kind the readers check:
// the ordering party's account, a beneficiary's account (payroll only),
// the records of the SEPA transfers block and the file's sum.
LogicoSepa LogicoConErrores() {
  LogicoSepa l = LogicoSepaCorrecto();
  l.cuenta = "ES9121000418450200051333";
  l.bloques[1].pagos[0].cuenta = "ES0000000000000000000000";
  l.bloques[1].registros = 8;
  l.suma = 1;
  return l;
}

class VisoresSepa : public PruebaDialogos {};

// ---------------------------------------------------------------------------

TEST(PlantillasSepa, EachListIsOneItsReaderDeclares) {
  // The dialog's lists show the reader's lists with their ids, with the
  // columns the reader declares: every one with its width.
  InstalacionTemporal instalacion;
  auto conAncho = [](const qz::lectores::Lista& l) {
    for (std::size_t c = 0; c < l.Columnas().size(); ++c) EXPECT_GT(l.Columnas()[c].ancho, 0) << l.Id() << " " << c;
  };
  struct Caso {
    const char* programa;
    std::vector<std::string> registros;
    int bloque;  // of the details (-1: none)
  } casos[] = {
      {"VisorTransferenciasSepa", LogicoSepaCorrecto().Escribe(), -1},
      {"VisorTransferenciasSepaNominas", LogicoSepaCorrecto().Escribe(), -1},
      {"VisorAdeudosSepaPres", RemesaSepa19Correcta('0').Escribe(), 0},
      {"VisorAdeudosSepaRech", RemesaSepa19Correcta('1').Escribe(), 0},
      {"VisorAdeudosSepaDevo", RemesaSepa19Correcta('2').Escribe(), 0},
      {"VisorAdeudosSepaRetr", RemesaSepa19Correcta('3').Escribe(), 0},
  };
  const std::string ruta = instalacion.Ruta("trabajo/t.txt");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.programa);
    EscribeFichero(ruta, Fichero(c.registros, Forma::TextoCrLf));
    const auto* p = qz::visores::BuscaPlantillaSepa(c.programa);
    ASSERT_NE(p, nullptr);
    auto lector = qz::visores::CreaLector(Visor(c.programa));
    ASSERT_EQ(lector->Abre(ruta, false), 1);
    ASSERT_TRUE(lector->LeeFicheroLogico(ruta, 0));
    const auto& m = lector->Modelo();
    conAncho(m.ListaId(1038));
    conAncho(m.ListaId(1019));
    ASSERT_FALSE(m.paginas.empty());
    for (std::size_t k = 0; k < m.paginas.size(); ++k)
      for (const auto& control : qz::visores::DisenoPagina(*p, static_cast<int>(k)))
        if (control.tipo == qz::visores::TipoControl::Lista) {
          ASSERT_NO_THROW(m.paginas[k].ListaId(control.id)) << k << " " << control.id;
          conAncho(m.paginas[k].ListaId(control.id));
        }
    for (int k = 0; k < static_cast<int>(m.paginas.size()); ++k) {
      const auto* detalle = qz::visores::DetallePagina(*p, k);
      if (detalle == nullptr) continue;
      const qz::lectores::Vista v = p->detalle(*lector, ruta, 0, k, c.bloque, 0);
      for (const auto& control : detalle->listas) {
        ASSERT_NO_THROW(v.ListaId(control.id)) << k;
        conAncho(v.ListaId(control.id));
      }
    }
  }
}

TEST(PlantillasSepa, Amounts) {
  const std::pair<std::int64_t, const char*> importes[] = {
      {0, "0,00"}, {99999, "999,99"}, {124450, "1.244,50"}, {100, "1,00"},
      // Far beyond a 32-bit whole part.
      {123456789012345, "1.234.567.890.123,45"}};
  for (const auto& [centimos, texto] : importes) EXPECT_EQ(qz::visores::TextoImporte(centimos), texto);
}

// ---------------------------------------------------------------------------

TEST_F(VisoresSepa, WhatEachViewerShowsOfEachLogicalFile) {
  const std::string ruta = Fichero("nóminas marzo.txt", Concatena({LogicoSepaCorrecto().Escribe(), LogicoConErrores().Escribe()}));
  struct Caso {
    const char* programa;
    QString titulo;
    bool beneficiarios;
    const char* acercaDe;
    Celdas rojasPagina;  // the SEPA transfers beneficiaries of logical file 2
  } casos[] = {
      {"VisorTransferenciasSepa", QStringLiteral("SEPA 34-14 TRANSFERENCIAS Y CHEQUES ---- Fichero: nóminas marzo.txt"),
       false, "SEPA 34-14 Versión 6.2.0", {}},
      {"VisorTransferenciasSepaNominas",
       QStringLiteral("SEPA 34-14 TRANSFERENCIAS Y CHEQUES (RRHH) ---- Fichero: nóminas marzo.txt"), true,
       "SEPA 34-14 RRHH Versión 6.2.0", {{0, 2}}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.programa);
    GuionMensajes mensajes;
    mensajes.Espera("Error en el registro 1: la cuenta IBAN (ES9121000418450200051333");
    GuionDialogos guion;
    guion.Espera("CVisorSepaDlg", [&](QDialog& d) {
      QZ_ESPERA_FICHERO(d, 1);
      CVisorSepaDlg& dlg = Dialogo(d);
      EXPECT_EQ(d.windowTitle(), c.titulo);
      EXPECT_EQ(Texto(d, "c1"), QStringLiteral("Siguiente"));
      EXPECT_EQ(Texto(d, "c2"), QStringLiteral("Cancelar"));
      EXPECT_EQ(Texto(d, "c1050"), QStringLiteral("Generar PDF"));
      EXPECT_TRUE(Boton(d, "c1050")->isEnabled());
      // The physical file: both logical files, by their declared totals.
      EXPECT_EQ(Celda(Tabla(d, 1044), 0, 0), QStringLiteral("2"));
      EXPECT_EQ(Celda(Tabla(d, 1044), 0, 1), QStringLiteral("3.492,21"));
      ASSERT_EQ(Filas(Tabla(d, 1038)), 1);
      EXPECT_EQ(Celda(Tabla(d, 1038), 0, 1), QStringLiteral("A12345678"));
      EXPECT_EQ(Celda(Tabla(d, 1038), 0, 3), QStringLiteral("15/03/2024"));
      EXPECT_EQ(Celda(Tabla(d, 1019), 0, 0), QStringLiteral("1"));
      EXPECT_EQ(Celda(Tabla(d, 1019), 0, 1), QStringLiteral("3.492,20"));
      EXPECT_TRUE(Rojas(Tabla(d, 1038)).empty());
      EXPECT_TRUE(Rojas(Tabla(d, 1019)).empty());
      // The one-row lists show their row under the reader's titles.
      EXPECT_TRUE(PrimeraFilaALaVista(Tabla(d, 1038)));
      EXPECT_TRUE(PrimeraFilaALaVista(Tabla(d, 1019)));
      EXPECT_FALSE(d.findChild<QLabel*>(QStringLiteral("c1047"))->isVisible());
      // Three pages; the SEPA transfers first.
      auto* pestanas = d.findChild<QTabWidget*>(QStringLiteral("c1017"));
      ASSERT_EQ(pestanas->count(), 3);
      EXPECT_EQ(pestanas->tabText(0), QStringLiteral("Transferencias SEPA"));
      EXPECT_EQ(pestanas->tabText(1), QStringLiteral("Otras transferencias"));
      EXPECT_EQ(pestanas->tabText(2), QStringLiteral("Cheques"));
      EXPECT_EQ(pestanas->currentIndex(), 0);
      QWidget& sepa = *dlg.Pagina(0);
      EXPECT_EQ(Celda(Tabla(sepa, 1001), 0, 0), QStringLiteral("A12345678"));
      EXPECT_EQ(Celda(Tabla(sepa, 1022), 0, 0), QStringLiteral("2.222,21"));
      EXPECT_EQ(Celda(Tabla(sepa, 1022), 0, 2), QStringLiteral("7"));
      EXPECT_EQ(Tabla(sepa, 1036) != nullptr, c.beneficiarios);
      if (c.beneficiarios) {
        ASSERT_EQ(Filas(Tabla(sepa, 1036)), 2);
        EXPECT_EQ(Celda(Tabla(sepa, 1036), 1, 6).trimmed(), QStringLiteral("JUAN GARCÍA RUIZ"));
        EXPECT_EQ(Celda(Tabla(*dlg.Pagina(2), 1036), 0, 2), QStringLiteral("500,00"));
      }
      GuardaCaptura(d, std::string(c.programa) + "-fichero1");

      // The about box from the window's menu.
      guion.Espera("CAboutDlg", [&](QDialog& a) {
        EXPECT_EQ(a.findChild<QLabel*>(QStringLiteral("c1041"))->text(), AQString(c.acercaDe));
        EXPECT_TRUE(a.findChild<QLabel*>(QStringLiteral("c1043"))->text().startsWith(QStringLiteral("Fecha de compilación: ")));
        GuardaCaptura(a, std::string(c.programa) + "-acerca");
        Pulsa(a, "c1");
      });
      d.findChild<QAction*>(QStringLiteral("acercaDe"))->trigger();

      // Logical file 2: its errors in red, and the note.
      Pulsa(d, "c1");
      QZ_ESPERA_FICHERO(d, 2);
      EXPECT_EQ(Texto(d, "c1"), QStringLiteral("Firmar"));
      EXPECT_EQ(Celda(Tabla(d, 1019), 0, 0), QStringLiteral("2"));
      EXPECT_EQ(Rojas(Tabla(d, 1038)), (Celdas{{0, 6}}));
      EXPECT_EQ(Rojas(Tabla(d, 1019)), (Celdas{{0, 1}}));
      EXPECT_EQ(Rojas(Tabla(sepa, 1022)), (Celdas{{0, 2}}));
      if (c.beneficiarios) {
        EXPECT_EQ(Rojas(Tabla(sepa, 1036)), c.rojasPagina);
      }
      EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("c1047"))->isVisible());
      EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("c1047"))->text(),
                QStringLiteral("Los datos que se muestran en rojo  son incorrectos."));
      GuardaCaptura(d, std::string(c.programa) + "-fichero2");
      Pulsa(d, "c1");
    });
    EXPECT_EQ(Programa(c.programa, ruta), 0);
    // One box with every error of the logical file; the payroll viewer also
    // checks the beneficiaries' accounts.
    ASSERT_EQ(mensajes.Textos().size(), 1u);
    EXPECT_EQ(mensajes.Textos()[0].find("la cuenta IBAN (ES0000000000000000000000") != std::string::npos,
              c.beneficiarios);
  }
}

TEST_F(VisoresSepa, PagingButtonsAndTheExitCodeOfEveryWayOut) {
  const std::string uno = Fichero("uno.txt", LogicoSepaCorrecto().Escribe());
  const std::string tres = Fichero(
      "tres.txt", Concatena({LogicoSepaCorrecto().Escribe(), LogicoSepaCorrecto().Escribe(), LogicoSepaCorrecto().Escribe()}));
  const QString siguiente = QStringLiteral("Siguiente"), firmar = QStringLiteral("Firmar"),
                cancelar = QStringLiteral("Cancelar"), aceptar = QStringLiteral("Aceptar"), oculto;
  struct Caso {
    const char* nombre;
    std::string linea;
    QString boton1;  // at the start
    QString boton2;
    std::vector<Paso> pasos;  // the last one ends the dialog
    int codigo;
    int vistos;  // logical files read when it ended
  } casos[] = {
      {"uno firmar", uno, firmar, cancelar, {{Accion::Boton1}}, 0, 1},
      {"uno intro", uno, firmar, cancelar, {{Accion::Intro}}, 0, 1},
      {"uno cancelar", uno, firmar, cancelar, {{Accion::Boton2}}, 1, 1},
      {"tres firmar", tres, siguiente, cancelar,
       {{Accion::Boton1, 2, siguiente, cancelar}, {Accion::Boton1, 3, firmar, cancelar}, {Accion::Boton1}}, 0, 3},
      {"tres cancelar", tres, siguiente, cancelar, {{Accion::Boton1, 2, siguiente, cancelar}, {Accion::Boton2}}, 1, 2},
      {"tres escape", tres, siguiente, cancelar, {{Accion::Escape}}, 1, 1},
      // The close box never reads the next logical file.
      {"tres cierre", tres, siguiente, cancelar, {{Accion::Cierre}}, 1, 1},
      {"uno solo ver", "-v-1 " + uno, oculto, aceptar, {{Accion::Boton2}}, 0, 1},
      {"tres solo ver", "-v-1 " + tres, oculto, siguiente,
       {{Accion::Boton2, 2, oculto, siguiente}, {Accion::Escape, 3, oculto, aceptar}, {Accion::Boton2}}, 0, 3},
      // Shown only: whatever the way out, the run is done (0).
      {"tres solo ver cierre", "-v-1 " + tres, oculto, siguiente, {{Accion::Cierre}}, 0, 1},
      {"tres solo ver intro", "-v-1 " + tres, oculto, siguiente, {{Accion::Intro, 1, oculto, siguiente}, {Accion::Cierre}},
       0, 1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    int vistos = 0;
    GuionDialogos guion;
    guion.Espera("CVisorSepaDlg", [&](QDialog& d) { RecorrePasos(d, c.boton1, c.boton2, c.pasos, vistos); });
    EXPECT_EQ(Programa("VisorTransferenciasSepa", c.linea), c.codigo);
    EXPECT_EQ(vistos, c.vistos);
  }
}

// A reader that, from logical file 2 on, stays in its read until it is
// let go.
using LectorDetenible = Detenible<CRegistrosVisorTransferenciasSepaNominas>;

TEST_F(VisoresSepa, PagingAndClosingWaitForOrStopTheReadThatRuns) {
  const std::string ruta =
      Fichero("dos.txt", Concatena({LogicoSepaCorrecto().Escribe(), LogicoSepaCorrecto().Escribe()}));
  for (Fin fin : {Fin::Cierre, Fin::Cancelar, Fin::Soltar}) {
    SCOPED_TRACE(static_cast<int>(fin));
    auto propio = std::make_unique<LectorDetenible>();
    LectorDetenible* lector = propio.get();
    auto dialogo = qz::visores::CreaDialogo(Visor("VisorTransferenciasSepaNominas"), std::move(propio));
    dialogo->ruta = ruta;
    GuionDialogos guion;
    guion.Espera("CVisorSepaDlg", [&](QDialog& d) {
      PaginaSobreLecturaRetenida(
          d, *lector, fin,
          [&] {
            EXPECT_EQ(Filas(Tabla(d, 1038)), 0);
            EXPECT_EQ(Filas(Tabla(*Dialogo(d).Pagina(0), 1036)), 0);
          },
          [&] { EXPECT_EQ(Filas(Tabla(d, 1038)), 1); });
    });
    EXPECT_EQ(dialogo->Ejecuta(), fin == Fin::Soltar ? qz::IDOK : qz::IDCANCEL);
    EXPECT_EQ(lector->detenidas.load(), fin == Fin::Soltar ? 0 : 1);
  }
}

// The physical file's total to the cent however large: a logical file that
// declares 999.999.999.999.999,99 (more cents than a double keeps, and more
// than its transfers add up to, which the reader says).
TEST_F(VisoresSepa, AFifteenDigitTotalIsShownToTheCent) {
  LogicoSepa l = LogicoSepaCorrecto();
  l.suma = 99999999999999999;
  const std::string ruta = Fichero("grande.txt", l.Escribe());
  GuionMensajes mensajes;
  mensajes.PermiteOtros();  // the sum that disagrees
  GuionDialogos guion;
  guion.Espera("CVisorSepaDlg", [&](QDialog& d) {
    QZ_ESPERA_FICHERO(d, 1);
    const QString total = QStringLiteral("999.999.999.999.999,99");
    EXPECT_EQ(Celda(Tabla(d, 1044), 0, 1), total);
    EXPECT_EQ(Celda(Tabla(d, 1019), 0, 1), total);
    for (int lista : {1044, 1019}) {
      TablaMarcada* t = Tabla(d, lista);
      EXPECT_GT(t->columnWidth(1), t->fontMetrics().horizontalAdvance(total)) << lista;
      t->scrollTo(t->model()->index(0, 1));  // for the picture
    }
    GuardaCaptura(d, "VisorTransferenciasSepa-total-grande");
    Pulsa(d, "c2");
  });
  EXPECT_EQ(Ejecuta("VisorTransferenciasSepa", ruta), qz::IDCANCEL);
}

TEST_F(VisoresSepa, PayrollBeneficiaryDetail) {
  const std::string ruta = Fichero("n.txt", Concatena({LogicoSepaCorrecto().Escribe(), LogicoConErrores().Escribe()}));
  GuionMensajes mensajes;
  mensajes.PermiteOtros();  // the errors of logical file 2
  GuionDialogos guion;
  guion.Espera("CVisorSepaDlg", [&](QDialog& d) {
    QZ_ESPERA_FICHERO(d, 1);
    CVisorSepaDlg& dlg = Dialogo(d);
    auto* pestanas = d.findChild<QTabWidget*>(QStringLiteral("c1017"));
    auto detalle = [&](int k) { return Boton(*dlg.Pagina(k), "c1037"); };
    auto selecciona = [&](int k, int fila) {
      pestanas->setCurrentIndex(k);
      Tabla(*dlg.Pagina(k), 1036)->selectRow(fila);
    };
    EXPECT_EQ(detalle(0)->text(), QStringLiteral("Ver detalle del beneficiario"));
    EXPECT_FALSE(detalle(0)->isEnabled());
    // Enabled exactly on a beneficiary with more detail ("+").
    selecciona(0, 0);
    EXPECT_TRUE(detalle(0)->isEnabled());
    selecciona(0, 1);
    EXPECT_FALSE(detalle(0)->isEnabled());
    // A double click on a beneficiary without detail opens nothing.
    TablaMarcada* sepa = Tabla(*dlg.Pagina(0), 1036);
    DobleClic(sepa, 1);
    // Other transfers never have more.
    selecciona(1, 0);
    EXPECT_FALSE(detalle(1)->isEnabled());

    guion.Espera("CDlgBen", [&](QDialog& b) {
      EXPECT_EQ(b.windowTitle().trimmed(),
                QStringLiteral("Detalle de beneficiario de transferencias SEPA: NOMINA-2024-03-001"));
      EXPECT_EQ(Celda(Formulario(b, 1034), 0, 1).trimmed(), AQString(IbanEspanol("00491500051234567892")));
      EXPECT_EQ(Celda(Formulario(b, 1034), 0, 2), QStringLiteral("1.234,56"));
      EXPECT_EQ(Celda(Formulario(b, 1035), 0, 0).trimmed(), QStringLiteral("A12345678"));
      EXPECT_EQ(Celda(Formulario(b, 1035), 0, 4).trimmed(), QStringLiteral("EMPRESA MATRIZ SA"));
      EXPECT_EQ(Celda(Formulario(b, 1036), 0, 2).trimmed(), QStringLiteral("12345678Z"));
      EXPECT_EQ(Tabla(b, 1045), nullptr);
      EXPECT_TRUE(Rojas(Formulario(b, 1034)).empty());
      EXPECT_FALSE(b.findChild<QLabel*>(QStringLiteral("c1047"))->isVisible());
      GuardaCaptura(b, "VisorTransferenciasSepaNominas-CDlgBen-sepa");
      QTest::keyClick(&b, Qt::Key_Escape);
    });
    selecciona(0, 0);
    Pulsa(*dlg.Pagina(0), "c1037");

    guion.Espera("CDlgBen", [&](QDialog& b) {
      EXPECT_EQ(b.windowTitle().trimmed(), QStringLiteral("Detalle de beneficiario de cheques: CHEQUE-0001"));
      EXPECT_EQ(Celda(Formulario(b, 1034), 0, 2).trimmed(), QStringLiteral("FERRETERIA EL CLAVO"));
      ASSERT_EQ(Filas(Tabla(b, 1045)), 2);
      EXPECT_EQ(Celda(Tabla(b, 1045), 1, 0).trimmed(), QStringLiteral("Y FACTURA 2024/118"));
      EXPECT_EQ(Formulario(b, 1035), nullptr);
      EXPECT_EQ(Formulario(b, 1036), nullptr);
      GuardaCaptura(b, "VisorTransferenciasSepaNominas-CDlgBen-cheques");
      QTest::keyClick(&b, Qt::Key_Return);
    });
    selecciona(2, 0);
    TablaMarcada* cheques = Tabla(*dlg.Pagina(2), 1036);
    DobleClic(cheques, 0);

    // Logical file 2: the wrong account in red, with the note.
    Pulsa(d, "c1");
    QZ_ESPERA_FICHERO(d, 2);
    guion.Espera("CDlgBen", [&](QDialog& b) {
      EXPECT_EQ(Rojas(Formulario(b, 1034)), (Celdas{{0, 1}}));
      EXPECT_TRUE(b.findChild<QLabel*>(QStringLiteral("c1047"))->isVisible());
      GuardaCaptura(b, "VisorTransferenciasSepaNominas-CDlgBen-error");
      b.close();
    });
    selecciona(0, 0);
    Pulsa(*dlg.Pagina(0), "c1037");
    Pulsa(d, "c2");
  });
  EXPECT_EQ(Ejecuta("VisorTransferenciasSepaNominas", ruta), qz::IDCANCEL);
}

TEST_F(VisoresSepa, PdfOfTheLogicalFilesSeen) {
  const std::string enlace = instalacion.Instalacion() + "/VuelcaInforme";
  ASSERT_EQ(::symlink((DirectorioProgramas() + "/VuelcaInforme").c_str(), enlace.c_str()), 0);
  const std::string ruta = Fichero("dos.txt", Concatena({LogicoSepaCorrecto().Escribe(), LogicoConErrores().Escribe()}));
  GuionMensajes mensajes;
  GuionDialogos guion;
  std::vector<std::string> textos;
  // Saves the report as `nombre` through the file dialog; the user is told.
  auto guarda = [&](const std::string& nombre) {
    guion.Espera("SeleccionaFichero", [&, nombre](QDialog& f) {
      auto& ficheros = dynamic_cast<QFileDialog&>(f);
      EXPECT_EQ(ficheros.nameFilters(), (QStringList{QStringLiteral("PDF Files (*.pdf)"), QStringLiteral("All files (*)")}));
      EXPECT_TRUE(ficheros.selectedFiles().value(0).endsWith(QStringLiteral("/dos.txt.pdf")));
      ficheros.selectFile(qz::ui::RutaAQString(instalacion.Ruta("trabajo/" + nombre)));
      static_cast<QDialog&>(ficheros).accept();
    });
    mensajes.Espera("Fichero " + instalacion.Ruta("trabajo/" + nombre) + " generado correctamente.");
  };
  auto texto = [&](const std::string& nombre) {
    const std::string t = TextoPdf(instalacion.Ruta("trabajo/" + nombre));
    textos.push_back(t);
    return t;
  };
  guion.Espera("CVisorSepaDlg", [&](QDialog& d) {
    QZ_ESPERA_FICHERO(d, 1);
    // One of two seen: said, and only that one in the report, twice alike.
    for (const char* nombre : {"a.pdf", "b.pdf"}) {
      mensajes.Espera("Se volcarán sólo los ficheros visualizados.");
      guarda(nombre);
      Pulsa(d, "c1050");
      const std::string t = texto(nombre);
      EXPECT_NE(t.find("Fichero 1"), std::string::npos);
      EXPECT_EQ(t.find("Fichero 2"), std::string::npos);
    }
    mensajes.Espera("Error en el registro 1");
    Pulsa(d, "c1");
    QZ_ESPERA_FICHERO(d, 2);
    // Both seen: no notice, each once.
    guarda("c.pdf");
    Pulsa(d, "c1050");
    const std::string t = texto("c.pdf");
    EXPECT_EQ(t.find("Fichero 1"), t.rfind("Fichero 1"));
    EXPECT_NE(t.find("Fichero 2"), std::string::npos);
    EXPECT_EQ(t.find("Fichero 2"), t.rfind("Fichero 2"));
    EXPECT_NE(t.find(qz::texto::Cp1252AUtf8("¡El fichero tiene errores!")), std::string::npos);
    // Cancelling the file dialog writes nothing.
    guion.Espera("SeleccionaFichero", [](QDialog& f) { f.reject(); });
    Pulsa(d, "c1050");
    Pulsa(d, "c2");
  });
  EXPECT_EQ(Ejecuta("VisorTransferenciasSepa", ruta), qz::IDCANCEL);
  ASSERT_EQ(textos.size(), 3u);
  EXPECT_EQ(textos[0], textos[1]);
  EXPECT_FALSE(qz::ficheros::Existe(instalacion.Ruta("trabajo/c.pdf.tmp.txt")));
}

// "Generar PDF" into a directory nobody may write (not even root: /sys):
// the box names the intermediate text that cannot be made and its cause,
// a sentence with one full stop; the log has the same line.
TEST_F(VisoresSepa, PdfIntoADirectoryThatCannotBeWritten) {
  const std::string enlace = instalacion.Instalacion() + "/VuelcaInforme";
  ASSERT_EQ(::symlink((DirectorioProgramas() + "/VuelcaInforme").c_str(), enlace.c_str()), 0);
  const std::string ruta = Fichero("uno.txt", LogicoSepaCorrecto().Escribe());
  const std::string motivo =
      "No se ha podido abrir/crear en modo escritura el fichero /sys/informe.pdf.tmp.txt: Acceso denegado.";
  GuionMensajes mensajes;
  GuionDialogos guion;
  guion.Espera("CVisorSepaDlg", [&](QDialog& d) {
    QZ_ESPERA_FICHERO(d, 1);
    guion.Espera("SeleccionaFichero", [](QDialog& f) {
      dynamic_cast<QFileDialog&>(f).selectFile(QStringLiteral("/sys/informe.pdf"));
      f.accept();
    });
    mensajes.Espera(motivo);
    Pulsa(d, "c1050");
    EXPECT_EQ(mensajes.Textos(), std::vector<std::string>{motivo});
    Pulsa(d, "c2");
  });
  EXPECT_EQ(Ejecuta("VisorTransferenciasSepa", ruta), qz::IDCANCEL);
  EXPECT_EQ(LeeTodo(instalacion.Ruta("trabajo/VuelcaInforme.log")), motivo + "\n");
}

// The wait windows shown while the test runs: caption, text, and whether
// the main window took input meanwhile.
class EsperasVistas : public QObject {
 public:
  struct Vista {
    QString titulo, texto;
    bool principalActiva;
  };
  explicit EsperasVistas(QWidget* principal) : principal_(principal) { qApp->installEventFilter(this); }
  ~EsperasVistas() override { qApp->removeEventFilter(this); }
  std::vector<Vista> vistas;
  bool Visible() const {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QStringLiteral("CWaitDialog") && w->isVisible()) return true;
    return false;
  }

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override {
    if (evento->type() == QEvent::Show && objeto->objectName() == QStringLiteral("CWaitDialog")) {
      auto* espera = static_cast<QWidget*>(objeto);
      vistas.push_back({espera->windowTitle(), espera->findChild<QLabel*>(QStringLiteral("c520"))->text(),
                        principal_->isEnabled()});
      if (vistas.size() == 1) GuardaCaptura(*espera, "VisorAdeudosSepaPres-espera-pdf");
    }
    return QObject::eventFilter(objeto, evento);
  }

 private:
  QWidget* principal_;
};

// "Generar PDF" of a SEPA 19 viewer as a user meets it: the wait window
// while the report is made, then a save dialog that never replaces a file
// without a yes (a No leaves it byte for byte as it was and asks again),
// never writes over the data file on display (by any name it has), and
// says where the PDF went.
TEST_F(VisoresSepa, Sepa19PdfWaitsThenSavesOnlyWhereTheUserSaysYes) {
  const std::string enlace = instalacion.Instalacion() + "/VuelcaInforme";
  ASSERT_EQ(::symlink((DirectorioProgramas() + "/VuelcaInforme").c_str(), enlace.c_str()), 0);
  const std::string ruta = Fichero("remesa.txt", RemesaSepa19Correcta('0').Escribe());
  const std::string datos = LeeTodo(ruta);
  // Other names of the data file: a hard link, and one that would be the
  // intermediate text of "otro.pdf".
  const std::string copia = instalacion.Ruta("trabajo/copia.txt");
  const std::string intermedio = instalacion.Ruta("trabajo/otro.pdf.tmp.txt");
  ASSERT_EQ(::link(ruta.c_str(), copia.c_str()), 0);
  ASSERT_EQ(::link(ruta.c_str(), intermedio.c_str()), 0);
  const std::string informe = instalacion.Ruta("trabajo/informe.pdf");
  EscribeFichero(informe, "el informe de ayer");
  const std::string pdfEsperado = "Generando el contenido del PDF,\nla operación puede tardar.\n\nPor favor, espere...";

  GuionMensajes mensajes;
  GuionDialogos guion;
  std::unique_ptr<EsperasVistas> esperas;
  // The save dialog, chosen `nombre` (empty: cancelled).
  auto dialogo = [&](const std::string& nombre, bool captura = false) {
    guion.Espera("SeleccionaFichero", [&, nombre, captura](QDialog& f) {
      auto& ficheros = dynamic_cast<QFileDialog&>(f);
      // The wait window went before it.
      EXPECT_FALSE(esperas->Visible());
      EXPECT_EQ(ficheros.acceptMode(), QFileDialog::AcceptSave);
      EXPECT_EQ(ficheros.windowTitle(), QStringLiteral("Guardar como"));
      EXPECT_EQ(ficheros.labelText(QFileDialog::Accept), QStringLiteral("Guardar"));
      EXPECT_EQ(ficheros.nameFilters(), (QStringList{QStringLiteral("PDF Files (*.pdf)"), QStringLiteral("All files (*)")}));
      if (captura) GuardaCaptura(f, "VisorAdeudosSepaPres-guardar-pdf");
      if (nombre.empty()) {
        f.reject();
        return;
      }
      ficheros.selectFile(qz::ui::RutaAQString(nombre));
      f.accept();
    });
  };
  guion.Espera("CVisorSepaDlg", [&](QDialog& d) {
    QZ_ESPERA_FICHERO(d, 1);
    esperas = std::make_unique<EsperasVistas>(&d);

    // An existing file: No keeps it and asks again; then cancelled.
    dialogo(informe, true);
    mensajes.Espera("informe.pdf ya existe.\n¿Desea reemplazarlo?", qz::IDNO);
    dialogo("");
    Pulsa(d, "c1050");
    EXPECT_EQ(LeeTodo(informe), "el informe de ayer");

    // The data file by another name, and as the intermediate text.
    dialogo(copia);
    mensajes.Espera("No se puede generar el PDF en " + copia + ": es el fichero de datos que se está visualizando.");
    dialogo(instalacion.Ruta("trabajo/otro.pdf"));
    mensajes.Espera("No se puede generar el PDF en " + instalacion.Ruta("trabajo/otro.pdf") + ": su fichero intermedio " +
                    intermedio + " es el fichero de datos que se está visualizando.");
    dialogo("");
    Pulsa(d, "c1050");

    // Yes replaces it, and the user is told where the PDF is.
    dialogo(informe);
    mensajes.Espera("informe.pdf ya existe.\n¿Desea reemplazarlo?", qz::IDYES);
    mensajes.Espera("Fichero " + informe + " generado correctamente.");
    Pulsa(d, "c1050");
    Pulsa(d, "c2");
  });
  EXPECT_EQ(Ejecuta("VisorAdeudosSepaPres", ruta), qz::IDCANCEL);
  EXPECT_EQ(guion.Pendientes(), 0u);
  EXPECT_EQ(LeeTodo(ruta), datos);
  EXPECT_FALSE(qz::ficheros::Existe(instalacion.Ruta("trabajo/otro.pdf")));
  EXPECT_NE(TextoPdf(informe).find("SEPA 19"), std::string::npos);
  // Each export showed its wait window, over a main window that took no input.
  ASSERT_EQ(esperas->vistas.size(), 3u);
  for (const auto& v : esperas->vistas) {
    EXPECT_EQ(v.titulo, QStringLiteral("VisorAdeudosSepaPres"));
    EXPECT_EQ(v.texto, AQString(pdfEsperado));
    EXPECT_FALSE(v.principalActiva);
  }
}

// A directory given as the data file, as a person at the display meets
// it: one box naming it with the cause, no window, and 8.
TEST_F(VisoresSepa, ADirectoryIsOneBoxNamingIt) {
  const std::string directorio = instalacion.Ruta("trabajo/remesas");
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(directorio));
  for (const char* programa : {"VisorAdeudosSepaPres", "VisorTransferenciasSepa"}) {
    SCOPED_TRACE(programa);
    GuionDialogos guion;  // no window
    GuionMensajes mensajes;
    mensajes.Espera("Es un directorio: \"" + directorio + "\"\n");
    EXPECT_EQ(Programa(programa, directorio), 8);
    EXPECT_EQ(mensajes.Textos(), std::vector<std::string>{"Es un directorio: \"" + directorio + "\"\n"});
  }
}

TEST_F(VisoresSepa, ABrokenFileEndsTheProcessAfterItsMessage) {
  // The second logical file lacks its SEPA transfers total.
  std::vector<std::string> registros = Concatena({LogicoSepaCorrecto().Escribe(), LogicoSepaCorrecto().Escribe()});
  registros.erase(registros.begin() + 19 + 11);
  const std::string roto = Fichero("roto.txt", registros);
  const qz::ui::FinalizadorProceso anterior = qz::ui::InstalaFinalizadorProceso(&RegistraFin);
  g_fin = 0;
  {
    GuionMensajes mensajes;
    // Counted from the logical file's header, which it does not name.
    mensajes.Espera("Error en el registro 12: no se ha encontrado el registro de total del bloque.");
    GuionDialogos guion;
    guion.Espera("CVisorSepaDlg", [&](QDialog& d) {
      QZ_ESPERA_FICHERO(d, 1);
      Pulsa(d, "c1");
      QZ_ESPERA(!d.isVisible());
    });
    EXPECT_EQ(Ejecuta("VisorTransferenciasSepa", roto), qz::IDCANCEL);
  }
  EXPECT_EQ(g_fin, -1);

  // A file of another norm: said, and the dialog ends.
  g_fin = 0;
  const std::string otro = Fichero("otro.txt", {Registro(600, {{0, "0156A12345678000"}})});
  {
    GuionMensajes mensajes;
    mensajes.Espera("no es del tipo \"SEPA 34-14\"");
    GuionDialogos guion;
    guion.Espera("CVisorSepaDlg", [&](QDialog& d) { QZ_ESPERA(!d.isVisible()); });
    EXPECT_EQ(Ejecuta("VisorTransferenciasSepa", otro), qz::IDCANCEL);
  }
  EXPECT_EQ(g_fin, 0);
  qz::ui::InstalaFinalizadorProceso(anterior);
}


// ---------------------------------------------------------------------------
// SEPA 19

struct VisorSepa19 {
  const char* programa;
  char tipo;
  QString titulo;
  QString pdf;
  int fisico;  // the physical-file totals list
  QString detalle;  // the debit detail's caption, for the first debit
  int columnaCuenta;  // of the debtor's account in the debits list
  bool masListas;     // the detail's 1035 and 1044
};

const VisorSepa19 kVisores19[] = {
    {"VisorAdeudosSepaPres", '0', QStringLiteral("SEPA 19 - PRESENTACIONES ----- Fichero: remesa.txt"),
     QStringLiteral("Generar PDF"), 1048, QStringLiteral("Detalle de Adeudo: 1 - CUOTA-2024-001"), 8, true},
    {"VisorAdeudosSepaRech", '1', QStringLiteral("SEPA 19 - RECHAZOS ----- Fichero: remesa.txt"),
     QStringLiteral("Imprimir listado"), 1048,
     QStringLiteral("Detalle de Adeuo: CUOTA-2024-001 - MDT-CUOTA-2024-001"), 7, false},
    {"VisorAdeudosSepaDevo", '2', QStringLiteral("SEPA 19 - DEVOLUCIONES ----- Fichero: remesa.txt"),
     QStringLiteral("Imprimir listado"), 1049,
     QStringLiteral("Detalle de Adeuo: CUOTA-2024-001 - MDT-CUOTA-2024-001"), 7, false},
    {"VisorAdeudosSepaRetr", '3', QStringLiteral("SEPA 19 - RETROCESIONES ----- Fichero: remesa.txt"),
     QStringLiteral("Imprimir listado"), 1048,
     QStringLiteral("Detalle de Adeuo: CUOTA-2024-001 - MDT-CUOTA-2024-001"), 7, false},
};

// A second logical file with a wrong creditor account, a wrong debtor
// account (first debit) and a wrong record count of the file.
RemesaSepa19 RemesaConErrores(char tipo) {
  RemesaSepa19 r = RemesaSepa19Correcta(tipo);
  r.acreedores[0].bloques[0].cuenta = "ES0021000418450200051332";
  r.acreedores[0].bloques[0].adeudos[0].cuenta = "ES0000000000000000000000";
  r.registros = 1;
  return r;
}

TEST_F(VisoresSepa, WhatEachSepa19ViewerShowsOfEachLogicalFile) {
  for (const VisorSepa19& v : kVisores19) {
    SCOPED_TRACE(v.programa);
    const std::string ruta =
        Fichero("remesa.txt", Concatena({RemesaSepa19Correcta(v.tipo).Escribe(), RemesaConErrores(v.tipo).Escribe()}));
    GuionMensajes mensajes;
    GuionDialogos guion;
    guion.Espera("CVisorSepaDlg", [&](QDialog& d) {
      QZ_ESPERA_FICHERO(d, 1);
      CVisorSepaDlg& dlg = Dialogo(d);
      EXPECT_EQ(d.windowTitle(), v.titulo);
      EXPECT_EQ(Texto(d, "c1050"), v.pdf);
      EXPECT_EQ(Texto(d, "c1"), QStringLiteral("Siguiente"));
      EXPECT_EQ(Celda(Tabla(d, v.fisico), 0, 0), QStringLiteral("2"));
      EXPECT_EQ(Celda(Tabla(d, 1038), 0, 1), QStringLiteral("ES12000A12345678"));
      EXPECT_EQ(Celda(Tabla(d, 1019), 0, 1).trimmed(), QStringLiteral("2.382,20"));  // reversals pad it
      EXPECT_TRUE(PrimeraFilaALaVista(Tabla(d, 1038)));
      EXPECT_TRUE(PrimeraFilaALaVista(Tabla(d, 1019)));
      // One page per creditor, titled with its identifier.
      auto* pestanas = d.findChild<QTabWidget*>(QStringLiteral("c1017"));
      ASSERT_EQ(pestanas->count(), 2);
      EXPECT_EQ(pestanas->tabText(1), QStringLiteral("ES34000B87654321"));
      EXPECT_EQ(pestanas->currentIndex(), 0);
      QWidget& pagina = *dlg.Pagina(0);
      EXPECT_EQ(Filas(Tabla(pagina, 1001)), 2);
      EXPECT_EQ(Celda(Tabla(pagina, 1023), 0, 0), QStringLiteral("2.272,21"));
      // The first block's debits at once (presentations: from a worker).
      QZ_ESPERA(Filas(Tabla(pagina, 1036)) == 2);
      EXPECT_EQ(Celda(Tabla(pagina, 1036), 1, v.tipo == '0' ? 7 : 6), QStringLiteral("JUAN GARCÍA RUIZ"));
      EXPECT_FALSE(d.findChild<QLabel*>(QStringLiteral("c1047"))->isVisible());
      GuardaCaptura(d, std::string(v.programa) + "-fichero1");

      // Another block: its debits only, also when it is chosen while the
      // first one's are still being listed.
      Tabla(pagina, 1001)->selectRow(0);
      Tabla(pagina, 1001)->selectRow(1);
      QZ_ESPERA(!dlg.Leyendo() && Filas(Tabla(pagina, 1036)) == 1);
      EXPECT_EQ(Celda(Tabla(pagina, 1036), 0, v.tipo == '0' ? 1 : 0), QStringLiteral("MATRICULA-001"));
      // The second creditor's page lists its first block's debits.
      pestanas->setCurrentIndex(1);
      QZ_ESPERA(Filas(Tabla(*dlg.Pagina(1), 1036)) == 1);

      // The debit detail.
      pestanas->setCurrentIndex(0);
      Tabla(pagina, 1001)->selectRow(0);
      QZ_ESPERA(Filas(Tabla(pagina, 1036)) == 2);
      guion.Espera("CDlgAdeud", [&](QDialog& a) {
        EXPECT_EQ(a.windowTitle().trimmed(), v.detalle);
        EXPECT_EQ(Celda(Formulario(a, 1034), 0, 2), QStringLiteral("1.234,56"));
        EXPECT_EQ(Formulario(a, 1035) != nullptr, v.masListas);
        if (v.masListas) {
          EXPECT_EQ(Celda(Formulario(a, 1035), 0, 0), QStringLiteral("ACREEDOR FINAL SL"));
          EXPECT_EQ(Celda(Formulario(a, 1044), 0, 0), QStringLiteral("MANDATO-ANTERIOR"));
        }
        EXPECT_FALSE(a.findChild<QLabel*>(QStringLiteral("c1047"))->isVisible());
        // No button: Esc, Enter and the close box close it.
        EXPECT_TRUE(a.findChildren<QPushButton*>().isEmpty());
        GuardaCaptura(a, std::string(v.programa) + "-CDlgAdeud");
        QTest::keyClick(&a, Qt::Key_Escape);
      });
      DobleClic(Tabla(pagina, 1036), 0);

      // Not every logical file seen: said before the PDF.
      mensajes.Espera("Se imprimirán únicamente los ficheros lógicos que se han visualizado.");
      mensajes.Espera("No se ha encontrado \"VuelcaInforme.jar\".");  // this installation has no converter
      Pulsa(d, "c1050");

      // Logical file 2: its errors, in red.
      mensajes.Espera("Error en el registro");
      Pulsa(d, "c1");
      QZ_ESPERA_FICHERO(d, 2);
      EXPECT_EQ(Texto(d, "c1"), QStringLiteral("Firmar"));
      EXPECT_EQ(Rojas(Tabla(d, 1019)), (Celdas{{0, 3}}));
      EXPECT_EQ(Rojas(Tabla(pagina, 1001)), (Celdas{{0, 4}}));
      QZ_ESPERA(Filas(Tabla(pagina, 1036)) == 2);
      EXPECT_EQ(Rojas(Tabla(pagina, 1036)), (Celdas{{0, v.columnaCuenta}}));
      EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("c1047"))->isVisible());
      GuardaCaptura(d, std::string(v.programa) + "-fichero2");
      guion.Espera("CDlgAdeud", [&](QDialog& a) {
        EXPECT_EQ(Rojas(Formulario(a, 1034)), (Celdas{{0, 10}}));
        EXPECT_TRUE(a.findChild<QLabel*>(QStringLiteral("c1047"))->isVisible());
        GuardaCaptura(a, std::string(v.programa) + "-CDlgAdeud-error");
        a.close();
      });
      DobleClic(Tabla(pagina, 1036), 0);
      // Enter, where the focus is, closes it too.
      guion.Espera("CDlgAdeud", [&](QDialog& a) {
        QZ_ESPERA(a.isActiveWindow());
        QWidget* foco = QApplication::focusWidget();
        QTest::keyClick(foco != nullptr && a.isAncestorOf(foco) ? foco : &a, Qt::Key_Return);
        EXPECT_FALSE(a.isVisible());
      });
      DobleClic(Tabla(pagina, 1036), 1);
      Pulsa(d, "c1");
    });
    EXPECT_EQ(Programa(v.programa, ruta), 0);
  }
}

// Only the captions of the dialog's four group boxes are coloured (SEPA 19:
// dark blue on grey; SEPA 34-14: pure blue, bold): the lists, tabs and
// buttons inside them keep black text on their usual background in the
// dialog's own font.
TEST_F(VisoresSepa, OnlyTheGroupCaptionsAreColouredTheCellsAreBlack) {
  struct Caso {
    const char* programa;
    std::vector<std::string> registros;
    QColor texto, fondo;  // of the captions (fondo invalid: none)
    bool negrita;
  } casos[] = {
      {"VisorAdeudosSepaPres", RemesaSepa19Correcta('0').Escribe(), QColor(qz::ui::kAzulMarco),
       QColor(qz::ui::kGrisMarco), false},
      {"VisorTransferenciasSepaNominas", LogicoSepaCorrecto().Escribe(), QColor(qz::ui::kAzul), QColor(), true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.programa);
    const std::string ruta = Fichero("colores.txt", c.registros);
    GuionDialogos guion;
    guion.Espera("CVisorSepaDlg", [&](QDialog& d) {
      QZ_ESPERA_FICHERO(d, 1);
      CVisorSepaDlg& dlg = Dialogo(d);
      QZ_ESPERA(Filas(Tabla(*dlg.Pagina(0), c.negrita ? 1001 : 1036)) > 0);
      const auto marcos = d.findChildren<qz::visores::MarcoColor*>(QString(), Qt::FindDirectChildrenOnly);
      ASSERT_EQ(marcos.size(), 4);
      for (qz::visores::MarcoColor* m : marcos) {
        SCOPED_TRACE(m->title().toStdString());
        EXPECT_EQ(m->ColorTitulo(), c.texto);
        EXPECT_EQ(m->FondoTitulo(), c.fondo);
        EXPECT_EQ(m->TituloNegrita(), c.negrita);
        // The box's own palette and font are the platform's: nothing to hand on.
        EXPECT_EQ(m->palette().color(QPalette::Active, QPalette::WindowText),
                  QApplication::palette(m).color(QPalette::Active, QPalette::WindowText));
        EXPECT_FALSE(m->font().bold());
        // The caption as drawn: its colour in its text (the edges of the
        // letters blend it), the grey behind it.
        const QImage imagen = m->grab().toImage();
        const QRect titulo = m->RectanguloTitulo();
        const auto cerca = [](const QColor& a, const QColor& b) {
          return std::abs(a.red() - b.red()) <= 32 && std::abs(a.green() - b.green()) <= 32 &&
                 std::abs(a.blue() - b.blue()) <= 32;
        };
        int deTexto = 0, deFondo = 0;
        for (int y = titulo.top(); y <= titulo.bottom(); ++y) {
          for (int x = titulo.left(); x <= titulo.right(); ++x) {
            const QColor px = imagen.pixelColor(x, y);
            deTexto += cerca(px, c.texto);
            deFondo += px == QColor(qz::ui::kGrisMarco);
          }
        }
        EXPECT_GT(deTexto, 0);
        EXPECT_EQ(deFondo > 0, c.fondo.isValid());
      }
      // Every list, of the dialog and of its pages: black on white, plain.
      const QColor negro(Qt::black);
      for (TablaMarcada* t : d.findChildren<TablaMarcada*>()) {
        SCOPED_TRACE(t->objectName().toStdString());
        EXPECT_EQ(t->palette().color(QPalette::Active, QPalette::Text), negro);
        EXPECT_EQ(t->palette().color(QPalette::Active, QPalette::Base),
                  QApplication::palette(t).color(QPalette::Active, QPalette::Base));
        EXPECT_FALSE(t->font().bold());
        for (int f = 0; f < Filas(t); ++f) {
          for (int k = 0; k < t->model()->columnCount(); ++k) {
            const QVariant color = t->model()->index(f, k).data(Qt::ForegroundRole);
            EXPECT_TRUE(!color.isValid() || color.value<QColor>() == negro) << f << "," << k;
          }
        }
        // An empty stretch of the list is drawn in its background.
        const QImage vista = t->viewport()->grab().toImage();
        EXPECT_EQ(vista.pixelColor(vista.width() - 2, vista.height() - 2), t->palette().color(QPalette::Base));
      }
      auto* pestanas = d.findChild<QTabWidget*>(QStringLiteral("c1017"));
      EXPECT_FALSE(pestanas->tabBar()->font().bold());
      EXPECT_EQ(pestanas->tabBar()->palette().color(QPalette::Active, QPalette::WindowText),
                QApplication::palette(pestanas->tabBar()).color(QPalette::Active, QPalette::WindowText));
      for (QPushButton* b : d.findChildren<QPushButton*>()) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_FALSE(b->font().bold());
        EXPECT_EQ(b->palette().color(QPalette::Active, QPalette::ButtonText),
                  QApplication::palette(b).color(QPalette::Active, QPalette::ButtonText));
      }
      GuardaCaptura(d, std::string(c.programa) + "-lista-colores");
      Pulsa(d, "c2");
    });
    EXPECT_EQ(Programa(c.programa, ruta), 1);
  }
}

// "Generar PDF" before every logical file has been seen, the boxes as a
// user meets them: SEPA 19's notice is a plain box, with no icon; SEPA
// 34-14's an information box.
TEST_F(VisoresSepa, TheNoticeOfTheLogicalFilesSeenIsAPlainBoxInSepa19) {
  qz::ui::SumideroCuadros cuadros;
  qz::SumideroMensajes* anterior = qz::InstalaSumideroMensajes(&cuadros);
  struct Caso {
    const char* programa;
    std::vector<std::string> registros;
    const char* aviso;
    QMessageBox::Icon icono;
  } casos[] = {
      {"VisorAdeudosSepaPres",
       Concatena({RemesaSepa19Correcta('0').Escribe(), RemesaSepa19Correcta('0').Escribe()}),
       "Se imprimirán únicamente los ficheros lógicos que se han visualizado.", QMessageBox::NoIcon},
      {"VisorTransferenciasSepa", Concatena({LogicoSepaCorrecto().Escribe(), LogicoSepaCorrecto().Escribe()}),
       "Se volcarán sólo los ficheros visualizados.", QMessageBox::Information},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.programa);
    const std::string ruta = Fichero("dos.txt", c.registros);
    GuionDialogos guion;
    guion.Espera("CVisorSepaDlg", [&](QDialog& d) {
      QZ_ESPERA_FICHERO(d, 1);
      guion.Espera("QMessageBox", [&](QDialog& q) {
        auto& caja = dynamic_cast<QMessageBox&>(q);
        EXPECT_EQ(caja.text(), AQString(c.aviso));
        EXPECT_EQ(caja.icon(), c.icono);
        GuardaCaptura(caja, std::string(c.programa) + "-aviso-pdf");
        caja.button(QMessageBox::Ok)->click();
      });
      // This installation has no converter: said in a box of its own.
      guion.Espera("QMessageBox", [](QDialog& q) {
        auto& caja = dynamic_cast<QMessageBox&>(q);
        EXPECT_TRUE(caja.text().contains(QStringLiteral("VuelcaInforme")));
        caja.button(QMessageBox::Ok)->click();
      });
      Pulsa(d, "c1050");
      EXPECT_EQ(guion.Pendientes(), 0u);
      Pulsa(d, "c2");
    });
    EXPECT_EQ(Programa(c.programa, ruta), 1);
  }
  qz::InstalaSumideroMensajes(anterior);
}

// VisorAdeudosSepaPres on a file that changes on disk after it was read,
// as one who may write it changes it while the user looks: what the viewer
// makes from it afterwards ("Generar PDF", a debit's detail, another
// block's debits) is never the new text under the old totals, nor a blank
// without a word: the user is told the file changed, nothing is made, and
// the viewer ends with -1 (never with a signature).
TEST_F(VisoresSepa, Sepa19ReportDetailAndDebitsOfAFileChangedOnDiskAreRefused) {
  const std::string enlace = instalacion.Instalacion() + "/VuelcaInforme";
  ASSERT_EQ(::symlink((DirectorioProgramas() + "/VuelcaInforme").c_str(), enlace.c_str()), 0);
  const qz::ui::FinalizadorProceso anterior = qz::ui::InstalaFinalizadorProceso(&RegistraFin);
  // A debit's "003" record, by its reference (at offset 10).
  auto adeudo = [](const std::string& datos, const char* referencia) {
    return static_cast<off_t>(datos.find(referencia) - 10);
  };
  enum class Accion { Pdf, Detalle, OtroBloque };
  struct Caso {
    const char* nombre;
    std::function<bool(const std::string& ruta, const std::string& datos)> cambia;
    Accion accion;
  } casos[] = {
      {"amount, then the PDF",
       [&](const std::string& r, const std::string& d) {
         return EscribeEnSitio(r, adeudo(d, "CUOTA-2024-001") + 88, "99999999999");
       },
       Accion::Pdf},
      {"name, then the detail",
       [&](const std::string& r, const std::string& d) {
         return EscribeEnSitio(r, adeudo(d, "CUOTA-2024-001") + 118, "OTRA PERSONA");
       },
       Accion::Detalle},
      {"cut, then the detail",
       [&](const std::string& r, const std::string& d) { return CortaEnSitio(r, adeudo(d, "CUOTA-2024-001")); },
       Accion::Detalle},
      {"the other block's amount, then that block",
       [&](const std::string& r, const std::string& d) {
         return EscribeEnSitio(r, adeudo(d, "MATRICULA-001") + 88, "99999999999");
       },
       Accion::OtroBloque},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const std::string ruta = Fichero("remesa.txt", RemesaSepa19Correcta('0').Escribe());
    const std::string datos = LeeTodo(ruta);
    g_fin = 0;
    GuionMensajes mensajes;
    const std::string aviso = "Atención, el fichero \"" + ruta +
                              "\" ha sido modificado o eliminado desde que se leyó.\nVuelva a abrirlo para revisarlo "
                              "de nuevo.";
    GuionDialogos guion;  // no save dialog, no detail
    guion.Espera("CVisorSepaDlg", [&](QDialog& d) {
      QZ_ESPERA_FICHERO(d, 1);
      CVisorSepaDlg& dlg = Dialogo(d);
      QWidget& pagina = *dlg.Pagina(0);
      QZ_ESPERA(Filas(Tabla(pagina, 1036)) == 2);
      const QString importe = Celda(Tabla(pagina, 1036), 0, 4);
      ASSERT_TRUE(c.cambia(ruta, datos));
      mensajes.Espera(aviso);
      switch (c.accion) {
        case Accion::Pdf: Pulsa(d, "c1050"); break;
        case Accion::Detalle: DobleClic(Tabla(pagina, 1036), 0); break;
        case Accion::OtroBloque: Tabla(pagina, 1001)->selectRow(1); break;
      }
      QZ_ESPERA(!d.isVisible());
      // What was shown stays what was read.
      EXPECT_EQ(importe, QStringLiteral("1.234,56"));
    });
    EXPECT_EQ(Programa("VisorAdeudosSepaPres", ruta), 1);
    EXPECT_EQ(g_fin, -1);
    EXPECT_EQ(mensajes.Textos(), std::vector<std::string>{aviso});
    for (const auto& m : mensajes.Recibidos()) EXPECT_EQ(m.tipo, qz::TipoMensaje::Stop);
    // Nothing was made beside it.
    std::vector<std::string> nombres;
    for (const auto& e : qz::ficheros::BuscaFicheros(qz::ficheros::DirectorioDeRuta(ruta), "*"))
      nombres.push_back(e.nombre);
    EXPECT_EQ(nombres, std::vector<std::string>{"remesa.txt"});
  }
  qz::ui::InstalaFinalizadorProceso(anterior);
}

TEST_F(VisoresSepa, EachLogicalFileHasAPagePerCreditorOfItsOwn) {
  // Two creditors, then three, then one.
  auto remesa = [](char tipo, int acreedores) {
    RemesaSepa19 r = RemesaSepa19Correcta(tipo);
    r.acreedores.push_back(Acreedor19("ES56000C11112222", "ESCUELA DE MUSICA SL",
                                      {Bloque19("20240325", {Adeudo19(7000, "PIANO-001", "LUIS MARTIN"),
                                                             Adeudo19(7000, "PIANO-002", "EVA MARTIN"),
                                                             Adeudo19(3500, "SOLFEO-001", "EVA MARTIN")})}));
    r.acreedores.resize(static_cast<std::size_t>(acreedores));
    return r;
  };
  for (const char* programa : {"VisorAdeudosSepaPres", "VisorAdeudosSepaDevo"}) {
    SCOPED_TRACE(programa);
    const char tipo = std::string_view(programa).ends_with("Pres") ? '0' : '2';
    const std::string ruta = Fichero(
        "tres.txt", Concatena({remesa(tipo, 2).Escribe(), remesa(tipo, 3).Escribe(), remesa(tipo, 1).Escribe()}));
    GuionDialogos guion;
    guion.Espera("CVisorSepaDlg", [&](QDialog& d) {
      QZ_ESPERA_FICHERO(d, 1);
      CVisorSepaDlg& dlg = Dialogo(d);
      auto* pestanas = d.findChild<QTabWidget*>(QStringLiteral("c1017"));
      EXPECT_EQ(pestanas->count(), 2);
      // The second creditor's page is the one on display when the next
      // logical file comes.
      pestanas->setCurrentIndex(1);
      QZ_ESPERA(Filas(Tabla(*dlg.Pagina(1), 1036)) == 1);

      Pulsa(d, "c1");
      QZ_ESPERA_FICHERO(d, 2);
      ASSERT_EQ(pestanas->count(), 3);
      ASSERT_EQ(dlg.Paginas(), 3);
      EXPECT_EQ(pestanas->tabText(2), QStringLiteral("ES56000C11112222"));
      EXPECT_EQ(pestanas->currentIndex(), 0);
      QZ_ESPERA(Filas(Tabla(*dlg.Pagina(0), 1036)) == 2);
      // The page made for this logical file works as the others.
      pestanas->setCurrentIndex(2);
      QWidget& nueva = *dlg.Pagina(2);
      EXPECT_EQ(Filas(Tabla(nueva, 1001)), 1);
      EXPECT_EQ(Celda(Tabla(nueva, 1023), 0, 0), QStringLiteral("175,00"));
      QZ_ESPERA(Filas(Tabla(nueva, 1036)) == 3);
      EXPECT_EQ(Celda(Tabla(nueva, 1036), 2, tipo == '0' ? 1 : 0), QStringLiteral("SOLFEO-001"));
      GuardaCaptura(d, std::string(programa) + "-tres-acreedores");

      // From the third page to a logical file of one creditor.
      Pulsa(d, "c1");
      QZ_ESPERA_FICHERO(d, 3);
      EXPECT_EQ(pestanas->count(), 1);
      EXPECT_EQ(dlg.Paginas(), 1);
      EXPECT_EQ(pestanas->currentIndex(), 0);
      EXPECT_EQ(pestanas->tabText(0), QStringLiteral("ES12000A12345678"));
      QZ_ESPERA(Filas(Tabla(*dlg.Pagina(0), 1036)) == 2);
      EXPECT_EQ(Texto(d, "c1"), QStringLiteral("Firmar"));
      Pulsa(d, "c1");
    });
    EXPECT_EQ(Ejecuta(programa, ruta), qz::IDOK);
  }
}

// The save dialog of "Generar PDF" over a folder and a PDF of 15 December
// 2024, as a user reads it once it has listed them: a picture of it, and
// the number of failures.
int MiraDialogoGuardar(const std::string& captura) {
  InstalacionTemporal instalacion;
  const std::string enlace = instalacion.Instalacion() + "/VuelcaInforme";
  EXPECT_EQ(::symlink((DirectorioProgramas() + "/VuelcaInforme").c_str(), enlace.c_str()), 0);
  const std::string ruta = instalacion.Ruta("trabajo/remesa.txt");
  EscribeFichero(ruta, qz::prueba::Fichero(RemesaSepa19Correcta('0').Escribe(), Forma::TextoCrLf));
  const std::string carpeta = instalacion.Ruta("trabajo/anteriores");
  const std::string pdf = instalacion.Ruta("trabajo/informe.pdf");
  EXPECT_TRUE(qz::ficheros::CreaDirectorios(carpeta));
  EscribeFichero(pdf, std::string(1536, 'x'));
  const QDateTime diciembre(QDate(2024, 12, 15), QTime(10, 30));
  const struct timespec veces[2] = {{diciembre.toSecsSinceEpoch(), 0}, {diciembre.toSecsSinceEpoch(), 0}};
  for (const std::string& r : {carpeta, pdf}) EXPECT_EQ(::utimensat(AT_FDCWD, r.c_str(), veces, 0), 0);

  GuionDialogos guion;
  guion.Espera("CVisorSepaDlg", [&](QDialog& d) {
    QZ_ESPERA_FICHERO(d, 1);
    guion.Espera("SeleccionaFichero", [&](QDialog& f) {
      auto* vista = f.findChild<QTreeView*>(QStringLiteral("treeView"));
      auto* lugares = f.findChild<QListView*>(QStringLiteral("sidebar"));
      ASSERT_NE(vista, nullptr);
      ASSERT_NE(lugares, nullptr);
      // The row named `nombre`, column `c`, as shown.
      auto celda = [&](const char* nombre, int c) {
        const QAbstractItemModel& m = *vista->model();
        for (int r = 0; r < m.rowCount(vista->rootIndex()); ++r)
          if (m.index(r, 0, vista->rootIndex()).data().toString() == QLatin1String(nombre))
            return m.index(r, c, vista->rootIndex()).data().toString();
        return QString();
      };
      // Qt lists the folder on a worker of its own; titles and cells whole,
      // every column in sight without scrolling, the places on the left
      // whole.
      auto listado = [&] { return !celda("informe.pdf", 3).isEmpty() && !celda("anteriores", 3).isEmpty(); };
      static_cast<void>(QTest::qWaitFor(
          [&] { return listado() && CortadosDialogoFicheros(dynamic_cast<QFileDialog&>(f)).empty(); }, 10000));
      EXPECT_TRUE(listado());
      const std::vector<std::string> cortados = CortadosDialogoFicheros(dynamic_cast<QFileDialog&>(f));
      EXPECT_EQ(cortados, std::vector<std::string>{});
      EXPECT_EQ(celda("anteriores", 2), QStringLiteral("Carpeta"));
      EXPECT_EQ(celda("informe.pdf", 2), QStringLiteral("documento PDF"));
      EXPECT_EQ(celda("informe.pdf", 1), QStringLiteral("1,50 KiB"));
      for (const char* nombre : {"anteriores", "informe.pdf"}) {
        const QString fecha = celda(nombre, 3);
        EXPECT_TRUE(fecha.contains(QStringLiteral(" dic")) && fecha.contains(QStringLiteral("2024")))
            << nombre << " " << fecha.toStdString();
      }
      EXPECT_EQ(vista->model()->headerData(3, Qt::Horizontal).toString(), AQString("Última modificación"));
      GuardaCaptura(f, captura);
      // What was seen, on stderr, where a death test's child is heard.
      if (::testing::Test::HasFailure()) {
        std::string visto = "tipo \"" + celda("informe.pdf", 2).toStdString() + "\", fecha \"" +
                            celda("informe.pdf", 3).toStdString() + "\"";
        for (const std::string& c : cortados) visto += "; " + c;
        std::fprintf(stderr, "%s\n", visto.c_str());
      }
      f.reject();
    });
    Pulsa(d, "c1050");
    Pulsa(d, "c2");
  });
  auto dialogo = qz::visores::CreaDialogo(Visor("VisorAdeudosSepaPres"));
  dialogo->ruta = ruta;
  EXPECT_EQ(dialogo->Ejecuta(), qz::IDCANCEL);
  return ::testing::Test::HasFailure() ? 1 : 0;
}

// The save dialog reads Spanish whatever the user's locale: here the tests'
// Spanish one, and the C one a terminal without LANG gives (as the demo's
// had: "Dec", "Folder", "PDF document"), in a process of its own. Nothing
// in it is cut at its first size.
TEST(DialogoGuardarPdf, ReadsSpanishWithNothingCut) {
  EXPECT_EQ(MiraDialogoGuardar("VisorAdeudosSepaPres-guardar-pdf-es"), 0);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* antes = std::getenv("LC_ALL");
  const std::string anterior = antes != nullptr ? antes : "";
  ::setenv("LC_ALL", "C", 1);
  EXPECT_EXIT(std::exit(MiraDialogoGuardar("VisorAdeudosSepaPres-guardar-pdf-c")), ::testing::ExitedWithCode(0), "");
  if (antes != nullptr)
    ::setenv("LC_ALL", anterior.c_str(), 1);
  else
    ::unsetenv("LC_ALL");
}

// A presentations reader whose first read stays in its read until stopped.
class PresentacionesDetenibles : public CRegistrosVisorAdeudosSepaPres {
 public:
  std::atomic<bool> dentro{false};

 protected:
  void LeeRegistros(qz::lectores::CursorRegistros& /*c*/) override {
    dentro = true;
    // Only a stop ends it.
    for (;;) {
      qz::visores::TrabajoLector::PuntoDeParada();
      std::this_thread::yield();
    }
  }
};

TEST_F(VisoresSepa, TheWaitWindowOfTheFirstReadGivesUpOnTheFile) {
  const std::string ruta = Fichero("remesa.txt", RemesaSepa19Correcta('0').Escribe());
  auto propio = std::make_unique<PresentacionesDetenibles>();
  PresentacionesDetenibles* lector = propio.get();
  auto dialogo = qz::visores::CreaDialogo(Visor("VisorAdeudosSepaPres"), std::move(propio));
  dialogo->ruta = ruta;
  const qz::ui::FinalizadorProceso anterior = qz::ui::InstalaFinalizadorProceso(&RegistraFin);
  g_fin = 0;
  GuionDialogos guion;
  guion.Espera("CVisorSepaDlg", [&](QDialog& d) {
    QZ_ESPERA(lector->dentro.load());
    qz::ui::CWaitDialog* espera = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QStringLiteral("CWaitDialog") && w->isVisible()) espera = static_cast<qz::ui::CWaitDialog*>(w);
    ASSERT_NE(espera, nullptr);
    EXPECT_EQ(espera->windowTitle(), QStringLiteral("VisorAdeudosSepaPres"));
    // While it is up the main window takes no input.
    EXPECT_FALSE(d.isEnabled());
    GuardaCaptura(*espera, "VisorAdeudosSepaPres-espera");
    // The main window runs modally; Esc as the window system delivers it
    // (through the modal blocking) still reaches the wait window.
    QTest::keyClick(espera->windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(g_fin, 1) << "Esc did not reach the wait window";
    if (d.isVisible()) QTest::keyClick(espera, Qt::Key_Escape);  // the test ends either way
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(espera->isVisible());
  });
  EXPECT_EQ(dialogo->Ejecuta(), qz::IDCANCEL);
  EXPECT_EQ(g_fin, 1);
  qz::ui::InstalaFinalizadorProceso(anterior);
}

// A presentations reader whose report, once asked for, goes on line after
// line until its work is stopped (or, on a GUI thread that cannot stop it,
// for some seconds).
class InformeDetenible : public CRegistrosVisorAdeudosSepaPres {
 public:
  mutable std::atomic<bool> dentro{false};

 protected:
  void EscribeCuerpo(int /*i*/, const std::string& /*cuerpo*/,
                     const qz::lectores::EscritorInforme& escribe) const override {
    dentro = true;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < limite) {
      escribe("   un adeudo más\n");
      std::this_thread::yield();
    }
  }
};

// "Generar PDF" of a SEPA 19 viewer on a file whose report takes a while:
// Esc, or the close box, of the wait window while the report is made gives
// up on the file as the first read's does: the viewer ends with 1, no save
// dialog comes, and nothing is written beside the data file (no PDF, no
// intermediate text).
TEST_F(VisoresSepa, TheWaitWindowOfTheExportGivesUpOnTheFile) {
  const std::string enlace = instalacion.Instalacion() + "/VuelcaInforme";
  ASSERT_EQ(::symlink((DirectorioProgramas() + "/VuelcaInforme").c_str(), enlace.c_str()), 0);
  const std::string ruta = Fichero("remesa.txt", RemesaSepa19Correcta('0').Escribe());
  const std::string directorio = qz::ficheros::DirectorioDeRuta(ruta);
  const qz::ui::FinalizadorProceso anterior = qz::ui::InstalaFinalizadorProceso(&RegistraFin);
  for (const bool conEsc : {true, false}) {
    SCOPED_TRACE(conEsc ? "Esc" : "close box");
    auto propio = std::make_unique<InformeDetenible>();
    InformeDetenible* lector = propio.get();
    auto dialogo = qz::visores::CreaDialogo(Visor("VisorAdeudosSepaPres"), std::move(propio));
    dialogo->ruta = ruta;
    g_fin = 0;
    GuionDialogos guion;  // no save dialog
    guion.Espera("CVisorSepaDlg", [&](QDialog& d) {
      QZ_ESPERA_FICHERO(d, 1);
      // The user gives up as soon as the report is being made.
      bool cancelado = false;
      QTimer reloj;
      QObject::connect(&reloj, &QTimer::timeout, [&] {
        if (!lector->dentro.load() || cancelado) return;
        QWidget* espera = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->objectName() == QStringLiteral("CWaitDialog") && w->isVisible()) espera = w;
        if (espera == nullptr) return;
        cancelado = true;
        EXPECT_FALSE(d.isEnabled());
        if (conEsc)
          QTest::keyClick(espera->windowHandle(), Qt::Key_Escape);
        else
          espera->windowHandle()->close();
      });
      reloj.start(5);
      Pulsa(d, "c1050");
      reloj.stop();
      EXPECT_TRUE(cancelado);
      EXPECT_EQ(g_fin, 1) << "the wait window did not give up on the file";
      EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(dialogo->Ejecuta(), qz::IDCANCEL);
    EXPECT_EQ(g_fin, 1);
    std::vector<std::string> nombres;
    for (const auto& e : qz::ficheros::BuscaFicheros(directorio, "*")) nombres.push_back(e.nombre);
    EXPECT_EQ(nombres, std::vector<std::string>{"remesa.txt"});
  }
  qz::ui::InstalaFinalizadorProceso(anterior);
}

}  // namespace
