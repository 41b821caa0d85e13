// The administrator sets an installation up from an empty profile store,
// the way a person does it, through the main window: applications, users
// from ExportaDN and from a certificate file, relations dragged with the
// mouse, a group, a joint application with its condition. The profile
// files then hold exactly the records the workflow reads, and the workflow
// sees the application's state and the files a user may sign.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>

#include "apps/admin/ArrastreVista.h"
#include "apps/admin/DlgAplicacion.h"
#include "apps/admin/DlgUsuario.h"
#include "apps/admin/ModeloPerfiles.h"
#include "apps/admin/VentanaAdmin.h"
#include "apps/admin/VistaAdmin.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "tests/apps/admin/admin_prueba.h"
#include "tests/apps/admin/alta_instalacion.h"
#include "tests/support/ventanas.h"

namespace qz::prueba {
namespace {

using namespace qz::admin;
using qz::ui::AQString;
using qz::ui::DeQString;

std::int32_t Entero(const std::string& registro, std::size_t en) {
  std::int32_t v = 0;
  if (en + 4 <= registro.size()) std::memcpy(&v, registro.data() + en, 4);
  return v;
}
std::string Cadena(const std::string& registro, std::size_t en) {
  return en < registro.size() ? std::string(registro.c_str() + en) : std::string();
}

// The slot of a profile file (each a record and its status byte) whose
// record begins with the key.
std::string Ranura(const std::string& fichero, std::size_t tamano, const std::string& clave) {
  for (std::size_t i = 0; i + tamano <= fichero.size(); i += tamano)
    if (Cadena(fichero, i) == clave) return fichero.substr(i, tamano);
  ADD_FAILURE() << "no hay registro de " << clave;
  return std::string(tamano, '\0');
}

class ExtremoAExtremo : public ::testing::Test {
 public:
  void SetUp() override {
    CarpetasXades(f);
    envio = f.Raiz() + "/envio";
    Configuracion(envio);
    for (const char* a : {"NOMINAS", "REMESAS"})
      for (const std::string& d : {f.Datos(a), f.Firmas(a)}) ASSERT_TRUE(qz::ficheros::CreaDirectorios(d));
    // ANA's identity as ExportaDN hands it over (a stand-in that copies
    // it), LUIS's certificate file.
    f.Instalacion().Escribe("entrega-ana.txt", InstalacionFlujo::DN("ana") + "\r\nCN=Intermedia QZ\r\n" +
                                                   InstalacionFlujo::Serie("ana") + "\r\n");
    const std::string programa = f.Instalacion().Instalacion() + "/ExportaDN";
    f.Instalacion().Escribe(programa, "#!/bin/sh\ncase \"$1\" in -f*) cp '" +
                                          f.Instalacion().Ruta("entrega-ana.txt") + "' \"${1#-f}\";; esac\n");
    ASSERT_EQ(::chmod(programa.c_str(), 0755), 0);
    cerLuis = f.Raiz() + "/luis.cer";
    f.Instalacion().Escribe(cerLuis, f.Lee(InstalacionFlujo::Certificado("luis")));
  }
  std::string Perfil(const std::string& nombre) { return f.Lee(f.Instalacion().Perfiles() + "/" + nombre); }

  InstalacionFlujo f;
  std::string envio, cerLuis;
};

TEST_F(ExtremoAExtremo, DelAlmacenVacioALaAplicacionEnMarcha) {
  CMainFrame ventana;
  ventana.Vista()->CreaRaicesArbol();
  ventana.resize(1100, 1000);
  ventana.show();
  ventana.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
  alta::Rutas rutas{f.Datos("NOMINAS") + "/*.*", f.Firmas("NOMINAS"), f.Datos("REMESAS") + "/*.*", f.Firmas("REMESAS"),
                    cerLuis};
  {
    GuionDialogos guion;
    GuionMensajes m;
    m.PermiteOtros();
    ASSERT_TRUE(alta::AltaInstalacion(ventana, rutas, [&](const std::string& nombre, alta::PasoDialogo paso) {
      guion.Espera(nombre, std::move(paso));
    }));
    EXPECT_EQ(guion.Pendientes(), 0u);
    // Only the four drops asked (each answered Yes); nothing else had to be said.
    const std::vector<std::string> esperados = {
        "¿Esta seguro de que desea asociar el Usuario \"ANA\" a la Aplicacion \"NOMINAS\"",
        "¿Está seguro de que desea asociar el usuario \"LUIS\" al grupo \"CAJA\" de la aplicación \"NOMINAS\"?",
        "¿Esta seguro de que desea asociar el Usuario \"ANA\" a la Aplicacion \"REMESAS\"",
        "¿Esta seguro de que desea asociar el Usuario \"LUIS\" a la Aplicacion \"REMESAS\""};
    const auto textos = m.Textos();
    ASSERT_EQ(textos.size(), esperados.size()) << ::testing::PrintToString(textos);
    for (std::size_t i = 0; i < textos.size(); ++i)
      EXPECT_EQ(textos[i].rfind(esperados[i], 0), 0u) << textos[i];
  }

  // The bytes the workflow reads.
  const std::string aplicaciones = Perfil("aplicqz.cfg");
  ASSERT_EQ(aplicaciones.size(), 2u * 2423);
  const std::string nominas = Ranura(aplicaciones, 2423, "NOMINAS");
  EXPECT_EQ(Entero(nominas, 25), 3);
  EXPECT_EQ(Cadena(nominas, 29), "PKCS#7_DETACHED");
  EXPECT_EQ(Cadena(nominas, 611), envio + "/NOMINAS");
  EXPECT_EQ(Entero(nominas, 871), 3);
  EXPECT_EQ(Entero(Ranura(aplicaciones, 2423, "REMESAS"), 2023), 2);

  const std::string usuarios = Perfil("userqz.cfg");
  ASSERT_EQ(usuarios.size(), 2u * 2961);
  const std::string ana = Ranura(usuarios, 2961, "ANA");
  EXPECT_EQ(Entero(ana, 25), 0);
  EXPECT_EQ(Entero(ana, 29), 1);
  EXPECT_EQ(Cadena(ana, 33), InstalacionFlujo::DN("ana"));
  EXPECT_EQ(Cadena(ana, 483), "CN=Intermedia QZ");
  EXPECT_EQ(Cadena(ana, 933), InstalacionFlujo::Serie("ana"));
  const std::string luis = Ranura(usuarios, 2961, "LUIS");
  EXPECT_EQ(Cadena(luis, 33), InstalacionFlujo::DN("luis"));
  EXPECT_EQ(Cadena(luis, 933), InstalacionFlujo::Serie("luis"));

  const std::string grupos = Perfil("aplicgroupqz.cfg");
  ASSERT_EQ(grupos.size(), 67u);
  EXPECT_EQ(Cadena(grupos, 0), "CAJA");
  EXPECT_EQ(Entero(grupos, 50), 1);
  EXPECT_EQ(Entero(grupos, 58), 1);

  const std::string relaciones = Perfil("aplicgroupuserqz.cfg");
  ASSERT_EQ(relaciones.size(), 4u * 2255);
  const std::string relAna = relaciones.substr(0, 2255);
  EXPECT_EQ(Cadena(relAna, 0), "ANA");
  EXPECT_EQ(Cadena(relAna, 25), "");
  EXPECT_EQ(Cadena(relAna, 50), "NOMINAS");
  EXPECT_EQ(Entero(relAna, 2075), 5);
  EXPECT_EQ(Entero(relAna, 2083), 1);
  const std::string relLuis = relaciones.substr(2255, 2255);
  EXPECT_EQ(Cadena(relLuis, 0), "LUIS");
  EXPECT_EQ(Cadena(relLuis, 25), "CAJA");

  const std::string condiciones = Perfil("condicqz.cfg");
  ASSERT_EQ(condiciones.size(), 284u);
  EXPECT_EQ(Cadena(condiciones, 0), "REMESAS");

  // The workflow at work on them: a data file for NOMINAS.
  f.Remesa("NOMINAS", "D1", 150000);
  CFicherosAplicacionQZ flujo;
  const int estado = flujo.DameEstadoAplicacion("NOMINAS");
  EXPECT_GE(estado, 0) << estado;
  std::vector<std::string> ficheros, deAplicaciones;
  flujo.FicherosDisponibles("ANA", ficheros, deAplicaciones, 'T');
  EXPECT_EQ(ficheros, (std::vector<std::string>{"D1"}));
  EXPECT_EQ(deAplicaciones, (std::vector<std::string>{"NOMINAS"}));
}

}  // namespace
}  // namespace qz::prueba
