// Qt's own texts in the file and folder choosers come in Spanish, as every
// text of ours does: the user dialog's "Fich" (a file to open) and the
// application dialog's "..." for a verifying application's data folder (a
// folder to choose).
#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "apps/admin/DlgAplicacion.h"
#include "apps/admin/DlgUsuario.h"
#include "tests/apps/admin/admin_prueba.h"
#include "tests/support/ventanas.h"

namespace qz::prueba {
namespace {

using qz::admin::CDlgAplicacion;
using qz::admin::CDlgUsuario;

// Qt's English words of a chooser: none may show.
const char* const kIngles[] = {"Look in:", "File name:", "Files of type:", "Directory:", "Open", "Save", "Choose",
                               "Cancel", "Back", "Forward", "Parent Directory", "Create New Folder", "List View",
                               "Detail View"};

TEST(SelectoresEnEspanol, FicheroYCarpeta) {
  InstalacionFlujo f;
  CarpetasXades(f);
  f.Aplicacion("NOMINAS");
  Configuracion(f.Raiz() + "/envio");
  CDlgUsuario usuario;
  CDlgAplicacion aplicacion;
  aplicacion.Campos().nueva = 1;
  const struct {
    const char* que;
    QDialog* dialogo;
    std::function<void()> abre;  // the press that opens the chooser
    const char* selector;
    std::vector<std::string> espanol;
    const char* captura;
  } casos[] = {
      {"Fich del usuario", &usuario, [&] { Pulsa(usuario, "c1131"); }, "SeleccionaFichero",
       {"Ver en:", "Nombre de fichero:", "Ficheros de tipo:", "Abrir", "Cancelar", "Atrás", "Directorio superior",
        "Crear nueva carpeta"},
       "AdminQZ-selector-fichero"},
      {"carpeta de datos de una aplicación de verificación", &aplicacion,
       [&] {
         Elige(Hijo<QComboBox>(aplicacion, "c1007"), "Verificar firmas");
         aplicacion.PaginaDirectorio(0)->Examinar()->click();
       },
       "SeleccionaDirectorio", {"Ver en:", "Directorio:", "Seleccionar", "Cancelar", "Atrás", "Directorio superior"},
       "AdminQZ-selector-carpeta"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    std::vector<std::string> textos;
    GuionDialogos guion;
    guion.Espera(NombreDialogo(*c.dialogo), [&](QDialog& d) {
      c.abre();
      d.reject();
    });
    guion.Espera(c.selector, [&](QDialog& d) {
      textos = TextosVisibles(d);
      GuardaCaptura(d, c.captura);
      d.reject();
    });
    qz::ui::EjecutaModal(*c.dialogo);
    for (const std::string& t : c.espanol)
      EXPECT_NE(std::find(textos.begin(), textos.end(), t), textos.end()) << "falta " << t;
    for (const char* t : kIngles) EXPECT_EQ(std::find(textos.begin(), textos.end(), t), textos.end()) << t;
  }
}

}  // namespace
}  // namespace qz::prueba
