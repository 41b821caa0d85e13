// The file chooser: the platform's filters in Qt's terms, where it starts,
// and what it gives back on OK and on Cancel.
#include <QDir>
#include <QFileDialog>
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qz::prueba
