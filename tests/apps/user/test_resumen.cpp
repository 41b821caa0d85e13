// The application summary and the joint-rules check, opened as the main
// view's summary command opens them.
#include <QComboBox>
#include <QLineEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "apps/user/DlgReglasMancomunadas.h"
#include "apps/user/DlgResumen.h"
#include "tests/apps/user/usuario_prueba.h"
#include "ui/common/Dialogos.h"
#include "ui/common/DlgTrabajando.h"
#include "ui/common/InfoHabilitacion.h"
#include "ui/common/Texto.h"

namespace qz::prueba {
namespace {

using qz::user::CDlgReglasMancomunadas;
using qz::user::CDlgResumen;
using Filas_ = std::vector<std::vector<std::string>>;

// Opens the summary of `aplicacion` for `usuario`; `paso` looks at it and
// the dialog is closed after it.
void Resumen(const std::string& aplicacion, const std::string& usuario, const std::function<void(CDlgResumen&)>& paso) {
  GuionDialogos guion;
  CDlgResumen d;
  d.m_sAplicacion = aplicacion;
  d.m_sUsuario = usuario;
  guion.Espera("CDlgResumen", [&](QDialog&) {
    paso(d);
    if (d.isVisible()) d.reject();
  });
  qz::ui::EjecutaModal(d);
}

// Opens the joint-rules check as the summary's "Ver Info Mancomunado" does.
void Reglas(const std::string& aplicacion, const std::string& proposito, const std::string& usuario,
            const std::function<void(CDlgReglasMancomunadas&)>& paso) {
  GuionDialogos guion;
  CDlgReglasMancomunadas d;
  d.m_sAplicacion = aplicacion;
  d.m_sProposito = proposito;
  d.m_sUsuario = usuario;
  guion.Espera("CDlgReglasMancomunadas", [&](QDialog&) {
    paso(d);
    if (d.isVisible()) d.accept();
  });
  qz::ui::EjecutaModal(d);
}

TEST(CeldaImporte, ComoLaListaDeFicheros) {
  const std::pair<double, const char*> casos[] = {
      {1234567.5, "1.234.567,50"}, {0, "0,00"}, {999.999, "1.000,00"}, {-100, "-"}, {-1, "?"}, {-7, ""},
  };
  for (const auto& [importe, texto] : casos) EXPECT_EQ(qz::user::CeldaImporte(importe), texto) << importe;
}

TEST(TotalReglas, SinDecimales) {
  EXPECT_EQ(qz::user::TextoImporteTotal(1234567.89, "F"), "Importe total: 1.234.567 €");
  EXPECT_EQ(qz::user::TextoImporteTotal(-100, "F"), "Importe total (€): ");
  EXPECT_EQ(qz::user::TextoImporteTotal(-1, "F"), "No se ha podido obtener la cantidad total del fichero \"F\".");
}

// Users and groups: a group that allows one signature and has two shows it
// exceeded; the files are listed with their state, amount and signers. The
// file is then "Firma inválida", and so is every signer's cell: no user's
// own state ("Puede firmar", "Fichero firmado correctamente") is shown for
// it.
TEST(Resumen, GruposYUsuarios) {
  InstalacionFlujo f;
  ReglasPrueba r(f);
  AplicacionReglas a = r.Aplicacion("PAGOS");
  a.Grupo("DIRECCION", 0, 1, 0, 1).Relacion("ANA", "DIRECCION").Relacion("LUIS", "DIRECCION").Relacion("MARTA");
  a.Remesa("P1.TXT", 5000);
  a.Firma("P1.TXT", {"ANA", "LUIS"});
  Resumen("PAGOS", "ANA", [&](CDlgResumen& d) {
    auto* lista = Lista(d, "c1034");
    const Filas_ filas = Filas(*lista);
    ASSERT_EQ(filas.size(), 5u);
    EXPECT_EQ(filas[0][0], "FICHERO");
    EXPECT_EQ(filas[0][1], "P1.TXT");
    EXPECT_EQ(filas[0][3], "50,00");
    EXPECT_EQ(filas[0][4], "ANA, LUIS");
    EXPECT_EQ(filas[0][2], "Firma inválida");
    EXPECT_EQ(filas[1][0], "  USUARIO GRUPO");
    EXPECT_EQ(filas[2][1], "LUIS");
    for (const std::size_t i : {1u, 2u, 4u}) EXPECT_EQ(filas[i][2], "Firma inválida") << filas[i][1];
    GuardaCaptura(d, "UserQZ-resumen-firma-invalida");
    EXPECT_EQ(filas[3], (std::vector<std::string>{" GRUPO", "DIRECCION * Obligatorias (0) * Permitidas (1)",
                                                  "Superado nº firmas permitidas", "", ""}));
    EXPECT_EQ(filas[4][0], " USUARIO");
    EXPECT_EQ(filas[4][1], "MARTA");
    EXPECT_EQ(d.m_sProposito, "Firmar");
    EXPECT_TRUE(d.findChild<QPushButton*>(QStringLiteral("c1041"))->isVisible());
  });
}

// Joint conditions: a maximum of 1000 is not met by 1000.50; a maximum of 0
// is met by enough signers whatever the amount.
// While the summary reads the state and each file, its wait window says
// what it is doing, one bar step per file, and the program keeps handling
// its events (the dialog is drawn, timers run).
TEST(Resumen, LaVentanaDeEsperaCuentaLosFicheros) {
  InstalacionFlujo f;
  ReglasPrueba r(f);
  AplicacionReglas a = r.Aplicacion("PAGOS");
  a.Relacion("ANA").Relacion("LUIS");
  for (const char* fichero : {"P1.TXT", "P2.TXT", "P3.TXT"}) a.Remesa(fichero, 5000);
  struct Visto {
    std::string texto;
    int posicion, rango;
    bool visible;
    int eventos;
  };
  std::vector<Visto> vistos;
  int eventos = 0;
  QTimer reloj;
  QObject::connect(&reloj, &QTimer::timeout, [&] { ++eventos; });
  reloj.start(0);
  qz::ui::PonObservadorTrabajando([&](qz::ui::CDlgTrabajando& v) {
    vistos.push_back({v.Texto(), v.Posicion(), v.Rango(), v.isVisible(), eventos});
    if (v.Texto().find("2 de 3") != std::string::npos) GuardaCaptura(v, "UserQZ-resumen-espera");
  });
  Resumen("PAGOS", "ANA", [&](CDlgResumen& d) {
    EXPECT_EQ(Filas(*Lista(d, "c1034")).size(), 9u);
    // Gone once the summary is filled.
    for (QWidget* w : QApplication::topLevelWidgets())
      EXPECT_FALSE(qobject_cast<qz::ui::CDlgTrabajando*>(w) != nullptr && w->isVisible());
  });
  qz::ui::PonObservadorTrabajando({});
  const std::string ficheros = "Comprobando los ficheros y sus estados...";
  ASSERT_EQ(vistos.size(), 5u);
  const std::vector<std::pair<std::string, int>> esperados = {
      {"Comprobando el estado de la aplicación...", 1},
      {ficheros, 1},
      {ficheros + "\n\n1 de 3 --> P1.TXT", 2},
      {ficheros + "\n\n2 de 3 --> P2.TXT", 3},
      {ficheros + "\n\n3 de 3 --> P3.TXT", 4},
  };
  for (std::size_t i = 0; i < esperados.size(); ++i) {
    EXPECT_EQ(vistos[i].texto, esperados[i].first);
    EXPECT_EQ(vistos[i].posicion, esperados[i].second) << vistos[i].texto;
    EXPECT_EQ(vistos[i].rango, i == 0 ? 1 : 4) << vistos[i].texto;
    EXPECT_TRUE(vistos[i].visible);
  }
  EXPECT_GT(vistos.back().eventos, 0);
}

TEST(Resumen, ReglasMancomunadas) {
  InstalacionFlujo f;
  ReglasPrueba r(f);
  AplicacionReglas a = r.Aplicacion("REMESAS", {.coordinacion = 2});
  a.Relacion("ANA").Relacion("LUIS").Condicion("ANA, LUIS", 1, 1000).Condicion("ANA, LUIS", 2, 0);
  a.Remesa("R.TXT", 100050);
  a.Firma("R.TXT", {"ANA", "LUIS"});
  Resumen("REMESAS", "ANA", [&](CDlgResumen& d) {
    const Filas_ filas = Filas(*Lista(d, "c1034"));
    ASSERT_EQ(filas.size(), 5u);
    EXPECT_EQ(filas[0][3], "1.000,50");
    EXPECT_EQ(filas[3][0], " R. MANCOMUNADA");
    EXPECT_EQ(filas[3][1], "ANA, LUIS * Necesarias (1) * Imp. Max. (1000€)");
    EXPECT_EQ(filas[3][2], "No se cumple");
    EXPECT_EQ(filas[4][2], "Se cumple");
    EXPECT_EQ(d.m_iVistaReglas, 1);
  });
}

// An encrypted reception whose files are not decrypted yet: no amount, no
// signers, the encrypted state; the purpose is verifying and there is no
// "Ir a Firmar".
TEST(Resumen, RecepcionCifradaSinDescifrar) {
  InstalacionFlujo f;
  ReglasPrueba r(f);
  AplicacionReglas a = r.Aplicacion("RECIBOS", {.sentido = qz::flujo::kSentidoRecepcion});
  t_Aplicacion registro = a.Registro();
  registro.iCifrar = 1;
  f.Guarda(registro);
  a.Relacion("REMANA");
  f.FirmaHabilitacion("RECIBOS", "F;RECIBO.TXT\r\nD;" + InstalacionFlujo::DN("ana") + "\r\nP;RECIBO.TXT.p7b\r\n");
  Resumen("RECIBOS", "REMANA", [&](CDlgResumen& d) {
    const Filas_ filas = Filas(*Lista(d, "c1034"));
    ASSERT_FALSE(filas.empty());
    EXPECT_EQ(filas[0], (std::vector<std::string>{"FICHERO", "RECIBO.TXT", "Fichero cifrado y/o comprimido", "-", " "}));
    EXPECT_EQ(d.m_sProposito, "Verificar firmas");
    EXPECT_FALSE(d.findChild<QPushButton*>(QStringLiteral("c1041"))->isVisible());
  });
}

// Bad input: a corrupted enabling file, a data file it names that is gone.
TEST(Resumen, FicherosQueFaltanOEstanMal) {
  EscenaNominas e;
  e.f.FirmaHabilitacion("NOMINAS", "F;NOMINA.TXT\r\nF;FALTA.TXT\r\n");
  Resumen("NOMINAS", "ANA", [&](CDlgResumen& d) {
    const Filas_ filas = Filas(*Lista(d, "c1034"));
    std::vector<std::string> ficheros;
    for (const auto& fila : filas)
      if (fila[0] == "FICHERO") ficheros.push_back(fila[1] + "|" + fila[2]);
    ASSERT_EQ(ficheros.size(), 2u);
    EXPECT_EQ(ficheros[1], "FALTA.TXT|¡Fichero no encontrado!");
  });
  e.f.Escribe(e.f.Firmas("NOMINAS"), "NOMINAS.p7b", "esto no es una firma");
  GuionMensajes mensajes;
  mensajes.PermiteOtros();
  Resumen("NOMINAS", "ANA", [&](CDlgResumen& d) { EXPECT_EQ(Lista(d, "c1034")->rowCount(), 0); });
  bool visto = false;
  for (const std::string& t : mensajes.Textos()) visto |= t == "El fichero de habilitación tiene un formato inválido.";
  EXPECT_TRUE(visto);
}

// The enabled application: its state in green, its files in the enabling
// file's order with their signers, dark blue even after a sort, and the
// enabling information behind "Habilitación". Nothing is written.
TEST(Resumen, AplicacionHabilitada) {
  EscenaNominas e;
  e.FirmaYHabilita();
  const auto antes = Arbol(e.f.Raiz());
  Resumen("NOMINAS", "ANA", [&](CDlgResumen& d) {
    auto* estado = d.findChild<QLineEdit*>(QStringLiteral("c1037"));
    EXPECT_EQ(qz::ui::DeQString(estado->text()), "Habilitado el envío");
    EXPECT_EQ(estado->palette().color(QPalette::Text), QColor(34, 139, 34));
    auto* lista = Lista(d, "c1034");
    Filas_ filas = Filas(*lista);
    std::vector<std::string> ficheros;
    for (const auto& fila : filas)
      if (fila[0] == "FICHERO") ficheros.push_back(fila[1] + "|" + fila[3] + "|" + fila[4]);
    EXPECT_EQ(ficheros, (std::vector<std::string>{"NOMINA.TXT|1.234.567,89|ANA, LUIS", "NOMINA2.TXT|1.000,50|ANA, LUIS"}));
    EXPECT_FALSE(d.findChild<QPushButton*>(QStringLiteral("c1041"))->isEnabled());
    GuardaCaptura(d, "UserQZ-resumen");
    QTest::mouseClick(lista->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(lista->horizontalHeader()->sectionViewportPosition(1) + 5, 5));
    filas = Filas(*lista);
    for (int i = 0; i < lista->rowCount(); ++i)
      EXPECT_EQ(lista->item(i, 2)->foreground().color(),
                filas[i][0] == "FICHERO" ? QColor(30, 45, 110) : QColor(Qt::black))
          << i;
    GuionDialogos info;
    info.Espera("CDlgInfoHabilitacion", [](QDialog& h) {
      const Filas_ filas = Filas(*Lista(h, "c1014"));
      ASSERT_EQ(filas.size(), 4u);
      EXPECT_EQ(filas[0][0], "NOMINA.TXT");
      EXPECT_EQ(filas[0][1], "NOMINA.TXT.ANA.p7b");
      EXPECT_EQ(filas[1][0], qz::ui::MarcaIdem());
      EXPECT_EQ(filas[1][1], "NOMINA.TXT.LUIS.p7b");
      h.accept();
    });
    Pulsa(d, "c1099");
  });
  EXPECT_EQ(Arbol(e.f.Raiz()), antes);
}

TEST(ReglasMancomunadas, CondicionesDeUnFichero) {
  InstalacionFlujo f;
  ReglasPrueba r(f);
  AplicacionReglas a = r.Aplicacion("REMESAS", {.coordinacion = 2});
  for (const char* u : {"ANA", "LUIS"}) f.Relacion(Relacion(u, "", "REMESAS", InstalacionFlujo::kVisorRemesas));
  a.Condicion("ANA, LUIS", 1, 100).Condicion("ANA, LUIS", 2, 0);
  a.Remesa("R.TXT", 123456789);
  a.Remesa("S.TXT", 100);
  a.Firma("R.TXT", {"ANA", "LUIS"});
  Reglas("REMESAS", "Firmar", "ANA", [](CDlgReglasMancomunadas& d) {
    auto* combo = d.findChild<QComboBox*>(QStringLiteral("c1015"));
    ASSERT_EQ(combo->count(), 2);
    combo->setCurrentIndex(combo->findText(QStringLiteral("R.TXT")));
    d.SeleccionaFichero();
    EXPECT_EQ(d.m_sTotal, "Importe total: 1.234.567 €");
    const Filas_ filas = Filas(*Lista(d, "c1053"));
    EXPECT_EQ(filas, (Filas_{{"NO CUMPLIDA", "100 ", "1", "ANA, LUIS"}, {"SE CUMPLE", "0 ", "2", "ANA, LUIS"}}));
    GuardaCaptura(d, "UserQZ-reglas-mancomunadas");
  });
}

// In a reception, two signature files of one data file give one entry.
TEST(ReglasMancomunadas, RecepcionUnaEntradaPorFichero) {
  InstalacionFlujo f;
  ReglasPrueba r(f);
  AplicacionReglas a = r.Aplicacion("RECIBOS", {.sentido = qz::flujo::kSentidoRecepcion});
  a.Relacion("REMANA").Relacion("REMLUIS");
  f.Escribe(f.Datos("RECIBOS"), "RECIBO.TXT", "datos\r\n");
  for (const char* u : {"ana", "luis"})
    f.FirmaOpenssl(f.Datos("RECIBOS") + "/RECIBO.TXT", f.Firmas("RECIBOS") + "/RECIBO.TXT." + u + ".p7b", {u}, false);
  f.FirmaHabilitacion("RECIBOS", "F;RECIBO.TXT\r\nD;" + InstalacionFlujo::DN("ana") + "\r\nP;RECIBO.TXT.ana.p7b\r\nD;" +
                                     InstalacionFlujo::DN("luis") + "\r\nP;RECIBO.TXT.luis.p7b\r\n");
  Reglas("RECIBOS", "Verificar firmas", "REMANA", [](CDlgReglasMancomunadas& d) {
    auto* combo = d.findChild<QComboBox*>(QStringLiteral("c1015"));
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("RECIBO.TXT"));
  });
}

}  // namespace
}  // namespace qz::prueba
