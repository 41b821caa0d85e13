// The file chooser: the platform's filters in Qt's terms, where it starts,
// and what it gives back on OK and on Cancel.
#include <QDir>
#include <QFileDialog>
#include <gtest/gtest.h>

#include "tests/support/instalacion.h"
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

}  // namespace
}  // namespace qz::prueba
