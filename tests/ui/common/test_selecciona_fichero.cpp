// The file chooser: the platform's filters in Qt's terms, where it starts,
// what it gives back on OK and on Cancel, and that widened to show its
// columns it stays on the screen.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/instalacion.h"
#include "tests/support/mensajes_prueba.h"
#include "tests/support/ventanas.h"
#include "ui/common/SeleccionaFichero.h"
#include "ui/common/Texto.h"

namespace qz::prueba {
namespace {

TEST(SeleccionaFichero, FiltrosEnTerminosDeQt) {
  const struct {
    const char* plataforma;
    const char* qt;
  } casos[] = {
      {"All Files (*.*)|*.*||", "All Files (*)"},
      {"*.xml|*.xml|All Files (*.*)|*.*||", "*.xml (*.xml);;All Files (*)"},
      {"Certificados|*.cer;*.crt||", "Certificados (*.cer *.crt)"},
      {"(*.p7b)|*.p7b|All Files (*.*)|*.*||", "(*.p7b);;All Files (*)"},
      // The viewers' requests: what filters is the pattern after the description.
      {"PDF Files (*.pdf)|*.pdf|All files (*.*)|*.*||", "PDF Files (*.pdf);;All files (*)"},
      {"Exe Files (*.exe)|*.exe;*.com|", "Exe Files (*.exe *.com)"},
      {"", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(qz::ui::DeQString(qz::ui::FiltroQt(c.plataforma)), c.qt) << c.plataforma;
}

TEST(SeleccionaFichero, DondeEmpiezaYQueDevuelve) {
  InstalacionTemporal inst;
  inst.Escribe("plantillas/a.xml", "<a/>");
  const std::string carpeta = inst.Ruta("plantillas");
  struct Caso {
    const char* que;
    std::string inicial;
    QString directorio;     // where the dialog opens
    QString primerFiltro;
    bool acepta;
    std::string devuelto;
  };
  const Caso casos[] = {
      {"vacío: la carpeta personal", "", QDir::homePath(), QStringLiteral("All Files (*)"), false, ""},
      {"una unidad: la carpeta personal", "C:\\*.*", QDir::homePath(), QStringLiteral("All Files (*)"), false,
       "C:\\*.*"},
      {"una máscara abre su carpeta", carpeta + "/*.xml", qz::ui::RutaAQString(carpeta), QStringLiteral("*.xml"),
       false, carpeta + "/*.xml"},
      {"aceptar devuelve el elegido", carpeta + "/a.xml", qz::ui::RutaAQString(carpeta),
       QStringLiteral("All Files (*)"), true, carpeta + "/b.xml"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    GuionDialogos guion;
    guion.Espera("SeleccionaFichero", [&](QDialog& d) {
      auto& dialogo = static_cast<QFileDialog&>(d);
      EXPECT_EQ(dialogo.directory().absolutePath(), QDir(c.directorio).absolutePath());
      EXPECT_EQ(dialogo.nameFilters().value(0), c.primerFiltro);
      EXPECT_EQ(dialogo.acceptMode(), QFileDialog::AcceptOpen);
      if (c.acepta) {
        dialogo.selectFile(qz::ui::RutaAQString(c.devuelto));
        d.accept();
      } else {
        d.reject();
      }
    });
    EXPECT_EQ(qz::ui::SeleccionaFichero(c.inicial, "All Files (*.*)|*.*||", nullptr, true), c.devuelto);
  }
}

// As a save dialog it replaces nothing without a yes: a name that exists is
// asked about (through the message seam), No brings the dialog back, and a
// name the caller refuses comes back before any question.
TEST(SeleccionaFichero, GuardarPreguntaAntesDeReemplazar) {
  InstalacionTemporal inst;
  inst.Escribe("trabajo/informe.pdf", "el de ayer");
  const std::string informe = inst.Ruta("trabajo/informe.pdf");
  const std::string prohibido = inst.Ruta("trabajo/datos.txt");
  qz::ui::PeticionSeleccion p;
  p.inicial = inst.Ruta("trabajo/nuevo.pdf");
  p.filtro = "PDF Files (*.pdf)|*.pdf|All files (*.*)|*.*||";
  p.modo = qz::ui::ModoSeleccion::Guardar;
  std::vector<std::string> consultados;
  p.admite = [&](const std::string& r) {
    consultados.push_back(r);
    return r != prohibido;
  };
  auto elige = [](GuionDialogos& guion, const std::string& ruta) {
    guion.Espera("SeleccionaFichero", [ruta](QDialog& d) {
      auto& dialogo = static_cast<QFileDialog&>(d);
      EXPECT_EQ(dialogo.acceptMode(), QFileDialog::AcceptSave);
      EXPECT_EQ(dialogo.windowTitle(), QStringLiteral("Guardar como"));
      EXPECT_EQ(dialogo.labelText(QFileDialog::Accept), QStringLiteral("Guardar"));
      if (ruta.empty()) {
        d.reject();
        return;
      }
      dialogo.selectFile(qz::ui::RutaAQString(ruta));
      d.accept();
    });
  };
  {
    // Refused, then the existing one: No, then cancelled.
    GuionDialogos guion;
    GuionMensajes mensajes;
    elige(guion, prohibido);
    elige(guion, informe);
    mensajes.Espera("informe.pdf ya existe.\n¿Desea reemplazarlo?", qz::IDNO);
    elige(guion, "");
    EXPECT_EQ(qz::ui::EligeFichero(p, nullptr), std::nullopt);
    ASSERT_EQ(mensajes.Recibidos().size(), 1u);
    EXPECT_EQ(mensajes.Recibidos()[0].titulo, "Confirmar Guardar como");
    EXPECT_EQ(mensajes.Recibidos()[0].porDefecto, qz::IDNO);
  }
  EXPECT_EQ(consultados, (std::vector<std::string>{prohibido, informe}));
  EXPECT_EQ(inst.Lee(informe), "el de ayer");
  {
    // Yes gives it; a new name asks nothing.
    GuionDialogos guion;
    GuionMensajes mensajes;
    elige(guion, informe);
    mensajes.Espera("informe.pdf ya existe.", qz::IDYES);
    EXPECT_EQ(qz::ui::EligeFichero(p, nullptr), informe);
    elige(guion, inst.Ruta("trabajo/nuevo.pdf"));
    EXPECT_EQ(qz::ui::EligeFichero(p, nullptr), inst.Ruta("trabajo/nuevo.pdf"));
  }
}

// The save dialog over a folder with a long file name, opened from a window
// at x=360 of the screen this process has: once the folder is listed it
// grows to show its columns, and stays whole on the screen (its buttons
// too), never wider than it; what does not fit is cut or scrolls. What is
// wrong is written on standard error; the number of faults.
int MiraGuardarEnPantalla(const std::string& captura) {
  InstalacionTemporal inst;
  const QRect pantalla = QGuiApplication::primaryScreen()->availableGeometry();
  std::vector<std::string> fallos;
  const struct {
    const char* que;
    std::size_t largo;
  } casos[] = {{"a name of 95 characters", 95}, {"a name wider than the screen", 250}};
  for (const auto& c : casos) {
    const std::string carpeta = inst.Ruta("informes" + std::to_string(c.largo));
    inst.Escribe(carpeta + "/" + std::string(c.largo - 4, 'n') + ".pdf", "%PDF");
    QWidget ventana;
    ventana.setGeometry(360, 134, 646, 500);
    ventana.show();
    qz::ui::PeticionSeleccion p;
    p.inicial = carpeta + "/informe.pdf";
    p.filtro = "PDF Files (*.pdf)|*.pdf|All files (*.*)|*.*||";
    p.modo = qz::ui::ModoSeleccion::Guardar;
    GuionDialogos guion;
    guion.Espera("SeleccionaFichero", [&](QDialog& d) {
      auto& dialogo = static_cast<QFileDialog&>(d);
      const std::string caso = std::string(c.que) + ": ";
      // Listed, and grown once: its columns all in sight, or as wide as
      // the screen.
      if (!QTest::qWaitFor(
              [&] { return CortadosDialogoFicheros(dialogo).empty() || d.frameGeometry().width() >= pantalla.width(); },
              60000))
      {
        std::string cortados;
        for (const std::string& x : CortadosDialogoFicheros(dialogo)) cortados += "; " + x;
        fallos.push_back(caso + "the folder never listed, or the dialog never grown to show it: " +
                         std::to_string(d.frameGeometry().width()) + " wide" + cortados);
      }
      QApplication::processEvents();
      const QRect marco = d.frameGeometry();
      if (!pantalla.contains(marco))
        fallos.push_back(caso + "the dialog at " + std::to_string(marco.x()) + "," + std::to_string(marco.y()) + ", " +
                         std::to_string(marco.width()) + "x" + std::to_string(marco.height()) +
                         ", is not whole on the screen of " + std::to_string(pantalla.width()) + "x" +
                         std::to_string(pantalla.height()));
      for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->isVisible() && !pantalla.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size())))
          fallos.push_back(caso + "\"" + b->text().toStdString() + "\" off the screen");
      GuardaCaptura(d, captura + "-" + std::to_string(c.largo));
      d.reject();
    });
    if (qz::ui::EligeFichero(p, &ventana) != std::nullopt) fallos.push_back(std::string(c.que) + ": not cancelled");
  }
  for (const std::string& f : fallos) std::fprintf(stderr, "%s\n", f.c_str());
  return static_cast<int>(fallos.size());
}

// On a laptop's 1366x768 screen (the offscreen platform given that screen,
// in a process of its own).
TEST(SeleccionaFichero, GuardarCabeEnLaPantalla) {
  InstalacionTemporal inst;
  const std::string configuracion = inst.Ruta("pantalla.json");
  inst.Escribe(configuracion, R"({"screens": [{"name": "portatil", "x": 0, "y": 0, "width": 1366, "height": 768}]})");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* antes = std::getenv("QT_QPA_PLATFORM");
  const std::string anterior = antes != nullptr ? antes : "";
  ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + configuracion).c_str(), 1);
  // The child runs this test anew and ends by exit(), which skips the
  // destructors: it removes its own temporary tree first.
  EXPECT_EXIT(
      {
        const QRect pantalla = QGuiApplication::primaryScreen()->geometry();
        int codigo = 2;
        if (pantalla.width() != 1366 || pantalla.height() != 768)
          std::fprintf(stderr, "the screen is %dx%d\n", pantalla.width(), pantalla.height());
        else
          codigo = MiraGuardarEnPantalla("SeleccionaFichero-guardar-1366x768");
        BorraArbol(inst.Raiz());
        std::exit(codigo);
      },
      ::testing::ExitedWithCode(0), "");
  if (antes != nullptr)
    ::setenv("QT_QPA_PLATFORM", anterior.c_str(), 1);
  else
    ::unsetenv("QT_QPA_PLATFORM");
}

}  // namespace
}  // namespace qz::prueba
